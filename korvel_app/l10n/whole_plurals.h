#pragma once

// A language's plural rules over whole counts, read from the rules' own description (as ICU
// gives it: "one: i in 1..1 and v in 0..0; other: "). A whole count sets i and n to itself and
// every fraction and exponent operand to 0, so its category takes a few remainders and
// comparisons, where a general selection formats the number first.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel_app/l10n/intl/messages_all.h"

namespace korvel::l10n {

class WholePlurals {
 public:
  // None when the description holds a word or form this reader does not know: the caller then
  // keeps to the general selection.
  static std::optional<WholePlurals> read(std::string_view description);

  PluralCategory select(std::uint64_t count) const;

 private:
  struct Relation {
    bool whole = true;  // i or n; else a fraction or exponent operand, 0 for a whole count
    std::uint64_t mod = 0;
    bool negated = false;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  };
  using AllOf = std::vector<Relation>;
  struct Rule {
    PluralCategory category;
    std::vector<AllOf> anyOf;
  };
  std::vector<Rule> _rules;
};

}  // namespace korvel::l10n
