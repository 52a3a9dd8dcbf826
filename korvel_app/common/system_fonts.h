#pragma once

// The font families installed on the machine, as the font-family setting lists them.

#include <qcoro/qcorotask.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace korvel::common {

// Trimmed names, without empty ones and those starting with "."; of names that differ only
// in case the first written form is kept; sorted without regard to case.
std::vector<std::string> normalizeFontFamilies(const std::vector<std::string>& names);

// Answers the installed families, normalized. Replaceable (tests, other platforms); by
// default reads the system's font catalogue in a background worker. It may fail: the caller
// shows an empty list then.
using FontFamiliesReader = std::function<QCoro::Task<std::vector<std::string>>()>;
FontFamiliesReader& systemFontFamiliesReader();

// Has fontconfig read its configuration, which it otherwise does the first time a text is
// measured; thread-safe. Throws when the library cannot be loaded.
void readFontConfiguration();

namespace detail {

// The font catalogue's C interface as the reading uses it: a list of family names that the
// caller owns and releases.
struct FontCatalogue {
  void* (*copyFamilyNames)() = nullptr;
  std::ptrdiff_t (*count)(void* list) = nullptr;
  // UTF-8, or null for an entry without a name.
  const char* (*nameAt)(void* list, std::ptrdiff_t index) = nullptr;
  void (*release)(void* list) = nullptr;
};

// The raw names in the catalogue's order. The list is released in every case, also when a
// step fails (the failure is passed on).
std::vector<std::string> readFontFamilies(const FontCatalogue& catalogue);

// The system's catalogue (fontconfig, loaded at run time); throws when it cannot be loaded.
const FontCatalogue& systemFontCatalogue();

}  // namespace detail

}  // namespace korvel::common
