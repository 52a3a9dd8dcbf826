#include "brisel_ui/text/text_field.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

#include "brisel_ui/text/text_field_support.h"

namespace brisel {

namespace {

constexpr double kDefaultWidth = 240;
constexpr double kBelowGap = 4;

double lineHeightOf(const TextStyle& style, double scale) {
  return style.lineHeight().value_or(QFontMetricsF(detail::fontOf(style, 1)).height()) * scale;
}

// The lines `text` takes in `font` wrapped at `width`, as the plain text editor wraps it.
int wrappedLineCount(const QString& text, const QFont& font, double width) {
  if (width <= 0) return std::max<qsizetype>(1, text.count(QLatin1Char('\n')) + 1);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  int lines = 0;
  for (const QString& block : text.split(QLatin1Char('\n'))) {
    QTextLayout layout(block, font);
    layout.setTextOption(option);
    layout.beginLayout();
    int blockLines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      ++blockLines;
    }
    layout.endLayout();
    lines += std::max(1, blockLines);
  }
  return lines;
}

// The lines of `hint` wrapped at `width`, at most `maxLines` of them, the last one elided when
// more would follow.
QStringList hintLinesOf(const QString& hint, const QFont& font, double width, std::optional<int> maxLines) {
  QString text = hint;
  text.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  QTextLayout layout(text, font);
  layout.setTextOption(option);
  layout.beginLayout();
  std::vector<std::pair<int, int>> ranges;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(std::max(1.0, width));
    ranges.emplace_back(line.textStart(), line.textLength());
  }
  layout.endLayout();
  const auto shown = [&](QString part) {
    part.replace(QChar::LineSeparator, QLatin1Char(' '));
    return part.trimmed();
  };
  const int limit = maxLines ? std::max(1, *maxLines) : int(ranges.size());
  QStringList lines;
  for (int i = 0; i < int(ranges.size()) && i < limit; ++i) {
    if (i == limit - 1 && int(ranges.size()) > limit) {
      lines << QFontMetricsF(font).elidedText(shown(text.mid(ranges[i].first)), Qt::ElideRight, width);
      break;
    }
    lines << shown(text.mid(ranges[i].first, ranges[i].second));
  }
  return lines;
}

}  // namespace

