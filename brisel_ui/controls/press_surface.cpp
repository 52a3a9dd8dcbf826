#include "brisel_ui/controls/press_surface.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/shapes/guarded_shape.h"
#include "brisel_ui/core/focus.h"
#include "brisel_ui/core/focus_moved_by_key.h"
#include "brisel_ui/controls/press_layer.h"
#include "brisel_ui/controls/press_sparkle.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/paint/kept_picture.h"

namespace brisel {

BorderSide focusBorderSide(const ColorScheme& scheme, bool standsOff) {
  return BorderSide{scheme.primary, 2, standsOff ? 2.0 : -1.0};
}

namespace {

using Micros = AnimationController::Duration;
using std::chrono::milliseconds;

// How far a pressed pointer may travel before the press no longer counts as a tap.
constexpr milliseconds kPaletteDuration{200};
constexpr milliseconds kInkDuration{200};
constexpr milliseconds kTintReleaseDuration{250};
constexpr double kHoverAlpha = 0.04;
constexpr double kPressColorAlpha = 0.1;
constexpr double kRingRoom = 3;

struct Palette {
  std::optional<Color> background;
  std::optional<Color> foreground;
  std::optional<BorderSide> side;
  friend bool operator==(const Palette&, const Palette&) = default;
};

std::optional<Color> lerpColor(std::optional<Color> a, std::optional<Color> b, double t) {
  if (t == 0) return a;
  if (t == 1) return b;
  if (!a && !b) return std::nullopt;
  // A missing end fades the other.
  return Color::lerp(a.value_or(b->withAlpha(0)), b.value_or(a->withAlpha(0)), t);
}

Palette lerpPalette(const Palette& a, const Palette& b, double t) {
  return {lerpColor(a.background, b.background, t), lerpColor(a.foreground, b.foreground, t),
          lerpBorderSide(a.side, b.side, t)};
}

QAccessibleInterface* surfaceAccessibleFactory(const QString&, QObject* object) {
  if (auto* surface = dynamic_cast<PressSurface*>(object)) return new AccessiblePressSurface(surface);
  return nullptr;
}

}  // namespace

AccessiblePressSurface::AccessiblePressSurface(PressSurface* surface)
    : QAccessibleWidget(surface, QAccessible::Button) {}

QAccessible::State AccessiblePressSurface::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.disabled = !surface()->isActive();
  return s;
}

QStringList AccessiblePressSurface::actionNames() const {
  return surface()->isActive() ? QStringList{pressAction()} : QStringList{};
}

void AccessiblePressSurface::doAction(const QString& name) {
  if (name == pressAction()) surface()->activate();
}

PressSurface* AccessiblePressSurface::surface() const { return static_cast<PressSurface*>(widget()); }

struct PressSurface::Private {
  explicit Private(PressSurface* q) : q(q) {}

  PressSurface* q;
  // Configuration.
  std::optional<Color> color;
  CornerRadii shape;
  PressLook look = PressLook::tint;
  std::optional<BorderSide> side;
  std::optional<Color> focusRingColor;
  bool ringStandsOff = false;
  std::optional<Color> foreground;
  std::optional<Color> overlayColor;
  std::optional<double> iconSize;
  std::optional<TextStyle> textStyle;
  CardSurfaceGeometry geometry;
  std::function<void()> onPressed;
  bool inert = false;
  bool selected = false;
  WidgetStatesController* states = nullptr;
  bool tracksHover = false;
  bool hoverHighlight = true;
  std::function<bool(QKeyEvent*)> onKeyEvent;
  bool clipChild = false;
  QPointer<QWidget> child;

  // Scopes.
  ScopeWatcher* watcher = nullptr;
  WidgetTickerProvider* tickers = nullptr;
  ThemeDataPtr theme;

  // Press.
  PressSparkles sparkles;
  korvel::Subscription sparkleRepaint;
  bool inkArmed = false;
  bool inkPressStarted = false;
  std::unique_ptr<AnimationController> pressMotion;
  korvel::Subscription pressRepaint;
  korvel::Subscription pressStatus;
  std::unique_ptr<Ticker> showPressTimer;
  bool tracking = false;
  bool rejected = false;
  QPointF downAt;

  // Palette.
  std::unique_ptr<AnimationController> paletteMotion;
  std::unique_ptr<CurvedAnimation> paletteCurve;
  korvel::Subscription paletteRepaint;
  std::optional<Palette> palette;
  std::optional<Palette> fromPalette;

