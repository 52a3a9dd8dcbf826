#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QInputMethod>
#include <QTextLayout>

#include "brisel_ui/motion/animation_controller.h"
#include "codeloom/renderer.h"

namespace korvel::codeloom {

double CodeFieldRenderer::screenY(double contentY) const {
  return _config.textInsets.top() + contentY - _vertical->pixels();
}

CodeFieldRenderer::CaretInfo CodeFieldRenderer::caretInfo() {
  ensureLayout();
  const std::int64_t offset = _controller->selection().extent;
  if (auto it = _caretInfos.find(offset); it != _caretInfos.end()) return it->second;
  CaretInfo info;
  info.height = _lineHeight;
  if (_controller->lineCount() == 0) return info;
  if (_caretMemoOffset != offset) {
    _caretMemoLine = _controller->lineOf(offset);
    _caretMemoLineStart = _controller->lineStart(_caretMemoLine);
    _caretMemoOffset = offset;
  }
  const std::int64_t line = _caretMemoLine;
  const qsizetype index = indexOfColumn(line, offset - _caretMemoLineStart);
  const TextPoint point = pointOf(line, index);
  info.lineIndex = line;
  info.columnIndex = index;
  info.offset = QPointF(point.x, _layout.lineTop(line) + point.row * _lineHeight);
  _caretInfos.emplace(offset, info);
  return info;
}

QPointF CodeFieldRenderer::caretOffset() {
  const CaretInfo info = caretInfo();
  return {info.offset.x() + textOriginX(), screenY(info.offset.y())};
}

QRectF CodeFieldRenderer::offsetRect(std::int64_t offset) {
  ensureLayout();
  if (_controller->lineCount() == 0) return {textOriginX(), screenY(0), 0, _lineHeight};
  offset = std::clamp<std::int64_t>(offset, 0, _controller->charCount());
  const std::int64_t line = _controller->lineOf(offset);
  const TextPoint point = pointOf(line, indexOfColumn(line, offset - _controller->lineStart(line)));
  return {point.x + textOriginX(), screenY(_layout.lineTop(line) + point.row * _lineHeight), 0, _lineHeight};
}

std::int64_t CodeFieldRenderer::offsetAt(QPointF fieldPoint) {
  ensureLayout();
  if (_controller->charCount() == 0 || _controller->lineCount() == 0) return 0;
  const QPointF content = contentPoint(fieldPoint);
  const std::int64_t line = _layout.lineAtY(content.y());
  Paragraph& paragraph = _paragraphForLine(line);
  const double y = std::clamp(content.y() - _layout.lineTop(line), 0.0, paragraph.rows * _lineHeight - 0.5);
  const qsizetype index = indexAt(line, QPointF(content.x(), y));
  const std::int64_t column = columnOfIndex(line, index);
  return std::clamp<std::int64_t>(_controller->lineStart(line) + column, 0, _controller->charCount());
}

std::int64_t CodeFieldRenderer::topLine() {
  ensureLayout();
  if (_controller->lineCount() == 0) return 0;
  return std::clamp<std::int64_t>(_layout.lineAtY(_vertical->pixels()), 0, _controller->lineCount() - 1);
}

void CodeFieldRenderer::ensureCaretVisible() {
  if (!_vertical->hasPosition() || !_horizontal->hasPosition()) return;
  const CaretInfo info = caretInfo();
  const QMarginsF& insets = _config.textInsets;
  const double caretY = info.offset.y();
  const double caretTop = caretY + insets.top();
  const double viewport = _vertical->viewportExtent();
  if (caretY <= _vertical->pixels()) {
    _vertical->jumpTo(caretY);
  } else if (caretTop + _lineHeight > _vertical->pixels() + viewport - insets.bottom()) {
    _vertical->jumpTo(caretTop + _lineHeight - (viewport - insets.bottom()));
  }
  if (!_config.lineWrap) {
    const double x = info.offset.x() + textOriginX();
    const double left = _gutterWidth + insets.left();
    const double right = _horizontal->viewportExtent() - insets.right();
    if (x < left) {
      _horizontal->jumpBy(x - left);
    } else if (x + 1.5 > right) {
      _horizontal->jumpBy(x + 1.5 - right);
    }
  }
  _updateCaretRect();
}

void CodeFieldRenderer::scheduleEnsureCaretVisible() {
  if (_ensureVisibleScheduled) return;
  _ensureVisibleScheduled = true;
  afterFrame([this] {
    _ensureVisibleScheduled = false;
    if (!_foldToggleInProgress) ensureCaretVisible();
  });
}

void CodeFieldRenderer::_updateCaretRect() {
  if (!_vertical->hasPosition() || !_horizontal->hasPosition() || !_hooks.caretRectChanged) return;
  const CaretInfo info = caretInfo();
  const QRectF caret(info.offset.x() + textOriginX(), screenY(info.offset.y()), 0, info.height);
  if (caret.left() < _gutterWidth || caret.left() > _horizontal->viewportExtent() || caret.top() < 0 ||
      caret.bottom() > _vertical->viewportExtent()) {
    return;
  }
  if (_publishedCaretRect == caret) return;
  _publishedCaretRect = caret;
  _hooks.caretRectChanged(caret);
}

void CodeFieldRenderer::revealLine(std::int64_t line) {
  if (line < 0 || line >= _controller->lineCount()) return;
  unfoldAround(line);
  ensureLayout();
  if (!_vertical->hasPosition()) return;
  const QMarginsF& insets = _config.textInsets;
  double viewport = _vertical->viewportExtent() - insets.top() - insets.bottom();
  if (viewport <= 0) viewport = _vertical->viewportExtent();
  const double target = std::clamp(_layout.lineTop(line) + lineViewHeight(line) / 2 - viewport / 2, 0.0,
                                   _vertical->maxExtent());
  _vertical->animateTo(target, kRevealDuration, brisel::curves::kEaseInOut,
                       [this, line, alive = std::weak_ptr<bool>(_alive)] {
                         if (!alive.lock()) return;
                         _flashedLine = line;
                         if (_lineFlash) {
                           _lineFlash->setValue(0);
                           _lineFlash->forward();
                         }
                         update();
                       });
}

// Input-method geometry.

QRectF CodeFieldRenderer::imeCursorRect() const {
  const auto found = _caretInfos.find(_controller->selection().extent);
  if (found == _caretInfos.end()) return {};
  const CaretInfo& info = found->second;
  return {info.offset.x() + _composingCursorX + textOriginX(), screenY(info.offset.y()), 2, _lineHeight};
}

void CodeFieldRenderer::updateInputMethodGeometry() {
  if (!editorFocused() || (_hooks.inputConnectionActive && !_hooks.inputConnectionActive())) return;
  if (!_vertical->hasPosition() || !_horizontal->hasPosition()) return;
  const CaretInfo info = caretInfo();
  const QRectF caret(info.offset.x() + _composingCursorX + textOriginX(), screenY(info.offset.y()), 2, _lineHeight);
  QRectF composing = caret;
  if (_controller->composition()) {
    composing = QRectF(info.offset.x() + textOriginX(), caret.top(), _composingWidth > 0 ? _composingWidth : 2,
                       _lineHeight);
  }
  if (_sentCaretRect == caret && _sentComposingRect == composing && _sentSize == size()) return;
  _sentCaretRect = caret;
  _sentComposingRect = composing;
  _sentSize = size();
  if (auto* method = QGuiApplication::inputMethod()) {
    method->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle | Qt::ImInputItemClipRectangle);
  }
}

}  // namespace korvel::codeloom
