#include "brisel_ui/controls/button.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "brisel_ui/motion/spring.h"
#include "brisel_ui/shapes/guarded_shape.h"
#include "brisel_ui/glass/goo_surface.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

double tonalExtentOf(TonalButtonSize size) {
  switch (size) {
    case TonalButtonSize::bar: return 44;
    case TonalButtonSize::docked: return 48;
    case TonalButtonSize::section: return 36;
    case TonalButtonSize::compact: return 32;
  }
  return 44;
}

double tonalIconSizeOf(TonalButtonSize size) {
  return size == TonalButtonSize::bar || size == TonalButtonSize::docked ? 24 : 20;
}

bool glassButtonsOf(ScopeWatcher& watcher) { return GlassButtons::valueOr(watcher, false); }

namespace {

// Marks a tonal slot: the button reports its hover to the group's mark, or to the elastic
// press around it; the inner background does the rest.
class HoverWrapper final : public ButtonBackgroundBuilder {
 public:
  explicit HoverWrapper(ButtonBackground inner) : _inner(std::move(inner)) {}
  void attach(StyledButton& button, bool on) const override {
    if (_inner) _inner->attach(button, on);
  }
  void update(StyledButton& button, const WidgetStates& states) const override {
    if (_inner) _inner->update(button, states);
  }
  void paint(QPainter& painter, StyledButton& button, const QRectF& surface, const WidgetStates& states) const override {
    if (_inner) _inner->paint(painter, button, surface, states);
  }
  bool hoverSlot() const override { return true; }
  const std::type_info& kind() const override { return _inner ? _inner->kind() : typeid(*this); }

 private:
  ButtonBackground _inner;
};

// The spring of the mark's visibility: 380 ms without bounce.
const SpringDescription& markFade() {
  static const SpringDescription spring = SpringDescription::fromDuration(0.38, 0);
  return spring;
}

// The spring of the mark's travel: 0.95 of critical damping.
const SpringDescription& markSlide() {
  static const SpringDescription spring{1, 2350, 92.10591729091024};
  return spring;
}

}  // namespace

ButtonBackground hoverWrapped(ButtonBackground inner) { return std::make_shared<HoverWrapper>(std::move(inner)); }

// ---- TonalButtonTheme ----

ButtonThemeData TonalButtonTheme::styles(const ColorScheme& scheme, Color levelColor, bool grouped, bool glass,
                                         TonalButtonSize size, const ButtonThemeData& ambient, bool goo) {
  goo = goo && !grouped;
  const bool onGlass = glass && !grouped && !goo;
  const Color base = grouped || onGlass || goo ? Color(0) : levelColor;
  // The glass pane for a state predicate: the control style while it holds, the pane style
  // otherwise; none off glass.
  const auto glassFor = [&](bool (*holds)(const WidgetStates&)) -> ButtonBackground {
    if (!onGlass) return nullptr;
    return LiquidGlass::backgroundBuilder(
        [control = LiquidGlassStyle::control(scheme, scheme.primary), pane = LiquidGlassStyle::pane(scheme),
         holds](const WidgetStates& states) { return holds(states) ? control : pane; });
  };
  const auto selected = [](const WidgetStates& states) { return states.selected; };
  const auto enabled = [](const WidgetStates& states) { return !states.disabled; };
  const double extent = tonalExtentOf(size);
  ButtonStyle icon = buttonStyleFrom({.foregroundColor = scheme.onSurface,
                                      .disabledForegroundColor = scheme.onSurface.withOpacity(kDisabledLabelOpacity),
                                      .backgroundColor = base,
                                      .disabledBackgroundColor = base,
                                      .backgroundBuilder =
                                          hoverWrapped(goo ? GooSurface::buttonBackground() : glassFor(selected)),
                                      .fixedSize = QSizeF(extent, extent),
                                      .iconSize = tonalIconSizeOf(size),
                                      .minimumSize = QSizeF(extent, extent),
                                      .padding = QMarginsF(),
                                      .pressLook = PressLook::none,
                                      .ringStandsOff = onGlass,
                                      .tapTargetSize = TapTargetSize::shrinkWrap,
                                      .visualDensity = VisualDensity::standard()});
  ButtonStyleOptions filled{.backgroundBuilder = hoverWrapped(glassFor(enabled)),
                            .minimumSize = QSizeF(extent, extent),
                            .padding = QMarginsF(14, 0, 14, 0),
                            .pressLook = PressLook::none,
                            .ringStandsOff = !grouped,
                            .tapTargetSize = TapTargetSize::shrinkWrap,
                            .visualDensity = VisualDensity::standard()};
  if (grouped) {
    filled.foregroundColor = scheme.onSurface;
    filled.disabledForegroundColor = scheme.onSurface.withOpacity(kDisabledLabelOpacity);
    filled.backgroundColor = Color(0);
  } else if (onGlass) {
    filled.foregroundColor = scheme.onPrimary;
    filled.backgroundColor = Color(0);
  }
  return ambient.copyWith({.filled = buttonStyleFrom(filled), .icon = icon});
}