  bool focused = false;
  bool hovered = false;
  // Colours settle without a fade until the frame after the first paint: what a theme
  // arriving on first show changes was never on screen to fade from.
  bool painted = false;
  bool settled = false;
  WidgetStates shown;
  korvel::Subscription keyFocus;

  // Layout and paint caches.
  CardSurfaceLayout layout;
  QPainterPath path;
  QRectF pathRect;
  CornerRadii pathShape;
  QImage layer;
  // The fill and side of a still surface, kept as a picture; with the content when the
  // subclass keys it.
  struct Backing {
    Color fill;
    std::optional<BorderSide> side;
    QRectF rect;
    CornerRadii shape;
    std::optional<std::uint64_t> content;
    std::optional<ContentStyle> style;
    friend bool operator==(const Backing&, const Backing&) = default;
  };
  KeptPicture<Backing> backing;

  bool active() const { return onPressed && !inert; }
  const ColorScheme& scheme() const { return theme->colorScheme(); }
  double paletteT() const { return paletteCurve ? paletteCurve->value() : 1; }
  double press() const { return pressMotion ? pressMotion->value() : 0; }

  void setState(bool WidgetStates::*state, bool on) {
    if (states) states->update(state, on);
  }

  ChildMeasure measure() const {
    if (child) {
      return [c = child.data()](const BoxConstraints& constraints) { return constraints.constrain(c->sizeHint()); };
    }
    return [this](const BoxConstraints& constraints) { return q->contentSize(constraints); };
  }

  // A ring that stands off lies outside the outline: the box keeps 3 px for it on every side.
  CardSurfaceGeometry effectiveGeometry() const {
    CardSurfaceGeometry g = geometry;
    if (!ringStandsOff) return g;
    const QSizeF natural = layoutCardSurface(BoxConstraints{}, g, measure()).surfaceRect.size();
    g.minSize = g.minSize.expandedTo(natural + QSizeF(2 * kRingRoom, 2 * kRingRoom));
    return g;
  }

  void relayout() {
    layout = layoutCardSurfaceIn(q->size(), effectiveGeometry(), measure());
    if (child) {
      child->setGeometry(QRectF(layout.childOffset, layout.childSize).toRect());
      if (clipChild) {
        const QPainterPath clip = shapePath().translated(-layout.childOffset);
        child->setMask(QRegion(clip.toFillPolygon().toPolygon()));
      } else {
        child->clearMask();
      }
    }
    q->update();
  }

  const QPainterPath& shapePath() {
    if (pathRect != layout.surfaceRect || !(pathShape == shape) || path.isEmpty()) {
      pathRect = layout.surfaceRect;
      pathShape = shape;
      path = guardedShapePath([&] { return roundedSuperellipsePath(pathRect, shape); });
    }
    return path;
  }

  // The press as drawn: the real one, or full while shown as pressed.
  double drawnPress() const { return shown.pressed ? 1.0 : press(); }

  std::optional<BorderSide> effectiveSide() {
    if (shown.focused) {
      BorderSide ring = focusBorderSide(scheme(), ringStandsOff);
      if (focusRingColor) ring.color = *focusRingColor;
      return ring;
    }
    if (focused) {
      isRemoteOf(*watcher);  // followed; the answer does not enter the decision
      if (FocusMovedByKey::instance().active()) {
        BorderSide ring = focusBorderSide(scheme(), ringStandsOff);
        if (focusRingColor) ring.color = *focusRingColor;
        return ring;
      }
    }
    return side;
  }

  void updatePalette() {
    if (!theme) return;
    const Palette next{color, foreground, effectiveSide()};
    if (!palette || !settled) {
      // Nothing on screen yet to move from.
      palette = next;
      fromPalette.reset();
      if (paletteMotion) paletteMotion->setValue(1);
      q->update();
      return;
    }
    if (*palette == next) return;
    const double t = paletteT();
    fromPalette = lerpPalette(fromPalette.value_or(*palette), *palette, t);
    palette = next;
    if (!paletteMotion) {
      paletteMotion = std::make_unique<AnimationController>(*tickers, Micros(kPaletteDuration));
      paletteCurve = std::make_unique<CurvedAnimation>(*paletteMotion, curves::kLegacy);
      paletteRepaint = paletteMotion->addListener([this] { q->update(); });
    }
    paletteMotion->setDuration(motionDurationOf(Micros(kPaletteDuration)));
    paletteMotion->setValue(0);
    paletteMotion->forward();
    q->update();
  }