void TextField::updateScrollBar() {
  if (!_lines) return;
  // The text scrolls, with a bar, only once it takes more than the most lines.
  const double width = computeLayout(this->width() > 0 ? this->width() : kDefaultWidth).editor.width() - 2 * detail::kLineMargin;
  const bool past = _maxLines && wrappedLineCount(text(), _lines->font(), width) > *_maxLines;
  _lines->setVerticalScrollBarPolicy(past ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

int TextField::shownLines() const {
  if (!_lines) return 1;
  return linesAt(computeLayout(width() > 0 ? width() : kDefaultWidth).editor.width() - 2 * detail::kLineMargin);
}

int TextField::linesAt(double editorWidth) const {
  int lines = wrappedLineCount(text(), input()->font(), editorWidth);
  lines = std::max(lines, std::max(1, _minLines.value_or(1)));
  if (_maxLines) lines = std::min(lines, std::max(1, *_maxLines));
  return lines;
}

bool TextField::hasHeightForWidth() const {
  // A hint that may wrap makes even a one-line field taller when narrow.
  const bool wrappingHint = _decoration && _decoration->hintText && hintMaxLines() != 1;
  return _lines != nullptr || wrappingHint;
}

int TextField::heightForWidth(int width) const { return int(std::ceil(computeLayout(width).height)); }

TextField::Layout TextField::computeLayout() const { return computeLayout(width() > 0 ? width() : kDefaultWidth); }

double TextField::oneLineHeight() const {
  return std::max<double>(lineHeightOf(_bodyStyle, 1), _editor->sizeHint().height());
}

std::optional<int> TextField::hintMaxLines() const {
  return _decoration && _decoration->hintMaxLines ? _decoration->hintMaxLines : _maxLines;
}

QStringList TextField::hintLines(double width) const {
  if (!_decoration || !_decoration->hintText || _decoration->hintText->isEmpty()) return {};
  return hintLinesOf(*_decoration->hintText, input()->font(), width, hintMaxLines());
}

double TextField::hintHeightAt(double width) const {
  if (!_decoration || !_decoration->hintText || _decoration->hintText->isEmpty()) return 0;
  // Laid out on every layout of the field, also while typing: one line needs no layout.
  if (hintMaxLines() == 1) return oneLineHeight();
  const qsizetype lines = hintLines(width).size();
  if (lines == 0) return 0;
  return oneLineHeight() + double(lines - 1) * QFontMetricsF(input()->font()).height();
}

double TextField::linePadding() const {
  if (!_lines) return 0;
  return std::floor(std::max(0.0, oneLineHeight() - QFontMetricsF(_lines->font()).height()) / 2);
}

double TextField::editorHeightAt(double editorWidth) const {
  if (!_lines) return oneLineHeight();
  const double line = QFontMetricsF(_lines->font()).height();
  return std::max(oneLineHeight(), std::ceil(linesAt(editorWidth - 2 * detail::kLineMargin) * line + linePadding() + 2));
}

TextField::Layout TextField::computeLayout(double w) const {
  Layout l;
  const InputDecoration d = withThemeDefaults(effectiveDecoration(), _theme);
  if (!_decoration) {
    l.height = editorHeightAt(w);
    l.box = l.editor = QRectF(0, 0, w, l.height);
    return l;
  }
  const InputDecoratorMetrics m = inputDecoratorMetrics(d, _densityY);
  // The row's width comes first: how many lines the text takes depends on it.
  const double iconMin = 48 + _densityY * 4;
  const auto iconWidth = [&](QWidget* icon, const std::optional<SizeConstraints>& c) {
    double width = std::max<double>(iconMin, icon->sizeHint().width());
    if (c) {
      width = std::max(c->minWidth, double(icon->sizeHint().width()));
      if (c->maxWidth) width = std::min(width, *c->maxWidth);
    }
    return width;
  };
  const QFontMetricsF affixMetrics(_editor->font());
  double rowWidth = w - m.rowPadding.left() - m.rowPadding.right();
  if (_prefixIcon) rowWidth -= iconWidth(_prefixIcon, d.prefixIconConstraints);
  if (_suffixIcon) rowWidth -= iconWidth(_suffixIcon, d.suffixIconConstraints);
  if (d.prefixText) rowWidth -= std::ceil(affixMetrics.horizontalAdvance(*d.prefixText));
  if (d.suffixText) rowWidth -= std::ceil(affixMetrics.horizontalAdvance(*d.suffixText));
  const double lineHeight = editorHeightAt(std::max(0.0, rowWidth));
  // The hint stands under the input and the row fits the taller of the two.
  const double hintHeight = hintHeightAt(std::max(0.0, rowWidth - 2 * detail::kLineMargin));
  const double stackHeight = std::max(lineHeight, hintHeight);
  double boxHeight = std::max(m.minHeight, stackHeight + m.rowPadding.top() + m.rowPadding.bottom());
  if (_boxHeight) boxHeight = *_boxHeight;
  if (d.constraints) {
    boxHeight = std::max(boxHeight, d.constraints->minHeight);
    if (d.constraints->maxHeight) boxHeight = std::min(boxHeight, *d.constraints->maxHeight);
  }
  l.box = QRectF(0, 0, w, boxHeight);

  double left = 0;
  double right = w;
  if (_prefixIcon) {
    const double iw = iconWidth(_prefixIcon, d.prefixIconConstraints);
    l.prefixIcon = QRectF(0, 0, iw, boxHeight);
    left = iw;
  }
  if (_suffixIcon) {
    const double iw = iconWidth(_suffixIcon, d.suffixIconConstraints);
    l.suffixIcon = QRectF(w - iw, 0, iw, boxHeight);
    right = w - iw;
  }
  left += m.rowPadding.left();
  right -= m.rowPadding.right();
  const double rowTop = m.rowPadding.top();
  const double rowHeight = std::max(0.0, boxHeight - m.rowPadding.top() - m.rowPadding.bottom());
  // A text of several lines starts at the top of the row; the affixes stay on its first line.
  const double editorTop = rowTop + std::max(0.0, (rowHeight - stackHeight) / 2);
  const double firstLine = _lines ? oneLineHeight() : lineHeight;
  const QFontMetricsF& metrics = affixMetrics;
  if (d.prefixText) {
    const double tw = std::ceil(metrics.horizontalAdvance(*d.prefixText));
    l.prefixText = QRectF(left, editorTop, tw, firstLine);
    left += tw;
  }
  if (d.suffixText) {
    const double tw = std::ceil(metrics.horizontalAdvance(*d.suffixText));
    l.suffixText = QRectF(right - tw, editorTop, tw, firstLine);
    right -= tw;
  }
  l.editor = QRectF(left, editorTop, std::max(0.0, right - left), lineHeight);
  l.hint = QRectF(left + detail::kLineMargin, editorTop, std::max(0.0, right - left - 2 * detail::kLineMargin), hintHeight);
  l.height = boxHeight;
  if (layoutDirection() == Qt::RightToLeft) {
    // Laid out from the start edge; mirrored, so the prefix stands at the right.
    for (QRectF* r : {&l.editor, &l.hint, &l.prefixIcon, &l.suffixIcon, &l.prefixText, &l.suffixText})
      if (!r->isNull()) r->moveLeft(w - r->right());
  }
  const bool counter = d.counterText && !d.counterText->isEmpty();
  if (d.errorText || counter) {
    const double below = kBelowGap + lineHeightOf(_footnoteStyle, 1);
    l.below = QRectF(m.insets.left() + m.sideExtra, boxHeight + kBelowGap, 0, below - kBelowGap);
    l.below.setRight(w - m.insets.right() - m.sideExtra);
    l.height += below;
  }
  return l;
}

void TextField::relayout() {
  const Layout l = computeLayout();
  input()->setGeometry(l.editor.toAlignedRect());
  if (_prefixIcon) _prefixIcon->setGeometry(l.prefixIcon.toAlignedRect());
  if (_suffixIcon) _suffixIcon->setGeometry(l.suffixIcon.toAlignedRect());
}

QSize TextField::sizeHint() const {
  const Layout l = computeLayout();
  return {int(kDefaultWidth), int(std::ceil(l.height))};
}

void TextField::resizeEvent(QResizeEvent*) { relayout(); }

}  // namespace brisel
