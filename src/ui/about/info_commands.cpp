#include "ui/about/info_commands.h"

namespace tarvex {

void showAboutWindow(QWidget*) {}
void showConverterSearch(QWidget*) {}
void openManual() {}
void sendFeedback() {}
void visitHomepage() {}
void checkForUpdateNow(QWidget*) {}
void runScheduledUpdateCheck(QWidget*) {}

}  // namespace tarvex
