#include "brisel_ui/lists/list_header.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

// The sheet padding at a text scale of 1.
const QMarginsF kSheetPadding(16, 24, 16, 8);
constexpr double kMinBottomInset = 6;

double lineHeightOf(const TextStyle& style) {
  return style.lineHeight().value_or(QFontMetricsF(style.toFont()).lineSpacing());
}

}  // namespace

QMarginsF listHeaderInsets(const QMarginsF& padding, double lineHeight, double buttonExtent) {
  const double d = (buttonExtent - lineHeight) / 2;
  return {padding.left(), std::max(0.0, padding.top() - d), padding.right(),
          std::max(kMinBottomInset, padding.bottom() - d)};
}

ListHeaderArrangement listHeaderArrangement(std::size_t actions) {
  if (actions >= 2) return {2, actions - 2};
  return {0, actions};
}

ListHeader::ListHeader(QString title, std::vector<Action> actions, QWidget* parent)
    : QWidget(parent),
      _title(std::move(title)),
      _actions(std::move(actions)),
      _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
  const ListHeaderArrangement arrangement = listHeaderArrangement(_actions.size());
  for (std::size_t i = 0; i < _actions.size(); ++i) {
    const Action& action = _actions[i];
    auto* button = new PressRegion(this);
    if (action.onPressed) button->setOnPressed(action.onPressed);
    button->setFocusable(true);
    button->setToolTip(action.tooltip);
    const bool grouped = i < arrangement.grouped;
    // A grouped pair shares one pill: each button rounds only its outer side.
    const double r = kButtonExtent / 2;
    button->setShape(grouped ? (i == 0 ? CornerRadii{r, 0, 0, r} : CornerRadii{0, r, r, 0}) : CornerRadii::circular(r));
    button->setChild(new GlyphIcon({.glyph = action.glyph, .fill = std::nullopt, .size = kButtonIconSize, .color = {}}));
    _buttons.push_back(button);
  }
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  _watcher->refreshNow();
}

void ListHeader::setTrailing(QWidget* trailing) {
  delete _trailing;
  _trailing = trailing;
  if (trailing) {
    trailing->setParent(this);
    trailing->show();
  }
  layoutChildren();
}

void ListHeader::setTitle(const QString& title) {
  if (title == _title) return;
  _title = title;
  refresh();
}

void ListHeader::refresh() {
  _theme = Theme::dataOf(*_watcher);
  const ColorScheme& scheme = _theme->colorScheme();
  const double lineHeight = lineHeightOf(resolveAppTextStyle(AppTextStyle::headline, *_theme));
  _insets = listHeaderInsets(kSheetPadding, lineHeight, kButtonExtent);
  for (PressRegion* button : _buttons) {
    button->setColor(scheme.secondaryContainer);
    if (auto* icon = dynamic_cast<GlyphIcon*>(button->child())) icon->setColor(scheme.onSecondaryContainer);
  }
  updateGeometry();
  layoutChildren();
  update();
}

double ListHeader::actionsWidth() const {
  if (_buttons.empty()) return 0;
  // The grouped pair sits flush.
  const std::size_t gaps = _buttons.size() - 1 - (listHeaderArrangement(_buttons.size()).grouped ? 1 : 0);
  return double(_buttons.size()) * kButtonExtent + double(gaps) * kActionSpacing;
}

double ListHeader::titleHeight(double width) const {
  if (!_theme || width <= 0) return 0;
  const TextStyle style = resolveAppTextStyle(AppTextStyle::headline, *_theme);
  // The lines as the paint breaks them: a title drawn in a fallback face (Japanese or Korean
  // under a Latin first face) is taller than the first face's line spacing, and dividing its
  // bounds by that spacing counted a second, empty line.
  QTextLayout layout(_title, style.toFont());
  layout.beginLayout();
  int lines = 0;
  for (QTextLine line = layout.createLine(); line.isValid() && lines < kMaxTitleLines; line = layout.createLine()) {
    line.setLineWidth(width);
    ++lines;
  }
  layout.endLayout();
  return std::max(lines, 1) * lineHeightOf(style);
}

QSize ListHeader::sizeHint() const { return {320, heightForWidth(320)}; }

int ListHeader::heightForWidth(int width) const {
  const double trailing = _trailing ? _trailing->sizeHint().width() + kSpacing : 0;
  const double actions = _buttons.empty() ? 0 : actionsWidth() + kSpacing;
  const double titleWidth = width - _insets.left() - _insets.right() - trailing - actions;
  const double row = std::max(kButtonExtent, titleHeight(titleWidth));
  return int(std::ceil(row + _insets.top() + _insets.bottom()));
}

void ListHeader::resizeEvent(QResizeEvent*) { layoutChildren(); }

void ListHeader::layoutChildren() {
  const QRectF row = QRectF(rect()).marginsRemoved(_insets);
  double right = row.right();
  double x = right - actionsWidth();
  const ListHeaderArrangement arrangement = listHeaderArrangement(_buttons.size());
  for (std::size_t i = 0; i < _buttons.size(); ++i) {
    const double top = row.top() + (row.height() - kButtonExtent) / 2;
    _buttons[i]->setGeometry(QRectF(x, top, kButtonExtent, kButtonExtent).toRect());
    // The grouped pair sits flush; the gap follows the group.
    x += kButtonExtent + (i + 1 < arrangement.grouped ? 0 : kActionSpacing);
  }
  if (!_buttons.empty()) right -= actionsWidth() + kSpacing;
  if (_trailing) {
    const QSize hint = _trailing->sizeHint();
    _trailing->setGeometry(QRectF(right - hint.width(), row.top() + (row.height() - hint.height()) / 2, hint.width(),
                                  hint.height())
                               .toRect());
    right -= hint.width() + kSpacing;
  }
  const double width = std::max(0.0, right - row.left());
  const double height = titleHeight(width);
  _titleRect = QRectF(row.left(), row.top() + (row.height() - height) / 2, width, height);
}

void ListHeader::paintEvent(QPaintEvent*) {
  if (!_theme || _titleRect.isEmpty()) return;
  const TextStyle style = resolveAppTextStyle(AppTextStyle::headline, *_theme);
  QPainter painter(this);
  painter.setFont(style.toFont());
  painter.setPen(_theme->colorScheme().onSurfaceVariant.toQColor());
  // Wrapped to at most four lines; the last one ends with an ellipsis when cut.
  const QFontMetricsF metrics(style.toFont());
  QTextLayout layout(_title, style.toFont());
  layout.beginLayout();
  double y = _titleRect.top();
  const double line = lineHeightOf(style);
  for (int n = 0; n < kMaxTitleLines; ++n) {
    QTextLine textLine = layout.createLine();
    if (!textLine.isValid()) break;
    textLine.setLineWidth(_titleRect.width());
    const bool last = n == kMaxTitleLines - 1;
    const QString text = _title.mid(textLine.textStart(), last ? -1 : textLine.textLength());
    const QString shown = last ? metrics.elidedText(text.trimmed(), Qt::ElideRight, _titleRect.width()) : text;
    painter.drawText(QRectF(_titleRect.left(), y, _titleRect.width(), line), Qt::AlignLeft | Qt::AlignVCenter, shown);
    y += line;
  }
  layout.endLayout();
}

}  // namespace brisel
