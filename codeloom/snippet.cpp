// Snippet templates: expansion, and the walk over their tab stops.

#include "codeloom/snippet.h"

#include <algorithm>
#include <limits>
#include <optional>

#include <QRegularExpression>

#include "codeloom/controller.h"

namespace korvel::codeloom {

namespace {

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// One left-to-right pass over the template; a default text is expanded by the same rules.
class SnippetExpander {
 public:
  SnippetExpander(const QString& body, SnippetExpansion& out) : _t(body), _out(out) {}

  // Expands from `i` to the end, or inside a default to its closing "}" (not consumed).
  qsizetype run(qsizetype i, bool inDefault) {
    const qsizetype n = _t.size();
    while (i < n) {
      const QChar c = _t[i];
      if (inDefault && c == QLatin1Char('}')) return i;
      if (c == QLatin1Char('\\') && i + 1 < n &&
          (_t[i + 1] == QLatin1Char('$') || _t[i + 1] == QLatin1Char('}') || _t[i + 1] == QLatin1Char('\\'))) {
        put(_t[i + 1]);
        i += 2;
        continue;
      }
      if (c == QLatin1Char('$')) {
        if (const auto next = stop(i)) {
          i = *next;
          continue;
        }
      }
      if (c == QLatin1Char('\n')) {
        put(c);
        putText(_out.indentation);
      } else if (c == QLatin1Char('\t')) {
        putText(_out.indentUnit);
      } else if (c.isHighSurrogate() && i + 1 < n && _t[i + 1].isLowSurrogate()) {
        _out.text.append(c);
        _out.text.append(_t[i + 1]);
        ++_out.length;
        i += 2;
        continue;
      } else {
        put(c);
      }
      ++i;
    }
    return i;
  }

 private:
  // A stop at the "$" at `i`: the position after it, or none when it is plain text.
  std::optional<qsizetype> stop(qsizetype i) {
    const qsizetype n = _t.size();
    qsizetype j = i + 1;
    if (j < n && isAsciiDigit(_t[j])) {
      while (j < n && isAsciiDigit(_t[j])) ++j;
      record(number(i + 1, j), {_out.length, _out.length});
      return j;
    }
    if (j >= n || _t[j] != QLatin1Char('{')) return std::nullopt;
    qsizetype k = j + 1;
    while (k < n && isAsciiDigit(_t[k])) ++k;
    if (k == j + 1 || k >= n) return std::nullopt;
    const int id = number(j + 1, k);
    if (_t[k] == QLatin1Char('}')) {
      record(id, {_out.length, _out.length});
      return k + 1;
    }
    if (_t[k] != QLatin1Char(':')) return std::nullopt;
    const std::int64_t start = _out.length;
    qsizetype end = run(k + 1, true);
    if (end < n) ++end;  // the closing "}"
    record(id, {start, _out.length});
    return end;
  }

  int number(qsizetype from, qsizetype to) const {
    bool ok = false;
    const int value = QStringView(_t).mid(from, to - from).toInt(&ok);
    return ok ? value : std::numeric_limits<int>::max();
  }

  void record(int id, SnippetRange range) { _out.stopRanges.try_emplace(id, range); }

  void put(QChar c) {
    _out.text.append(c);
    ++_out.length;
  }
  void putText(const QString& text) {
    _out.text.append(text);
    _out.length += charLength(text);
  }

  const QString& _t;
  SnippetExpansion& _out;
};

}  // namespace

SnippetExpansion expandSnippet(const QString& body, const QString& indentation, const QString& indentUnit) {
  SnippetExpansion out{body, indentation, indentUnit, {}, 0, {}, {}};
  SnippetExpander(body, out).run(0, false);
  for (const auto& [id, range] : out.stopRanges)
    if (id > 0) out.stops.push_back(range);
  if (const auto zero = out.stopRanges.find(0); zero != out.stopRanges.end()) {
    out.stops.push_back(zero->second);
  } else {
    out.stops.push_back({out.length, out.length});
  }
  return out;
}

void CodeLoomController::insertSnippet(const CodeLoomSnippet& snippet, std::int64_t start) {
  if (readOnly) return;
  commitComposition();
  flushLineBuffer();
  const std::int64_t end = _selection.end();
  start = std::clamp<std::int64_t>(start, 0, end);
  static const QRegularExpression leading(QStringLiteral("^[ \\t]*"));
  const QString indentation = leading.match(getLineText(lineOf(start))).captured(0);
  const SnippetExpansion expansion = expandSnippet(snippet.body, indentation, indentUnit());
  // A snippet inserted while another is walked starts a walk of its own.
  _snippetStops.reset();
  replaceRange(start, end, expansion.text);
  _disarmCompletion();
  std::vector<SnippetRange> stops = expansion.stops;
  for (SnippetRange& stop : stops) {
    stop.start += start;
    stop.end += start;
  }
  const SnippetRange first = stops.front();
  if (stops.size() >= 2) {
    _snippetStops = std::move(stops);
    _snippetIndex = 0;
  }
  setSelection({first.start, first.end});
}

bool CodeLoomController::_walkStops(int step) {
  if (!_snippetStops) return false;
  const SnippetRange current = (*_snippetStops)[_snippetIndex];
  if (_selection.start() < current.start || _selection.end() > current.end) {
    _snippetStops.reset();
    return false;
  }
  const auto last = static_cast<std::int64_t>(_snippetStops->size()) - 1;
  _snippetIndex = static_cast<std::size_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(_snippetIndex) + step, 0, last));
  const SnippetRange target = (*_snippetStops)[_snippetIndex];
  if (static_cast<std::int64_t>(_snippetIndex) == last) _snippetStops.reset();
  setSelection({target.start, target.end});
  return true;
}

void CodeLoomController::_adjustStops(std::int64_t start, std::int64_t removedLength, std::int64_t insertedLength) {
  if (!_snippetStops) return;
  SnippetRange& current = (*_snippetStops)[_snippetIndex];
  if (start < current.start || start + removedLength > current.end) {
    _snippetStops.reset();
    return;
  }
  const std::int64_t delta = insertedLength - removedLength;
  const std::int64_t oldEnd = current.end;
  for (std::size_t i = 0; i < _snippetStops->size(); ++i) {
    SnippetRange& stop = (*_snippetStops)[i];
    if (i == _snippetIndex) {
      stop.end += delta;
    } else if (stop.start >= oldEnd) {
      stop.start += delta;
      stop.end += delta;
    }
  }
}

}  // namespace korvel::codeloom