TonalButtonTheme::TonalButtonTheme(QWidget* host, bool grouped, bool glass, TonalButtonSize size)
    : QObject(host),
      _grouped(grouped),
      _glass(glass),
      _size(size),
      _glassScope(new GlassButtons(host, glass && !grouped, this)),
      _buttons(new ButtonTheme(host, std::make_shared<const ButtonThemeData>(), this)),
      _watcher(new ScopeWatcher(host, [this] { refresh(); })) {
  _watcher->refreshNow();
}

void TonalButtonTheme::refresh() {
  const ColorScheme& scheme = Theme::colorSchemeOf(*_watcher);
  const Color level = scheme.surfaceForLevel(nestedSurfaceLevelOf(*_watcher));
  // A theme placed on the surface itself lies inside it too.
  auto* host = static_cast<QWidget*>(parent());
  const bool goo = !_grouped && (dynamic_cast<GooSurface*>(host) || GooSurface::surfaceOf(host));
  _buttons->setValue(std::make_shared<const ButtonThemeData>(
      styles(scheme, level, _grouped, _glass, _size, ButtonTheme::of(*_watcher), goo)));
}

// ---- TonalButton ----

TonalButton::TonalButton(TonalButtonSize size, const QString& label, GlyphPtr glyph, QWidget* parent)
    : StyledButton(ButtonKind::filled, parent), _size(size) {
  _elastic = new ElasticPress(this, {.grow = 16, .boundsOf = [this](const QWidget&) { return surfaceRect(); }});
  setText(label);
  if (glyph) setIcon(glyphButtonIcon(std::move(glyph), 1.0));
  scopeWatcher().refreshNow();
}

void TonalButton::refreshFromScopes() {
  ScopeWatcher& watcher = scopeWatcher();
  const ColorScheme& scheme = Theme::colorSchemeOf(watcher);
  const Color level = scheme.surfaceForLevel(nestedSurfaceLevelOf(watcher));
  // The grouped filled style on a pill of the level colour.
  ButtonStyle style = *TonalButtonTheme::styles(scheme, level, true, false, _size, {}).filled;
  style.backgroundColor = allStates(level);
  style.shape = CornerRadii::circular(1000);
  style.iconSize = tonalIconSizeOf(_size);
  setStyle(style);
  StyledButton::refreshFromScopes();
  if (_elastic) _elastic->setEnabled(isActive());
}

// ---- ElasticButton ----

ElasticButton::ElasticButton(QWidget* parent) : QWidget(parent) {
  ButtonStyle noLook;
  noLook.pressLook = PressLook::none;
  new MergedButtonTheme(this, ButtonThemeData{noLook, noLook, noLook, noLook});
}

void ElasticButton::setButton(StyledButton* button) {
  if (_button) _button->deleteLater();
  _button = button;
  _elastic = nullptr;
  if (!button) return;
  button->setParent(this);
  button->show();
  _elastic = new ElasticPress(button, {.enabled = true, .pullOutside = false, .grow = 16});
  button->setGeometry(rect());
  updateGeometry();
}

QSize ElasticButton::sizeHint() const { return _button ? _button->sizeHint() : QSize(); }

void ElasticButton::resizeEvent(QResizeEvent*) {
  if (_button) _button->setGeometry(rect());
}

// ---- HoverMark ----

HoverMark::HoverMark(QWidget* group, TickerProvider& tickers)
    : _group(group), _slide(std::make_unique<Spring>(tickers, 1)), _fade(std::make_unique<Spring>(tickers, 0)) {
  _motion[0] = _slide->addListener([this] { notifyListeners(); });
  _motion[1] = _fade->addListener([this] { notifyListeners(); });
}

