#include "platform/module.h"

#include <dlfcn.h>

#include "platform/paths.h"

namespace tarvex {

void* loadModuleSymbol(const std::string& fileName, const char* symbol, std::string* error) {
  // Only the program's own folder is searched: never LD_LIBRARY_PATH or the cwd.
  std::string path = programFolder() + fileName;
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (error) *error = dlerror();
    return nullptr;
  }
  void* address = dlsym(handle, symbol);
  if (!address && error) *error = dlerror();
  return address;
}

}  // namespace tarvex
