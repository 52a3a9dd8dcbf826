#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::common {

// The search box of every filterable list: the lower-cased words of the search text. An item
// matches when each word occurs somewhere in its texts, in any order.
class SearchQuery {
 public:
  explicit SearchQuery(std::string_view text = {});

  const std::vector<std::string>& terms() const { return _terms; }
  bool isNotEmpty() const { return !_terms.empty(); }

  // True without terms; else every term occurs in the present values joined by "\n".
  bool matches(std::initializer_list<std::optional<std::string_view>> values) const;
  bool matches(const std::vector<std::optional<std::string>>& values) const;
  // `text` is already joined and lower-cased (a row's cached search text).
  bool matchesText(std::string_view text) const;

  bool operator==(const SearchQuery&) const = default;

 private:
  template <class Range>
  bool matchesValues(const Range& values) const;

  std::vector<std::string> _terms;
};

}  // namespace korvel::common