  // Child widgets and an elastic press put the surface in a press layer: the tint then covers
  // the children too, as one picture.
  bool layered() const { return child || ElasticPress::attachedTo(q); }

  void syncLayer() {
    if (!layered()) return;
    const double v = look == PressLook::tint ? drawnPress() : 0;
    if (v == 0 && !PressLayer::find(q)) return;
    PressLayer::of(q).setTint(v, theme ? scheme().brightness : Brightness::light);
  }

  void ensurePressMotion(double value) {
    if (pressMotion) return;
    pressMotion = std::make_unique<AnimationController>(*tickers, Micros(kInkDuration), value);
    pressRepaint = pressMotion->addListener([this] {
      syncLayer();
      q->update();
    });
    pressStatus = pressMotion->addStatusListener([this](AnimationStatus status) {
      // The end of a release: pressed clears once the value is back at exactly 0.
      if (status == AnimationStatus::dismissed && pressMotion->value() == 0) setState(&WidgetStates::pressed, false);
    });
  }

  void cancelShowPressTimer() { showPressTimer.reset(); }

  bool insideScrollingArea() const {
    for (QWidget* w = q->parentWidget(); w; w = w->parentWidget()) {
      if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
        const QScrollBar* v = area->verticalScrollBar();
        const QScrollBar* h = area->horizontalScrollBar();
        if ((v && v->maximum() > v->minimum()) || (h && h->maximum() > h->minimum())) return true;
      }
    }
    return false;
  }

  void showPress() {
    cancelShowPressTimer();
    if (!pressMotion) ensurePressMotion(1);
    else pressMotion->setValue(1);
    setState(&WidgetStates::pressed, true);
    q->update();
  }

  void startInkPress() {
    if (inkPressStarted) return;
    inkPressStarted = true;
    ensurePressMotion(0);
    pressMotion->animateTo(1, motionDurationOf(Micros(kInkDuration)), curves::kLinear);
    setState(&WidgetStates::pressed, true);
  }

  void releasePress() {
    inkPressStarted = false;
    cancelShowPressTimer();
    if (pressMotion && pressMotion->value() != 0) {
      if (look == PressLook::none) {
        cancelPress();
        return;
      }
      if (look == PressLook::ink) pressMotion->animateTo(0, motionDurationOf(Micros(kInkDuration)), curves::kLinear);
      else pressMotion->animateTo(0, motionDurationOf(Micros(kTintReleaseDuration)), curves::kEaseInOut);
      return;
    }
    if (pressMotion) pressMotion->stop();
    setState(&WidgetStates::pressed, false);
  }

  void cancelPress() {
    if (look == PressLook::ink) {
      releasePress();
      return;
    }
    inkPressStarted = false;
    cancelShowPressTimer();
    if (pressMotion) pressMotion->setValue(0);
    setState(&WidgetStates::pressed, false);
    q->update();
  }

  bool androidTheme() const { return theme && theme->platform() == TargetPlatform::android; }

  void invokePressed() {
    if (!active()) return;
    // Desktop platforms give no tap feedback (no sound, no haptics); the action follows.
    const auto action = onPressed;
    action();
  }

  void activeChanged() {
    const bool on = active();
    if (!on && (showPressTimer || press() > 0)) cancelPress();
    if (!on) {
      tracking = false;
      if (hovered) setState(&WidgetStates::hovered, false);
    }
    setState(&WidgetStates::disabled, !on);
    q->setFocusPolicy(on ? Qt::TabFocus : Qt::NoFocus);
    if (on) q->setCursor(Qt::PointingHandCursor);
    else q->unsetCursor();
    q->update();
  }

  void handleFocusChange(bool focus) {
    setState(&WidgetStates::focused, focus);
    if (focus && !keyFocus.active()) {
      keyFocus = FocusMovedByKey::instance().addListener([this] { updatePalette(); });
    } else if (!focus) {
      keyFocus.cancel();
    }
    focused = focus;
    updatePalette();
  }

  ContentStyle contentStyle() const {
    ContentStyle style;
    const double t = paletteT();
    const Palette& now = *palette;
    style.foreground = fromPalette ? lerpColor(fromPalette->foreground, now.foreground, t) : now.foreground;
    style.iconSize = iconSize;
    style.textStyle = textStyle;
    if (style.textStyle && style.foreground) style.textStyle->color = style.foreground;
    return style;
  }

  Palette shownPalette() const {
    if (!palette) return {};
    return fromPalette ? lerpPalette(*fromPalette, *palette, paletteT()) : *palette;
  }

  Color hoverColor() const {
    if (!hoverHighlight || look == PressLook::none || !theme) return Color(0);
    return scheme().onSurface.withOpacity(kHoverAlpha);
  }

  Color pressColor() const {
    const Color base = overlayColor ? *overlayColor : foreground ? *foreground : scheme().onSurface;
    return base.withOpacity(kPressColorAlpha);
  }

  void paintSurface(QPainter& painter) {
    const Palette shownNow = shownPalette();
    const double v = drawnPress();
    Color fill = shownNow.background.value_or(Color(0));
    const Color hover = hoverColor();
    if ((hovered || shown.hovered) && active() && hover.alpha() > 0) fill = Color::alphaBlend(hover, fill);
    if (v > 0 && look == PressLook::ink) {
      const Color ink = pressColor();
      fill = Color::alphaBlend(ink.withAlpha(int(std::lround(ink.alpha() * v))), fill);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const std::optional<BorderSide> side =
        shownNow.side && shownNow.side->width > 0 ? shownNow.side : std::optional<BorderSide>();
    const std::optional<std::uint64_t> content = child ? std::nullopt : q->stillContentKey();
    const std::optional<ContentStyle> style = child ? std::nullopt : std::optional(contentStyle());
    const auto paintContentOf = [&](QPainter& p) {
      p.save();
      if (clipChild) p.setClipPath(shapePath(), Qt::IntersectClip);
      q->paintContent(p, QRectF(layout.childOffset, layout.childSize), *style);
      p.restore();
    };
    const auto paintBacking = [&](QPainter& p) {
      if (fill.alpha() > 0) p.fillPath(shapePath(), fill.toQColor());
      if (side) paintShapeSide(p, layout.surfaceRect, shape, *side);
      if (content) paintContentOf(p);
    };
    // At rest the fill and side (and keyed content) are blitted from the kept picture; a
    // surface that shows none of them (a card's press surface over its content) keeps none.
    const bool still = sparkles.isEmpty() && v == 0 && paletteT() >= 1;
    const bool bare = fill.alpha() == 0 && !side && !content;
    if (!still || bare) backing.drop();
    const Backing key{fill, side, layout.surfaceRect, shape, content, content ? style : std::nullopt};
    const bool kept = still && !bare && backing.draw(painter, q->size(), key, paintBacking);
    if (!kept) {
      if (fill.alpha() > 0) painter.fillPath(shapePath(), fill.toQColor());
      if (!sparkles.isEmpty()) {
        painter.save();
        painter.setClipPath(shapePath(), Qt::IntersectClip);
        sparkles.paint(painter, layout.surfaceRect, pressColor());
        painter.restore();
      }
      if (side) paintShapeSide(painter, layout.surfaceRect, shape, *side);
    }
    if (child || (kept && content)) return;
    paintContentOf(painter);
  }
};

