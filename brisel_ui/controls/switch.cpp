#include "brisel_ui/controls/switch.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>
#include <numbers>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/motion.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/box_shadow.h"
#include "brisel_ui/glass/liquid_glass_style.h"
#include "brisel_ui/core/focus_moved_by_key.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/controls/overhang_layer.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

namespace {

using std::chrono::milliseconds;

struct SwitchStyle {
  double width = 60;
  double paddedHeight = 48;
  double shrinkHeight = 40;
  QSizeF track{52, 32};
  QSizeF restThumb{24, 24};
  QSizeF stretchedThumb{34, 22};
  milliseconds toggleDuration{300};
  milliseconds pressDuration{150};
  milliseconds pressHold{200};
  // A mouse moving this far sideways starts a drag rather than a tap.
  double dragSlop = 4;
  double shadowAlpha = 0.2;
  QPointF shadowOffset{0, 2};
  double shadowBlur = 6;
  // The keyboard ring's outer edge: 2 px wide, standing 1 px off the track.
  double ringOutset = 3;
};
constexpr SwitchStyle kSwitchStyle;

const FlippedCurve kFlippedEaseOutBack(curves::kEaseOutBack);

QSizeF lerpSize(QSizeF a, QSizeF b, double t) { return a + (b - a) * t; }

}  // namespace

// Toggled state, a toggle action and the label for assistive technology.
class AccessibleSwitch final : public QAccessibleWidget {
 public:
  explicit AccessibleSwitch(Switch* s) : QAccessibleWidget(s, QAccessible::CheckBox) {}

  QAccessible::State state() const override {
    QAccessible::State st = QAccessibleWidget::state();
    st.checkable = true;
    st.checked = sw()->value();
    st.disabled = !sw()->isEnabledSwitch();
    return st;
  }
  QStringList actionNames() const override {
    return sw()->isEnabledSwitch() ? QStringList{toggleAction()} : QStringList{};
  }
  void doAction(const QString& name) override;

 private:
  Switch* sw() const { return static_cast<Switch*>(widget()); }
};

struct Switch::Private {
  explicit Private(Switch* q) : q(q) {}

  Switch* q;
  bool value = false;
  std::function<void(bool)> onChanged;
  QString label;
  std::optional<Color> disabledOutline;

  WidgetTickerProvider* tickers = nullptr;
  ScopeWatcher* watcher = nullptr;
  ThemeDataPtr theme;
  bool glass = false;

  // Made on first use, `toggle` at the value the switch has then.
  std::unique_ptr<AnimationController> toggle;
  std::unique_ptr<CurvedAnimation> position;
  std::unique_ptr<AnimationController> pressController;
  std::unique_ptr<CurvedAnimation> press;
  korvel::Subscription toggleRepaint;
  korvel::Subscription pressRepaint;
  // While set (from a drag until the toggle next rests) the thumb follows the toggle linearly.
  bool linearCurves = false;
  // Reverses the press once it has held long enough; runs on the frame clock, so that reduced
  // motion ends it on the next frame like every animation.
  std::unique_ptr<Ticker> releaseTimer;
  bool dragging = false;
  bool tracking = false;
  QPointF downAt;
  double dragFrom = 0;
  bool focused = false;
  korvel::Subscription keyFocus;
  // The pressed thumb under glass; made on first use.
  LiquidGlass* lens = nullptr;
  // Where the pressed thumb is drawn: swollen, it outgrows the switch's box; made on first use.
  QPointer<OverhangLayer> overhang;

  bool glassThumb() const { return glass && pressValue() > 0; }

  // Places the lens over the thumb while the thumb is glass, else hides it.
  void updateLens() {
    if (!glassThumb()) {
      if (lens) lens->hide();
      return;
    }
    if (!lens) {
      lens = new LiquidGlass(q);
      lens->setAttribute(Qt::WA_TransparentForMouseEvents);
      lens->setSteadyFrost(false);
    }
    const double p = pressValue();
    lens->setStyle(LiquidGlassStyle::lens(theme->colorScheme()).scaled(p));
    const BoxShadows shadows{
        BoxShadow{theme->colorScheme().shadow.withOpacity(kSwitchStyle.shadowAlpha * p), kSwitchStyle.shadowOffset, kSwitchStyle.shadowBlur}};
    lens->setShadows(shadows);
    // The pane widget leaves room for its shadows around the thumb.
    const int extent = int(std::ceil(shadowsExtent(shadows)));
    lens->setGeometry(thumbRect().toAlignedRect().adjusted(-extent, -extent, extent, extent));
    lens->show();
  }

  void repaint() {
    updateLens();
    updateOverhang();
    q->update();
  }

