#include "korvel_app/screens/editor/yaml_lines.h"

#include <QRegularExpression>

#include <algorithm>

#include "codeloom/controller.h"
#include "codeloom/document.h"

namespace korvel::screens {

namespace {
namespace yaml_lines {

const QRegularExpression& linePattern() {
  static const QRegularExpression pattern(QStringLiteral("^( *)(-(?: +|$))?(.*)$"));
  return pattern;
}

const QRegularExpression& keyPattern() {
  static const QRegularExpression pattern(
      QStringLiteral("^('[^']*'|\"[^\"]*\"|[^\\s#'\"{\\[\\-][^#]*?|-[^\\s#][^#]*?):(?:\\s+(.*))?$"),
      QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

// Counted before parsing, so that deeper lines are skipped without running the patterns.
int leadingSpaces(const QString& text) {
  int n = 0;
  while (n < text.size() && text[n] == u' ') ++n;
  return n;
}

bool isDashAt(const QString& text, int indent) {
  return indent < text.size() && text[indent] == u'-' && (indent + 1 == text.size() || text[indent + 1] == u' ');
}

// What `YamlLine::parse` gives something for, told without the patterns.
bool hasContent(const QString& text, int spaces) {
  if (isDashAt(text, spaces)) return true;
  return spaces < text.size() && text[spaces] != u'#';
}

bool isTopLevelKey(const QString& text) { return hasContent(text, 0) && text[0] != u' ' && !isDashAt(text, 0); }

// Whether a climb over the items of a list at `itemIndent` stops at this line.
bool stopsItemClimb(const QString& text, int itemIndent) {
  const int spaces = leadingSpaces(text);
  if (spaces > itemIndent) return false;
  if (isDashAt(text, spaces)) return spaces < itemIndent;
  return hasContent(text, spaces);
}

void recordSibling(std::vector<std::pair<QString, QString>>& siblings, const YamlLine& line) {
  if (!line.key) return;
  for (const auto& [key, value] : siblings)
    if (key == *line.key) return;
  siblings.emplace_back(*line.key, line.value.value_or(QString()));
}

}  // namespace yaml_lines
}  // namespace

std::optional<YamlLine> YamlLine::parse(const QString& line) {
  const QRegularExpressionMatch m = yaml_lines::linePattern().match(line);
  YamlLine out;
  out.indent = static_cast<int>(m.capturedLength(1));
  out.isItem = m.hasCaptured(2);
  out.contentIndent = out.indent + static_cast<int>(m.capturedLength(2));
  out.content = m.captured(3);
  if (!out.isItem && (out.content.isEmpty() || out.content.startsWith(u'#'))) return std::nullopt;
  const QRegularExpressionMatch key = yaml_lines::keyPattern().match(out.content);
  if (key.hasMatch()) {
    out.key = cleanScalar(key.captured(1));
    out.value = cleanScalar(key.captured(2));
  }
  return out;
}

QString cleanScalar(const QString& raw) {
  QString text = raw.trimmed();
  if (text.startsWith(u'#')) return QString();
  if (const qsizetype cut = text.indexOf(QStringLiteral(" #")); cut >= 0) {
    text.truncate(cut);
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  }
  if (text.size() >= 2) {
    for (const QChar quote : {QChar(u'\''), QChar(u'"')}) {
      if (text.front() == quote && text.back() == quote) return text.mid(1, text.size() - 2);
    }
  }
  return text;
}

YamlBlockIndex YamlBlockIndex::build(std::int64_t length, const std::function<QString(std::int64_t)>& line) {
  YamlBlockIndex index;
  for (std::int64_t n = 0; n < length; ++n) readLine(index._blocks, n, line(n));
  return index;
}

void YamlBlockIndex::readLine(std::vector<Block>& blocks, std::int64_t n, const QString& text) {
  if (yaml_lines::isTopLevelKey(text)) {
    blocks.push_back(Block{n});
    return;
  }
  if (blocks.empty()) return;
  Block& open = blocks.back();
  if (open.first < 0) {
    const int spaces = yaml_lines::leadingSpaces(text);
    if (!yaml_lines::hasContent(text, spaces)) return;
    open.first = n;
    // A block whose first content is no item is a mapping or a scalar: nothing to jump over.
    if (yaml_lines::isDashAt(text, spaces)) open.itemIndent = spaces;
  } else if (open.itemIndent >= 0 && yaml_lines::stopsItemClimb(text, open.itemIndent)) {
    open.breaks.push_back(n);
  }
}

void YamlBlockIndex::update(const codeloom::DirtyLines& change, std::int64_t length,
                            const std::function<QString(std::int64_t)>& line) {
  const std::int64_t delta = change.inserted - change.removed;
  const std::int64_t oldEnd = change.line + change.removed;
  const std::int64_t newEnd = std::min(change.line + change.inserted, length - 1);
  const auto byLine = [](const Block& block, std::int64_t n) { return block.line < n; };
  const auto kept = static_cast<std::size_t>(
      std::lower_bound(_blocks.begin(), _blocks.end(), change.line, byLine) - _blocks.begin());
  const auto after = static_cast<std::size_t>(
      std::lower_bound(_blocks.begin(), _blocks.end(), oldEnd + 1, byLine) - _blocks.begin());
  // The block the old line `oldEnd` belonged to: past the edit, its lines are as they were.
  const std::optional<Block> governing = after > 0 ? std::optional(_blocks[after - 1]) : std::nullopt;
  const std::int64_t nextKey = after < _blocks.size() ? _blocks[after].line + delta : length;

  std::vector<Block> blocks(std::make_move_iterator(_blocks.begin()),
                            std::make_move_iterator(_blocks.begin() + static_cast<std::ptrdiff_t>(kept)));
  if (!blocks.empty()) {
    Block& open = blocks.back();
    std::erase_if(open.breaks, [&](std::int64_t n) { return n >= change.line; });
    if (open.first >= change.line) open.first = open.itemIndent = -1;
  }
  // The edited lines, read with the state of the block that holds them.
  for (std::int64_t n = change.line; n <= newEnd; ++n) readLine(blocks, n, line(n));

  if (!blocks.empty()) {
    Block& open = blocks.back();
    const bool wasFound = governing && governing->first >= 0 && governing->first <= oldEnd;
    const bool sameState = governing && (open.first >= 0) == wasFound &&
                           (!wasFound || open.itemIndent == governing->itemIndent);
    if (sameState) {
      if (!wasFound && governing->first >= 0) {
        open.first = governing->first + delta;
        open.itemIndent = governing->itemIndent;
      }
      for (const std::int64_t n : governing->breaks)
        if (n > oldEnd) open.breaks.push_back(n + delta);
    } else {
      for (std::int64_t n = newEnd + 1; n < nextKey; ++n) readLine(blocks, n, line(n));
    }
  }
  for (std::size_t i = after; i < _blocks.size(); ++i) {
    Block block = std::move(_blocks[i]);
    block.line += delta;
    if (block.first >= 0) block.first += delta;
    for (std::int64_t& n : block.breaks) n += delta;
    blocks.push_back(std::move(block));
  }
  _blocks = std::move(blocks);
}

std::int64_t YamlBlockIndex::skipItemsAbove(std::int64_t from, int itemIndent) const {
  const auto it = std::upper_bound(_blocks.begin(), _blocks.end(), from,
                                   [](std::int64_t n, const Block& block) { return n < block.line; });
  if (it == _blocks.begin()) return from;
  const Block& block = *std::prev(it);
  if (block.itemIndent != itemIndent || from < block.first) return from;
  const auto stop = std::upper_bound(block.breaks.begin(), block.breaks.end(), from);
  return stop == block.breaks.begin() ? block.line : *std::prev(stop);
}

YamlDocumentLines::YamlDocumentLines(std::shared_ptr<codeloom::DocumentLines> lines, const YamlBlockIndex* blocks)
    : _length(lines->length()), _line([lines](std::int64_t index) { return lines->at(index); }), _blocks(blocks) {}

YamlDocumentLines::YamlDocumentLines(std::int64_t length, std::function<QString(std::int64_t)> line,
                                     const YamlBlockIndex* blocks)
    : _length(length), _line(std::move(line)), _blocks(blocks) {}

std::optional<std::pair<std::int64_t, int>> YamlDocumentLines::_climbToListKey(std::int64_t from, int itemIndent,
                                                                            std::vector<YamlStep>& path) const {
  const auto skip = [&](std::int64_t n) { return _blocks ? _blocks->skipItemsAbove(n, itemIndent) : n; };
  for (std::int64_t n = skip(from); n >= 0; --n) {
    const QString text = _line(n);
    const int spaces = yaml_lines::leadingSpaces(text);
    if (spaces > itemIndent) continue;
    // A sibling item, told by its dash without running the patterns: a long list is mostly these.
    if (spaces == itemIndent && spaces < text.size() && text[spaces] == u'-' &&
        (spaces + 1 == text.size() || text[spaces + 1] == u' '))
      continue;
    const std::optional<YamlLine> parsed = YamlLine::parse(text);
    if (!parsed || (spaces == itemIndent && parsed->isItem)) continue;
    if (!parsed->key || !parsed->value->isEmpty()) return std::nullopt;
    path.push_back(YamlKeyStep{*parsed->key});
    if (!parsed->isItem) return std::pair{n - 1, parsed->indent};
    // "- key:" holds the list: the key sits in an item of an outer list.
    path.push_back(YamlItemStep{});
    itemIndent = parsed->indent;
    n = skip(n - 1) + 1;
  }
  return std::pair<std::int64_t, int>{-1, 0};
}

std::optional<YamlMappingScope> YamlDocumentLines::scopeAt(std::int64_t line, int column, int indent,
                                                           bool isItem) const {
  YamlMappingScope scope;
  // The caret's mapping below it: up to its end, or the next item of the caret's list.
  for (std::int64_t n = line + 1; n < _length; ++n) {
    const QString text = _line(n);
    if (yaml_lines::leadingSpaces(text) > column) continue;
    const std::optional<YamlLine> parsed = YamlLine::parse(text);
    if (!parsed || parsed->contentIndent > column) continue;
    if (parsed->contentIndent < column || parsed->isItem) break;
    yaml_lines::recordSibling(scope.siblings, *parsed);
  }

  std::vector<YamlStep> path;
  std::int64_t n = line - 1;
  int col = column;
  bool collecting = true;
  // Goes on from where a climb to a list's key ended; false when it failed.
  const auto climbFrom = [&](std::int64_t from, int itemIndent) {
    path.push_back(YamlItemStep{});
    const auto landed = _climbToListKey(from, itemIndent, path);
    if (!landed) return false;
    std::tie(n, col) = *landed;
    collecting = false;
    return true;
  };
  // A list item's siblings above are other items, not its mapping.
  if (isItem && !climbFrom(line - 1, indent)) return std::nullopt;

  while (n >= 0 && (col > 0 || collecting)) {
    const QString text = _line(n);
    if (yaml_lines::leadingSpaces(text) > col) {
      --n;
      continue;
    }
    const std::optional<YamlLine> parsed = YamlLine::parse(text);
    if (!parsed || parsed->contentIndent > col) {
      --n;
      continue;
    }
    if (parsed->contentIndent == col) {
      if (collecting) yaml_lines::recordSibling(scope.siblings, *parsed);
      if (!parsed->isItem) {
        --n;
        continue;
      }
      // The first line of the item whose mapping holds the caret.
      if (!climbFrom(n - 1, parsed->indent)) return std::nullopt;
      continue;
    }
    // A parent: only a key without a value opens a nested block.
    if (!parsed->key || !parsed->value->isEmpty()) return std::nullopt;
    path.push_back(YamlKeyStep{*parsed->key});
    if (parsed->isItem) {
      if (!climbFrom(n - 1, parsed->indent)) return std::nullopt;
      continue;
    }
    n -= 1;
    col = parsed->indent;
    collecting = false;
  }
  scope.path.assign(path.rbegin(), path.rend());
  return scope;
}

}  // namespace korvel::screens
