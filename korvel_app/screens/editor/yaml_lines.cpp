#include "korvel_app/screens/editor/yaml_lines.h"

#include <QRegularExpression>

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

YamlDocumentLines::YamlDocumentLines(std::shared_ptr<codeloom::DocumentLines> lines)
    : _length(lines->length()), _line([lines](std::int64_t index) { return lines->at(index); }) {}

YamlDocumentLines::YamlDocumentLines(std::int64_t length, std::function<QString(std::int64_t)> line)
    : _length(length), _line(std::move(line)) {}

std::optional<std::pair<std::int64_t, int>> YamlDocumentLines::_climbToListKey(std::int64_t from, int itemIndent,
                                                                            std::vector<YamlStep>& path) const {
  for (std::int64_t n = from; n >= 0; --n) {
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