  // A pressed solid thumb swells past the track and, overshooting, past the box's ends: it and
  // the ring over it are drawn on the overhang then, so nothing of it is cut off.
  bool thumbOverhangs() const { return pressValue() > 0 && !glassThumb() && q->window() != q && q->isVisible(); }

  void updateOverhang() {
    if (!thumbOverhangs()) {
      if (overhang) overhang->hide();
      return;
    }
    QWidget* window = q->window();
    if (!overhang || overhang->parentWidget() != window) {
      delete overhang;
      overhang = new OverhangLayer(window);
      overhang->paintIn = [this](QPainter& painter) {
        painter.translate(-(overhang->pos() - q->mapTo(q->window(), QPoint(0, 0))));
        paintThumb(painter);
        paintRing(painter);
      };
    }
    const QPointF offset = kSwitchStyle.shadowOffset;
    const double shadow = kSwitchStyle.shadowBlur + std::max(std::abs(offset.x()), std::abs(offset.y())) + 1;
    const double ring = kSwitchStyle.ringOutset + 1;
    const QRectF area = thumbRect().adjusted(-shadow, -shadow, shadow, shadow) |
                        trackRect().adjusted(-ring, -ring, ring, ring);
    const QRect aligned = area.toAlignedRect();
    overhang->setGeometry(QRect(q->mapTo(window, aligned.topLeft()), aligned.size()));
    overhang->raise();
    overhang->show();
    overhang->update();
  }

  void paintTrack(QPainter& painter) const {
    const ColorScheme& scheme = theme->colorScheme();
    const double t = std::clamp(toggleValue(), 0.0, 1.0);
    const Color track = enabled() ? Color::lerp(scheme.surfaceContainerHighest, scheme.primary, t)
                                  : Color::lerp(scheme.surfaceContainerHighest.withOpacity(0.12),
                                                scheme.onSurface.withOpacity(0.12), t);
    painter.fillPath(roundedSuperellipsePath(trackRect(), 1000), track.toQColor());
    if (!enabled() && disabledOutline) {
      constexpr double kWidth = 1.5;
      const QRectF inside = trackRect().adjusted(kWidth / 2, kWidth / 2, -kWidth / 2, -kWidth / 2);
      painter.save();
      painter.setRenderHint(QPainter::Antialiasing);
      painter.strokePath(roundedSuperellipsePath(inside, 1000), QPen(disabledOutline->toQColor(), kWidth));
      painter.restore();
    }
  }

  void paintThumb(QPainter& painter) const {
    const ColorScheme& scheme = theme->colorScheme();
    const double t = std::clamp(toggleValue(), 0.0, 1.0);
    const double p = pressValue();
    const Color base = enabled() ? Color::lerp(scheme.outline, scheme.onPrimary, t)
                                 : Color::lerp(scheme.onSurface.withOpacity(0.38), scheme.surface, t);
    const bool glassy = glassThumb();
    const Color thumb = glassy ? base.withAlpha(int(std::lround(base.alpha() * (1 - p))))
                               : Color::lerp(base, Color(0xFFFFFFFF), p);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF rect = thumbRect();
    if (p > 0 && !glassy) {
      QPointF origin;
      const QImage shadow = softShape(roundedSuperellipsePath(rect.translated(kSwitchStyle.shadowOffset), 1000),
                                      kSwitchStyle.shadowBlur / 2,
                                      scheme.shadow.withOpacity(kSwitchStyle.shadowAlpha * p).toQColor(), &origin);
      painter.drawImage(origin, shadow);
    }
    // Under glass the lens (a pane of its own over the thumb) takes the solid thumb's place.
    painter.fillPath(roundedSuperellipsePath(rect, 1000), thumb.toQColor());
  }

  void paintRing(QPainter& painter) const {
    if (!showFocusRing()) return;
    paintShapeSide(painter, trackRect(), CornerRadii::circular(1000), focusBorderSide(theme->colorScheme(), true));
  }

  bool enabled() const { return bool(onChanged); }
  bool rtl() const { return q->layoutDirection() == Qt::RightToLeft; }

  AnimationController& toggleController() {
    if (!toggle) {
      toggle = std::make_unique<AnimationController>(*tickers, kSwitchStyle.toggleDuration, value ? 1.0 : 0.0);
      position = std::make_unique<CurvedAnimation>(*toggle, curves::kEaseOutBack, &kFlippedEaseOutBack);
      toggleRepaint = toggle->addListener([this] { repaint(); });
    }
    // Zero while the platform asks for no animations.
    toggle->setDuration(motionDurationOf(kSwitchStyle.toggleDuration));
    return *toggle;
  }
  AnimationController& pressCtl() {
    if (!pressController) {
      pressController = std::make_unique<AnimationController>(*tickers, kSwitchStyle.pressDuration);
      press = std::make_unique<CurvedAnimation>(*pressController, curves::kEaseOutCubic);
      pressRepaint = pressController->addListener([this] { repaint(); });
    }
    pressController->setDuration(motionDurationOf(kSwitchStyle.pressDuration));
    return *pressController;
  }

