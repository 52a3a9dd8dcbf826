#include "brisel_ui/controls/card.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <utility>

#include "brisel_ui/theme/measure.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

struct CardStyle {
  double radius = 16;
  double iconSize = 20;
  double minTapTarget = 48;
  // One step of visual density, in logical pixels.
  double densityStep = 4;
};
constexpr CardStyle kCard;

struct ChipStyle {
  double radius = 1000;
  double left = 16;
  double right = 16;
  double rightDeletable = 12;
  double spacing = 6;
  double crossSize = 16;
};
constexpr ChipStyle kChip;

struct TonalChipStyle {
  double radius = 8;
  QMarginsF padding{6, 1, 6, 1};
  double capRatio = 0.7;
};
constexpr TonalChipStyle kTonal;

struct MetaChipStyle {
  double radius = 8;
  QMarginsF padding{4, 2, 4, 2};
};
constexpr MetaChipStyle kMeta;

struct CardRowStyle {
  double gap = 16;
};
constexpr CardRowStyle kRow;

TextStyle scaled(TextStyle style, double scale) {
  style.fontSize *= scale;
  return style;
}

// The chip's delete cross: two strokes corner to corner.
const GlyphPtr& crossGlyph() {
  static const GlyphPtr glyph = makeGlyph({GlyphShape(GlyphRole::line, false, GlyphPolyline{{{6, 6, 0}, {18, 18, 0}}}),
                                          GlyphShape(GlyphRole::line, false, GlyphPolyline{{{18, 6, 0}, {6, 18, 0}}})});
  return glyph;
}

QStringList layoutLines(const QString& text, const QFont& font, double width, int maxLines) {
  const QFontMetricsF metrics(font);
  QStringList out;
  QString rest = text;
  while (!rest.isEmpty() && out.size() < maxLines) {
    if (out.size() == maxLines - 1 || metrics.horizontalAdvance(rest) <= width) {
      out << metrics.elidedText(rest, Qt::ElideRight, std::max(0.0, width));
      break;
    }
    // The longest start that fits, broken at a space when there is one.
    int fit = 1;
    while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= width) ++fit;
    const int space = rest.left(fit + 1).lastIndexOf(u' ');
    const int cut = space > 0 ? space : fit;
    out << rest.left(cut);
    rest = rest.mid(cut).trimmed();
  }
  return out;
}

}  // namespace

// ---- StyledText ----

StyledText::StyledText(const QString& text, QWidget* parent)
    : QWidget(parent), _text(text), _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        const TextStyle* ambient = DefaultTextStyle::maybeOf(*_watcher);
        _ambient = ambient ? std::optional(*ambient) : std::nullopt;
        updateGeometry();
        update();
      })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  _watcher->refreshNow();
  setAccessibleName(text);
}

void StyledText::setText(const QString& text) {
  _text = text;
  setAccessibleName(text);
  updateGeometry();
  update();
}
void StyledText::setAppStyle(std::optional<AppTextStyle> style, bool emphasized) {
  _style = style;
  _emphasized = emphasized;
  updateGeometry();
  update();
}
void StyledText::setColor(std::optional<Color> color) {
  _color = color;
  update();
}
void StyledText::setMaxLines(int lines) {
  _maxLines = std::max(1, lines);
  updateGeometry();
}
void StyledText::setAlignment(Qt::Alignment alignment) {
  _alignment = alignment;
  update();
}

TextStyle StyledText::shownStyle() const {
  TextStyle style = _ambient ? *_ambient : resolveAppTextStyle(AppTextStyle::body, *_theme);
  if (_style) {
    const std::optional<Color> keep = style.color;
    style = resolveAppTextStyle(*_style, *_theme, _emphasized);
    style.color = keep;
  }
  if (_color) style.color = _color;
  if (!style.color) style.color = _theme->colorScheme().onSurface;
  return style;
}

QStringList StyledText::lines(double width) const { return layoutLines(_text, shownStyle().toFont(), width, _maxLines); }

