#pragma once

// Where the caret stands in a YAML document, found without parsing it: single lines are read
// with two patterns and the walk goes upward from the caret line by indentation only, so it
// works on every keystroke, in documents of any size and in text that is not valid YAML yet.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <QString>

namespace korvel::codeloom {
class DocumentLines;
struct DirtyLines;
}

namespace korvel::screens {

// One line read on its own.
struct YamlLine {
  // Leading spaces; a tab is content.
  int indent = 0;
  // A "-" followed by spaces, or a "-" that ends the line.
  bool isItem = false;
  // indent plus the dash and the spaces after it.
  int contentIndent = 0;
  // After the indent and the dash.
  QString content;
  // The cleaned key when the content is a key line.
  std::optional<QString> key;
  // The cleaned text after the key (empty when nothing follows the colon); none without a key.
  std::optional<QString> value;

  // None for a blank line and a comment line that is no list item.
  static std::optional<YamlLine> parse(const QString& line);

  bool operator==(const YamlLine&) const = default;
};

// Trimmed, a trailing comment cut, one pair of enclosing quotes removed (nothing unescaped).
QString cleanScalar(const QString& raw);

// Enter the value of a key.
struct YamlKeyStep {
  QString key;
  bool operator==(const YamlKeyStep&) const = default;
};

// Enter an item of a list.
struct YamlItemStep {
  bool operator==(const YamlItemStep&) const = default;
};

using YamlStep = std::variant<YamlKeyStep, YamlItemStep>;

struct YamlMappingScope {
  // From the document root to the node holding the caret.
  std::vector<YamlStep> path;
  // The keys already in the caret's mapping, above and below the caret line, with their value
  // texts, in the order met; each key once.
  std::vector<std::pair<QString, QString>> siblings;

  bool operator==(const YamlMappingScope&) const = default;
};

// For each top-level key whose block is a list, the lines inside it that are not items of that
// list. A climb to the list's key can then jump over the run of items above the caret instead
// of reading each one: a rule list of tens of thousands of lines costs what a short one does.
class YamlBlockIndex {
 public:
  // Reads every line once.
  static YamlBlockIndex build(std::int64_t length, const std::function<QString(std::int64_t)>& line);

  // Applies an edit of the document: only the edited lines are read, unless the edit touches a
  // top-level key or a list's first item, where the blocks concerned are read again. `line`
  // reads the edited document.
  void update(const codeloom::DirtyLines& change, std::int64_t length,
              const std::function<QString(std::int64_t)>& line);

  // The line where an upward climb from `from` for a list whose items sit at `itemIndent` may
  // go on: every line between it and `from` is an item of that list or lies inside one.
  std::int64_t skipItemsAbove(std::int64_t from, int itemIndent) const;

  bool operator==(const YamlBlockIndex&) const = default;

 private:
  struct Block {
    // The top-level key's line.
    std::int64_t line = 0;
    // The indent of the list's items; −1 when the block's first content is no list item.
    int itemIndent = -1;
    // The first content line, −1 when the block has none.
    std::int64_t first = -1;
    // Ascending: the lines after `first` that would stop a climb over the items.
    std::vector<std::int64_t> breaks;
    bool operator==(const Block&) const = default;
  };

  // Reads line `n`, the one after those already read into `blocks`.
  static void readLine(std::vector<Block>& blocks, std::int64_t n, const QString& text);

  std::vector<Block> _blocks;
};

// A document's lines as a completion request gives them, read one at a time on demand. One
// instance serves every request of one document version.
class YamlDocumentLines {
 public:
  // `blocks`, when given, indexes the same version of the document and outlives this.
  explicit YamlDocumentLines(std::shared_ptr<codeloom::DocumentLines> lines, const YamlBlockIndex* blocks = nullptr);
  // `line` is asked only for indices 0 … length − 1.
  YamlDocumentLines(std::int64_t length, std::function<QString(std::int64_t)> line,
                    const YamlBlockIndex* blocks = nullptr);

  std::int64_t length() const { return _length; }

  // The caret's mapping: `line` the caret line, `column` its content column, `indent` its
  // leading spaces, `isItem` whether it is a list item. None when the lines above do not lead
  // to a mapping (a parent that already has a value, a plain list item, …).
  std::optional<YamlMappingScope> scopeAt(std::int64_t line, int column, int indent, bool isItem) const;

 private:
  // From line `from` upward to the key that holds a list whose items sit at `itemIndent`;
  // appends the steps met and gives the line and column where the walk goes on.
  std::optional<std::pair<std::int64_t, int>> _climbToListKey(std::int64_t from, int itemIndent,
                                                              std::vector<YamlStep>& path) const;

  std::int64_t _length;
  std::function<QString(std::int64_t)> _line;
  const YamlBlockIndex* _blocks;
};

}  // namespace korvel::screens
