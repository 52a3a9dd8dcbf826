// Caret and selection movement of the editor controller.

#include <algorithm>

#include <QRegularExpression>

#include "codeloom/controller.h"
#include "codeloom/word_chars.h"

namespace korvel::codeloom {

namespace {

const QRegularExpression& wordRightTokens() {
  static const QRegularExpression re(QStringLiteral("[%1]+|[^%1\\s]+|\\s+").arg(wordCharClass()));
  return re;
}

const QRegularExpression& wordLeftTokens() {
  static const QRegularExpression re(QStringLiteral("[%1]+|[^%1\\s]+").arg(wordCharClass()));
  return re;
}

const QRegularExpression& nonSpace() {
  static const QRegularExpression re(QStringLiteral("\\S"));
  return re;
}

}  // namespace

void CodeLoomController::moveTo(std::int64_t offset, bool extend) {
  std::int64_t target = std::clamp<std::int64_t>(offset, 0, charCount());
  if (auto block = foldedRangeAt(lineOf(target))) {
    const bool forward = target > _selection.extent;
    if (forward && block->second + 1 < lineCount()) {
      target = lineStart(block->second + 1);
    } else {
      target = lineStart(block->first) + charLength(getLineText(block->first));
    }
  }
  setSelection(extend ? TextSelection{_selection.base, target} : TextSelection::collapsed(target));
}

void CodeLoomController::moveLeft(bool extend) {
  suggestions.setValue(std::nullopt);
  if (!extend && !_selection.isCollapsed()) return moveTo(_selection.start(), false);
  moveTo(std::max<std::int64_t>(_selection.extent - 1, 0), extend);
}

void CodeLoomController::moveRight(bool extend) {
  suggestions.setValue(std::nullopt);
  if (!extend && !_selection.isCollapsed()) return moveTo(_selection.end(), false);
  moveTo(std::min(_selection.extent + 1, charCount()), extend);
}

void CodeLoomController::moveLineStart(bool extend) {
  suggestions.setValue(std::nullopt);
  moveTo(lineStart(lineOf(_selection.extent)), extend);
}

void CodeLoomController::moveLineEnd(bool extend) {
  suggestions.setValue(std::nullopt);
  const std::int64_t line = lineOf(_selection.extent);
  moveTo(lineStart(line) + charLength(getLineText(line)), extend);
}

void CodeLoomController::moveDocumentStart(bool extend) { moveTo(0, extend); }

void CodeLoomController::moveDocumentEnd(bool extend) { moveTo(charCount(), extend); }

void CodeLoomController::moveUp(bool extend) {
  const std::int64_t line = lineOf(_selection.extent);
  if (line == 0) return moveTo(0, extend);
  std::int64_t target = line - 1;
  while (target > 0) {
    auto block = foldedRangeAt(target);
    if (!block) break;
    target = block->first;
  }
  const std::int64_t column = _selection.extent - lineStart(line);
  const std::int64_t offset = lineStart(target) + std::min(column, charLength(getLineText(target)));
  moveTo(std::min(offset, charCount()), extend);
}

void CodeLoomController::moveDown(bool extend) {
  const std::int64_t line = lineOf(_selection.extent);
  const std::int64_t lines = lineCount();
  if (line >= lines - 1) return moveTo(charCount(), extend);
  std::int64_t next = line + 1;
  if (auto it = _foldStates.find(line); it != _foldStates.end() && it->second && it->second->folded)
    next = it->second->endLine + 1;
  while (next < lines) {
    auto block = foldedRangeAt(next);
    if (!block) break;
    next = block->second + 1;
  }
  if (next >= lines) return moveTo(charCount(), extend);
  const std::int64_t column = _selection.extent - lineStart(line);
  const std::int64_t offset = lineStart(next) + std::min(column, charLength(getLineText(next)));
  moveTo(std::min(offset, charCount()), extend);
}

void CodeLoomController::moveWordRight(bool extend) {
  const std::int64_t caret = _selection.extent;
  if (caret >= charCount()) return;
  const std::int64_t line = lineOf(caret);
  const std::int64_t start = lineStart(line);
  QString text = getLineText(line);
  const std::int64_t column = caret - start;
  if (column >= charLength(text)) return moveTo(caret + 1, extend);
  if (line + 1 < lineCount()) text += QLatin1Char('\n');
  const qsizetype from = utf16Index(text, column);
  auto it = wordRightTokens().globalMatch(text, from);
  while (it.hasNext()) {
    const auto match = it.next();
    if (match.capturedStart() > from) return moveTo(start + charLength(QStringView(text).left(match.capturedStart())), extend);
  }
  for (std::int64_t l = line + 1; l < lineCount(); ++l) {
    const QString next = getLineText(l);
    const auto match = nonSpace().match(next);
    if (match.hasMatch()) return moveTo(lineStart(l) + charLength(QStringView(next).left(match.capturedStart())), extend);
  }
  moveTo(charCount(), extend);
}

void CodeLoomController::moveWordLeft(bool extend) {
  const std::int64_t caret = _selection.extent;
  if (caret <= 0) return;
  const std::int64_t line = lineOf(caret);
  const std::int64_t start = lineStart(line);
  if (caret == start) return moveTo(caret - 1, extend);
  const QString text = getLineText(line);
  const QString before = text.left(utf16Index(text, caret - start));
  qsizetype last = -1;
  auto it = wordLeftTokens().globalMatch(before);
  while (it.hasNext()) last = it.next().capturedStart();
  moveTo(last < 0 ? start : start + charLength(QStringView(before).left(last)), extend);
}

void CodeLoomController::selectAll() { setSelection({0, charCount()}); }

}  // namespace korvel::codeloom
