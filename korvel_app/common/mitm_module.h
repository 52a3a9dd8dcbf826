#pragma once

// Helpers around the texts of traffic-inspection modules: the sectioned line format (a
// "[Section]" header line followed by its lines) and structured override documents.

#include <optional>
#include <string>


namespace korvel::common {

// Whether the trimmed line is a section header "[name]"; with `section`, also whether its
// name, trimmed, equals `section` without regard to letter case.
bool isHeader(const std::string& line, const std::optional<std::string>& section = std::nullopt);

// The module text with `line` added as the last non-blank line of the section (a new section
// at the end when there is none); nothing for a structured override.
std::optional<std::string> insertLineInModuleSection(const std::string& text, const std::string& section,
                                                     const std::string& line);

}  // namespace korvel::common
