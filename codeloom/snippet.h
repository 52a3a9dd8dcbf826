#pragma once

// Snippet templates: "$1" or "${1}" is a tab stop, "${1:default}" one with a default text
// (which may hold further stops), "$0" the final caret; "\$", "\}" and "\\" escape, a line
// break continues at the insertion line's indentation and a tab is one indent unit.

#include <cstdint>
#include <map>
#include <vector>

#include <QString>

namespace korvel::codeloom {

struct CodeLoomSnippet {
  QString body;
  bool operator==(const CodeLoomSnippet&) const = default;
};

// A range of characters (code points), end exclusive.
struct SnippetRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const SnippetRange&) const = default;
};

// One template expanded for the line it goes into.
struct SnippetExpansion {
  QString body;
  QString indentation;
  QString indentUnit;
  QString text;
  std::int64_t length = 0;  // characters of text
  // The first occurrence of each stop number.
  std::map<int, SnippetRange> stopRanges;
  // The stops above 0 in ascending order, then stop 0 (or an empty range at the end).
  std::vector<SnippetRange> stops;
};

SnippetExpansion expandSnippet(const QString& body, const QString& indentation, const QString& indentUnit);

}  // namespace korvel::codeloom
