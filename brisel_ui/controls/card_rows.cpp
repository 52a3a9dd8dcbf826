#include "brisel_ui/controls/card.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

struct CardRowStyle {
  double gap = 16;
};
constexpr CardRowStyle kRow;

}  // namespace

// ---- ListRow ----

namespace {
enum SlotRole { kLeading, kTitle, kSubtitle, kTrailing };
}

// Hosts one slot's content style; the content fills it.
class ListRow::Slot final : public QWidget {
 public:
  Slot(QWidget* parent, QWidget* child) : QWidget(parent), child(child), scope(new DefaultTextStyle(this, {})) {
    child->setParent(this);
    setFocusProxy(child->focusPolicy() != Qt::NoFocus ? child : nullptr);
    child->show();
  }
  QSize sizeHint() const override { return child->sizeHint(); }
  int heightFor(int width) const { return child->hasHeightForWidth() ? child->heightForWidth(width) : child->sizeHint().height(); }
  // Text lines sit on the first line's baseline; other content has none.
  std::optional<double> baseline() const {
    if (const auto* text = dynamic_cast<const StyledText*>(child))
      return QFontMetricsF(text->shownStyle().toFont()).ascent();
    return std::nullopt;
  }
  // The slot as the row layout measures it: text takes the width it is given.
  ListRowSlot measure(bool text) const {
    ListRowSlot m;
    if (text)
      m.size = [this](const BoxConstraints& c) {
        const double w = std::isfinite(c.maxWidth) ? c.maxWidth : sizeHint().width();
        return c.constrain({w, double(heightFor(int(w)))});
      };
    else m.size = [this](const BoxConstraints& c) { return c.constrain(QSizeF(sizeHint())); };
    m.baseline = [this](const BoxConstraints&) { return baseline(); };
    m.minIntrinsicWidth = [this](double) { return double(sizeHint().width()); };
    m.maxIntrinsicWidth = m.minIntrinsicWidth;
    m.minIntrinsicHeight = [this](double w) { return double(heightFor(int(w))); };
    return m;
  }
  QWidget* child;
  DefaultTextStyle* scope;

 protected:
  void resizeEvent(QResizeEvent*) override { child->setGeometry(rect()); }
  // The content's new size reaches the row.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::event(event);
  }
};

ListRow::ListRow(QWidget* parent)
    : QWidget(parent),
      _buttons(new ButtonTheme(this, nullptr)),
      _icons(new IconTheme(this, IconThemeData{})),
      _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _watcher->refreshNow();
}

void ListRow::setSlot(Slot*& slot, QWidget* widget, int role) {
  delete slot;
  slot = widget ? new Slot(this, widget) : nullptr;
  // A slot set after the row is shown is shown with it.
  if (slot) slot->show();
  (void)role;
  refresh();
  updateGeometry();
  relayout();
}
void ListRow::setLeading(QWidget* leading) { setSlot(_leading, leading, kLeading); }
void ListRow::setTitle(QWidget* title) {
  _titleIsOwnText = false;
  setSlot(_title, title, kTitle);
}
void ListRow::setTitleText(const QString& title) {
  // A title this call made before is only given the new text: the slot and its widget stay.
  if (_titleIsOwnText && _title) {
    static_cast<StyledText*>(_title->child)->setText(title);
    return;
  }
  setTitle(new StyledText(title));
  _titleIsOwnText = true;
}
void ListRow::setSubtitle(QWidget* subtitle) { setSlot(_subtitle, subtitle, kSubtitle); }
void ListRow::setTrailing(QWidget* trailing) { setSlot(_trailing, trailing, kTrailing); }
void ListRow::setPadding(const QMarginsF& padding) {
  _padding = padding;
  updateGeometry();
  relayout();
}
void ListRow::setHorizontalGap(std::optional<double> gap) {
  _gap = gap;
  relayout();
}
void ListRow::setVerticalPadding(double padding) {
  _verticalPadding = padding;
  updateGeometry();
  relayout();
}
void ListRow::setMinHeight(double height) {
  _minHeight = height;
  updateGeometry();
  relayout();
}
void ListRow::setAlignment(ListRowAlignment alignment) {
  _alignment = alignment;
  relayout();
}

void ListRow::refresh() {
  const ThemeData& theme = Theme::of(*_watcher);
  const ColorScheme& scheme = theme.colorScheme();
  const auto styleOf = [&](AppTextStyle style, bool emphasized, Color color) {
    TextStyle text = resolveAppTextStyle(style, theme, emphasized);
    text.color = color;
    return text;
  };
  IconThemeData icons = IconTheme::valueOr(*_watcher, {});
  icons.color = scheme.onSurfaceVariant;
  _icons->setValue(icons);
  if (_title) _title->scope->setValue(styleOf(AppTextStyle::body, false, scheme.onSurface));
  if (_subtitle) _subtitle->scope->setValue(styleOf(AppTextStyle::subheadline, false, scheme.onSurfaceVariant));
  for (Slot* side : {_leading, _trailing})
    if (side) side->scope->setValue(styleOf(AppTextStyle::caption2, true, scheme.onSurfaceVariant));
  // Icon buttons: the ambient icon foreground at rest, else onSurfaceVariant, in every state.
  const ButtonThemeData ambientButtons = ButtonTheme::of(*_watcher);
  std::optional<Color> iconForeground;
  if (ambientButtons.icon && ambientButtons.icon->foregroundColor)
    iconForeground = ambientButtons.icon->foregroundColor(WidgetStates{});
  ButtonStyle icon;
  icon.foregroundColor = allStates(iconForeground.value_or(scheme.onSurfaceVariant));
  ButtonThemeData own;
  own.icon = icon;
  _buttons->setValue(std::make_shared<const ButtonThemeData>(own.merge(ambientButtons)));
}

