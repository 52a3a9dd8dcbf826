#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "korvel_app/common/localized_text.h"
#include "korvel_app/models/enums.h"

class QRegularExpression;

namespace korvel::common {

// ---- typed and pasted entries ----
// Text is split into physical lines (counted from 1, blank ones too) and entries; lengths are
// counted in UTF-16 code units. Parsing never fails: what cannot be used becomes an issue.

using models::InputIssueKind;

struct InputIssue {
  int line = 0;
  // The cleaned value; the key for keyTooLong; the whole cleaned line for missingValue.
  std::string text;
  InputIssueKind kind = InputIssueKind::invalidValue;
  friend bool operator==(const InputIssue&, const InputIssue&) = default;
};

// The accepted entries in input order, how many distinct ones the caller already holds
// (left out), and the issues in input order. Valid when there are no issues.
template <class T>
struct ParsedInput {
  std::vector<T> values;
  int skippedExisting = 0;
  std::vector<InputIssue> issues;
  bool isValid() const { return issues.empty(); }
  friend bool operator==(const ParsedInput&, const ParsedInput&) = default;
};

using MapEntry = std::pair<std::string, std::string>;
using TextSet = std::unordered_set<std::string>;

// Trimmed; a leading list marker "- " and then a trailing "," removed, trimming after each.
std::string normalizeEntryLine(std::string_view line);
// Without one pair of matching surrounding quotes (' or "), trimmed inside; else unchanged.
std::string unquoteEntry(std::string_view text);

struct EntryOptions {
  std::optional<int> maxLength;
  std::function<bool(const std::string&)> isValid;
  TextSet existing;
};
// Entries separated by line breaks and commas (ASCII or full-width); a line that starts with
// a rule keyword and a comma stays one entry. Repeats after the first are dropped silently.
ParsedInput<std::string> parseInputEntries(std::string_view text, const EntryOptions& options = {});

// One normalised line as key and value, separated by white space, "=", or ":" followed by a
// space; none when either is missing.
std::optional<MapEntry> parseMapEntry(std::string_view line);

struct MapEntryOptions {
  bool ignoreKeyCase = false;
  int maxKeyLength = 512;
  int maxValueLength = 2048;
  TextSet existing;  // keys
};
// One key and value a line; the first line with a key wins.
ParsedInput<MapEntry> parseMapEntries(std::string_view text, const MapEntryOptions& options = {});

// The key as map keys are compared: lower-cased when case is ignored.
std::string foldKey(std::string_view key, bool ignoreKeyCase);

// Entries separated by line breaks and white space; a proxy share link stays one entry.
// Values the predicate refuses are invalidUrl issues.
ParsedInput<std::string> parseUrlEntries(std::string_view text, const TextSet& existing,
                                         const std::function<bool(const std::string&)>& isValid);

// The first three issues, one "Line <n>: <message>" a line; none without issues.
std::optional<std::string> describeInputIssues(const std::vector<InputIssue>& issues,
                                               const std::function<std::string(const InputIssue&)>& messageOf,
                                               const TextLookup& texts = {});

// What the list editor's entry parser found in one text (given the longest allowed entry).
struct ParsedEntries {
  std::vector<std::string> values;
  bool hasIssues = false;
};
using EntryParser = std::function<ParsedEntries(const std::string& text, std::optional<int> maxLength)>;

// The localized texts of the entry field, each given the field label.
struct EntryTips {
  std::function<std::string(const std::string& label, int maxLength)> maxLengthTip;
  std::function<std::string(const std::string& label)> emptyTip;
  std::function<std::string(const std::string& label)> singleValueTip;
  std::function<std::string(const std::string& label)> existsTip;
};

// An error text for the field text, or nothing when it is valid.
using EntryValidator = std::function<std::optional<std::string>(const std::optional<std::string>& text)>;

struct SingleEntryOptions {
  std::string label;
  EntryTips tips;
  std::vector<std::string> items;        // already in the list
  std::optional<std::string> editing;    // the item being edited; none for a new one
  std::optional<int> itemMaxLength;
  EntryValidator itemValidator;          // optional; called with the single entry
  EntryParser parse;
};

// The validator of a list editor's field when it edits one item: the text must hold exactly
// one entry that is within the length limit and not already in the list (unless it is the
// item being edited), and pass the item validator.
EntryValidator singleEntryValidator(SingleEntryOptions options);

namespace detail {
// Shared by the input-entry parser of the form kit. Compiled once; safe to use from any thread.
const QRegularExpression& whitespace();     // one white-space character
const QRegularExpression& whitespaces();    // a run of white space
const QRegularExpression& listSeparator();  // an ASCII or a fullwidth comma
const QRegularExpression& lineSeparator();  // a line break, CR LF or LF
// The rule keywords: a line that starts with one of them and a comma is one entry.
const QSet<QString>& ruleTypes();
}  // namespace detail

}  // namespace korvel::common
