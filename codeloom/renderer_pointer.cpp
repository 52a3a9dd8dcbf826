#include <algorithm>
#include <cmath>
#include <utility>

#include <QMouseEvent>
#include <QPointingDevice>
#include <QTextLayout>

#include "codeloom/renderer.h"
#include "codeloom/word_chars.h"

namespace korvel::codeloom {

namespace {

bool fromTouch(const QMouseEvent& event) {
  const QPointingDevice* device = event.pointingDevice();
  return device && device->type() == QInputDevice::DeviceType::TouchScreen;
}

}  // namespace

QPointF CodeFieldRenderer::contentPoint(QPointF fieldPoint) const {
  const QMarginsF& insets = _config.textInsets;
  return {fieldPoint.x() - textOriginX(), fieldPoint.y() - insets.top() + _vertical->pixels()};
}

// The line whose fold marker (in the gutter, or " ..." after the text) lies under the point.
std::optional<std::int64_t> CodeFieldRenderer::foldMarkerHit(QPointF fieldPoint, bool* inText) {
  if (inText) *inText = false;
  if (_controller->lineCount() == 0) return std::nullopt;
  const QPointF content = contentPoint(fieldPoint);
  const std::int64_t line = _layout.lineAtY(content.y());
  if (fieldPoint.x() >= _gutterWidth) {
    if (!isFolded(line)) return std::nullopt;
    const TextPoint end = pointOf(line, _paragraphForLine(line).text.size());
    double left = end.x;
    if (isTruncated(line)) left += markerParagraph(false)->maximumWidth();
    const double right = left + markerParagraph(true)->maximumWidth();
    const double top = _layout.lineTop(line) + end.row * _lineHeight;
    if (content.x() >= left && content.x() <= right && content.y() >= top && content.y() <= top + _lineHeight) {
      if (inText) *inText = true;
      return line;
    }
    return std::nullopt;
  }
  if (fieldPoint.x() < _gutterWidth - (gutterFontSize() + 8)) return std::nullopt;
  const auto fold = foldAt(line);
  if (!fold || fold->startLine >= fold->endLine) return std::nullopt;
  return line;
}

// The range of whole lines a gutter press on `line` selects: a folded block with its lines.
std::int64_t CodeFieldRenderer::lineRangeEnd(std::int64_t line) {
  std::int64_t last = line;
  if (isFolded(line)) last = _folds[line]->endLine;
  if (last + 1 < _controller->lineCount()) return _controller->lineStart(last + 1);
  return _controller->charCount();
}

void CodeFieldRenderer::extendByLines(std::int64_t line) {
  if (!_lineDrag) return;
  line = std::clamp<std::int64_t>(line, 0, std::max<std::int64_t>(0, _controller->lineCount() - 1));
  const std::int64_t start = _controller->lineStart(line);
  const std::int64_t end = lineRangeEnd(line);
  const auto [anchorStart, anchorEnd] = *_lineDrag;
  if (start < anchorStart) {
    _controller->setSelection({anchorEnd, start});
  } else {
    _controller->setSelection({anchorStart, end});
  }
}

void CodeFieldRenderer::selectWordAt(QPointF fieldPoint) {
  const std::int64_t offset = offsetAt(fieldPoint);
  const std::int64_t line = _controller->lineOf(offset);
  const std::int64_t lineStart = _controller->lineStart(line);
  const QString text = _controller->getLineText(line);
  const qsizetype index = utf16Index(text, offset - lineStart);
  qsizetype left = index;
  qsizetype right = index;
  while (left > 0 && isWordChar(text[left - 1].unicode())) --left;
  while (right < text.size() && isWordChar(text[right].unicode())) ++right;
  const auto base = lineStart + charLength(QStringView(text).left(left));
  const auto extent = lineStart + charLength(QStringView(text).left(right));
  _controller->setSelection({base, extent});
  update();
}

void CodeFieldRenderer::endDrag() {
  const bool wasActive = _drag || _lineDrag;
  _drag.reset();
  _lineDrag.reset();
  _touchDrag = false;
  clearMagnifier();
  if (wasActive && _hooks.selectionActiveChanged) _hooks.selectionActiveChanged(false);
}

void CodeFieldRenderer::mousePressEvent(QMouseEvent* event) {
  const QPointF point = event->position();
  _lastPointer = point;
  ensureLayout();
  const bool primary = event->button() == Qt::LeftButton;
  if (primary) {
    if (const auto line = foldMarkerHit(point); line && toggleFold(*line)) {
      _foldMarkerPress = true;
      if (_hooks.closeSuggestions) _hooks.closeSuggestions();
      event->accept();
      return;
    }
  }
  if (truncationActive() && _controller->lineCount() > 0) {
    const QPointF content = contentPoint(point);
    const std::int64_t line = _layout.lineAtY(content.y());
    if (isTruncated(line) && content.x() > textEndX(line)) expandLongLines();
  }
  if (event->button() == Qt::RightButton) {
    endDrag();
    if (_hooks.contextMenu) _hooks.contextMenu(point);
    update();
    event->accept();
    return;
  }
  if (!primary) return;
  const bool connected = !_hooks.inputConnectionActive || _hooks.inputConnectionActive();
  if (!connected || !editorFocused()) {
    if (_hooks.requestFocus) {
      _hooks.requestFocus();
    } else {
      setFocus(Qt::MouseFocusReason);
    }
  }
  if (_hooks.closeSuggestions) _hooks.closeSuggestions();
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  if (point.x() >= _gutterWidth) {
    if (_hooks.commitComposition) _hooks.commitComposition();
    _controller->flushLineBuffer();
    const std::int64_t offset = offsetAt(point);
    const std::int64_t anchor = shift ? _controller->selection().base : offset;
    _drag = Drag{anchor, point};
    _touchDrag = fromTouch(*event);
    if (_hooks.selectionActiveChanged) _hooks.selectionActiveChanged(true);
    _controller->setSelection({anchor, offset});
  } else if (_controller->lineCount() > 0) {
    const std::int64_t line = _layout.lineAtY(contentPoint(point).y());
    if (shift) {
      const std::int64_t base = _controller->selection().base;
      _lineDrag = std::pair{base, base};
    } else {
      _lineDrag = std::pair{_controller->lineStart(line), lineRangeEnd(line)};
    }
    _touchDrag = fromTouch(*event);
    if (_hooks.selectionActiveChanged) _hooks.selectionActiveChanged(true);
    extendByLines(line);
  }
  update();
  event->accept();
}

void CodeFieldRenderer::mouseMoveEvent(QMouseEvent* event) {
  const QPointF point = event->position();
  _lastPointer = point;
  updateCursorShape(point);
  if (!(event->buttons() & Qt::LeftButton)) return;
  if (_lineDrag) {
    extendByLines(_layout.lineAtY(contentPoint(point).y()));
  } else if (_drag) {
    _controller->setSelection({_drag->anchor, offsetAt(point)});
  }
  if (_touchDrag && (_drag || _lineDrag)) publishMagnifier(event->globalPosition());
  event->accept();
}

void CodeFieldRenderer::mouseReleaseEvent(QMouseEvent* event) {
  _lastPointer = event->position();
  _lineDrag.reset();
  if (_foldMarkerPress) {
    _foldMarkerPress = false;
    event->accept();
    return;
  }
  endDrag();
  update();
  if (!_config.readOnly) _controller->notifyListeners();
  event->accept();
}

void CodeFieldRenderer::mouseDoubleClickEvent(QMouseEvent* event) {
  const QPointF point = event->position();
  _lastPointer = point;
  if (event->button() != Qt::LeftButton || point.x() < _gutterWidth || foldMarkerHit(point)) {
    mousePressEvent(event);
    return;
  }
  if (_hooks.commitComposition) _hooks.commitComposition();
  _controller->flushLineBuffer();
  selectWordAt(point);
  event->accept();
}

void CodeFieldRenderer::publishMagnifier(QPointF globalGesture) {
  if (!_hooks.magnifierInfoChanged) return;
  const QRectF caret = paintedCaretRect(caretInfo());
  const QRectF line(_gutterWidth, caret.top(), width() - _gutterWidth, caret.height());
  const auto global = [this](const QRectF& rect) { return QRectF(mapToGlobal(rect.topLeft()), rect.size()); };
  _magnifierPublished = true;
  _hooks.magnifierInfoChanged(brisel::MagnifierInfo{globalGesture, global(line), global(caret), global(QRectF(rect()))});
}

void CodeFieldRenderer::clearMagnifier() {
  if (!std::exchange(_magnifierPublished, false)) return;
  if (_hooks.magnifierInfoChanged) _hooks.magnifierInfoChanged(std::nullopt);
}

void CodeFieldRenderer::updateCursorShape(QPointF point) {
  bool inText = false;
  const auto hit = foldMarkerHit(point, &inText);
  if (hit && inText) {
    setCursor(Qt::PointingHandCursor);
  } else if (point.x() < 0 || point.x() >= _gutterWidth) {
    setCursor(Qt::IBeamCursor);
  } else if (hit) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();
  }
}

}  // namespace korvel::codeloom
