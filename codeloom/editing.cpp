// Typing rules, deletions, line commands, the clipboard and the fall-through keys of the
// editor controller.

#include <algorithm>
#include <memory>

#include <QRegularExpression>

#include "codeloom/controller.h"
#include "codeloom/find_controller.h"
#include "codeloom/undo_redo.h"
#include "codeloom/word_chars.h"

namespace korvel::codeloom {

namespace {

const QRegularExpression& leadingSpace() {
  static const QRegularExpression re(QStringLiteral("^\\s*"));
  return re;
}

const QRegularExpression& opensBlock() {
  static const QRegularExpression re(QStringLiteral("[:{[(]\\s*$"));
  return re;
}

const QRegularExpression& wordBeforeCaret() {
  static const QRegularExpression re(QStringLiteral("([%1]+|[^%1\\s]+)\\s*$").arg(wordCharClass()));
  return re;
}

const QRegularExpression& wordAfterCaret() {
  static const QRegularExpression re(QStringLiteral("^\\s*([%1]+|[^%1\\s]+)").arg(wordCharClass()));
  return re;
}

const QRegularExpression& leadingSpaces() {
  static const QRegularExpression re(QStringLiteral("^ +"));
  return re;
}

char32_t codePointBefore(QStringView text, qsizetype index) {
  if (index <= 0) return 0;
  const QChar low = text[index - 1];
  if (low.isLowSurrogate() && index >= 2 && text[index - 2].isHighSurrogate())
    return QChar::surrogateToUcs4(text[index - 2], low);
  return low.unicode();
}

QChar lastNonWhite(QStringView text) {
  for (qsizetype i = text.size() - 1; i >= 0; --i)
    if (!text[i].isSpace()) return text[i];
  return QChar();
}

}  // namespace

// Typing.

void CodeLoomController::insertTyped(std::int64_t offset, const QString& text, TextSelection selection) {
  if (readOnly || (_undoController && _undoController->applying())) return;
  if (offset < 0 || offset > charCount()) return;
  QString insert = text;
  TextSelection after = selection;
  if (text == QLatin1String("\n")) {
    const std::int64_t line = lineOf(offset);
    const QString lineText = getLineText(line);
    const qsizetype column = utf16Index(lineText, offset - lineStart(line));
    const QStringView before = QStringView(lineText).left(column);
    const QString indentation = leadingSpace().match(before).captured();
    QString grown = indentation;
    if (opensBlock().match(before).hasMatch()) grown += indentUnit();
    const QChar partner = indentBracketPartner(lastNonWhite(before));
    bool closerFollows = false;
    if (!partner.isNull()) {
      QString rest = lineText.mid(column);
      for (std::int64_t l = line;;) {
        const QStringView trimmed = QStringView(rest).trimmed();
        if (!trimmed.isEmpty()) {
          closerFollows = trimmed.front() == partner;
          break;
        }
        if (++l >= lineCount()) break;
        rest = getLineText(l);
      }
    }
    if (closerFollows) {
      insert = QLatin1Char('\n') + grown + QLatin1Char('\n') + indentation;
    } else {
      insert = QLatin1Char('\n') + grown;
    }
    after = TextSelection::collapsed(offset + 1 + charLength(grown));
  } else if (text.size() == 1) {
    const QChar c = text[0];
    if (isClosingChar(c) && offset < charCount() && textRange(offset, offset + 1) == text) {
      // Typing a closer before the same closer steps over it.
      _selection = TextSelection::collapsed(offset + 1);
      _change.selectionChanged = true;
      _change.lineEdited = true;
      notifyListeners();
      return;
    }
    const QChar closer = closingPairOf(c);
    if (!closer.isNull()) {
      bool pair = true;
      if (closer == c && offset > 0) {
        const QString before = textRange(std::max<std::int64_t>(offset - 1, 0), offset);
        pair = !isWordChar(codePointBefore(before, before.size()));
      }
      if (pair) {
        insert += closer;
        after = TextSelection::collapsed(offset + 1);
      }
    }
  }
  _routeEdit(offset, offset, insert, after);
  notifyListeners();
}

// Deletions.

void CodeLoomController::deleteRange(std::int64_t start, std::int64_t end) {
  if (readOnly || (_undoController && _undoController->applying())) return;
  if (start < 0 || end > charCount() || start >= end) return;
  _routeEdit(start, end, QString(), TextSelection::collapsed(start));
  notifyListeners();
}

void CodeLoomController::_deleteSelectionOr(std::int64_t start, std::int64_t end) {
  if (!_selection.isCollapsed()) return deleteRange(_selection.start(), _selection.end());
  deleteRange(start, end);
}

void CodeLoomController::backspace() {
  const std::int64_t caret = _selection.extent;
  _deleteSelectionOr(caret - 1, caret);
}

void CodeLoomController::deleteForward() {
  const std::int64_t caret = _selection.extent;
  _deleteSelectionOr(caret, caret + 1);
}

void CodeLoomController::deleteWordLeft() {
  if (!_selection.isCollapsed()) return _deleteSelectionOr(0, 0);
  const std::int64_t caret = _selection.extent;
  if (caret <= 0) return;
  const std::int64_t line = lineOf(caret);
  const std::int64_t start = lineStart(line);
  if (caret == start) return deleteRange(caret - 1, caret);
  const QString text = getLineText(line);
  const QString before = text.left(utf16Index(text, caret - start));
  const auto match = wordBeforeCaret().match(before);
  if (!match.hasMatch()) return deleteRange(caret - 1, caret);
  deleteRange(start + charLength(QStringView(before).left(match.capturedStart())), caret);
}

void CodeLoomController::deleteWordRight() {
  if (!_selection.isCollapsed()) return _deleteSelectionOr(0, 0);
  const std::int64_t caret = _selection.extent;
  if (caret >= charCount()) return;
  const std::int64_t line = lineOf(caret);
  const QString text = getLineText(line);
  const qsizetype column = utf16Index(text, caret - lineStart(line));
  const QString rest = text.mid(column);
  if (const auto match = wordAfterCaret().match(rest); match.hasMatch())
    return deleteRange(caret, caret + charLength(QStringView(rest).left(match.capturedEnd())));
  // Line breaks and blank lines before the next token go with it.
  for (std::int64_t l = line + 1; l < lineCount(); ++l) {
    const QString next = getLineText(l);
    if (const auto match = wordAfterCaret().match(next); match.hasMatch())
      return deleteRange(caret, lineStart(l) + charLength(QStringView(next).left(match.capturedEnd())));
  }
  deleteRange(caret, charCount());
}

void CodeLoomController::deleteToLineStart() {
  if (!_selection.isCollapsed()) return _deleteSelectionOr(0, 0);
  const std::int64_t caret = _selection.extent;
  if (caret <= 0) return;
  const std::int64_t start = lineStart(lineOf(caret));
  deleteRange(caret > start ? start : caret - 1, caret);
}

// Line commands.

void CodeLoomController::_replaceLines(std::int64_t firstLine, std::int64_t lastLine, const QStringList& lines,
                                       TextSelection selection) {
  const std::int64_t from = lineStart(firstLine);
  const std::int64_t to = lineStart(lastLine) + charLength(getLineText(lastLine));
  _ropeEdit(from, to, lines.join(QLatin1Char('\n')), selection, std::nullopt);
  notifyListeners();
}

void CodeLoomController::insertIndent() {
  if (readOnly) return;
  const std::int64_t caret = _selection.extent;
  const QString unit = indentUnit();
  _routeEdit(caret, caret, unit, TextSelection::collapsed(caret + charLength(unit)));
  notifyListeners();
}

void CodeLoomController::indentSelection() {
  if (readOnly) return;
  if (_selection.isCollapsed()) return insertIndent();
  const std::int64_t first = lineOf(_selection.start());
  const std::int64_t last = lineOf(_selection.end());
  QStringList lines = lineTexts(first, last + 1);
  for (QString& l : lines) l.prepend(indentUnit());
  const std::int64_t width = charLength(indentUnit());
  const std::int64_t start = _selection.start() + width;
  const std::int64_t end = _selection.end() + width * (last - first + 1);
  const bool forward = _selection.base <= _selection.extent;
  _replaceLines(first, last, lines, forward ? TextSelection{start, end} : TextSelection{end, start});
}

void CodeLoomController::outdentSelection() {
  if (readOnly) return;
  const std::int64_t first = lineOf(_selection.start());
  const std::int64_t last = lineOf(_selection.end());
  QStringList lines = lineTexts(first, last + 1);
  const QString unit = indentUnit();
  std::vector<std::int64_t> lost;
  std::int64_t total = 0;
  for (QString& l : lines) {
    std::int64_t removed = 0;
    if (l.startsWith(unit)) {
      removed = charLength(unit);
      l.remove(0, unit.size());
    } else if (const auto match = leadingSpaces().match(l); match.hasMatch()) {
      removed = match.capturedLength();
      l.remove(0, match.capturedLength());
    }
    lost.push_back(removed);
    total += removed;
  }
  if (total == 0) return;
  const std::int64_t firstStart = lineStart(first);
  TextSelection after;
  if (_selection.isCollapsed()) {
    after = TextSelection::collapsed(std::max(_selection.extent - lost.front(), firstStart));
  } else {
    const std::int64_t start = std::max(_selection.start() - lost.front(), firstStart);
    // The last line's start after the edit: everything removed before it is gone.
    const std::int64_t lastStartAfter = lineStart(last) - (total - lost.back());
    const std::int64_t end = std::max(_selection.end() - total, lastStartAfter);
    const bool forward = _selection.base <= _selection.extent;
    after = forward ? TextSelection{start, end} : TextSelection{end, start};
  }
  _replaceLines(first, last, lines, after);
}

void CodeLoomController::moveLinesUp() {
  if (readOnly) return;
  const std::int64_t first = lineOf(_selection.start());
  const std::int64_t last = lineOf(_selection.end());
  if (first == 0) return;
  QStringList lines = lineTexts(first, last + 1);
  const QString above = getLineText(first - 1);
  lines.append(above);
  const std::int64_t shift = charLength(above) + 1;
  _replaceLines(first - 1, last, lines, {_selection.base - shift, _selection.extent - shift});
}

void CodeLoomController::moveLinesDown() {
  if (readOnly) return;
  const std::int64_t first = lineOf(_selection.start());
  const std::int64_t last = lineOf(_selection.end());
  if (last >= lineCount() - 1) return;
  QStringList lines = lineTexts(first, last + 1);
  const QString below = getLineText(last + 1);
  lines.prepend(below);
  const std::int64_t shift = charLength(below) + 1;
  _replaceLines(first, last + 1, lines, {_selection.base + shift, _selection.extent + shift});
}

void CodeLoomController::duplicate() {
  if (readOnly) return;
  if (_selection.isCollapsed()) {
    const std::int64_t line = lineOf(_selection.extent);
    const QString text = getLineText(line);
    const std::int64_t end = lineStart(line) + charLength(text);
    _ropeEdit(end, end, QLatin1Char('\n') + text, TextSelection::collapsed(end + 1), std::nullopt);
  } else {
    const QString text = textRange(_selection.start(), _selection.end());
    const std::int64_t end = _selection.end();
    _ropeEdit(end, end, text, TextSelection::collapsed(end + charLength(text)), std::nullopt);
  }
  notifyListeners();
}

// The clipboard.

QCoro::Task<bool> CodeLoomController::writeClipboard(QString text, bool wholeLine) {
  std::weak_ptr<bool> alive = _alive;
  bool written = false;
  if (clipboard.write) {
    try {
      auto call = clipboard.write(text);
      written = co_await std::move(call);
    } catch (...) {
      written = false;
    }
  }
  if (!alive.lock() || !*alive.lock()) co_return written;
  if (written) {
    lastWholeLineCopy = wholeLine ? std::optional<QString>(text) : std::nullopt;
  } else if (onClipboardWriteFailed) {
    onClipboardWriteFailed();
  }
  co_return written;
}

QCoro::Task<> CodeLoomController::copy() {
  if (_selection.isCollapsed()) {
    const QString line = getLineText(lineOf(_selection.extent)) + QLatin1Char('\n');
    co_await writeClipboard(line, true);
  } else {
    co_await writeClipboard(textRange(_selection.start(), _selection.end()), false);
  }
}

QCoro::Task<> CodeLoomController::cut() {
  if (readOnly) co_return;
  std::weak_ptr<bool> alive = _alive;
  const std::int64_t version = _version;
  const TextSelection selection = _selection;
  if (selection.isCollapsed()) {
    const std::int64_t line = lineOf(selection.extent);
    const bool written = co_await writeClipboard(getLineText(line) + QLatin1Char('\n'), true);
    auto owner = alive.lock();
    if (!written || !owner || !*owner || readOnly || _version != version || _selection != selection) co_return;
    const std::int64_t lines = lineCount();
    std::int64_t from = lineStart(line);
    std::int64_t to = charCount();
    if (line + 1 < lines) {
      to = lineStart(line + 1);
    } else if (line > 0) {
      from -= 1;
    }
    replaceRange(from, to, QString());
    setSelection(TextSelection::collapsed(lineStart(std::min(line, lineCount() - 1))));
  } else {
    const QString text = textRange(selection.start(), selection.end());
    const bool written = co_await writeClipboard(text, false);
    auto owner = alive.lock();
    if (!written || !owner || !*owner || readOnly || _version != version || _selection != selection) co_return;
    replaceRange(selection.start(), selection.end(), QString(), text);
  }
}

QCoro::Task<std::optional<QString>> CodeLoomController::_readClipboardWhileAlive() {
  if (!clipboard.read) co_return std::nullopt;
  std::weak_ptr<bool> alive = _alive;
  std::optional<QString> text;
  try {
    auto call = clipboard.read();
    text = co_await std::move(call);
  } catch (...) {
    co_return std::nullopt;
  }
  const auto owner = alive.lock();
  if (!owner || !*owner) co_return std::nullopt;
  co_return text;
}

QCoro::Task<> CodeLoomController::paste() {
  if (readOnly) co_return;
  auto reading = _readClipboardWhileAlive();
  std::optional<QString> text = co_await std::move(reading);
  // None also when the controller went while the clipboard was read: nothing of it is touched then.
  if (!text || readOnly || text->isEmpty()) co_return;
  text->replace(QLatin1String("\r\n"), QLatin1String("\n"));
  if (_selection.isCollapsed() && lastWholeLineCopy && *text == *lastWholeLineCopy) {
    // A whole copied line lands above the caret's line.
    const std::int64_t caret = _selection.extent;
    const std::int64_t start = lineStart(lineOf(caret));
    replaceRange(start, start, *text);
    setSelection(TextSelection::collapsed(caret + charLength(*text)));
    co_return;
  }
  replaceRange(_selection.start(), _selection.end(), *text);
}

// Keys the shortcut table leaves to the controller.

bool CodeLoomController::handleKey(int key, bool alt, bool controlOrCommand, bool shift) {
  const bool listShown = suggestions.value() && !suggestions.value()->empty();
  switch (key) {
    case Qt::Key_Backtab:
      if (controlOrCommand) return false;
      if (!readOnly && !previousStop()) outdentSelection();
      return true;
    case Qt::Key_Tab:
      if (shift && !controlOrCommand) {
        if (!readOnly && !previousStop()) outdentSelection();
        return true;
      }
      if (!readOnly && !listShown && !nextStop()) indentSelection();
      return true;
    case Qt::Key_Backspace:
      if (readOnly) return true;
      backspace();
      suggestions.setValue(std::nullopt);
      return true;
    case Qt::Key_Delete:
      if (readOnly) return true;
      deleteForward();
      suggestions.setValue(std::nullopt);
      return true;
    case Qt::Key_Down:
      if (alt) return false;
      moveDown(shift);
      return true;
    case Qt::Key_Up:
      if (alt) return false;
      moveUp(shift);
      return true;
    case Qt::Key_Right: moveRight(shift); return true;
    case Qt::Key_Left: moveLeft(shift); return true;
    case Qt::Key_Home: moveLineStart(shift); return true;
    case Qt::Key_End: moveLineEnd(shift); return true;
    case Qt::Key_Escape: {
      const bool findActive = _findController && _findController->active();
      if (!findActive && !listShown && !_snippetStops) return false;
      _snippetStops.reset();
      if (findActive) _findController->hide();
      suggestions.setValue(std::nullopt);
      return true;
    }
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      if (_state) _state->animateScrollBy(key == Qt::Key_PageUp ? -650.0 : 650.0, std::chrono::milliseconds(300));
      return true;
    default: return false;
  }
}

}  // namespace korvel::codeloom
