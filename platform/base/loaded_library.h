#pragma once

#include <string>

namespace korvel {

// A shared library opened when first needed rather than at start. A library that few sessions
// use would otherwise cost every process its loading, its relocations and the pages they touch,
// and those of the libraries it needs in turn. It stays loaded for the rest of the process.
class LoadedLibrary {
 public:
  // Opens `name`, a soname or a path; throws std::runtime_error naming it when it cannot.
  explicit LoadedLibrary(std::string name);
  LoadedLibrary(const LoadedLibrary&) = delete;
  LoadedLibrary& operator=(const LoadedLibrary&) = delete;

  // Sets `slot` to the library's function `symbol`; throws std::runtime_error when it has none.
  template <class F>
  void bind(const char* symbol, F& slot) const {
    slot = reinterpret_cast<F>(find(symbol));
  }

 private:
  void* find(const char* symbol) const;

  std::string _name;
  void* _handle;
};

}  // namespace korvel
