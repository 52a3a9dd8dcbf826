#include "panelkit/src/api/models/config_json.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <vector>

#include "panelkit/src/core/http/answer_checks.h"

namespace korvel::panelkit::detail {

namespace {

std::optional<std::int64_t> wholeNumberText(const std::string& text) {
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

}  // namespace

List<std::string> suffixListOf(const Json* value) {
  if (value == nullptr || !value->is_array()) return {};
  std::vector<std::string> suffixes;
  suffixes.reserve(value->size());
  for (const Json& element : *value) suffixes.push_back(jsonText(element));
  return List<std::string>(std::move(suffixes));
}

bool settingFlag(const Json* value) {
  if (value == nullptr) return false;
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number_integer() || value->is_number_unsigned()) return value->get<std::int64_t>() == 1;
  if (!value->is_string()) return false;
  std::string text = value->get<std::string>();
  if (const auto number = wholeNumberText(text)) return *number == 1;
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text == "true";
}

}  // namespace korvel::panelkit::detail