PressSurface::PressSurface(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this)) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(&surfaceAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  d->tickers = new WidgetTickerProvider(this);
  d->sparkleRepaint = d->sparkles.addListener([this] { update(); });
  d->watcher = new ScopeWatcher(this, [this] {
    d->theme = Theme::dataOf(*d->watcher);
    refreshFromScopes();
    d->updatePalette();
    update();
  });
  d->watcher->refreshNow();
  d->activeChanged();
}

PressSurface::~PressSurface() {
  d->keyFocus.cancel();
  d->showPressTimer.reset();
  d->sparkles.clear();
}

#define PRESS_SURFACE_SETTER(name, type, field, after) \
  void PressSurface::name(type value) {                \
    if (d->field == value) return;                     \
    d->field = std::move(value);                       \
    after;                                             \
  }

PRESS_SURFACE_SETTER(setColor, std::optional<Color>, color, d->updatePalette())
PRESS_SURFACE_SETTER(setSide, std::optional<BorderSide>, side, d->updatePalette())
PRESS_SURFACE_SETTER(setForegroundColor, std::optional<Color>, foreground, d->updatePalette())
PRESS_SURFACE_SETTER(setFocusRingColor, std::optional<Color>, focusRingColor, d->updatePalette())
PRESS_SURFACE_SETTER(setRingStandsOff, bool, ringStandsOff, d->updatePalette(); contentChanged())
PRESS_SURFACE_SETTER(setOverlayColor, std::optional<Color>, overlayColor, update())
PRESS_SURFACE_SETTER(setIconSize, std::optional<double>, iconSize, update())
PRESS_SURFACE_SETTER(setTextStyle, std::optional<TextStyle>, textStyle, contentChanged())
PRESS_SURFACE_SETTER(setPadding, const QMarginsF&, geometry.padding, contentChanged())
PRESS_SURFACE_SETTER(setSizeConstraints, const BoxConstraints&, geometry.sizeConstraints, contentChanged())
PRESS_SURFACE_SETTER(setMinSize, QSizeF, geometry.minSize, contentChanged())
PRESS_SURFACE_SETTER(setTightChild, bool, geometry.tightChild, contentChanged())
PRESS_SURFACE_SETTER(setClipChild, bool, clipChild, d->relayout())
PRESS_SURFACE_SETTER(setInert, bool, inert, d->activeChanged())
PRESS_SURFACE_SETTER(setHoverHighlight, bool, hoverHighlight, update())
PRESS_SURFACE_SETTER(setPressLook, PressLook, look, d->syncLayer(); update())