  double toggleValue() const { return toggle ? toggle->value() : (value ? 1.0 : 0.0); }
  double positionValue() const {
    if (!toggle) return value ? 1.0 : 0.0;
    return linearCurves ? toggle->value() : position->value();
  }
  double pressValue() const { return press ? press->value() : 0.0; }

  void flip() {
    if (onChanged) onChanged(!value);
  }

  void pressIn() {
    releaseTimer.reset();
    pressCtl().forward();
  }

  void pressBriefly() {
    pressIn();
    const auto hold = motionDurationOf(kSwitchStyle.pressHold);
    releaseTimer = tickers->createTicker([this, hold](TickerDuration elapsed) {
      if (elapsed < hold) return;
      releaseTimer->stop();
      pressCtl().reverse();
    });
    releaseTimer->start();
  }

  void animateToValue() {
    if (value) toggleController().forward();
    else toggleController().reverse();
  }

  void startDrag() {
    pressIn();
    dragging = true;
    linearCurves = true;
    dragFrom = toggleController().value();
  }

  void handleRelease() {
    if (!dragging) {
      flip();
      pressBriefly();
      return;
    }
    pressCtl().reverse();
    dragging = false;
    if ((toggleController().value() >= 0.5) == value) {
      animateToValue();
      return;
    }
    flip();
    // Towards whatever the owner has set by the next frame.
    QPointer<Switch> guard(q);
    FrameClock::instance().addPostFrameCallback([guard] {
      if (guard) guard->d->animateToValue();
    });
  }

  void handleCancel() {
    pressCtl().reverse();
    if (dragging) {
      dragging = false;
      animateToValue();
    }
  }

  void ownerSetValue(bool newValue) {
    if (newValue == value) return;
    if (!toggle && !q->isVisible()) {
      // Not yet on screen: the toggle will start at this value.
      value = newValue;
      q->update();
      return;
    }
    AnimationController& t = toggleController();
    if (t.status() == AnimationStatus::dismissed || t.status() == AnimationStatus::completed) linearCurves = false;
    const double x = t.value() - (newValue ? 1.0 : 0.0);
    value = newValue;
    if (std::abs(x) > 0.5 && enabled()) pressBriefly();
    animateToValue();
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(q, changed);
    QAccessible::updateAccessibility(&event);
  }

  void applyEnabled() {
    q->setFocusPolicy(enabled() ? Qt::StrongFocus : Qt::NoFocus);
    if (enabled()) q->setCursor(Qt::PointingHandCursor);
    else q->unsetCursor();
    if (!enabled()) {
      if (tracking || dragging) handleCancel();
      tracking = false;
      if (q->hasFocus()) q->clearFocus();
    }
    repaint();
  }

  bool showFocusRing() const { return focused && enabled() && FocusMovedByKey::instance().active(); }

  QRectF trackRect() const {
    const QSizeF box = q->size();
    return QRectF(QPointF((box.width() - kSwitchStyle.track.width()) / 2, (box.height() - kSwitchStyle.track.height()) / 2),
                  kSwitchStyle.track);
  }

  QRectF thumbRect() const {
    const double t = std::clamp(toggleValue(), 0.0, 1.0);
    const double p = pressValue();
    const double s = std::sin(std::numbers::pi * t);
    const QSizeF rest = lerpSize(kSwitchStyle.restThumb, kSwitchStyle.stretchedThumb, s);
    const QSizeF pressed(40 + 10 * s, 40 - 2 * s);
    const QSizeF size = lerpSize(rest, pressed, p);
    const QRectF track = trackRect();
    const double h = track.height();
    const double offset = h / 2 + (track.width() - h) * positionValue();
    const double x = rtl() ? track.right() - offset : track.left() + offset;
    return QRectF(QPointF(x - size.width() / 2, track.center().y() - size.height() / 2), size);
  }
};

void AccessibleSwitch::doAction(const QString& name) {
  if (name == toggleAction() && sw()->isEnabledSwitch()) sw()->d->flip();
}

namespace {
QAccessibleInterface* switchAccessibleFactory(const QString&, QObject* object) {
  if (auto* s = dynamic_cast<Switch*>(object)) return new AccessibleSwitch(s);
  return nullptr;
}
}  // namespace

