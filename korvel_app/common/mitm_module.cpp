#include "korvel_app/common/mitm_module.h"

#include "korvel_app/common/mitm_module_parser.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string_view>
#include <vector>

#include "korvel_app/models/text_util.h"

namespace korvel::common {

namespace {

using models::detail::lowerAscii;
using models::detail::trimmed;

// The name inside "[...]" of a header line, which holds no "]".
std::optional<std::string> headerName(const std::string& line) {
  const std::string text(trimmed(line));
  if (text.size() < 3 || text.front() != '[' || text.back() != ']') return std::nullopt;
  std::string name = text.substr(1, text.size() - 2);
  if (name.find(']') != std::string::npos) return std::nullopt;
  return name;
}

std::vector<std::string> moduleLines(const std::string& text) {
  std::vector<std::string> lines;
  for (const std::string_view part : models::detail::splitAt(text, '\n')) lines.emplace_back(part);
  return lines;
}

}  // namespace

bool isHeader(const std::string& line, const std::optional<std::string>& section) {
  const std::optional<std::string> name = headerName(line);
  if (!name) return false;
  if (!section) return true;
  return lowerAscii(trimmed(*name)) == lowerAscii(*section);
}

std::optional<std::string> insertLineInModuleSection(const std::string& text, const std::string& section,
                                                     const std::string& line) {
  if (detectStructuredModule(text)) return std::nullopt;
  std::vector<std::string> lines = moduleLines(text);
  const auto header = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return isHeader(l, section); });
  if (header == lines.end()) {
    std::string head = text;
    while (!head.empty() && std::isspace(static_cast<unsigned char>(head.back()))) head.pop_back();
    if (!head.empty()) head += "\n\n";
    return head + "[" + section + "]\n" + line + "\n";
  }
  auto position = header + 1;
  for (auto it = header + 1; it != lines.end() && !isHeader(*it); ++it)
    if (!trimmed(*it).empty()) position = it + 1;
  lines.insert(position, line);
  return models::detail::joined(lines, "\n");
}

}  // namespace korvel::common
