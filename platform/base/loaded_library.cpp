#include "platform/base/loaded_library.h"

#include <dlfcn.h>

#include <stdexcept>
#include <utility>

namespace korvel {

LoadedLibrary::LoadedLibrary(std::string name) : _name(std::move(name)) {
  _handle = dlopen(_name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!_handle) {
    const char* reason = dlerror();
    throw std::runtime_error(_name + " could not be loaded" + (reason ? std::string(": ") + reason : std::string()));
  }
}

void* LoadedLibrary::find(const char* symbol) const {
  void* found = dlsym(_handle, symbol);
  if (!found) throw std::runtime_error(_name + " has no " + symbol);
  return found;
}

}  // namespace korvel
