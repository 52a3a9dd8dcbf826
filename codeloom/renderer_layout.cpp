#include <algorithm>
#include <cmath>
#include <limits>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextLayout>

#include "codeloom/renderer.h"

namespace korvel::codeloom {

namespace detail {

// Wide enough for any line short enough to be laid out whole.
constexpr double kUnwrappedWidth = 1e6;

// The same text object, or an equal one: long lines compare cheaply.
bool sameText(const QString& a, const QString& b) { return a.isSharedWith(b) || a == b; }

QTextCharFormat formatOf(const TextStyle& style, const QColor& fallbackColor) {
  QTextCharFormat format;
  format.setForeground(style.color.value_or(fallbackColor));
  if (style.fontWeight) format.setFontWeight(*style.fontWeight);
  if (style.italic) format.setFontItalic(*style.italic);
  if (style.underline) format.setFontUnderline(true);
  return format;
}

}  // namespace detail

// Metrics.

void CodeFieldRenderer::updateMetrics() {
  _fontSize = _config.textStyle.fontSize.value_or(kDefaultCodeFontSize);
  _codeFont = fontOf(_config.textStyle, _config.textStyle.fontFamily.value_or(kDefaultCodeFontFamily), _fontSize);
  const double factor = _config.textStyle.height.value_or(kDefaultLineHeightFactor);
  _lineHeight = _fontSize * factor;
  _gutterPadding = _fontSize;
  const QFontMetricsF metrics(codeFont());
  _charAdvance = std::max(1.0, metrics.horizontalAdvance(QLatin1Char('0')));
  // Printable ASCII is then one cell a character, so such lines need no shaping to measure.
  _asciiInCells = QFontInfo(codeFont()).fixedPitch() && metrics.horizontalAdvance(QStringLiteral("W.i -")) == 5 * _charAdvance;
  _fontAscent = metrics.ascent();
  _fontHeight = metrics.height();
  _layout.setLineHeight(_lineHeight);
}

double CodeFieldRenderer::charAdvance() const { return _charAdvance; }

double CodeFieldRenderer::gutterFontSize() const {
  const auto& style = _config.gutterStyle.textStyle;
  return style && style->fontSize ? *style->fontSize : _fontSize;
}

void CodeFieldRenderer::_updateGutterWidth() {
  const std::int64_t lines = std::max<std::int64_t>(1, _controller->lineCount());
  const int digits = static_cast<int>(std::to_string(lines).size());
  const double font = gutterFontSize();
  _gutterWidth = digits * font * 0.6 + (font + 8) * 2;
}

double CodeFieldRenderer::textOriginX() const {
  return _gutterWidth + _config.textInsets.left() - (_config.lineWrap ? 0 : _horizontal->pixels());
}

double CodeFieldRenderer::textAreaWidth() const {
  return width() - _gutterWidth - _config.textInsets.left() - _config.textInsets.right();
}

// Line texts.

bool CodeFieldRenderer::truncationActive() const { return !_config.lineWrap && !_longLinesExpanded; }

const QString& CodeFieldRenderer::lineText(std::int64_t line) {
  auto it = _texts.find(line);
  if (line == _typingLine) {
    // The line being typed on is read afresh.
    QString text = _controller->displayLineText(line, truncationActive());
    if (it == _texts.end() || !detail::sameText(it->second, text)) {
      it = _texts.insert_or_assign(line, std::move(text)).first;
    }
    return it->second;
  }
  if (it == _texts.end()) it = _texts.emplace(line, _controller->displayLineText(line, truncationActive())).first;
  return it->second;
}

bool CodeFieldRenderer::isTruncated(std::int64_t line) {
  if (!truncationActive() || line < 0 || line >= _controller->lineCount()) return false;
  if (lineText(line).size() < kTruncatedLineLength) return false;
  const std::int64_t start = _controller->lineStart(line);
  const std::int64_t end =
      line + 1 < _controller->lineCount() ? _controller->lineStart(line + 1) - 1 : _controller->charCount();
  return end - start > kTruncatedLineLength;
}

void CodeFieldRenderer::expandLongLines() {
  if (_longLinesExpanded) return;
  _longLinesExpanded = true;
  clearCaches(false);
  _widestWidth = 0;
  relayout();
  scheduleEnsureCaretVisible();
}

// Paragraphs.

std::shared_ptr<QTextLayout> CodeFieldRenderer::buildParagraph(const QString& text, const LineSpans* spans,
                                                               double wrapWidth) const {
  auto layout = std::make_shared<QTextLayout>(text.isEmpty() ? QStringLiteral(" ") : text, codeFont());
  QTextOption option(Qt::AlignLeft);
  option.setTextDirection(Qt::LeftToRight);
  option.setWrapMode(std::isfinite(wrapWidth) ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  option.setTabStopDistance(_charAdvance * std::max<std::int64_t>(1, _controller->indentWidth));
  layout->setTextOption(option);
  const TextStyle base = _highlighter->baseStyle();
  const QColor fallback = rootColor(_config.theme).value_or(Qt::black);
  QList<QTextLayout::FormatRange> formats;
  formats.append({0, static_cast<int>(text.size()), detail::formatOf(base, fallback)});
  if (spans && !text.isEmpty()) {
    for (const StyledSpan& span : *spans) {
      formats.append({static_cast<int>(span.start), static_cast<int>(span.length),
                      detail::formatOf(base.merged(span.style), fallback)});
    }
  }
  layout->setFormats(formats);
  layout->setCacheEnabled(true);
  layout->beginLayout();
  int row = 0;
  const double top = (_lineHeight - _fontHeight) / 2;
  for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine(), ++row) {
    line.setLineWidth(std::isfinite(wrapWidth) ? wrapWidth : detail::kUnwrappedWidth);
    line.setPosition(QPointF(0, row * _lineHeight + top));
  }
  layout->endLayout();
  return layout;
}

int CodeFieldRenderer::longLineRows(const QString& text) const {
  if (!std::isfinite(_wrapWidth)) return 1;
  const auto columns = std::max<qsizetype>(1, static_cast<qsizetype>(_wrapWidth / _charAdvance));
  return static_cast<int>(std::max<qsizetype>(1, (text.size() + columns - 1) / columns));
}

CodeFieldRenderer::Paragraph& CodeFieldRenderer::_paragraphForLine(std::int64_t line) {
  const QString& text = lineText(line);
  const bool sync = _config.lineWrap || line == _typingLine;
  const bool longLine = isLongLine(text);
  std::shared_ptr<const LineSpans> spans;
  if (!longLine) spans = sync ? _highlighter->spansFor(text) : _highlighter->cachedSpans(text);
  const bool highlighted = sync || spans != nullptr || longLine;
  auto it = _paragraphs.find(line);
  if (it != _paragraphs.end() && detail::sameText(it->second.text, text) &&
      (it->second.highlighted || !highlighted)) {
    return it->second;
  }
  Paragraph paragraph;
  paragraph.highlighted = highlighted;
  paragraph.text = text;
  paragraph.plain = std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); });
  if (longLine) {
    // Never laid out whole: drawn through chunks on a grid of character cells.
    paragraph.rows = longLineRows(text);
  } else {
    paragraph.layout = buildParagraph(text, spans.get(), _wrapWidth);
    paragraph.rows = std::max(1, paragraph.layout->lineCount());
  }
  Paragraph& stored = _paragraphs.insert_or_assign(line, std::move(paragraph)).first->second;
  bool changed = false;
  if (!_config.lineWrap) {
    double width = longLine ? text.size() * _charAdvance : stored.layout->maximumWidth();
    if (isTruncated(line)) width += markerParagraph(false)->maximumWidth();
    _widths[line] = width;
    if (width > _widestWidth) {
      _widestWidth = width;
      changed = true;
    }
  } else if (_layout.setCount(line, stored.rows)) {
    _caretInfos.clear();
    changed = true;
  }
  if (changed) scheduleRelayout();
  return stored;
}

