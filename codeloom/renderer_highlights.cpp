#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "codeloom/renderer.h"

namespace korvel::codeloom {

namespace detail {

// The painter's look: find matches, the line flash, fold tint, handles and markers.
struct CodeFieldLook {
  QColor currentMatch = QColor::fromRgba(0xFF01A2FF);
  // The text over the opaque current match: the themes' own colours do not read on it.
  QColor currentMatchText = QColor::fromRgba(0xFF101418);
  QColor otherMatch = QColor::fromRgba(0xA348D7FF);
  QColor flash = QColor::fromRgba(0xFFFFEB3B);
  double flashOpacity = 0.55;
  int foldedTintAlpha = 60;
  double emptySelectionWidth = 8;
  double caretWidth = 1.5;
  double bracketStroke = 1.2;
  double bracketRadius = 2;
  int compositionUnderlineAlpha = 150;
  QString truncatedMarker = QStringLiteral(" …");
  QString foldedMarker = QStringLiteral(" ...");
};
const CodeFieldLook kLook;

}  // namespace detail

std::shared_ptr<QTextLayout> CodeFieldRenderer::singleLine(const QString& text, const QColor& color) const {
  auto layout = std::make_shared<QTextLayout>(text, codeFont());
  QTextCharFormat format;
  format.setForeground(color);
  layout->setFormats({{0, static_cast<int>(text.size()), format}});
  layout->beginLayout();
  QTextLine line = layout->createLine();
  line.setLineWidth(1e6);
  line.setPosition(QPointF(0, (_lineHeight - _fontHeight) / 2));
  layout->endLayout();
  return layout;
}

std::shared_ptr<QTextLayout> CodeFieldRenderer::markerParagraph(bool folded) {
  auto& marker = folded ? _foldedMarker : _truncatedMarker;
  if (!marker) marker = singleLine(folded ? detail::kLook.foldedMarker : detail::kLook.truncatedMarker, codeColor());
  return marker;
}

// Range boxes: the boxes of [from, to) of a line's drawn text, one rectangle per visual row.
void CodeFieldRenderer::paintRangeBoxes(QPainter& painter, std::int64_t line, qsizetype from, qsizetype to,
                                        const QColor& color) {
  if (from >= to) return;
  const double originX = textOriginX();
  const double top = screenY(_layout.lineTop(line));
  Paragraph& paragraph = _paragraphForLine(line);
  if (!paragraph.layout) {
    const TextPoint a = pointOf(line, from);
    const TextPoint b = pointOf(line, to);
    const double right = std::isfinite(_wrapWidth)
                             ? std::max<qsizetype>(1, static_cast<qsizetype>(_wrapWidth / _charAdvance)) * _charAdvance
                             : b.x;
    for (int row = a.row; row <= b.row; ++row) {
      const double left = row == a.row ? a.x : 0;
      const double end = row == b.row ? b.x : right;
      if (end > left) painter.fillRect(QRectF(originX + left, top + row * _lineHeight, end - left, _lineHeight), color);
    }
    return;
  }
  QTextLayout& layout = *paragraph.layout;
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine textLine = layout.lineAt(i);
    const int start = std::max<int>(static_cast<int>(from), textLine.textStart());
    const int end = std::min<int>(static_cast<int>(to), textLine.textStart() + textLine.textLength());
    if (start >= end) continue;
    const double left = textLine.cursorToX(start);
    const double right = textLine.cursorToX(end);
    painter.fillRect(QRectF(originX + std::min(left, right), top + i * _lineHeight, std::abs(right - left), _lineHeight),
                     color);
  }
}