QWidget* ListRow::leading() const { return _leading ? _leading->child : nullptr; }
QWidget* ListRow::trailing() const { return _trailing ? _trailing->child : nullptr; }

QWidget* ListRow::takeTrailing() {
  if (!_trailing) return nullptr;
  QWidget* taken = _trailing->child;
  taken->setParent(nullptr);
  delete std::exchange(_trailing, nullptr);
  updateGeometry();
  relayout();
  return taken;
}

bool ListRow::hitsRow(QPointF p) const {
  const QRectF& r = _geometry.content;
  return p.x() >= r.left() && p.y() >= r.top() && p.x() < r.right() && p.y() < r.bottom();
}

ListRowGeometry ListRow::layoutAt(const BoxConstraints& constraints) const {
  ListRowParams params;
  params.padding = QMarginsF(_padding.left(), std::max(0.0, _padding.top()), _padding.right(),
                             std::max(0.0, _padding.bottom()));
  params.rightToLeft = layoutDirection() == Qt::RightToLeft;
  params.titleGap = _gap.value_or(kRow.gap);
  params.minVerticalPadding = _verticalPadding;
  params.minHeight = _minHeight;
  params.alignment = _alignment;
  const auto side = [](Slot* slot) { return slot ? std::optional(slot->measure(false)) : std::nullopt; };
  ListRowSlot title;
  if (_title) title = _title->measure(true);
  else title.size = [](const BoxConstraints& c) { return c.constrain({0, 0}); };
  return layoutListRow(constraints, params, side(_leading), title,
                       _subtitle ? std::optional(_subtitle->measure(true)) : std::nullopt, side(_trailing));
}

int ListRow::heightForWidth(int width) const {
  return int(std::ceil(layoutAt({0, double(width), 0, BoxConstraints::kInfinity}).size.height()));
}

QSize ListRow::sizeHint() const {
  ListRowParams params;
  params.padding = _padding;
  params.titleGap = _gap.value_or(kRow.gap);
  const auto side = [](Slot* slot) { return slot ? std::optional(slot->measure(false)) : std::nullopt; };
  ListRowSlot title;
  if (_title) title = _title->measure(true);
  const double w = listRowIntrinsicWidth(0, true, params, side(_leading), title,
                                         _subtitle ? std::optional(_subtitle->measure(true)) : std::nullopt, side(_trailing));
  return QSize(int(std::ceil(w)), heightForWidth(int(std::ceil(w))));
}

QSize ListRow::minimumSizeHint() const { return QSize(0, heightForWidth(0)); }

void ListRow::resizeEvent(QResizeEvent*) { relayout(); }

bool ListRow::event(QEvent* event) {
  // A slot whose size changed asks for a new layout.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    relayout();
  }
  return QWidget::event(event);
}

void ListRow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) relayout();
  QWidget::changeEvent(event);
}

void ListRow::mousePressEvent(QMouseEvent* event) {
  // Presses in the padding strip belong to whatever lies under the row.
  if (!hitsRow(event->position())) event->ignore();
  else QWidget::mousePressEvent(event);
}

void ListRow::relayout() {
  _geometry = layoutAt(BoxConstraints::tight(size()));
  const auto place = [](Slot* slot, const std::optional<QRectF>& rect) {
    if (slot && rect) slot->setGeometry(rect->toAlignedRect());
  };
  place(_leading, _geometry.leading);
  place(_title, _geometry.title);
  place(_subtitle, _geometry.subtitle);
  place(_trailing, _geometry.trailing);
}

// ---- MoreActionButton ----

namespace {
constexpr QMarginsF kMoreOuter{16, 4, 16, 4};
constexpr double kMoreChevron = 18;
GlyphIcon* chevron() { return new GlyphIcon({.glyph = glyphs::chevron(), .size = kMoreChevron}); }
}  // namespace

MoreActionButton::MoreActionButton(const QString& label, QWidget* parent) : QWidget(parent) {
  _card = new Card(this);
  _card->setRadius(24);
  _row = new ListRow;
  _text = new StyledText(label);
  _row->setTitle(_text);
  _row->setTrailing(chevron());
  _row->setPadding(QMarginsF(16, 0, 16, 0));
  _row->setVerticalPadding(10);
  _row->setMinHeight(56);
  _row->setAlignment(ListRowAlignment::center);
  _card->setChild(_row);
  _card->setAccessibleName(label);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusProxy(_card);
}

void MoreActionButton::setLabel(const QString& label) {
  _text->setText(label);
  _card->setAccessibleName(label);
}
void MoreActionButton::setOnTap(std::function<void()> onTap) { _card->setOnTap(std::move(onTap)); }
void MoreActionButton::setTrailing(QWidget* trailing) { _row->setTrailing(trailing ? trailing : chevron()); }

QSize MoreActionButton::sizeHint() const {
  const QSize card = _card->sizeHint();
  return QSize(card.width() + int(kMoreOuter.left() + kMoreOuter.right()),
               std::max(card.height(), 56) + int(kMoreOuter.top() + kMoreOuter.bottom()));
}

void MoreActionButton::resizeEvent(QResizeEvent*) {
  _card->setGeometry(QRectF(rect()).marginsRemoved(kMoreOuter).toAlignedRect());
}

}  // namespace brisel
