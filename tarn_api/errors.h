#pragma once

#include <stdexcept>
#include <string>

namespace korvel::tarn {

// The bindings used against their state: before init, a second init, a library whose content
// hash differs, or a handle that was disposed of.
class TarnStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The library could not be found or opened; the loader's reason.
class TarnLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A function's declared error value, raised as its text.
class TarnError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The library failed inside a call (its message), or the call could not be built.
class TarnPanicError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An answer that does not decode: cut short, malformed UTF-8, an unknown enumeration index.
class TarnFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace korvel::tarn
