#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::common {

// The value trimmed when it has non-blank text; else the first fallback that has, trimmed;
// else "".
std::string firstNonBlank(const std::optional<std::string_view>& value,
                          const std::vector<std::optional<std::string_view>>& fallbacks = {});

// Longest label, counter included, in UTF-16 code units.
inline constexpr int kMaxLabelLength = 64;

// The text cut to kMaxLabelLength, a surrogate pair never split: what a label read from
// outside (a backup) may hold at most.
std::string cutLabel(std::string_view text);

// The label made unique for the `taken` test: the first non-blank of text and fallback, cut to
// kMaxLabelLength, then, while it is taken, with a rising counter "(n)" at its end (an existing
// counter is continued).
std::string uniqueLabel(std::string_view text, const std::optional<std::string_view>& fallback,
                        const std::function<bool(const std::string&)>& taken);

// The last non-empty segment of the URL's path, percent-decoded; "" when the text is no URL or
// its path has no such segment.
std::string fileNameFromUrl(std::string_view url);

}  // namespace korvel::common