HoverMark::~HoverMark() {
  for (auto& m : _motion) m.cancel();
}

double HoverMark::fade() const { return _fade->value(); }
double HoverMark::slide() const { return _slide->value(); }

void HoverMark::moveTo(QWidget* slot) {
  _slot = slot;
  if (fade() >= 0.01) {
    _fromRect = _lastRect;
    _slide->jumpTo(0);
    _slide->animateTo(markSlide(), 1);
  } else {
    // Hidden: it shows up where the slot is.
    _fromRect.reset();
    _slide->jumpTo(1);
  }
  _fade->animateTo(markFade(), 1);
  notifyListeners();
}

void HoverMark::leave(QWidget* slot) {
  if (slot != _slot) return;
  _slot = nullptr;
  _fromRect = _lastRect;  // it fades where it was shown
  _fade->animateTo(markFade(), 0);
  notifyListeners();
}

std::optional<QRectF> HoverMark::targetRect() const {
  if (!_slot || !_slot->isVisible() || !_group->isAncestorOf(_slot)) return std::nullopt;
  QRectF rect(QPointF(_slot->mapTo(_group, QPoint(0, 0))), QSizeF(_slot->size()));
  // Every widget clips its children: the ancestors between cut the visible part.
  for (QWidget* a = _slot->parentWidget(); a && a != _group; a = a->parentWidget())
    rect &= QRectF(QPointF(a->mapTo(_group, QPoint(0, 0))), QSizeF(a->size()));
  if (rect.isEmpty()) return std::nullopt;
  return rect.adjusted(2, 4, -2, -4);
}

std::optional<QRectF> HoverMark::currentRect() {
  if (fade() < 0.01) {
    _lastRect.reset();
    return std::nullopt;
  }
  const std::optional<QRectF> target = targetRect();
  std::optional<QRectF> result;
  if (!target) result = _fromRect;
  else if (!_fromRect) result = target;
  else {
    // Extrapolated while the spring overshoots.
    const double t = slide();
    const auto lerp = [t](double a, double b) { return a + (b - a) * t; };
    result = QRectF(QPointF(lerp(_fromRect->left(), target->left()), lerp(_fromRect->top(), target->top())),
                    QPointF(lerp(_fromRect->right(), target->right()), lerp(_fromRect->bottom(), target->bottom())));
  }
  _lastRect = result;
  return result;
}

void hoverSlotEnter(QWidget* slot, bool enabled) {
  if (HoverMarkScope* scope = ScopeBase::nearest<HoverMarkScope>(slot); scope && scope->value()) {
    if (enabled) scope->value()->moveTo(slot);
    return;
  }
  if (ElasticPress* press = ElasticPress::maybeOf(slot)) press->hover(true);
}

void hoverSlotExit(QWidget* slot) {
  if (HoverMarkScope* scope = ScopeBase::nearest<HoverMarkScope>(slot); scope && scope->value()) {
    scope->value()->leave(slot);
    return;
  }
  if (ElasticPress* press = ElasticPress::maybeOf(slot)) press->hover(false);
}

// ---- TonalButtonGroup ----

TonalButtonGroup::TonalButtonGroup(TonalButtonSize size, QWidget* parent)
    : QWidget(parent), _size(size), _tickers(new WidgetTickerProvider(this)) {
  new TonalButtonTheme(this, true, false, size);
  _elastic = new ElasticPress(this, {.enabled = true, .pullOutside = false, .grow = 16});
  installEventFilter(this);
  _watcher = new ScopeWatcher(this, [this] {
    const ColorScheme& scheme = Theme::colorSchemeOf(*_watcher);
    _fill = scheme.surfaceForLevel(nestedSurfaceLevelOf(*_watcher));
    _markColor = scheme.onSurface;
    _paneStyle = glassButtonsOf(*_watcher) ? std::optional(LiquidGlassStyle::pane(scheme)) : std::nullopt;
    refreshBackdrop();
    update();
  });
  _watcher->refreshNow();
}