Switch::Switch(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this)) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(&switchAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  d->tickers = new WidgetTickerProvider(this);
  d->watcher = new ScopeWatcher(this, [this] {
    d->theme = Theme::dataOf(*d->watcher);
    d->glass = glassEnabledOf(*d->watcher);
    updateGeometry();
    d->repaint();
  });
  d->watcher->refreshNow();
  setAttribute(Qt::WA_Hover);
  d->applyEnabled();
}

Switch::~Switch() {
  delete d->overhang;
  // The animations go before the ticker provider, a child object.
  d->releaseTimer.reset();
  d->press.reset();
  d->position.reset();
  d->pressController.reset();
  d->toggle.reset();
}

bool Switch::value() const { return d->value; }
void Switch::setValue(bool value) { d->ownerSetValue(value); }

void Switch::setOnChanged(std::function<void(bool)> onChanged) {
  const bool was = d->enabled();
  d->onChanged = std::move(onChanged);
  if (was != d->enabled()) d->applyEnabled();
}

bool Switch::isEnabledSwitch() const { return d->enabled(); }

void Switch::setDisabledTrackOutline(std::optional<Color> colour) {
  if (d->disabledOutline == colour) return;
  d->disabledOutline = colour;
  update();
}

void Switch::setLabel(const QString& label) {
  d->label = label;
  setAccessibleName(label);
}

double Switch::toggleValue() const { return d->toggleValue(); }
double Switch::positionValue() const { return d->positionValue(); }
double Switch::pressValue() const { return d->pressValue(); }
bool Switch::isDragging() const { return d->dragging; }
bool Switch::focusRingShown() const { return d->showFocusRing(); }
LiquidGlass* Switch::lens() const { return d->glassThumb() ? d->lens : nullptr; }
QRectF Switch::trackRect() const { return d->trackRect(); }
QRectF Switch::thumbRect() const { return d->thumbRect(); }

QSize Switch::sizeHint() const {
  const bool padded = !d->theme || d->theme->tapTargetSize() == TapTargetSize::padded;
  return QSize(int(kSwitchStyle.width), int(padded ? kSwitchStyle.paddedHeight : kSwitchStyle.shrinkHeight));
}

void Switch::paintEvent(QPaintEvent*) {
  if (!d->theme) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  d->paintTrack(painter);
  if (d->thumbOverhangs() && d->overhang && d->overhang->isVisible()) return;
  d->paintThumb(painter);
  d->paintRing(painter);
}

void Switch::hideEvent(QHideEvent* event) {
  if (d->overhang) d->overhang->hide();
  QWidget::hideEvent(event);
}

void Switch::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  d->updateOverhang();
}

void Switch::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  d->updateOverhang();
}

void Switch::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  d->updateOverhang();
}

void Switch::mousePressEvent(QMouseEvent* event) {
  if (!d->enabled() || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  d->tracking = true;
  d->downAt = event->position();
  d->pressIn();
  event->accept();
}

void Switch::mouseMoveEvent(QMouseEvent* event) {
  if (!d->tracking) return QWidget::mouseMoveEvent(event);
  double dx = event->position().x() - d->downAt.x();
  if (!d->dragging) {
    if (std::abs(dx) <= kSwitchStyle.dragSlop) return;
    d->startDrag();
  }
  if (d->rtl()) dx = -dx;
  d->toggleController().setValue(d->dragFrom + dx / kTravel);
  event->accept();
}

void Switch::mouseReleaseEvent(QMouseEvent* event) {
  if (!d->tracking || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  d->tracking = false;
  // A tap released off the switch is no tap; a drag ends wherever it is released.
  if (!d->dragging && !rect().contains(event->position().toPoint())) d->handleCancel();
  else d->handleRelease();
  event->accept();
}

void Switch::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (d->enabled() && !event->isAutoRepeat() &&
      isActivateKey(key)) {
    d->flip();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void Switch::focusInEvent(QFocusEvent* event) {
  d->focused = true;
  d->keyFocus = FocusMovedByKey::instance().addListener([this] { d->repaint(); });
  d->repaint();
  QWidget::focusInEvent(event);
}

void Switch::focusOutEvent(QFocusEvent* event) {
  d->focused = false;
  d->keyFocus.cancel();
  d->repaint();
  QWidget::focusOutEvent(event);
}

void Switch::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) d->repaint();
  QWidget::changeEvent(event);
}

bool Switch::event(QEvent* event) {
  // A grab taken away mid-gesture cancels it.
  if (event->type() == QEvent::UngrabMouse && d->tracking) {
    d->tracking = false;
    d->handleCancel();
  }
  return QWidget::event(event);
}

}  // namespace brisel