double CodeFieldRenderer::measureLine(std::int64_t line) {
  if (line < 0 || line >= _controller->lineCount()) return 0;
  if (auto it = _widths.find(line); it != _widths.end()) return it->second;
  const QString& text = lineText(line);
  const bool cells = isLongLine(text) || (_asciiInCells && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
                                           return c.unicode() >= 0x20 && c.unicode() < 0x7f;
                                         }));
  double width = cells ? text.size() * _charAdvance : QFontMetricsF(codeFont()).horizontalAdvance(text);
  if (isTruncated(line)) width += markerParagraph(false)->maximumWidth();
  _widths[line] = width;
  return width;
}

void CodeFieldRenderer::measureWrapped(std::int64_t line) {
  if (line >= 0 && line < _layout.lineCount() && !_layout.isMeasured(line)) _paragraphForLine(line);
}

// Layout.

void CodeFieldRenderer::ensureLayout() {
  if (_layoutPending || _layoutResetPending || _foldsDirty || _layout.lineCount() != _controller->lineCount()) {
    performLayout();
  }
}

void CodeFieldRenderer::performLayout() {
  _layoutPending = false;
  const std::int64_t lines = _controller->lineCount();
  if (_layoutResetPending || _layout.lineCount() != lines) {
    _layout.reset(lines);
    _hiddenSpansStale = true;
    _layoutResetPending = false;
    _needsWrapEstimate = true;
    _foldsDirty = true;
  }
  if (_foldsDirty) refreshHiddenLines();
  const QMarginsF& insets = _config.textInsets;
  if (_config.lineWrap && !testAttribute(Qt::WA_Resized)) {
    // No width yet: the first real one is taken at once, not 150 ms after a made-up one.
    _wrapWidth = std::numeric_limits<double>::infinity();
  } else if (_config.lineWrap) {
    const double candidate = std::max(100.0, width() - _gutterWidth - insets.left() - insets.right());
    if (!std::isfinite(_wrapWidth)) {
      // What was laid out before there was a width is laid out again at this one.
      clearCaches(true);
      _wrapWidth = candidate;
      _rewrapTimer.cancel();
    } else if (std::abs(candidate - _wrapWidth) > 1) {
      if (!_rewrapTimer.active() || candidate != _pendingWrapWidth) {
        _pendingWrapWidth = candidate;
        _rewrapTimer = _clock->startTimer(kRewrapDelay, [this, alive = std::weak_ptr<bool>(_alive)] {
          if (!alive.lock()) return;
          _wrapWidth = _pendingWrapWidth;
          clearCaches(true);
          relayout();
        });
      }
    } else {
      _rewrapTimer.cancel();
    }
    runWrapEstimate();
  } else {
    _wrapWidth = std::numeric_limits<double>::infinity();
    if (_widestWidth == 0 && lines > 0) scanWidestLines();
  }
  reportExtents();
}