#undef PRESS_SURFACE_SETTER

void PressSurface::setShape(const CornerRadii& shape) {
  if (d->shape == shape) return;
  d->shape = shape;
  update();
}

const CornerRadii& PressSurface::shape() const { return d->shape; }
PressLook PressSurface::pressLook() const { return d->look; }

void PressSurface::setSelected(bool selected) {
  if (d->selected == selected) return;
  d->selected = selected;
  QAccessible::State changed;
  changed.selected = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
}

void PressSurface::setOnPressed(std::function<void()> onPressed) {
  const bool was = d->active();
  d->onPressed = std::move(onPressed);
  if (was != d->active()) d->activeChanged();
}

void PressSurface::setStatesController(WidgetStatesController* controller) {
  if (d->states == controller) return;
  d->states = controller;
  if (!controller) return;
  controller->update(&WidgetStates::pressed, d->press() > 0);
  controller->update(&WidgetStates::focused, d->focused);
  controller->update(&WidgetStates::disabled, !d->active());
}

void PressSurface::setTracksHover(bool tracks) {
  d->tracksHover = tracks;
  if (!tracks) d->setState(&WidgetStates::hovered, false);
}

void PressSurface::setOnKeyEvent(std::function<bool(QKeyEvent*)> handler) { d->onKeyEvent = std::move(handler); }

void PressSurface::setChild(QWidget* child) {
  if (d->child == child) return;
  if (d->child) d->child->deleteLater();
  d->child = child;
  if (child) {
    child->setParent(this);
    child->show();
  }
  contentChanged();
}

QWidget* PressSurface::child() const { return d->child; }
bool PressSurface::isActive() const { return d->active(); }
double PressSurface::pressValue() const { return d->press(); }
bool PressSurface::isShowPressPending() const { return bool(d->showPressTimer); }
bool PressSurface::isHovered() const { return d->hovered; }
bool PressSurface::focusRingShown() const {
  return d->focused && FocusMovedByKey::instance().active();
}
QRectF PressSurface::surfaceRect() const { return d->layout.surfaceRect; }
Color PressSurface::shownFill() const { return d->shownPalette().background.value_or(Color(0)); }
std::optional<BorderSide> PressSurface::shownSide() const { return d->shownPalette().side; }
Color PressSurface::hoverColor() const { return d->hoverColor(); }
Color PressSurface::pressColor() const { return d->pressColor(); }
const PressSparkles& PressSurface::sparkles() const { return d->sparkles; }
qsizetype PressSurface::keptPictureBytes() const { return d->backing.bytes(); }
const ColorScheme& PressSurface::colorScheme() const { return d->scheme(); }
ScopeWatcher& PressSurface::scopeWatcher() const { return *d->watcher; }

void PressSurface::setShownStates(const WidgetStates& states) {
  d->shown = states;
  d->syncLayer();
  d->updatePalette();
  update();
}

void PressSurface::activate() {
  if (!d->active()) return;
  if (d->look == PressLook::ink && d->androidTheme()) {
    d->sparkles.add(std::nullopt, *d->tickers);
  } else {
    d->showPress();
    d->releasePress();
  }
  d->invokePressed();
}

void PressSurface::contentChanged() {
  updateGeometry();
  d->relayout();
}