QSize StyledText::sizeHint() const {
  const QFontMetricsF metrics(shownStyle().toFont());
  return QSize(int(std::ceil(metrics.horizontalAdvance(_text))) + 1, int(std::ceil(metrics.height())));
}
QSize StyledText::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

int StyledText::heightForWidth(int width) const {
  const QFontMetricsF metrics(shownStyle().toFont());
  return int(std::ceil(metrics.height() * std::max<qsizetype>(1, lines(width).size())));
}

void StyledText::paintEvent(QPaintEvent*) {
  const TextStyle style = shownStyle();
  QPainter painter(this);
  painter.setFont(style.toFont());
  painter.setPen(style.color->toQColor());
  const QFontMetricsF metrics(painter.font());
  const QStringList shown = lines(width());
  const double total = metrics.height() * shown.size();
  double y = _alignment & Qt::AlignTop ? 0 : (height() - total) / 2;
  for (const QString& line : shown) {
    const double w = metrics.horizontalAdvance(line);
    const double x = _alignment & Qt::AlignHCenter ? (width() - w) / 2 : _alignment & Qt::AlignRight ? width() - w : 0;
    painter.drawText(QPointF(x, y + metrics.ascent()), line);
    y += metrics.height();
  }
}

// ---- Card ----

CardColors cardColors(const ColorScheme& scheme, Color levelColor, const CardFlags& f) {
  CardColors c;
  const bool highlighted = f.selected && f.highlightSelected;
  c.fill = f.destructive ? scheme.errorContainer : highlighted ? scheme.primary : levelColor;
  if (!f.hasTap && !f.inert) {
    c.text = c.icon = scheme.onSurface.withOpacity(0.38);
  } else if (f.destructive) {
    c.text = c.icon = scheme.onErrorContainer;
  } else if (highlighted) {
    c.text = c.icon = scheme.onPrimary;
  } else {
    c.text = scheme.onSurfaceVariant;
    c.icon = scheme.primary;
  }
  if (highlighted) c.overlay = scheme.onPrimary;
  if (f.destructive) c.focusRing = scheme.error;
  return c;
}

Card::Card(QWidget* parent) : PressSurface(parent) {
  _surfaceScope = new SurfaceScope(this, SurfaceLevel::block);
  _textScope = new DefaultTextStyle(this, TextStyle{});
  _iconScope = new IconTheme(this, IconThemeData{});
  setPressLook(PressLook::ink);
  setSide(std::nullopt);
  setTracksHover(false);
  setHoverHighlight(true);
  setClipChild(false);
  // Content such as a row fills the card.
  setTightChild(true);
  refreshFromScopes();
}

void Card::setOnTap(std::function<void()> onTap) {
  _onTap = std::move(onTap);
  _flags.hasTap = bool(_onTap);
  setOnPressed(_onTap);
  apply();
}
void Card::setInert(bool inert) {
  _flags.inert = inert;
  PressSurface::setInert(inert);
  apply();
}
void Card::setSelected(bool selected) {
  _flags.selected = selected;
  PressSurface::setSelected(selected);
  apply();
}
void Card::setHighlightSelected(bool highlight) {
  _flags.highlightSelected = highlight;
  apply();
}
void Card::setDestructive(bool destructive) {
  _flags.destructive = destructive;
  apply();
}
void Card::setArrowRightEnters(bool enters) {
  _arrowRightEnters = enters;
  if (enters) setOnKeyEvent([this](QKeyEvent* event) { return enterActionOnRight(event); });
  else setOnKeyEvent(nullptr);
}
void Card::setCardPadding(std::optional<QMarginsF> padding) {
  _padding = padding;
  apply();
}
void Card::setRadius(std::optional<double> radius) {
  _radius = radius;
  apply();
}
void Card::setCardShape(std::optional<CornerRadii> shape) {
  _shape = shape;
  apply();
}

void Card::refreshFromScopes() {
  _level = nestedSurfaceLevelOf(scopeWatcher());
  _childLevel = nestedSurfaceLevel(_level);
  apply();
}