void CodeFieldRenderer::reportExtents() {
  const QMarginsF& insets = _config.textInsets;
  const double contentHeight = _layout.totalHeight() + insets.top() + insets.bottom();
  const double contentWidth =
      _config.lineWrap ? width() : _widestWidth + insets.left() + _gutterWidth + insets.right();
  _vertical->setExtents(height(), std::max<double>(contentHeight, height()));
  _horizontal->setExtents(width(), std::max<double>(contentWidth, width()));
}

void CodeFieldRenderer::runWrapEstimate() {
  if (!_needsWrapEstimate || !std::isfinite(_wrapWidth)) return;
  _needsWrapEstimate = false;
  const std::int64_t n = _layout.lineCount();
  if (n > 512) {
    const std::int64_t step = std::max<std::int64_t>(1, n / 64);
    double sum = 0;
    int samples = 0;
    for (std::int64_t line = 0; line < n; line += step) {
      measureWrapped(line);
      sum += _layout.count(line);
      ++samples;
    }
    if (samples > 0) _layout.setDefaultCount(sum / samples);
  } else {
    for (std::int64_t line = 0; line < n; ++line) measureWrapped(line);
  }
}

void CodeFieldRenderer::scanWidestLines() {
  const double viewport = _vertical->hasPosition() ? _vertical->viewportExtent() : height();
  const double top = std::max(0.0, _vertical->pixels() - _config.textInsets.top());
  const std::int64_t n = _layout.lineCount();
  const std::int64_t first = std::max<std::int64_t>(0, _layout.lineAtY(top) - 50);
  const std::int64_t last = std::min<std::int64_t>(n - 1, _layout.lineAtY(top + viewport) + 50);
  for (std::int64_t line = first; line <= last; ++line) {
    if (_layout.isHidden(line)) continue;
    _widestWidth = std::max(_widestWidth, measureLine(line));
  }
}

double CodeFieldRenderer::lineViewHeight(std::int64_t line) {
  if (_config.lineWrap) measureWrapped(line);
  if (_layout.isHidden(line)) return 0;
  return _layout.count(line) * _lineHeight;
}