void CodeFieldRenderer::paintSearchHighlights(QPainter& painter) {
  _currentMatchRuns.clear();
  const PackedHighlights& highlights = _controller->searchHighlights();
  if (highlights.size() == 0) return;
  for (const std::int64_t line : _visibleLines) {
    if (line >= _controller->lineCount() || _layout.isHidden(line)) continue;
    const QString& text = lineText(line);
    const std::int64_t lineStart = _controller->lineStart(line);
    std::int64_t from = lineStart;
    std::int64_t to = 0;
    qsizetype baseIndex = 0;
    const bool chunked = isLongLine(text);
    if (chunked) {
      const Chunk& chunk = chunkForLine(line);
      from = lineStart + chunk.scalarStart;
      to = lineStart + chunk.scalarEnd;
      baseIndex = chunk.start;
    } else {
      to = lineStart + columnOfIndex(line, text.size());
    }
    std::int64_t low = 0;
    std::int64_t high = highlights.size();
    while (low < high) {
      const std::int64_t mid = (low + high) / 2;
      if (highlights.at(mid).end <= from) {
        low = mid + 1;
      } else {
        high = mid;
      }
    }
    for (std::int64_t i = low; i < highlights.size(); ++i) {
      const SearchHighlight match = highlights.at(i);
      if (match.start >= to) break;
      const std::int64_t start = std::max(match.start, from);
      const std::int64_t end = std::min(match.end, to);
      if (start >= end) continue;
      // Columns count from the chunk's start, so that a long line is not walked from its start.
      const QStringView rest = QStringView(text).mid(baseIndex);
      const bool plain = _paragraphForLine(line).plain;
      const qsizetype a = baseIndex + (plain ? start - from : utf16Index(rest, start - from));
      const qsizetype b = baseIndex + (plain ? end - from : utf16Index(rest, end - from));
      paintRangeBoxes(painter, line, a, b, match.isCurrent ? detail::kLook.currentMatch : detail::kLook.otherMatch);
      if (match.isCurrent && !chunked) _currentMatchRuns.push_back({line, a, b});
    }
  }
}

void CodeFieldRenderer::paintLineFlash(QPainter& painter) {
  if (!_flashedLine || _visibleLines.empty()) return;
  const std::int64_t line = *_flashedLine;
  if (line < _visibleLines.front() || line > _visibleLines.back() || _layout.isHidden(line)) return;
  const double progress = _lineFlash ? _lineFlash->value() : 1;
  const double opacity = detail::kLook.flashOpacity * (1 - brisel::curves::kEaseOut.transform(progress));
  if (opacity <= 0) {
    _flashedLine.reset();
    return;
  }
  QColor color = _config.textStyle.color.value_or(detail::kLook.flash);
  color.setAlphaF(static_cast<float>(opacity));
  const QMarginsF& insets = _config.textInsets;
  painter.fillRect(QRectF(textOriginX(), screenY(_layout.lineTop(line)),
                          width() - _gutterWidth - insets.left() - insets.right(), lineViewHeight(line)),
                   color);
}

void CodeFieldRenderer::paintFoldedTint(QPainter& painter) {
  if (!_anyLineFolded || _visibleLines.empty()) return;
  QColor color = _config.selectionStyle.selectionColor;
  color.setAlpha(detail::kLook.foldedTintAlpha);
  for (const std::int64_t line : _visibleLines) {
    if (!isFolded(line)) continue;
    painter.fillRect(QRectF(_gutterWidth, screenY(_layout.lineTop(line)), width() - _gutterWidth, lineViewHeight(line)),
                     color);
  }
}

