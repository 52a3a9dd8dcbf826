#pragma once

// Documents nested to a chosen depth, for the readers' depth limits. "[[[...]]]" is JSON and
// YAML alike.

#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::testing {

// `depth` lists, one inside the other, around `inner`.
inline std::string nestedLists(std::size_t depth, std::string_view inner = "") {
  return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

// A map under `key` holding `depth` lists: {"key": [[...]]}, one level deeper than the lists.
inline std::string mapOfNestedLists(std::string_view key, std::size_t depth) {
  return "{\"" + std::string(key) + "\": " + nestedLists(depth) + "}";
}

}  // namespace korvel::testing