void CodeFieldRenderer::computeVisibleLines() {
  _visibleLines.clear();
  if (_layout.lineCount() == 0) {
    _visibleLines.push_back(0);
    return;
  }
  const double top = std::max(0.0, _vertical->pixels() - _config.textInsets.top());
  const double bottom = top + height();
  std::int64_t line = _layout.lineAtY(top);
  while (true) {
    _visibleLines.push_back(line);
    if (_layout.lineTop(line) + lineViewHeight(line) >= bottom) break;
    const std::int64_t next = _layout.visibleLine(line + 1);
    if (next <= line) break;
    line = next;
  }
}

void CodeFieldRenderer::pruneCaches() {
  if (_visibleLines.empty()) return;
  const std::int64_t from = std::max<std::int64_t>(0, _visibleLines.front() - kCacheWindow);
  const std::int64_t to = _visibleLines.back() + kCacheWindow;
  const auto outside = [from, to](const auto& entry) { return entry.first < from || entry.first > to; };
  if (_texts.size() > kCachePruneThreshold) std::erase_if(_texts, outside);
  if (_widths.size() > kCachePruneThreshold) std::erase_if(_widths, outside);
  if (_paragraphs.size() > kCachePruneThreshold) std::erase_if(_paragraphs, outside);
  if (_guides.size() > kCachePruneThreshold) std::erase_if(_guides, outside);
  if (_indentLevels.size() > kCachePruneThreshold) std::erase_if(_indentLevels, outside);
  // Remembered misses of the fold cache go too; blocks stay.
  if (_folds.size() > kCachePruneThreshold) {
    std::erase_if(_folds, [&](const auto& entry) { return !entry.second && outside(entry); });
  }
  if (_bracketMatches.size() > kCachePruneThreshold) _bracketMatches.clear();
  if (_caretInfos.size() > kCachePruneThreshold) _caretInfos.clear();
}

// Long lines are drawn in pieces: one viewport around the visible part each way.

CodeFieldRenderer::Chunk& CodeFieldRenderer::chunkForLine(std::int64_t line) {
  const QString& text = lineText(line);
  const double lineScreenTop = screenY(_layout.lineTop(line));
  const double viewportHeight = height();
  const double viewportWidth = width();
  const double originX = textOriginX();
  const QRectF visible(-originX - viewportWidth, -lineScreenTop - viewportHeight, viewportWidth * 3 + _gutterWidth,
                       viewportHeight * 3);
  auto it = _chunks.find(line);
  if (it != _chunks.end() && detail::sameText(it->second.text, text) && it->second.cover.contains(visible)) {
    return it->second;
  }
  constexpr double kUnbounded = 1e12;
  const qsizetype length = text.size();
  qsizetype start = 0;
  qsizetype end = length;
  qsizetype columns = length;
  double originY = 0;
  QRectF cover;
  if (std::isfinite(_wrapWidth)) {
    columns = std::max<qsizetype>(1, static_cast<qsizetype>(_wrapWidth / _charAdvance));
    const qsizetype rows = std::max<qsizetype>(1, (length + columns - 1) / columns);
    const auto firstRow = std::clamp<qsizetype>(static_cast<qsizetype>(std::floor(visible.top() / _lineHeight)), 0,
                                                rows - 1);
    const auto lastRow = std::clamp<qsizetype>(static_cast<qsizetype>(std::ceil(visible.bottom() / _lineHeight)),
                                               firstRow, rows - 1);
    start = firstRow * columns;
    end = std::min(length, (lastRow + 1) * columns);
    originY = firstRow * _lineHeight;
    cover = QRectF(QPointF(-kUnbounded, firstRow == 0 ? -kUnbounded : originY),
                   QPointF(kUnbounded, lastRow == rows - 1 ? kUnbounded : (lastRow + 1) * _lineHeight));
  } else {
    start = std::clamp<qsizetype>(static_cast<qsizetype>(std::floor(visible.left() / _charAdvance)), 0, length);
    end = std::clamp<qsizetype>(static_cast<qsizetype>(std::ceil(visible.right() / _charAdvance)), start, length);
    cover = QRectF(QPointF(start == 0 ? -kUnbounded : start * _charAdvance, -kUnbounded),
                   QPointF(end == length ? kUnbounded : end * _charAdvance, kUnbounded));
  }
  // Never cut a surrogate pair.
  if (start > 0 && start < length && text[start].isLowSurrogate()) --start;
  if (end > 0 && end < length && text[end].isLowSurrogate()) ++end;
  Chunk chunk;
  chunk.text = text;
  chunk.start = start;
  chunk.end = end;
  chunk.cover = cover;
  const QString piece = text.mid(start, end - start);
  if (std::isfinite(_wrapWidth)) {
    chunk.origin = QPointF(0, originY);
  } else {
    chunk.origin = QPointF(start * _charAdvance, 0);
  }
  chunk.scalarStart = columnOfIndex(line, start);
  chunk.scalarEnd = chunk.scalarStart + charLength(piece);
  auto layout = std::make_shared<QTextLayout>(piece, codeFont());
  QTextOption option(Qt::AlignLeft);
  option.setWrapMode(QTextOption::WrapAnywhere);
  layout->setTextOption(option);
  QTextCharFormat format;
  format.setForeground(codeColor());
  layout->setFormats({{0, static_cast<int>(piece.size()), format}});
  layout->beginLayout();
  int row = 0;
  const double top = (_lineHeight - _fontHeight) / 2;
  for (QTextLine textLine = layout->createLine(); textLine.isValid(); textLine = layout->createLine(), ++row) {
    textLine.setNumColumns(static_cast<int>(std::min<qsizetype>(columns, std::numeric_limits<int>::max())));
    textLine.setPosition(QPointF(0, row * _lineHeight + top));
  }
  layout->endLayout();
  chunk.paragraph = std::move(layout);
  return _chunks.insert_or_assign(line, std::move(chunk)).first->second;
}