void CodeFieldRenderer::paintSelection(QPainter& painter) {
  _startHandleRect = {};
  _endHandleRect = {};
  const TextSelection selection = _controller->selection();
  if (selection.isCollapsed() || _visibleLines.empty()) return;
  const std::int64_t firstLine = _controller->lineOf(selection.start());
  const std::int64_t lastLine = _controller->lineOf(selection.end());
  if (lastLine < _visibleLines.front() || firstLine > _visibleLines.back()) return;
  const QColor color = _config.selectionStyle.selectionColor;
  for (const std::int64_t line : _visibleLines) {
    if (line < firstLine || line > lastLine || _layout.isHidden(line)) continue;
    const std::int64_t start = _controller->lineStart(line);
    const qsizetype from = indexOfColumn(line, selection.start() - start);
    const qsizetype to = indexOfColumn(line, selection.end() - start);
    if (from < to) {
      paintRangeBoxes(painter, line, from, to, color);
    } else if (line != lastLine) {
      // Only the line break is selected.
      const TextPoint point = pointOf(line, from);
      painter.fillRect(QRectF(textOriginX() + point.x, screenY(_layout.lineTop(line)) + point.row * _lineHeight,
                              detail::kLook.emptySelectionWidth, _lineHeight),
                       color);
    }
  }
  const double radius = std::clamp(_lineHeight / 2, 6.0, 12.0);
  const double side = radius * 2 * 1.2;
  const double shift = _config.textStyle.fontSize ? *_config.textStyle.fontSize / 2 : 7;
  const auto handle = [&](std::int64_t offset, double dx) {
    const QRectF row = offsetRect(offset);
    return QRectF(row.left() - side / 2 + dx, row.top() - side / 2 + _lineHeight + radius, side, side);
  };
  const auto visible = [this](std::int64_t line) {
    return line >= _visibleLines.front() && line <= _visibleLines.back();
  };
  if (visible(firstLine)) _startHandleRect = handle(selection.start(), -shift);
  if (visible(lastLine)) _endHandleRect = handle(selection.end(), shift);
}

void CodeFieldRenderer::paintLineTexts(QPainter& painter) {
  const double originX = textOriginX();
  for (const std::int64_t line : _visibleLines) {
    if (line >= _controller->lineCount() || _layout.isHidden(line)) continue;
    const double top = screenY(_layout.lineTop(line));
    Paragraph& paragraph = _paragraphForLine(line);
    if (paragraph.layout) {
      QList<QTextLayout::FormatRange> over;
      for (const MatchRun& run : _currentMatchRuns) {
        if (run.line != line) continue;
        QTextLayout::FormatRange range{static_cast<int>(run.start), static_cast<int>(run.end - run.start), {}};
        range.format.setForeground(detail::kLook.currentMatchText);
        over.push_back(range);
      }
      paragraph.layout->draw(&painter, QPointF(originX, top), over);
    } else {
      const Chunk& chunk = chunkForLine(line);
      chunk.paragraph->draw(&painter, QPointF(originX, top) + chunk.origin);
    }
    const TextPoint end = pointOf(line, paragraph.text.size());
    QPointF at(originX + end.x, top + end.row * _lineHeight);
    if (isTruncated(line)) {
      const auto marker = markerParagraph(false);
      marker->draw(&painter, at);
      at.rx() += marker->maximumWidth();
    }
    if (isFolded(line)) markerParagraph(true)->draw(&painter, at);
  }
}

void CodeFieldRenderer::paintBrackets(QPainter& painter) {
  const TextSelection selection = _controller->selection();
  if (!selection.isCollapsed() || _bracketMatchingSuspended || _visibleLines.empty()) return;
  const std::int64_t caret = selection.extent;
  const std::int64_t length = _controller->charCount();
  std::optional<std::int64_t> at;
  if (caret > 0) {
    const QString before = _controller->textRange(caret - 1, caret);
    if (before.size() == 1 && QStringLiteral("{}[]()").contains(before[0])) at = caret - 1;
  }
  if (!at && caret < length) {
    const QString after = _controller->textRange(caret, caret + 1);
    if (after.size() == 1 && QStringLiteral("{[(").contains(after[0])) at = caret;
  }
  if (!at) return;
  const auto match = _bracketMatches.lookup(*_controller, *at);
  if (!match) return;
  QPen pen(codeColor(), detail::kLook.bracketStroke);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.setRenderHint(QPainter::Antialiasing, true);
  for (const std::int64_t offset : {*at, *match}) {
    const std::int64_t line = _controller->lineOf(offset);
    if (line < _visibleLines.front() || line > _visibleLines.back()) continue;
    if (_anyLineFolded && _layout.isHidden(line)) continue;
    const QRectF left = offsetRect(offset);
    const QRectF right = offsetRect(offset + 1);
    const double boxWidth = right.top() == left.top() ? right.left() - left.left() : _charAdvance;
    painter.drawRoundedRect(QRectF(left.left() - 1.5, left.top() - 1, boxWidth + 3, _lineHeight + 2.5),
                            detail::kLook.bracketRadius, detail::kLook.bracketRadius);
  }
  painter.setRenderHint(QPainter::Antialiasing, false);
}

