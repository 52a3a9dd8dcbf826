#pragma once

#include <optional>
#include <string>
#include <vector>

namespace korvel::common {

// Fractional order keys: texts that sort, as plain text, in the order of a user-arranged
// list. A key between two neighbours can always be made, so moving or inserting one item
// never rewrites the others. Stateless; the same arguments always give the same keys.
//
// Every operation throws std::invalid_argument for a malformed key or bounds in the wrong
// order; nothing is changed then.
class Indexing {
 public:
  using Key = std::optional<std::string>;

  // A key after a (when given) and before b (when given).
  std::string generateKeyBetween(const Key& a, const Key& b) const;
  // n ascending keys between a and b. With b given, they crowd towards a.
  std::vector<std::string> generateNKeysBetween(const Key& a, const Key& b, int n) const;
  // n fresh ascending keys, for a list stored for the first time.
  std::vector<std::string> generateNKeys(int n) const;
};

// The process-wide instance, created on first use.
const Indexing& indexing();

}  // namespace korvel::common