// Geometry of positions inside a line's drawn text, in line coordinates.

CodeFieldRenderer::TextPoint CodeFieldRenderer::pointOf(std::int64_t line, qsizetype index) {
  Paragraph& paragraph = _paragraphForLine(line);
  index = std::clamp<qsizetype>(index, 0, paragraph.text.size());
  if (!paragraph.layout) {
    if (!std::isfinite(_wrapWidth)) return {index * _charAdvance, 0};
    const auto columns = std::max<qsizetype>(1, static_cast<qsizetype>(_wrapWidth / _charAdvance));
    auto row = index / columns;
    auto column = index % columns;
    // The end of a full row stays on that row.
    if (column == 0 && row > 0 && index == paragraph.text.size()) {
      --row;
      column = columns;
    }
    return {column * _charAdvance, static_cast<int>(row)};
  }
  const QTextLine textLine = paragraph.layout->lineForTextPosition(static_cast<int>(index));
  const QTextLine found = textLine.isValid() ? textLine : paragraph.layout->lineAt(paragraph.layout->lineCount() - 1);
  return {found.cursorToX(static_cast<int>(index)), found.lineNumber()};
}

qsizetype CodeFieldRenderer::indexAt(std::int64_t line, QPointF linePoint) {
  Paragraph& paragraph = _paragraphForLine(line);
  const int row = std::clamp(static_cast<int>(std::floor(linePoint.y() / _lineHeight)), 0, paragraph.rows - 1);
  qsizetype index = 0;
  if (!paragraph.layout) {
    const qsizetype length = paragraph.text.size();
    const auto column = std::max<qsizetype>(0, static_cast<qsizetype>(std::lround(linePoint.x() / _charAdvance)));
    if (!std::isfinite(_wrapWidth)) {
      index = std::min(length, column);
    } else {
      const auto columns = std::max<qsizetype>(1, static_cast<qsizetype>(_wrapWidth / _charAdvance));
      index = std::min(length, row * columns + std::min(column, columns));
    }
    if (index > 0 && index < length && paragraph.text[index].isLowSurrogate()) --index;
  } else {
    const QTextLine textLine = paragraph.layout->lineAt(row);
    index = textLine.xToCursor(linePoint.x());
  }
  return std::clamp<qsizetype>(index, 0, paragraph.text.size());
}

qsizetype CodeFieldRenderer::indexOfColumn(std::int64_t line, std::int64_t column) {
  const Paragraph& paragraph = _paragraphForLine(line);
  if (paragraph.plain) return std::clamp<qsizetype>(column, 0, paragraph.text.size());
  return column <= 0 ? 0 : utf16Index(paragraph.text, column);
}

std::int64_t CodeFieldRenderer::columnOfIndex(std::int64_t line, qsizetype index) {
  const Paragraph& paragraph = _paragraphForLine(line);
  index = std::clamp<qsizetype>(index, 0, paragraph.text.size());
  return paragraph.plain ? index : charLength(QStringView(paragraph.text).left(index));
}

double CodeFieldRenderer::textEndX(std::int64_t line) {
  Paragraph& paragraph = _paragraphForLine(line);
  return pointOf(line, paragraph.text.size()).x;
}

}  // namespace korvel::codeloom