void Card::apply() {
  const ColorScheme& scheme = colorScheme();
  _colors = cardColors(scheme, scheme.surfaceForLevel(_level), _flags);
  setColor(_colors.fill);
  setShape(_shape.value_or(CornerRadii::circular(_radius.value_or(kCard.radius))));
  setFocusRingColor(_colors.focusRing);
  setOverlayColor(_colors.overlay);
  setForegroundColor(_colors.text);
  setPadding(_padding.value_or(QMarginsF()));
  const ThemeData& theme = Theme::of(scopeWatcher());
  if (theme.tapTargetSize() == TapTargetSize::padded) {
    const VisualDensity& density = theme.visualDensity();
    setMinSize(QSizeF(kCard.minTapTarget + density.horizontal * kCard.densityStep,
                      kCard.minTapTarget + density.vertical * kCard.densityStep));
  } else {
    setMinSize(QSizeF(0, 0));
  }
  TextStyle text = resolveAppTextStyle(AppTextStyle::subheadline, theme, true);
  text.color = _colors.text;
  setTextStyle(text);
  _surfaceScope->setValue(_childLevel);
  _textScope->setValue(text);
  // The ambient icon theme with the card's colour and size.
  IconThemeData icons = IconTheme::valueOr(scopeWatcher(), {});
  icons.color = _colors.icon;
  icons.size = kCard.iconSize;
  _iconScope->setValue(icons);
}