void PressSurface::paintContent(QPainter&, const QRectF&, const ContentStyle&) {}

QSizeF PressSurface::contentSize(const BoxConstraints& constraints) const { return constraints.constrain({0, 0}); }

QSize PressSurface::sizeHint() const {
  const QSizeF size = layoutCardSurface(BoxConstraints{}, d->effectiveGeometry(), d->measure()).size;
  return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

QSize PressSurface::minimumSizeHint() const { return sizeHint(); }

void PressSurface::paintEvent(QPaintEvent*) {
  if (!d->palette) return;
  if (!d->painted) {
    d->painted = true;
    FrameClock::instance().addPostFrameCallback([surface = QPointer<PressSurface>(this)] {
      if (surface) surface->d->settled = true;
    });
  }
  QPainter painter(this);
  const bool tinted = d->look == PressLook::tint && d->drawnPress() > 0 && !d->layered();
  if (!tinted) {
    d->layer = QImage();
    d->paintSurface(painter);
    return;
  }
  // The tint applies to the surface and its content as one layer, kept across frames.
  const qreal dpr = devicePixelRatioF();
  const QSize pixels = (QSizeF(size()) * dpr).toSize();
  if (d->layer.size() != pixels) {
    d->layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    d->layer.setDevicePixelRatio(dpr);
  }
  d->layer.fill(Qt::transparent);
  {
    QPainter layerPainter(&d->layer);
    d->paintSurface(layerPainter);
  }
  const double opacity = applyTintEffect(d->layer, d->scheme().brightness, d->drawnPress());
  painter.setOpacity(opacity);
  painter.drawImage(QPointF(0, 0), d->layer);
}

void PressSurface::resizeEvent(QResizeEvent*) { d->relayout(); }

void PressSurface::enterEvent(QEnterEvent*) {
  d->hovered = true;
  if (d->tracksHover) d->setState(&WidgetStates::hovered, d->active());
  update();
}

void PressSurface::leaveEvent(QEvent*) {
  d->hovered = false;
  if (d->tracksHover) d->setState(&WidgetStates::hovered, false);
  update();
}

void PressSurface::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  d->handleFocusChange(true);
}

void PressSurface::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  d->handleFocusChange(false);
}

void PressSurface::mousePressEvent(QMouseEvent* event) {
  // A surface that takes no press lets the one around it have it.
  if (!d->active() || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  if (d->tracking) return;  // a second press while one is tracked
  d->tracking = true;
  d->rejected = false;
  d->downAt = event->position();
  d->inkArmed = d->look == PressLook::ink;
  if (!d->inkArmed) {
    if (d->insideScrollingArea()) {
      d->showPressTimer = d->tickers->createTicker([this](TickerDuration elapsed) {
        if (elapsed >= kShowPressDelay) d->showPress();
      });
      d->showPressTimer->start();
    } else {
      d->showPress();
    }
  } else {
    // Mouse presses start the ink at once; there is no other pointer kind here.
    d->startInkPress();
  }
}

void PressSurface::mouseMoveEvent(QMouseEvent* event) {
  if (!d->tracking || d->rejected) {
    event->ignore();
    return;
  }
  const QPointF moved = event->position() - d->downAt;
  if (std::hypot(moved.x(), moved.y()) > kTapSlop) {
    d->rejected = true;
    d->cancelPress();
  }
}

void PressSurface::mouseReleaseEvent(QMouseEvent* event) {
  if (!d->tracking || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  d->tracking = false;
  if (d->rejected) return;
  const PressLayer* layer = PressLayer::find(this);
  if (!(layer ? layer->hits(event->position()) : rect().contains(event->position().toPoint()))) {
    d->cancelPress();
    return;
  }
  if (d->inkArmed) {
    if (d->androidTheme()) d->sparkles.add(event->position(), *d->tickers);
    d->startInkPress();
  }
  d->releasePress();
  d->invokePressed();
}

void PressSurface::keyPressEvent(QKeyEvent* event) {
  if (d->onKeyEvent && d->onKeyEvent(event)) return;
  if (d->active() && isActivateKey(event->key()) && !event->isAutoRepeat()) {
    activate();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool PressSurface::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Hide:
      // Offstage: the sparkles end at once, and a press in progress with them.
      d->sparkles.clear();
      if (d->tracking) {
        d->tracking = false;
        d->cancelPress();
      }
      break;
    case QEvent::LayoutRequest:
      d->relayout();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

}  // namespace brisel
