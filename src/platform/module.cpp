#include "platform/module.h"

#include <dlfcn.h>

#include "platform/data_folder.h"

namespace tarvex {

void* loadModuleSymbol(const std::string& fileName, const char* symbol, std::string* error) {
  // A full path, so the loader never searches LD_LIBRARY_PATH or the cwd.
  std::string path = modulePath(fileName);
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