bool Card::enterActionOnRight(QKeyEvent* event) {
  if (event->type() != QEvent::KeyPress || event->isAutoRepeat() || event->key() != Qt::Key_Right) return false;
  QWidget* primary = QApplication::focusWidget();
  if (!primary) return false;
  // Descendants with each one's own descendants first: the deepest control that Tab skips.
  const std::function<QWidget*(QWidget*)> find = [&](QWidget* node) -> QWidget* {
    for (QObject* o : node->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      if (!w || w->isWindow()) continue;
      if (QWidget* inner = find(w)) return inner;
      const bool canFocus = w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
      const bool inTraversal = (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
      if (canFocus && !inTraversal) return w;
    }
    return nullptr;
  };
  if (QWidget* target = find(primary)) {
    target->setFocus(Qt::OtherFocusReason);
    return true;
  }
  if ((primary->focusPolicy() & Qt::TabFocus) != Qt::TabFocus) return false;
  for (QWidget* p = primary; p; p = p->parentWidget())
    if (typeid(*p) == typeid(IconButton)) return false;
  QWidget* before = QApplication::focusWidget();
  QWidget* next = primary->nextInFocusChain();
  while (next && next != primary && !((next->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && next->isVisible() &&
                                      next->isEnabled() && next->window() == primary->window()))
    next = next->nextInFocusChain();
  if (!next || next == primary) return false;
  next->setFocus(Qt::TabFocusReason);
  return QApplication::focusWidget() != before;
}

// ---- Chip ----

Chip::Chip(const QString& label, QWidget* parent) : Card(parent), _label(label) {
  setHighlightSelected(true);
  setCardShape(CornerRadii::circular(kChip.radius));
  setAccessibleName(label);
  applyChip();
}

void Chip::setLabel(const QString& label) {
  _label = label;
  setAccessibleName(label);
  contentChanged();
}
void Chip::setOnPressed(std::function<void()> onPressed) {
  _onPressed = std::move(onPressed);
  applyChip();
}
void Chip::setOnDeleted(std::function<void()> onDeleted) {
  _onDeleted = std::move(onDeleted);
  applyChip();
}
void Chip::setChipSelected(bool selected) {
  _selected = selected;
  applyChip();
}

void Chip::applyChip() {
  const bool deletable = isDeletable();
  setOnTap(deletable ? _onDeleted : _onPressed);
  Card::setInert(!deletable && !_onPressed);
  Card::setSelected(_selected && !deletable);
  setCardPadding(QMarginsF(kChip.left, 0, deletable ? kChip.rightDeletable : kChip.right, 0));
  contentChanged();
}

TextStyle Chip::labelStyle() const {
  TextStyle style = resolveAppTextStyle(AppTextStyle::subheadline, Theme::of(scopeWatcher()), true);
  style.color = colors().overlay ? colorScheme().onPrimary : colorScheme().onSurface;
  return style;
}

QSizeF Chip::contentSize(const BoxConstraints& constraints) const {
  const QFontMetricsF metrics(labelStyle().toFont());
  double w = metrics.horizontalAdvance(_label);
  if (isDeletable()) w += kChip.spacing + kChip.crossSize;
  return constraints.constrain(QSizeF(std::ceil(w), metrics.height()));
}

QSize Chip::sizeHint() const {
  QSize hint = PressSurface::sizeHint();
  hint.setHeight(int(tonalExtentOf(TonalButtonSize::section)));
  return hint;
}

void Chip::paintContent(QPainter& painter, const QRectF& rect, const PressSurface::ContentStyle&) {
  const TextStyle style = labelStyle();
  painter.setFont(style.toFont());
  painter.setPen(style.color->toQColor());
  const QFontMetricsF metrics(painter.font());
  double textWidth = rect.width();
  if (isDeletable()) textWidth -= kChip.spacing + kChip.crossSize;
  const QString shown = metrics.elidedText(_label, Qt::ElideRight, textWidth);
  const double y = rect.center().y() - metrics.height() / 2 + metrics.ascent();
  painter.drawText(QPointF(rect.left(), y), shown);
  if (isDeletable()) {
    const QRectF cross(rect.left() + textWidth + kChip.spacing, rect.center().y() - kChip.crossSize / 2,
                       kChip.crossSize, kChip.crossSize);
    paintGlyphAt(painter, *crossGlyph(), cross.center(), colorScheme().onSurfaceVariant, kChip.crossSize, 0);
  }
}

// ---- TonalChip ----

TonalChip::TonalChip(const QString& label, QWidget* parent) : PressSurface(parent), _label(label) {
  setPressLook(PressLook::ink);
  setSide(std::nullopt);
  setShape(CornerRadii::circular(kTonal.radius));
  setPadding(QMarginsF());
  setMinSize(QSizeF(0, 0));
  setTracksHover(false);
  setHoverHighlight(true);
  setTightChild(true);
  setClipChild(false);
  setAccessibleName(label);
  refreshFromScopes();
}

void TonalChip::setLabel(const QString& label) {
  _label = label;
  setAccessibleName(label);
  contentChanged();
}
void TonalChip::setColors(Color fill, Color foreground) {
  _fill = fill;
  _foreground = foreground;
  setColor(fill);
  setOverlayColor(foreground);
  setForegroundColor(foreground);
  update();
}
void TonalChip::setOnTap(std::function<void()> onTap) { setOnPressed(std::move(onTap)); }

void TonalChip::refreshFromScopes() {
  _textScale = MeasureScope::textScaleOf(scopeWatcher());
  contentChanged();
}

TextStyle TonalChip::labelStyle() const {
  TextStyle style = scaled(resolveAppTextStyle(AppTextStyle::caption1, Theme::of(scopeWatcher()), true), _textScale);
  style.color = _foreground;
  return style;
}

double TonalChip::labelTop(double height) const {
  const TextStyle style = labelStyle();
  const QFontMetricsF metrics(style.toFont());
  // The style's size before the text scale, scaled by it: the capitals are 0.7 of that.
  const double cap = style.fontSize * kTonal.capRatio;
  return capCenteredTop(height, cap, metrics.ascent());
}

QSizeF TonalChip::contentSize(const BoxConstraints& constraints) const {
  const QFontMetricsF metrics(labelStyle().toFont());
  return constraints.constrain(QSizeF(std::ceil(metrics.horizontalAdvance(_label)) + kTonal.padding.left() +
                                          kTonal.padding.right(),
                                      std::ceil(metrics.height()) + kTonal.padding.top() + kTonal.padding.bottom()));
}

void TonalChip::paintContent(QPainter& painter, const QRectF& rect, const PressSurface::ContentStyle&) {
  const TextStyle style = labelStyle();
  painter.setFont(style.toFont());
  painter.setPen(style.color->toQColor());
  const QFontMetricsF metrics(painter.font());
  const QRectF inner = rect.marginsRemoved(kTonal.padding);
  const QString shown = metrics.elidedText(_label, Qt::ElideRight, inner.width() + 1);
  painter.drawText(QPointF(inner.left(), inner.top() + labelTop(inner.height()) + metrics.ascent()), shown);
}

// ---- MetaChip ----

MetaChip::MetaChip(const QString& label, QWidget* parent)
    : QWidget(parent), _label(label), _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        _fill = _theme->colorScheme().surfaceForLevel(nestedSurfaceLevelOf(*_watcher));
        updateGeometry();
        update();
      })) {
  _watcher->refreshNow();
  setAccessibleName(label);
}

