// Shared modules of the program, loaded on demand from its own folder.
#pragma once

#include <string>

namespace tarvex {

// Loads programFolder() + fileName and returns the address of `symbol`, or
// nullptr (with the loader's reason in *error when given).
void* loadModuleSymbol(const std::string& fileName, const char* symbol, std::string* error = nullptr);

}  // namespace tarvex
