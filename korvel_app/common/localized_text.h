#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel::common {

// The application's localised texts, looked up by key (lower camel case) with the arguments
// to insert; nothing for a key it does not know. Without one, the English texts stand.
using TextLookup =
    std::function<std::optional<std::string>(std::string_view key, const std::vector<std::string>& arguments)>;

// The text under `key`, or `english` (already holding the arguments) when there is none.
inline std::string localizedText(const TextLookup& lookup, std::string_view key,
                                 const std::vector<std::string>& arguments, std::string english) {
  if (lookup) {
    if (auto text = lookup(key, arguments)) return std::move(*text);
  }
  return english;
}

// A text of the catalogue kept as its key and arguments, so that it can be made again once the
// language changes while it shows.
struct Sentence {
  std::string key;
  std::vector<std::string> arguments;
  // Already holding the arguments.
  std::string english;

  std::string in(const TextLookup& lookup) const { return localizedText(lookup, key, arguments, english); }
};

}  // namespace korvel::common
