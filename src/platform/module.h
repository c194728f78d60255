// Shared modules of the program, loaded on demand.
#pragma once

#include <string>

namespace tarvex {

// Loads the module modulePath(fileName) (platform/data_folder.h: beside the
// executable, else <prefix>/lib/tarvex/) and returns the address of `symbol`,
// or nullptr (with the loader's reason in *error when given).
void* loadModuleSymbol(const std::string& fileName, const char* symbol, std::string* error = nullptr);

}  // namespace tarvex