void CodeFieldRenderer::paintComposition(QPainter& painter) {
  _composingCursorX = 0;
  _composingWidth = 0;
  const auto& composition = _controller->composition();
  if (!composition) return;
  const QString& composing = composition->displayText.isEmpty() ? composition->text : composition->displayText;
  if (composing.isEmpty() || _controller->lineCount() == 0) return;
  const std::int64_t offset = std::clamp<std::int64_t>(composition->offset, 0, _controller->charCount());
  const std::int64_t line = _controller->lineOf(offset);
  if (_layout.isHidden(line) || _visibleLines.empty() || line < _visibleLines.front() || line > _visibleLines.back()) {
    return;
  }
  const QString& text = lineText(line);
  const qsizetype index = indexOfColumn(line, offset - _controller->lineStart(line));
  const TextPoint point = pointOf(line, index);
  const double left = textOriginX() + point.x;
  const double top = screenY(_layout.lineTop(line)) + point.row * _lineHeight;
  // Drawn over the root background, black without one: without a code colour the text is white.
  const QColor color = _config.textStyle.color.value_or(rootColor(_config.theme).value_or(Qt::white));

  const auto composed = singleLine(composing, color);
  const QTextLine composedLine = composed->lineAt(0);
  const double composingWidth = composedLine.naturalTextWidth();

  // The rest of the line moves right of the composing text.
  qsizetype restEnd = text.size();
  if (isLongLine(text)) {
    restEnd = std::min<qsizetype>(text.size(), index + static_cast<qsizetype>(width() / _charAdvance) + 1);
  }
  const auto rest = singleLine(text.mid(index, restEnd - index), color);
  const double restWidth = rest->lineAt(0).naturalTextWidth();

  painter.fillRect(QRectF(left, top, restWidth + composingWidth + 2, _lineHeight),
                   rootBackground(_config.theme).value_or(Qt::black));
  composed->draw(&painter, QPointF(left, top));
  QColor underline = color;
  underline.setAlpha(detail::kLook.compositionUnderlineAlpha);
  const double baseline = top + (_lineHeight - _fontHeight) / 2 + _fontAscent + 2;
  painter.setPen(QPen(underline, 1));
  painter.drawLine(QPointF(left, baseline), QPointF(left + composingWidth, baseline));
  rest->draw(&painter, QPointF(left + composingWidth, top));

  const int cursor = static_cast<int>(std::clamp<std::int64_t>(composition->cursor, 0, composing.size()));
  _composingCursorX = cursor == 0 ? 0 : composedLine.cursorToX(cursor);
  _composingWidth = composingWidth;
  if (editorFocused() && blinkVisible()) {
    painter.fillRect(QRectF(left + _composingCursorX, top, detail::kLook.caretWidth, _lineHeight),
                     _config.selectionStyle.cursorColor.value_or(color));
  }
}

void CodeFieldRenderer::paintCaret(QPainter& painter) {
  if (_config.readOnly || !editorFocused() || !blinkVisible() || _controller->composition()) return;
  const CaretInfo info = caretInfo();
  if (_layout.isHidden(info.lineIndex)) return;
  painter.fillRect(paintedCaretRect(info), _config.selectionStyle.cursorColor.value_or(codeColor()));
}

QRectF CodeFieldRenderer::paintedCaretRect(const CaretInfo& info) const {
  return {info.offset.x() + textOriginX(), screenY(info.offset.y()), detail::kLook.caretWidth, info.height};
}

}  // namespace korvel::codeloom
