#include "app/entry.h"

int main(int argc, char** argv) { return tarvex::programMain(argc, argv); }
