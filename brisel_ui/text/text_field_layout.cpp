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

}  // namespace

void TextField::updateScrollBar() {
  if (!_lines) return;
  // The text scrolls, with a bar, only once it takes more than the most lines.
  const double width = computeLayout(this->width() > 0 ? this->width() : kDefaultWidth).child.width() - 2 * detail::kLineMargin;
  const bool past = _maxLines && wrappedLineCount(text(), _lines->font(), width) > *_maxLines;
  _lines->setVerticalScrollBarPolicy(past ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

int TextField::shownLines() const {
  if (!_lines) return 1;
  return linesAt(computeLayout(width() > 0 ? width() : kDefaultWidth).child.width() - 2 * detail::kLineMargin);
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
  if (!_decoration) return {};
  return decorator().hintLines(width);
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
  if (!_decoration) {
    Layout l;
    l.height = editorHeightAt(w);
    l.box = l.child = QRectF(0, 0, w, l.height);
    return l;
  }
  return decorator().layout(w);
}

InputDecorator TextField::decorator() const {
  InputDecoration d = effectiveDecoration();
  d.hintMaxLines = hintMaxLines();
  InputDecorator decorator(d, _theme);
  decorator.baseFont = _font;
  decorator.footnoteFont = detail::fontOf(_footnoteStyle, 1);
  decorator.footnoteLineHeight = lineHeightOf(_footnoteStyle, 1);
  decorator.textAlign = _alignment;
  decorator.isFocused = isFocusedLook();
  decorator.isHovering = _hovering;
  decorator.expands = _lines != nullptr;
  decorator.isEmpty = text().isEmpty();
  decorator.childHeight = [this](double rowWidth) { return editorHeightAt(rowWidth); };
  decorator.firstLineHeight = oneLineHeight();
  decorator.prefixIcon = _prefixIcon;
  decorator.suffixIcon = _suffixIcon;
  decorator.densityY = _densityY;
  decorator.fixedBoxHeight = _boxHeight;
  decorator.direction = layoutDirection();
  return decorator;
}

void TextField::relayout() {
  const Layout l = computeLayout();
  input()->setGeometry(l.child.toAlignedRect());
  if (_prefixIcon) _prefixIcon->setGeometry(l.prefixIcon.toAlignedRect());
  if (_suffixIcon) _suffixIcon->setGeometry(l.suffixIcon.toAlignedRect());
}

QSize TextField::sizeHint() const {
  const Layout l = computeLayout();
  return {int(kDefaultWidth), int(std::ceil(l.height))};
}

void TextField::resizeEvent(QResizeEvent*) { relayout(); }

}  // namespace brisel
