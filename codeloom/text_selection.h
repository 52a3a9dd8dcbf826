#pragma once

#include <algorithm>
#include <cstdint>

namespace korvel::codeloom {

// A selection in a document, in characters (code points). `base` stays put while the
// selection is extended; `extent` is where the caret is.
struct TextSelection {
  std::int64_t base = 0;
  std::int64_t extent = 0;

  static TextSelection collapsed(std::int64_t offset) { return {offset, offset}; }

  std::int64_t start() const { return std::min(base, extent); }
  std::int64_t end() const { return std::max(base, extent); }
  bool isCollapsed() const { return base == extent; }
  bool operator==(const TextSelection&) const = default;
};

}  // namespace korvel::codeloom