void MetaChip::setLabel(const QString& label) {
  _label = label;
  setAccessibleName(label);
  updateGeometry();
  update();
}

TextStyle MetaChip::labelStyle() const {
  TextStyle style = resolveAppTextStyle(AppTextStyle::caption2, *_theme, true);
  style.color = _theme->colorScheme().onSurfaceVariant;
  return style;
}

QSize MetaChip::sizeHint() const {
  const QFontMetricsF metrics(labelStyle().toFont());
  return QSize(int(std::ceil(metrics.horizontalAdvance(_label) + kMeta.padding.left() + kMeta.padding.right())),
               int(std::ceil(metrics.height() + kMeta.padding.top() + kMeta.padding.bottom())));
}

void MetaChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(roundedSuperellipsePath(QRectF(rect()), kMeta.radius), _fill.toQColor());
  const TextStyle style = labelStyle();
  painter.setFont(style.toFont());
  painter.setPen(style.color->toQColor());
  const QRectF inner = QRectF(rect()).marginsRemoved(kMeta.padding);
  painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(painter.font()).elidedText(_label, Qt::ElideRight, inner.width() + 1));
}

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
void ListRow::setTitle(QWidget* title) { setSlot(_title, title, kTitle); }
void ListRow::setTitleText(const QString& title) { setTitle(new StyledText(title)); }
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

// ---- InfoHeader ----

namespace {
struct InfoHeaderStyle {
  double inset = 32;
  double actionsInset = 16;
  double glyphGap = 12;
  double gap = 8;
  double actionSpacing = 4;
  double titleOpacity = 0.8;
  double defaultIcon = 24;
};
constexpr InfoHeaderStyle kInfo;
}  // namespace

InfoHeader::InfoHeader(Info info, QWidget* parent)
    : QWidget(parent), _watcher(new ScopeWatcher(this, [this] {
        _theme = Theme::dataOf(*_watcher);
        // Smaller text shrinks the margins; larger text leaves them.
        _textScale = std::min(1.0, MeasureScope::textScaleOf(*_watcher));
        if (_glyph) static_cast<GlyphIcon*>(_glyph)->setColor(_theme->colorScheme().onSurfaceVariant);
        updateGeometry();
        relayout();
        update();
      })) {
  _watcher->refreshNow();
  setInfo(std::move(info));
}

void InfoHeader::setInfo(Info info) {
  _info = std::move(info);
  delete _glyph;
  _glyph = nullptr;
  if (_info.glyph) {
    auto* icon = new GlyphIcon({.glyph = _info.glyph, .color = _theme->colorScheme().onSurfaceVariant}, this);
    icon->show();
    _glyph = icon;
  }
  setAccessibleName(_info.title);
  updateGeometry();
  relayout();
  update();
}

void InfoHeader::setActions(std::vector<QWidget*> actions) {
  for (QWidget* old : _actions) delete old;
  _actions = std::move(actions);
  for (QWidget* action : _actions) {
    action->setParent(this);
    action->show();
  }
  updateGeometry();
  relayout();
}

