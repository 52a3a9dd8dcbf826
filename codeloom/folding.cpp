#include "codeloom/folding.h"

#include <algorithm>
#include <array>

namespace korvel::codeloom {

namespace {

constexpr std::int64_t kFirstBatch = 16;
constexpr std::int64_t kLargestBatch = 1024;

// The lines after a block's first line, fetched in batches of 16, 32, … up to 1024.
class LazyLines {
 public:
  LazyLines(std::int64_t from, std::int64_t lineCount, const FoldLineSource& source)
      : _next(from), _lineCount(lineCount), _source(&source) {}

  // The next line, or none at the document's end.
  std::optional<std::pair<std::int64_t, QString>> next() {
    if (_index >= _batch.size()) {
      if (_batchStart + _batch.size() >= _lineCount) return std::nullopt;
      _batchStart += _batch.size();
      const std::int64_t end = std::min(_lineCount, _batchStart + _batchSize);
      _batch = (*_source)(_batchStart, end);
      _batchSize = std::min(kLargestBatch, _batchSize * 2);
      _index = 0;
      if (_batch.isEmpty()) return std::nullopt;
    }
    const std::int64_t line = _batchStart + _index;
    return std::pair{line, _batch[_index++]};
  }

 private:
  std::int64_t _next;
  std::int64_t _lineCount;
  const FoldLineSource* _source;
  QStringList _batch;
  std::int64_t _batchStart = _next;
  std::int64_t _batchSize = kFirstBatch;
  qsizetype _index = 0;
};

// 0, 1, 2 for "()", "[]", "{}"; -1 for anything else. `opens` tells which side.
int bracketKind(QChar c, bool& opens) {
  switch (c.unicode()) {
    case '(': opens = true; return 0;
    case ')': opens = false; return 0;
    case '[': opens = true; return 1;
    case ']': opens = false; return 1;
    case '{': opens = true; return 2;
    case '}': opens = false; return 2;
    default: return -1;
  }
}

bool isBlankLine(QStringView text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

std::optional<std::int64_t> bracketBlockEnd(std::int64_t line, const QString& first, std::int64_t lineCount,
                                            const FoldLineSource& lines) {
  std::array<std::int64_t, 3> own{};
  std::array<std::int64_t, 3> later{};
  for (const QChar c : first) {
    bool opens = false;
    const int kind = bracketKind(c, opens);
    if (kind < 0) continue;
    if (opens) {
      ++own[kind];
    } else if (own[kind] >= 1) {
      --own[kind];
    }
  }
  const auto noneOpen = [&] { return own == std::array<std::int64_t, 3>{}; };
  if (noneOpen()) return std::nullopt;
  LazyLines rest(line + 1, lineCount, lines);
  while (const auto next = rest.next()) {
    for (const QChar c : next->second) {
      bool opens = false;
      const int kind = bracketKind(c, opens);
      if (kind < 0) continue;
      if (opens) {
        ++later[kind];
      } else if (later[kind] >= 1) {
        --later[kind];
      } else if (own[kind] >= 1) {
        return next->first;
      }
    }
  }
  return std::nullopt;
}

std::optional<std::int64_t> indentBlockEnd(std::int64_t line, const QString& first, std::int64_t lineCount,
                                           std::int64_t indentWidth, const FoldLineSource& lines) {
  QStringView trimmed(first);
  while (!trimmed.isEmpty() && trimmed.back().isSpace()) trimmed.chop(1);
  if (!trimmed.endsWith(QLatin1Char(':'))) return std::nullopt;
  const std::int64_t columns = leadingColumns(first, indentWidth);
  std::int64_t candidate = line;
  LazyLines rest(line + 1, lineCount, lines);
  while (const auto next = rest.next()) {
    if (isBlankLine(next->second)) continue;
    if (leadingColumns(next->second, indentWidth) <= columns) break;
    candidate = next->first;
  }
  if (candidate > line) return candidate;
  return std::nullopt;
}

}  // namespace

std::int64_t leadingColumns(QStringView text, std::int64_t indentWidth) {
  std::int64_t columns = 0;
  for (const QChar c : text) {
    if (c == QLatin1Char(' ')) {
      ++columns;
    } else if (c == QLatin1Char('\t')) {
      columns = indentWidth < 1 ? columns + 1 : (columns / indentWidth + 1) * indentWidth;
    } else {
      break;
    }
  }
  return columns;
}

std::optional<FoldRange> computeFoldBlock(std::int64_t line, std::int64_t lineCount, std::int64_t indentWidth,
                                          const FoldLineSource& lines) {
  if (line < 0 || line >= lineCount) return std::nullopt;
  const QStringList firstLines = lines(line, line + 1);
  if (firstLines.isEmpty()) return std::nullopt;
  const QString& first = firstLines.front();
  const auto bracket = bracketBlockEnd(line, first, lineCount, lines);
  const auto indent = indentBlockEnd(line, first, lineCount, indentWidth, lines);
  std::optional<std::int64_t> end;
  if (bracket && indent) {
    end = std::min(*bracket, *indent);
  } else {
    end = bracket ? bracket : indent;
  }
  if (!end) return std::nullopt;
  return FoldRange{line, *end};
}

std::optional<FoldRange> detectFoldBlock(const CodeLoomController& controller, std::int64_t line) {
  return computeFoldBlock(line, controller.lineCount(), controller.indentWidth,
                          [&controller](std::int64_t first, std::int64_t end) { return controller.lineTexts(first, end); });
}

}  // namespace korvel::codeloom