void TonalButtonGroup::refreshBackdrop() {
  // First match: a pane of the goo surface above, glass below glass buttons, else the pill.
  const bool goo = GooSurface::surfaceOf(this) != nullptr;
  if (goo && !_goo) _goo = new detail::GooPaneLink(this);
  if (!goo && _goo) {
    delete _goo;
    _goo = nullptr;
  }
  const bool glass = !goo && _paneStyle;
  if (glass && !_glass) {
    _glass = new PressedGlass(this, [this] { return QRectF(rect()); });
    _glass->setPressed(_pointerDown);
  }
  if (!glass && _glass) {
    delete _glass;
    _glass = nullptr;
  }
}

TonalButtonGroup::~TonalButtonGroup() {
  // The buttons go after the mark: they find none to leave.
  if (_markScope) _markScope->setValue(nullptr);
  _markRepaint.cancel();
  _mark.reset();
}

void TonalButtonGroup::addButton(StyledButton* button) {
  button->setParent(this);
  button->installEventFilter(this);
  button->show();
  _buttons.push_back(button);
  if (_buttons.size() >= 2 && !_mark) {
    _mark = std::make_unique<HoverMark>(this, *_tickers);
    _markScope = new HoverMarkScope(this, _mark.get());
    _markRepaint = _mark->addListener([this] { update(); });
  }
  relayout();
}

QSize TonalButtonGroup::sizeHint() const {
  int width = 0;
  int height = int(tonalExtentOf(_size));
  for (const StyledButton* b : _buttons) {
    width += b->sizeHint().width();
    height = std::max(height, b->sizeHint().height());
  }
  return {width, height};
}

void TonalButtonGroup::relayout() {
  int x = 0;
  for (StyledButton* b : _buttons) {
    const QSize hint = b->sizeHint();
    b->setGeometry(x, (height() - hint.height()) / 2, hint.width(), hint.height());
    x += hint.width();
  }
  updateGeometry();
  update();
}

void TonalButtonGroup::resizeEvent(QResizeEvent*) { relayout(); }

bool TonalButtonGroup::eventFilter(QObject*, QEvent* event) {
  // Only mouse events may be read as such; the filter sees every event of the buttons.
  const auto button = [event] { return static_cast<const QMouseEvent*>(event)->button(); };
  switch (event->type()) {
    case QEvent::MouseButtonPress:
      // The first primary press holds the glass; another button does not take over.
      if (!_pointerDown && button() == Qt::LeftButton) {
        _pointerDown = true;
        if (_glass) _glass->setPressed(true);
      }
      break;
    case QEvent::MouseButtonRelease:
      if (_pointerDown && button() == Qt::LeftButton) {
        _pointerDown = false;
        if (_glass) _glass->setPressed(false);
      }
      break;
    default:
      break;
  }
  return false;
}

bool TonalButtonGroup::event(QEvent* event) {
  // A button's size changed (its styles resolved, its text scale moved).
  if (event->type() == QEvent::LayoutRequest) relayout();
  // Into or out of a goo surface.
  if (event->type() == QEvent::ParentChange) refreshBackdrop();
  // Hidden: the press is cancelled with it.
  if (event->type() == QEvent::Hide && _pointerDown) {
    _pointerDown = false;
    if (_glass) _glass->setPressed(false);
  }
  // A button that went, or moved elsewhere, leaves the row.
  if (event->type() == QEvent::ChildRemoved) {
    QObject* gone = static_cast<QChildEvent*>(event)->child();
    std::erase_if(_buttons, [gone](StyledButton* b) { return static_cast<QObject*>(b) == gone; });
    relayout();
  }
  return QWidget::event(event);
}

void TonalButtonGroup::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (_glass && _paneStyle && width() > 0 && height() > 0) {
    _glass->pane().paint(painter, QRectF(rect()), LiquidGlassCorners::circular(std::min(width(), height()) / 2.0),
                         *_paneStyle, {.glow = _glass->glow(QSizeF(size()))});
  } else if (!_goo) {
    painter.fillPath(guardedShapePath([&] { return roundedSuperellipsePath(QRectF(rect()), 1000); }),
                     _fill.toQColor());
  }
  if (!_mark) return;
  const std::optional<QRectF> r = _mark->currentRect();
  if (!r || r->width() <= 0 || r->height() <= 0) return;
  painter.fillPath(guardedShapePath([&] { return roundedSuperellipsePath(*r, 1000); }),
                   _markColor.withOpacity(0.08 * std::min(_mark->fade(), 1.0)).toQColor());
}

}  // namespace brisel