double InfoHeader::scaledLength(double x) const { return x * _textScale; }

double InfoHeader::lineHeight() const {
  double h = appTextStyleMetrics(AppTextStyle::headline).lineHeight * MeasureScope::textScaleOf(*_watcher);
  if (_glyph) h = std::max(h, double(_glyph->sizeHint().height()));
  return h;
}

QMarginsF InfoHeader::insets() const {
  const double i = scaledLength(kInfo.inset);
  const double v = _actions.empty() ? i : i - scaledLength(kInfo.actionsInset);
  return {i, v, i, v};
}

TextStyle InfoHeader::titleStyle() const {
  TextStyle style = resolveAppTextStyle(AppTextStyle::headline, *_theme);
  style.color = _theme->colorScheme().onSurfaceVariant.withOpacity(kInfo.titleOpacity);
  return style;
}

QSize InfoHeader::sizeHint() const {
  const QMarginsF in = insets();
  const QFontMetricsF metrics(titleStyle().toFont());
  double w = in.left() + in.right() + metrics.horizontalAdvance(_info.title);
  if (_glyph) w += _glyph->sizeHint().width() + kInfo.glyphGap;
  double h = lineHeight();
  if (!_actions.empty()) {
    w += kInfo.gap;
    for (QWidget* action : _actions) w += action->sizeHint().width() + kInfo.actionSpacing;
    h += 2 * scaledLength(kInfo.actionsInset);
  }
  return QSize(int(std::ceil(w)), int(std::ceil(h + in.top() + in.bottom())));
}

QRectF InfoHeader::titleRect() const {
  const QRectF box = QRectF(rect()).marginsRemoved(insets());
  double left = box.left();
  if (_glyph) left += _glyph->sizeHint().width() + kInfo.glyphGap;
  double right = box.right();
  if (!_actions.empty()) {
    right -= kInfo.gap;
    for (QWidget* action : _actions) right -= action->sizeHint().width() + kInfo.actionSpacing;
    right += kInfo.actionSpacing;
  }
  return QRectF(left, box.top(), std::max(0.0, right - left), box.height());
}

bool InfoHeader::titleCut() const {
  const QFontMetricsF metrics(titleStyle().toFont());
  return layoutLines(_info.title, titleStyle().toFont(), titleRect().width(), 2).join(u' ') != _info.title &&
         metrics.horizontalAdvance(_info.title) > titleRect().width();
}

void InfoHeader::resizeEvent(QResizeEvent*) { relayout(); }

void InfoHeader::relayout() {
  if (!_theme) return;
  const QRectF box = QRectF(rect()).marginsRemoved(insets());
  if (_glyph) {
    const QSize s = _glyph->sizeHint();
    _glyph->setGeometry(QRectF(box.left(), box.center().y() - s.height() / 2.0, s.width(), s.height()).toRect());
  }
  double x = box.right();
  for (auto it = _actions.rbegin(); it != _actions.rend(); ++it) {
    const QSize s = (*it)->sizeHint();
    x -= s.width();
    (*it)->setGeometry(QRectF(x, box.center().y() - s.height() / 2.0, s.width(), s.height()).toRect());
    x -= kInfo.actionSpacing;
  }
  // A cut title shows in full in a tooltip.
  setToolTip(titleCut() ? _info.title : QString());
}

void InfoHeader::paintEvent(QPaintEvent*) {
  const TextStyle style = titleStyle();
  QPainter painter(this);
  painter.setFont(style.toFont());
  painter.setPen(style.color->toQColor());
  const QFontMetricsF metrics(painter.font());
  const QRectF area = titleRect();
  const QStringList lines = layoutLines(_info.title, painter.font(), area.width(), 2);
  double y = area.center().y() - metrics.height() * lines.size() / 2;
  for (const QString& line : lines) {
    painter.drawText(QPointF(area.left(), y + metrics.ascent()), line);
    y += metrics.height();
  }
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
