#include "korvel_app/screens/editor/relaxed_yaml.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace korvel::screens {

namespace {
namespace relaxed_yaml {

QRegularExpression compiled(const QString& pattern,
                            QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption) {
  return QRegularExpression(pattern, options | QRegularExpression::UseUnicodePropertiesOption);
}

const QRegularExpression& namedKeyPattern() {
  static const QRegularExpression pattern =
      compiled(QStringLiteral("^([A-Za-z][A-Za-z0-9-]*)\\s*[:\uFF1A](\\s*)(.*)$"));
  return pattern;
}

const QRegularExpression& freeKeyPattern() {
  static const QRegularExpression pattern =
      compiled(QStringLiteral("^('[^']*'|\"[^\"]*\"|[^\\s#'\"{\\[\\-][^#]*?)\\s*:(?:\\s+(.*))?$"));
  return pattern;
}

const QRegularExpression& nodeStart() {
  static const QRegularExpression pattern = compiled(QStringLiteral("^[\\[{|>]"));
  return pattern;
}

const QRegularExpression& plainUnsafeStart() {
  static const QRegularExpression pattern = compiled(QStringLiteral("^[-?:,\\[\\]{}#&*!|>%@`'\"]"));
  return pattern;
}

const QRegularExpression& listSeparator() {
  static const QRegularExpression pattern = compiled(QStringLiteral("[,\uFF0C]"));
  return pattern;
}

// Columns of leading white space: a tab or an ideographic space stands for two.
int leadingWidth(const QString& text, qsizetype* length = nullptr) {
  int width = 0;
  qsizetype i = 0;
  for (; i < text.size(); ++i) {
    const char16_t c = text[i].unicode();
    if (c == u' ' || c == u'\u00A0')
      width += 1;
    else if (c == u'\t' || c == u'\u3000')
      width += 2;
    else
      break;
  }
  if (length) *length = i;
  return width;
}

QString trimmedRight(QString text) {
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  return text;
}

bool isQuote(QChar c) { return c == u'\'' || c == u'"'; }

// A comment cut off, outside a leading quoted text.
QString stripComment(const QString& text) {
  qsizetype from = 0;
  if (!text.isEmpty() && isQuote(text.front())) from = std::max<qsizetype>(0, text.indexOf(text.front(), 1));
  if (text.startsWith(u'#')) return QString();
  const qsizetype cut = text.indexOf(QStringLiteral(" #"), from);
  return cut < 0 ? text : trimmedRight(text.left(cut));
}

// The text of a "- item" line; `loose` also takes "-item".
std::optional<QString> dashItem(const QString& text, bool loose = false) {
  if (!text.startsWith(u'-')) return std::nullopt;
  const QString rest = text.mid(1);
  if (rest.isEmpty()) return rest;
  if (rest.front().isSpace()) {
    qsizetype start = 0;
    while (start < rest.size() && rest[start].isSpace()) ++start;
    return rest.mid(start);
  }
  if (loose && !rest.startsWith(u'-')) return rest;
  return std::nullopt;
}

// A list item's text as a scalar that reads back as written.
QString quote(const QString& value) {
  if (value.size() >= 2 && isQuote(value.front()) && value.back() == value.front()) return value;
  if (!plainUnsafeStart().match(value).hasMatch() && !value.contains(QStringLiteral(": ")) &&
      !value.contains(QStringLiteral(" #")) && !value.endsWith(u':'))
    return value;
  QString inner = value;
  inner.replace(u'\'', QStringLiteral("''"));
  return u'\'' + inner + u'\'';
}

bool isScalarList(const YamlSchema& schema) {
  return schema.kind() == YamlKind::list && schema.item() && schema.item()->kind() == YamlKind::scalar;
}

// A mapping open in the output.
struct Frame {
  const YamlSchema* schema;
  // Output indent of its keys.
  int indent;
  // Source column of the key line that opened it; −1 for the root.
  int keyColumn;
  // Source column of its first key line.
  std::optional<int> childColumn;
};

// Where the lines after a key line go.
struct Block {
  int indent;
  // Takes list items of scalars.
  bool list;
  // Source column of its first continuation line.
  std::optional<int> baseColumn;
};

class Relaxer {
 public:
  Relaxer(const YamlSchema& schema, std::optional<QLatin1StringView> rootKey) {
    _frames.push_back(Frame{&schema, 0, -1, std::nullopt});
    if (rootKey)
      _rootHeader = QRegularExpression(
          u'^' + QRegularExpression::escape(QString(*rootKey)) + QStringLiteral("\\s*[:\uFF1A]\\s*$"),
          QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  }

  QString relax(const QString& text) {
    for (const QString& line : text.split(u'\n')) {
      qsizetype length = 0;
      const int column = leadingWidth(line, &length);
      const QString rest = trimmedRight(line.mid(length));
      if (rest.isEmpty() || rest.startsWith(u'#')) continue;
      // The section header the page leaves out.
      if (!_started && _rootHeader && _rootHeader->match(rest).hasMatch()) continue;
      _line(column, rest);
    }
    return _output.join(u'\n') + u'\n';
  }

 private:
  void _line(int column, const QString& text) {
    // A pasted entry of a list: "- name: …" whose key belongs to the schema loses its dash.
    if (!_started) {
      if (const std::optional<QString> item = dashItem(text)) {
        const int itemColumn = column + 1 + leadingWidth(text.mid(1));
        if (_key(itemColumn, *item, true)) return;
      }
    }
    if (!_key(column, text)) _value(column, text);
  }

  bool _key(int column, const QString& text, bool knownOnly = false) {
    if (const QRegularExpressionMatch m = namedKeyPattern().match(text); m.hasMatch()) {
      const QString value = m.captured(3);
      const bool separated = !m.captured(2).isEmpty() || value.isEmpty();
      // The open mappings that know the key, with the key as each writes it.
      std::vector<std::size_t> candidates;
      std::vector<const YamlField*> fields;
      for (std::size_t i = 0; i < _frames.size(); ++i) {
        if (const YamlField* f = _frames[i].schema->fieldsFor().findIgnoringCase(m.captured(1))) {
          candidates.push_back(i);
          fields.push_back(f);
        }
      }
      if (!candidates.empty() && (separated || !value.contains(u':'))) {
        const std::size_t picked = _pick(candidates, column);
        const auto at = std::find(candidates.begin(), candidates.end(), picked) - candidates.begin();
        const YamlField& field = *fields[static_cast<std::size_t>(at)];
        _enter(picked, column);
        _emit(picked, QString(field.key), *field.schema, value, column);
        return true;
      }
    }
    if (knownOnly) return false;
    if (const QRegularExpressionMatch m = freeKeyPattern().match(text); m.hasMatch()) {
      std::vector<std::size_t> all(_frames.size());
      for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
      const std::size_t picked = _pick(all, column);
      _enter(picked, column);
      const YamlSchema* item = _frames[picked].schema->item();
      _emit(picked, m.captured(1), item ? *item : emptyMapSchema(), m.captured(2), column);
      return true;
    }
    return false;
  }

  // The mapping a key line at this column belongs to.
  std::size_t _pick(const std::vector<std::size_t>& candidates, int column) const {
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it)
      if (_frames[*it].childColumn == column) return *it;
    for (auto it = candidates.rbegin(); it != candidates.rend(); ++it) {
      const Frame& frame = _frames[*it];
      if (frame.childColumn ? column >= *frame.childColumn : frame.keyColumn < column) return *it;
    }
    return candidates.front();
  }

