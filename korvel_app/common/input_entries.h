#pragma once

#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QRegularExpression;

namespace korvel::common {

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
const QRegularExpression& whitespaces();    // a run of white space
const QRegularExpression& listSeparator();  // an ASCII or a fullwidth comma
const QRegularExpression& lineSeparator();  // a line break, CR LF or LF
// The rule keywords: a line that starts with one of them and a comma is one entry.
const QSet<QString>& ruleTypes();
}  // namespace detail

}  // namespace korvel::common
