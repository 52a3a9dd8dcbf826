#include "brisel_ui/controls/common_button.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStaticText>
#include <cmath>

#include "brisel_ui/theme/measure.h"
#include "brisel_ui/controls/button.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/overlays/tooltip.h"

namespace brisel {

bool satisfies(const WidgetStates& s, StateCondition condition) {
  switch (condition) {
    case StateCondition::any: return true;
    case StateCondition::hovered: return s.hovered;
    case StateCondition::focused: return s.focused;
    case StateCondition::pressed: return s.pressed;
    case StateCondition::selected: return s.selected;
    case StateCondition::disabled: return s.disabled;
  }
  return false;
}

namespace {

template <class T>
T firstOf(const T& mine, const T& other) {
  if constexpr (std::is_same_v<T, ButtonBackground> || std::is_same_v<T, StateValue<Color>> ||
                std::is_same_v<T, StateValue<BorderSide>>) {
    return mine ? mine : other;
  } else {
    return mine.has_value() ? mine : other;
  }
}

QMarginsF lerpMargins(const QMarginsF& a, const QMarginsF& b, double t) {
  return {a.left() + (b.left() - a.left()) * t, a.top() + (b.top() - a.top()) * t,
          a.right() + (b.right() - a.right()) * t, a.bottom() + (b.bottom() - a.bottom()) * t};
}

QMarginsF symmetric(double horizontal, double vertical) { return {horizontal, vertical, horizontal, vertical}; }

constexpr double kInfinity = BoxConstraints::kInfinity;
constexpr int kDisabledBackgroundAlpha = 31;  // 0.12 × 255
constexpr double kHoveredLayerOpacity = 0.08;
constexpr double kPressedLayerOpacity = 0.16;

}  // namespace

ButtonStyle ButtonStyle::merge(const std::optional<ButtonStyle>& other) const {
  if (!other) return *this;
  ButtonStyle s;
  s.foregroundColor = firstOf(foregroundColor, other->foregroundColor);
  s.backgroundColor = firstOf(backgroundColor, other->backgroundColor);
  s.overlayColor = firstOf(overlayColor, other->overlayColor);
  s.textStyle = firstOf(textStyle, other->textStyle);
  s.side = firstOf(side, other->side);
  s.shape = firstOf(shape, other->shape);
  s.padding = firstOf(padding, other->padding);
  s.minimumSize = firstOf(minimumSize, other->minimumSize);
  s.fixedSize = firstOf(fixedSize, other->fixedSize);
  s.maximumSize = firstOf(maximumSize, other->maximumSize);
  s.iconSize = firstOf(iconSize, other->iconSize);
  s.visualDensity = firstOf(visualDensity, other->visualDensity);
  s.tapTargetSize = firstOf(tapTargetSize, other->tapTargetSize);
  s.backgroundBuilder = firstOf(backgroundBuilder, other->backgroundBuilder);
  s.pressLook = firstOf(pressLook, other->pressLook);
  s.ringStandsOff = firstOf(ringStandsOff, other->ringStandsOff);
  return s;
}

QMarginsF densityAdjustedPadding(const QMarginsF& padding, const VisualDensity& density) {
  const double dx = std::max(0.0, 4 * double(density.horizontal));
  const double dy = 4 * double(density.vertical);
  return QMarginsF(std::max(0.0, padding.left() + dx), std::max(0.0, padding.top() + dy),
                   std::max(0.0, padding.right() + dx), std::max(0.0, padding.bottom() + dy));
}

QSizeF densityAdjustedMinimum(const QSizeF& minimum, const VisualDensity& density, const QSizeF& maximum) {
  return QSizeF(std::clamp(minimum.width() + 4 * double(density.horizontal), 0.0, maximum.width()),
                std::clamp(minimum.height() + 4 * double(density.vertical), 0.0, maximum.height()));
}

ButtonStyle buttonStyleFrom(const ButtonStyleOptions& o) {
  const auto pair = [](std::optional<Color> color, std::optional<Color> disabled) -> StateValue<Color> {
    if (!color && !disabled) return {};
    return [color, disabled](const WidgetStates& states) -> std::optional<Color> {
      if (states.disabled) return disabled;
      return color;
    };
  };
  ButtonStyle s;
  s.foregroundColor = pair(o.foregroundColor, o.disabledForegroundColor);
  s.backgroundColor = pair(o.backgroundColor, o.disabledBackgroundColor);
  s.backgroundBuilder = o.backgroundBuilder;
  s.fixedSize = o.fixedSize;
  s.iconSize = o.iconSize;
  s.minimumSize = o.minimumSize;
  s.padding = o.padding;
  s.pressLook = o.pressLook;
  s.ringStandsOff = o.ringStandsOff;
  s.tapTargetSize = o.tapTargetSize;
  s.textStyle = o.textStyle;
  s.visualDensity = o.visualDensity;
  return s;
}

ButtonThemeData ButtonThemeData::copyWith(const Changes& changes) const {
  ButtonThemeData data = *this;
  if (changes.filled) data.filled = changes.filled;
  if (changes.icon) data.icon = changes.icon;
  if (changes.text) data.text = changes.text;
  return data;
}

ButtonThemeData ButtonThemeData::merge(const ButtonThemeData& other) const {
  const auto slot = [](const std::optional<ButtonStyle>& mine, const std::optional<ButtonStyle>& theirs) {
    return mine ? std::optional(mine->merge(theirs)) : theirs;
  };
  return {slot(icon, other.icon), slot(text, other.text), slot(filled, other.filled), slot(outlined, other.outlined)};
}

ButtonThemeData ButtonTheme::of(ScopeWatcher& watcher) {
  const ButtonThemeDataPtr* data = maybeOf(watcher);
  return data && *data ? **data : ButtonThemeData{};
}

MergedButtonTheme::MergedButtonTheme(QWidget* host, ButtonThemeData data)
    : QObject(host),
      _data(std::move(data)),
      _scope(new ButtonTheme(host, std::make_shared<const ButtonThemeData>(_data), this)),
      _watcher(new ScopeWatcher(host, [this] { refresh(); })) {
  _watcher->refreshNow();
}

void MergedButtonTheme::refresh() {
  // The scope is hosted by `host` and covers its descendants; what lies above is read here.
  _scope->setValue(std::make_shared<const ButtonThemeData>(_data.merge(ButtonTheme::of(*_watcher))));
}

MergedButtonTheme* makeMinIconButtonTheme(QWidget* host) {
  // The damped text scale: half of the extra scale.
  ScopeWatcher probe(host, [] {});
  const double s = 1 + (MeasureScope::textScaleOf(probe) - 1) * 0.5;
  ButtonStyle icon;
  icon.padding = symmetric(4, 0);
  icon.iconSize = 20 * s;
  icon.visualDensity = VisualDensity{-2, -2};
  icon.tapTargetSize = TapTargetSize::shrinkWrap;
  return new MergedButtonTheme(host, ButtonThemeData{.icon = icon});
}

MergedButtonTheme* makeMinFilledButtonTheme(QWidget* host) {
  ButtonStyle filled;
  filled.padding = symmetric(8, 0);
  filled.visualDensity = VisualDensity{-2, -2};
  filled.tapTargetSize = TapTargetSize::shrinkWrap;
  return new MergedButtonTheme(host, ButtonThemeData{.filled = filled});
}

ButtonIcon glyphButtonIcon(GlyphPtr glyph, double fill) {
  return [glyph = std::move(glyph), fill](QPainter& painter, const QRectF& rect, Color color) {
    if (glyph) paintGlyphAt(painter, *glyph, rect.center(), color, std::min(rect.width(), rect.height()), fill);
  };
}

// ---- StyledButton ----

QMarginsF StyledButton::scaledPadding(const QMarginsF& one, const QMarginsF& two, const QMarginsF& three, double f) {
  if (f <= 1) return one;
  if (f < 2) return lerpMargins(one, two, f - 1);
  if (f < 3) return lerpMargins(two, three, f - 2);
  return three;
}

ButtonStyle StyledButton::defaultStyle(ButtonKind kind, const ThemeData& theme, double textScale, bool hasIcon,
                                       bool filled) {
  const ColorScheme& scheme = theme.colorScheme();
  const Color disabledForeground = scheme.onSurface.withOpacity(kDisabledLabelOpacity);
  const Color disabledBackground = scheme.onSurface.withAlpha(kDisabledBackgroundAlpha);
  const Color transparent(0);
  ButtonStyle s;
  s.shape = CornerRadii::circular(1000);
  s.maximumSize = QSizeF(kInfinity, kInfinity);
  s.tapTargetSize = theme.tapTargetSize();
  s.pressLook = PressLook::tint;
  if (kind == ButtonKind::icon) {
    std::vector<std::pair<StateCondition, Color>> foreground{{StateCondition::disabled, disabledForeground}};
    if (filled) foreground.push_back({StateCondition::any, scheme.onPrimary});
    else foreground.insert(foreground.end(), {{StateCondition::selected, scheme.primary},
                                              {StateCondition::any, scheme.onSurfaceVariant}});
    s.foregroundColor = byStates(foreground);
    s.backgroundColor = filled ? byStates<Color>({{StateCondition::disabled, disabledBackground},
                                                  {StateCondition::any, scheme.primary}})
                               : allStates(transparent);
    s.padding = QMarginsF(8, 8, 8, 8);
    s.minimumSize = QSizeF(40, 40);
    s.iconSize = 24;
    s.visualDensity = VisualDensity::standard();
    s.ringStandsOff = false;
    return s;
  }
  // A clear button's label is accent text.
  const Color main = kind == ButtonKind::filled ? scheme.onPrimary : scheme.primaryText();
  s.foregroundColor = byStates<Color>({{StateCondition::disabled, disabledForeground}, {StateCondition::any, main}});
  s.backgroundColor = kind == ButtonKind::filled ? byStates<Color>({{StateCondition::disabled, disabledBackground},
                                                                    {StateCondition::any, scheme.primary}})
                                                 : allStates(transparent);
  // Hover and press lay a state layer over the fill, the press one stronger than the hover
  // one: a filled button darkens as the platform's do (a lighter fill reads as disabled), a
  // clear one takes a wash of its text colour.
  const Color layer = kind == ButtonKind::filled ? scheme.shadow : main;
  s.overlayColor = byStates<Color>({{StateCondition::disabled, transparent},
                                    {StateCondition::pressed, layer.withOpacity(kPressedLayerOpacity)},
                                    {StateCondition::hovered, layer.withOpacity(kHoveredLayerOpacity)}});
  s.pressLook = PressLook::none;
  if (kind == ButtonKind::outlined) {
    s.side = byStates<BorderSide>({{StateCondition::disabled, BorderSide{disabledBackground, 1, -1}},
                                   {StateCondition::any, BorderSide{scheme.outline, 1, -1}}});
  }
  s.textStyle = resolveAppTextStyle(AppTextStyle::subheadline, theme, true);
  // The factor grows with the text scale: one-times insets at 1, three-times from 3 up.
  const double f = textScale;
  if (kind == ButtonKind::text) {
    s.padding = hasIcon ? scaledPadding({12, 8, 16, 8}, symmetric(4, 0), symmetric(4, 0), f)
                        : scaledPadding(symmetric(12, 8), symmetric(8, 0), symmetric(4, 0), f);
  } else {
    s.padding = hasIcon ? scaledPadding({16, 0, 24, 0}, {8, 0, 12, 0}, {4, 0, 6, 0}, f)
                        : scaledPadding(symmetric(24, 0), symmetric(12, 0), symmetric(6, 0), f);
  }
  s.minimumSize = QSizeF(64, 40);
  s.iconSize = 18;
  s.visualDensity = theme.visualDensity();
  s.ringStandsOff = kind == ButtonKind::filled;
  return s;
}

StyledButton::StyledButton(ButtonKind kind, QWidget* parent) : PressSurface(parent), _kind(kind) {
  // Buttons give their content the padded box as it is; cards loosen it.
  setTightChild(true);
  setTracksHover(true);
  setStatesController(&_states);
  _statesListener = _states.addListener([this] { resolve(); });
  scopeWatcher().refreshNow();
}

StyledButton::~StyledButton() {
  // A slot that goes lets go of the hover mark.
  if (_background && _background->hoverSlot()) hoverSlotExit(this);
  if (_background) _background->attach(*this, false);
  _statesListener.cancel();
  setStatesController(nullptr);
}

void StyledButton::refreshFromScopes() {
  ScopeWatcher& watcher = scopeWatcher();
  _theme = Theme::dataOf(watcher);
  const double scale = MeasureScope::textScaleOf(watcher);
  if (scale != _textScale) {
    _naturalSize.reset();
    _label.reset();
  }
  _textScale = scale;
  const ButtonThemeData theme = ButtonTheme::of(watcher);
  switch (_kind) {
    case ButtonKind::icon: {
      // The ambient icon theme, where it departs from the defaults, under the theme's icon slot.
      const IconThemeData icons = IconTheme::valueOr(watcher, {});
      const Color plain = _theme->brightness() == Brightness::dark ? Color(0xFFFFFFFF) : Color(0xDE000000);
      ButtonStyle fromIcons;
      // It yields nothing while disabled: the disabled colour of the defaults serves then.
      if (icons.color && !(*icons.color == plain))
        fromIcons.foregroundColor = [color = *icons.color](const WidgetStates& states) {
          return states.disabled ? std::nullopt : std::optional(color);
        };
      if (icons.size && *icons.size != 24) fromIcons.iconSize = icons.size;
      _themeStyle = theme.icon ? theme.icon->merge(fromIcons) : fromIcons;
      break;
    }
    case ButtonKind::text: _themeStyle = theme.text; break;
    case ButtonKind::filled: _themeStyle = theme.filled; break;
    case ButtonKind::outlined: _themeStyle = theme.outlined; break;
  }
  resolve();
}

void StyledButton::setStyle(std::optional<ButtonStyle> style) {
  _own = std::move(style);
  resolve();
}

void StyledButton::setText(const QString& text) {
  if (_text == text) return;
  _text = text;
  _naturalSize.reset();
  _label.reset();
  setAccessibleName(text.isEmpty() ? _tooltip : text);
  resolve();
}

void StyledButton::setIcon(ButtonIcon icon) {
  _icon = std::move(icon);
  _naturalSize.reset();
  resolve();
}

void StyledButton::setSelectedIcon(ButtonIcon icon) {
  _selectedIcon = std::move(icon);
  _naturalSize.reset();
  update();
}

void StyledButton::setSelected(bool selected) {
  _selected = selected;
  _naturalSize.reset();
  PressSurface::setSelected(selected);
  _states.update(&WidgetStates::selected, selected);
}

void StyledButton::setOnPressed(std::function<void()> onPressed) {
  PressSurface::setOnPressed(std::move(onPressed));
  // A slot that became disabled lets go of the hover mark.
  if (!isActive() && _background && _background->hoverSlot()) hoverSlotExit(this);
  resolve();
}

void StyledButton::setTooltip(const QString& tooltip) {
  _tooltip = tooltip;
  // The kit's bubble, not the platform's; the message stays the accessible tooltip.
  if (!_bubble) _bubble = Tooltip::attach(this, tooltip);
  else _bubble->setMessage(tooltip);
  if (_text.isEmpty()) setAccessibleName(tooltip);
}

void StyledButton::setFilled(bool filled) {
  _filled = filled;
  resolve();
}

void StyledButton::setIconSize(std::optional<double> size) {
  _ownIconSize = size;
  resolve();
}

void StyledButton::setPadding(std::optional<QMarginsF> padding) {
  _ownPadding = padding;
  resolve();
}

const ButtonIcon& StyledButton::shownIcon() const { return _selected && _selectedIcon ? _selectedIcon : _icon; }

void StyledButton::resolve() {
  if (!_theme || _resolving) return;
  _resolving = true;
  _default = defaultStyle(_kind, *_theme, _textScale, bool(_icon), _filled);
  std::optional<ButtonStyle> own = _own;
  if (_ownIconSize || _ownPadding) {
    ButtonStyle sizes;
    sizes.iconSize = _ownIconSize;
    sizes.padding = _ownPadding;
    own = own.value_or(ButtonStyle{}).merge(sizes);
  }
  const ButtonStyle* sources[] = {own ? &*own : nullptr, _themeStyle ? &*_themeStyle : nullptr, &_default};
  const WidgetStates states = _states.value();
  const auto pick = [&](auto member, const WidgetStates& at) {
    using V = typename std::decay_t<decltype(std::declval<const ButtonStyle&>().*member)>::result_type;
    for (const ButtonStyle* style : sources)
      if (style && style->*member)
        if (V value = (style->*member)(at)) return value;
    return V{};
  };
  const auto plain = [&](auto member) {
    for (const ButtonStyle* style : sources)
      if (style && bool(style->*member)) return style->*member;
    return std::decay_t<decltype(std::declval<const ButtonStyle&>().*member)>{};
  };

  Resolved r;
  const VisualDensity density = plain(&ButtonStyle::visualDensity).value_or(VisualDensity::standard());
  const double adjustX = 4 * density.horizontal;
  const double adjustY = 4 * density.vertical;
  r.padding = densityAdjustedPadding(plain(&ButtonStyle::padding).value_or(QMarginsF()), density);
  r.tapTarget = plain(&ButtonStyle::tapTargetSize).value_or(TapTargetSize::padded) == TapTargetSize::shrinkWrap
                    ? QSizeF(0, 0)
                    : QSizeF(48 + adjustX, 48 + adjustY);
  Color background = pick(&ButtonStyle::backgroundColor, states).value_or(Color(0));
  if (const std::optional<Color> overlay = pick(&ButtonStyle::overlayColor, states); overlay && overlay->alpha() != 0)
    background = Color::alphaBlend(*overlay, background);
  r.background = background;
  r.foreground = pick(&ButtonStyle::foregroundColor, states);
  r.side = pick(&ButtonStyle::side, states);
  r.shape = plain(&ButtonStyle::shape).value_or(CornerRadii{});

  const QSizeF minimum = plain(&ButtonStyle::minimumSize).value_or(QSizeF(0, 0));
  const QSizeF maximum = plain(&ButtonStyle::maximumSize).value_or(QSizeF(kInfinity, kInfinity));
  const QSizeF adjusted = densityAdjustedMinimum(minimum, density, maximum);
  BoxConstraints constraints{adjusted.width(), maximum.width(), adjusted.height(), maximum.height()};
  if (const std::optional<QSizeF> fixed = plain(&ButtonStyle::fixedSize)) {
    const QSizeF size = constraints.constrain(QSizeF(std::isfinite(fixed->width()) ? fixed->width() : 0,
                                                     std::isfinite(fixed->height()) ? fixed->height() : 0));
    if (std::isfinite(fixed->width())) constraints.minWidth = constraints.maxWidth = size.width();
    if (std::isfinite(fixed->height())) constraints.minHeight = constraints.maxHeight = size.height();
  }
  r.constraints = constraints;
  r.iconSize = plain(&ButtonStyle::iconSize);
  r.textStyle = plain(&ButtonStyle::textStyle).value_or(_theme->bodyTextStyle());
  r.pressLook = plain(&ButtonStyle::pressLook).value_or(PressLook::tint);
  r.ringStandsOff = plain(&ButtonStyle::ringStandsOff).value_or(false);
  WidgetStates hovered = states;
  hovered.hovered = true;
  const std::optional<Color> hoverOverlay = pick(&ButtonStyle::overlayColor, hovered);
  r.hoverTint = !(hoverOverlay && hoverOverlay->alpha() > 0);
  // The gap between icon and label narrows as the text grows.
  const double ownSize = _own && _own->textStyle ? _own->textStyle->fontSize : 14;
  const double f = std::clamp(ownSize * _textScale / 14, 1.0, 2.0);
  r.iconGap = 8 + (4 - 8) * (f - 1);
  if (!(_resolved.textStyle == r.textStyle) || _resolved.iconSize != r.iconSize || _resolved.iconGap != r.iconGap) {
    _naturalSize.reset();
    _label.reset();
  }
  _resolved = r;
  ButtonBackground builder = plain(&ButtonStyle::backgroundBuilder);
  if (builder != _background) {
    // A builder of another kind: what the old one kept on this button goes.
    if (_background && (!builder || _background->kind() != builder->kind())) _background->attach(*this, false);
    _background = std::move(builder);
    if (_background) _background->attach(*this, true);
  }
  // A background (glass, goo) is cut to the button's shape.
  setClipChild(bool(_background));

  setColor(r.background);
  setShape(r.shape);
  setPressLook(r.pressLook);
  setSide(r.side);
  setRingStandsOff(r.ringStandsOff);
  setForegroundColor(r.foreground);
  PressSurface::setIconSize(r.iconSize);
  TextStyle text = r.textStyle;
  text.fontSize *= _textScale;
  setTextStyle(text);
  PressSurface::setPadding(r.padding);
  setSizeConstraints(r.constraints);
  setMinSize(r.tapTarget);
  setHoverHighlight(r.hoverTint);
  _states.update(&WidgetStates::selected, _selected);
  contentChanged();
  if (_background) _background->update(*this, _states.value());
  _resolving = false;
}

QSizeF StyledButton::contentSize(const BoxConstraints& constraints) const {
  if (_naturalSize) return constraints.constrain(*_naturalSize);
  double width = 0;
  double height = 0;
  const double icon = _resolved.iconSize.value_or(24);
  if (shownIcon()) {
    width = icon;
    height = icon;
  }
  if (!_text.isEmpty()) {
    TextStyle text = _resolved.textStyle;
    text.fontSize *= _textScale;
    const QFontMetricsF metrics(text.toFont());
    const double lineHeight = text.lineHeight().value_or(metrics.height());
    width += std::ceil(metrics.horizontalAdvance(_text)) + (shownIcon() ? _resolved.iconGap : 0);
    height = std::max(height, lineHeight);
  }
  _naturalSize = QSizeF(width, height);
  return constraints.constrain({width, height});
}

void StyledButton::paintContent(QPainter& painter, const QRectF& rect, const ContentStyle& style) {
  if (_background) _background->paint(painter, *this, surfaceRect(), _states.value());
  const Color color = style.foreground.value_or(colorScheme().onSurface);
  const QSizeF natural = contentSize(BoxConstraints{});
  if (!_text.isEmpty() && !_label) {
    _label = std::make_unique<QStaticText>(_text);
    _label->setTextFormat(Qt::PlainText);
    _label->setPerformanceHint(QStaticText::AggressiveCaching);
  }
  // The row is centred in the content box.
  QPointF at(rect.center().x() - natural.width() / 2, rect.top());
  if (const ButtonIcon& icon = shownIcon()) {
    const double size = _resolved.iconSize.value_or(24);
    icon(painter, QRectF(at.x(), rect.center().y() - size / 2, size, size), color);
    at.rx() += size + (_text.isEmpty() ? 0 : _resolved.iconGap);
  }
  if (_text.isEmpty()) return;
  TextStyle text = style.textStyle.value_or(_resolved.textStyle);
  painter.setFont(text.toFont());
  painter.setPen(color.toQColor());
  _label->prepare(painter.transform(), painter.font());
  const QSizeF labelSize = _label->size();
  painter.drawStaticText(QPointF(at.x(), rect.center().y() - labelSize.height() / 2), *_label);
}

void StyledButton::enterEvent(QEnterEvent* event) {
  PressSurface::enterEvent(event);
  if (_background && _background->hoverSlot()) hoverSlotEnter(this, isActive());
}

void StyledButton::leaveEvent(QEvent* event) {
  PressSurface::leaveEvent(event);
  if (_background && _background->hoverSlot()) hoverSlotExit(this);
}

TextButton::TextButton(const QString& text, QWidget* parent) : StyledButton(ButtonKind::text, parent) {
  setText(text);
}
FilledButton::FilledButton(const QString& text, QWidget* parent) : StyledButton(ButtonKind::filled, parent) {
  setText(text);
}
OutlinedButton::OutlinedButton(const QString& text, QWidget* parent) : StyledButton(ButtonKind::outlined, parent) {
  setText(text);
}
IconButton::IconButton(ButtonIcon icon, QWidget* parent) : StyledButton(ButtonKind::icon, parent) {
  setIcon(std::move(icon));
}

}  // namespace brisel