  void _enter(std::size_t index, int column) {
    _frames.resize(index + 1);
    _started = true;
    if (!_frames[index].childColumn) _frames[index].childColumn = column;
  }

  void _emit(std::size_t frameIndex, const QString& key, const YamlSchema& schema, const QString& value,
             int column) {
    const Frame frame = _frames[frameIndex];
    const QString pad(frame.indent, u' ');
    const QString bare = stripComment(value);
    const bool scalarList = isScalarList(schema);
    if ((!bare.isEmpty() && !scalarList) || nodeStart().match(bare).hasMatch()) {
      _block = Block{frame.indent + 2, false, std::nullopt};
      _output << pad + key + QStringLiteral(": ") + value;
      return;
    }
    _block = Block{frame.indent + 2, scalarList, std::nullopt};
    _output << pad + key + u':';
    if (!bare.isEmpty())
      _splitList(bare);
    else if (schema.kind() == YamlKind::map)
      _frames.push_back(Frame{&schema, frame.indent + 2, column, std::nullopt});
  }

  void _value(int column, const QString& text) {
    if (!_block) {
      _output << QString(column, u' ') + text;
      return;
    }
    Block& block = *_block;
    if (block.list) {
      const QString pad(block.indent, u' ');
      if (const std::optional<QString> item = dashItem(text, true)) {
        const QString bare = stripComment(*item);
        _output << (bare.isEmpty() ? pad + u'-' : pad + QStringLiteral("- ") + quote(bare));
        return;
      }
      if (!nodeStart().match(text).hasMatch()) {
        _splitList(stripComment(text));
        return;
      }
    }
    if (!block.baseColumn) block.baseColumn = column;
    _output << QString(block.indent + std::max(0, column - *block.baseColumn), u' ') + text;
  }

  void _splitList(const QString& text) {
    const QString pad(_block->indent, u' ');
    for (const QString& piece : text.split(listSeparator())) {
      const QString item = piece.trimmed();
      if (!item.isEmpty()) _output << pad + QStringLiteral("- ") + quote(item);
    }
  }

  std::vector<Frame> _frames;
  std::optional<QRegularExpression> _rootHeader;
  QStringList _output;
  std::optional<Block> _block;
  bool _started = false;
};

}  // namespace relaxed_yaml
}  // namespace

std::optional<QString> relaxYaml(const QString& text, EditorSchema schema) {
  const YamlSchema& root = yamlSchema(schema);
  if (root.kind() != YamlKind::map) return std::nullopt;
  return relaxed_yaml::Relaxer(root, rootKey(schema)).relax(text);
}

}  // namespace korvel::screens
