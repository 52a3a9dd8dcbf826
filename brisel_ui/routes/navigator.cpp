#include "brisel_ui/routes/navigator.h"

#include <QApplication>
#include <QInputDevice>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/motion/drag_follower.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/routes/route_motion_hold.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/navigation/bar_item_presence.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/kit_helpers.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/view_scope.h"

namespace brisel {

namespace {

constexpr double kEdgeShadowWidth = 36;
constexpr double kFadeSeconds = 0.2;
constexpr auto kArrivalLimit = std::chrono::milliseconds(200);
// The card's edge shadow: black at 0.04 × the falling half of a normal curve.
constexpr double kEdgeShadowAlpha[] = {0.04 * 0.5, 0.04 * 0.3085, 0.04 * 0.1587, 0.04 * 0.0668, 0.04 * 0.0228, 0};

double seconds(TickerDuration d) { return std::chrono::duration<double>(d).count(); }

// A value run: its position and velocity at a time since it began, and when it is over.
struct Drive {
  std::function<double(double)> x;
  std::function<double(double)> dx;
  std::function<bool(double)> done;
  double target = 1;
  double start = 0;
};

Drive springDrive(const ArrivingSimulation& sim, double target) {
  return {[sim](double t) { return sim.x(t); }, [sim](double t) { return sim.dx(t); },
          [sim](double t) { return sim.isDone(t); }, target};
}

struct Route {
  QPointer<QWidget> page;
  RouteKind kind = RouteKind::card;
  // The container transform's card: where it sat, its outline and its picture.
  QPointer<QWidget> closedCard;
  QRectF closedRect;
  double closedRadius = 0;
  QPixmap closedShot;
};

// A page just moved under the navigator takes the scopes there before its picture is taken.
void takeScopes(QWidget* page) {
  for (ScopeWatcher* watcher : childrenOfType<ScopeWatcher>(page))
    QCoreApplication::sendPostedEvents(watcher, QEvent::MetaCall);
}

// Card routes take part in each other's motion; a fade route covers without lifting.
bool isCardKind(RouteKind kind) { return kind != RouteKind::fade; }

// An animation value and its status, for the in-view rule.
struct Motion {
  double value = 1;
  bool forward = false;
  bool reverse = false;
  bool dismissed() const { return !forward && !reverse && value <= 0; }
  bool running() const { return forward || reverse; }
  bool completed() const { return !running() && value >= 1; }
  // Completed, coming in above 0, or leaving but still at 1.
  bool inView() const { return completed() || (forward && value > 0) || (reverse && value == 1); }
};

PopGuard* guardOf(QWidget* page) {
  return page ? childOfType<PopGuard>(page, Qt::FindDirectChildrenOnly) : nullptr;
}

void drawScaled(QPainter& p, const QPixmap& shot, const QRectF& rect) {
  if (shot.isNull()) return;
  p.drawPixmap(rect, shot, QRectF(QPointF(0, 0), QSizeF(shot.size())));
}

}  // namespace

struct Navigator::Impl {
  explicit Impl(Navigator* navigator)
      : q(navigator), watcher(new ScopeWatcher(navigator, [navigator] { navigator->update(); })) {}

  Navigator* q;
  ScopeWatcher* watcher;
  std::vector<Route> routes;
  RouteMotionScope* motionScope = nullptr;

  // The moving route: index, the pictures, its value and how it runs.
  int top = -1;
  bool popping = false;
  bool reversing = false;
  bool held = false;
  QPixmap topShot;
  QPixmap belowShot;
  double value = 1;
  std::optional<Drive> drive;
  std::optional<DragDismiss> dismiss;
  std::optional<ReverseStart> reverseStart;

  // The drag and its follower.
  bool dragging = false;
  bool following = false;
  DragAxis axis = DragAxis::horizontal;
  QPointF anchor;
  QSizeF dragSize;
  QPointF dragOffset;
  double overdrag = 0;
  DragFollower follower;
  QPointer<QWidget> savedFocus;

  // Pointer tracking for the gesture.
  bool pointerDown = false;
  bool pointerMouse = true;
  QPointF pressGlobal;
  QPointF lastGlobal;
  VelocityTracker samples;

  std::unique_ptr<Ticker> ticker;
  double now = 0;
  CallbackList<> motionListeners;
  // An entrance waiting for its page to be ready.
  bool arriving = false;
  korvel::Subscription arrivalLimit;
  std::vector<std::function<void()>> settled;
  RouteHooks hooks;
  // The moving route's pop was told to the hooks; the dragged page.
  bool popAnnounced = false;
  QPointer<QWidget> dragPage;

  QWidget* pageAt(int index) const {
    return index >= 0 && index < int(routes.size()) ? routes[std::size_t(index)].page.data() : nullptr;
  }
  void reportFrame() {
    if (hooks.frame && top >= 0) hooks.frame(pageAt(top), value, reversing);
  }
  void announceAdded(int index) {
    if (hooks.added) hooks.added(pageAt(index), pageAt(index - 1));
    if (hooks.frame) hooks.frame(pageAt(index), index == top ? value : 1, false);
  }
  void announcePop() {
    if (popAnnounced || top < 0) return;
    popAnnounced = true;
    if (hooks.popping) hooks.popping(pageAt(top), pageAt(top - 1));
    reportFrame();
  }

  bool rightToLeft() const { return q->layoutDirection() == Qt::RightToLeft; }
  int sign() const { return readingSign(rightToLeft()); }
  bool moving() const { return top >= 0; }
  double width() const { return q->width(); }

  const ThemeData& theme() const { return Theme::of(*watcher); }
  QColor pageColor() const { return theme().colorScheme().surfaceForLevel(SurfaceLevel::page).toQColor(); }
  QColor lowestColor() const { return theme().colorScheme().surfaceContainerLowest.toQColor(); }
  QColor surfaceColor() const { return theme().colorScheme().surface.toQColor(); }
  bool isLight() const { return theme().brightness() == Brightness::light; }

  void setMovingScope(bool moving) {
    if (motionScope) motionScope->setValue(moving);
  }

  void ensureTicker() {
    if (!ticker) ticker = FrameClock::instance().createTicker([this](TickerDuration e) { tick(e); });
    if (!ticker->isActive()) {
      now = 0;
      ticker->start();
    }
  }

  // The first tick already shows one frame of motion.
  double startTime() const { return ticker && ticker->isActive() ? now : 0; }

  void tick(TickerDuration elapsed) {
    now = seconds(elapsed + FrameClock::instance().frameInterval());
    if (follower.isAnimating()) stepFollower();
    if (drive && !held) {
      const double t = now - drive->start;
      if (drive->done(t)) {
        value = drive->target;
        drive.reset();
        finish();
        return;
      }
      value = drive->x(t);
      reportFrame();
    }
    if (!drive && !follower.isAnimating() && ticker) ticker->stop();
    q->update();
  }

  // Follower.
  void followTo(QPointF target, const SpringDescription& spring, std::optional<QPointF> velocity, bool endsOnArrival,
                std::function<void()> onRest) {
    ensureTicker();
    follower.animateTo(target, spring, startTime(), velocity, endsOnArrival, std::move(onRest));
  }

  void stepFollower() {
    const bool rested = follower.step(now);
    onFollow();
    if (!rested) return;
    if (auto rest = follower.takeOnRest()) rest();
  }

  void onFollow() {
    if (top < 0) return;
    if (routes[std::size_t(top)].kind == RouteKind::container) return;  // painted from the follower directly
    if (const auto v = dragValue(follower.position().x(), dragSize.width())) {
      value = v->value;
      overdrag = v->overdrag;
      reportFrame();
    }
  }

  // Pictures and the start and end of a motion.
  QPixmap shotOf(QWidget* page, QWidget* hole = nullptr) {
    const QSize size = q->size();
    if (!page || size.isEmpty()) return {};
    if (page->size() != size) page->setGeometry(q->rect());
    page->ensurePolished();
    const qreal ratio = q->devicePixelRatioF();
    QPixmap shot(size * ratio);
    shot.setDevicePixelRatio(ratio);
    shot.fill(pageColor());
    QRegion region(QRect(QPoint(0, 0), size));
    if (hole) region -= QRect(hole->mapTo(page, QPoint(0, 0)), hole->size());
    page->render(&shot, {}, region, QWidget::DrawChildren | QWidget::DrawWindowBackground);
    return shot;
  }

  void begin(int index, bool pop) {
    top = index;
    popping = pop;
    reversing = pop;
    held = false;
    popAnnounced = false;
    reverseStart.reset();
    dismiss.reset();
    Route& route = routes[std::size_t(index)];
    QWidget* below = routes[std::size_t(index - 1)].page;
    topShot = shotOf(route.page);
    belowShot = shotOf(below, route.kind == RouteKind::container ? route.closedCard.data() : nullptr);
    for (Route& r : routes)
      if (r.page) r.page->hide();
    setMovingScope(true);
    motionListeners.call();
    q->update();
  }

  void finish() {
    if (top < 0) return;
    if (popping) announcePop();
    value = popping ? 0 : 1;
    reportFrame();
    if (popping) {
      Route gone = std::move(routes[std::size_t(top)]);
      routes.erase(routes.begin() + top);
      if (hooks.removed) hooks.removed(gone.page);
      if (gone.page) gone.page->deleteLater();
    }
    top = -1;
    popping = reversing = held = false;
    drive.reset();
    dismiss.reset();
    reverseStart.reset();
    follower.stop();
    topShot = belowShot = QPixmap();
    arriving = false;
    arrivalLimit.cancel();
    if (ticker) ticker->stop();
    if (dragging) finishDrag();
    showCurrent();
    setMovingScope(false);
    q->update();
    motionListeners.call();
    for (auto& done : std::exchange(settled, {})) done();
  }

  void showCurrent() {
    for (std::size_t i = 0; i < routes.size(); ++i) {
      QWidget* page = routes[i].page;
      if (!page) continue;
      page->setGeometry(q->rect());
      page->setVisible(i + 1 == routes.size());
    }
  }

  // A drag ended without a release: the page goes back to rest.
  void abortDrag() {
    if (!dragging) return;
    follower.stop();
    savedFocus = nullptr;
    following = false;
    popping = false;
    value = 1;
    finish();
  }

  // Jumps a running motion to where it was going; a finger still on the page keeps it
  // unless `force`.
  void settleNow(bool force = false) {
    if (top < 0) return;
    if (following) {
      if (force) abortDrag();
      return;
    }
    if (auto rest = follower.takeOnRest()) {
      follower.stop();
      rest();
      return;
    }
    value = popping ? 0 : 1;
    finish();
  }


  void runValueTo(double target, std::optional<double> velocity) {
    const Route& route = routes[std::size_t(top)];
    if (route.kind == RouteKind::fade) {
      const double from = value;
      const double span = std::abs(target - from) * kFadeSeconds;
      drive = Drive{[from, target, span](double t) { return span > 0 ? from + (target - from) * std::min(t / span, 1.0) : target; },
                    [](double) { return 0.0; }, [span](double t) { return t >= span; }, target};
    } else if (route.kind == RouteKind::container) {
      const bool open = target == 1;
      const double v = velocity.value_or(open ? (target - value) * openSpeed() : 0);
      drive = springDrive(routeDrive(open ? openSpring() : closeSpring(), value, target, v), target);
    } else {
      drive = springDrive(routeDrive(pushSpring(), value, target, velocity.value_or((target - value) * 9)), target);
    }
    ensureTicker();
    drive->start = startTime();
  }

  double driveVelocity() const { return drive ? drive->dx(now - drive->start) : 0; }

  // The frame ends of the container transform, the card scaled with the page it sits on.
  FrameEnds frameEnds(const Route& route, double covered) const {
    const QRectF full(QPointF(0, 0), QSizeF(q->size()));
    QRectF closed = route.closedRect.isEmpty() ? full : route.closedRect;
    const double s = 1 - recedeFactor(full.width()) * covered;
    const QPointF mid = full.center();
    closed = QRectF(mid + (closed.topLeft() - mid) * s, closed.size() * s);
    const double measured = route.closedRect.width();
    return {closed, full, measured > 0 ? route.closedRadius * closed.width() / measured : route.closedRadius, 0};
  }

  ZoomFrame currentFrame(const Route& route) const {
    const FrameEnds ends = frameEnds(route, value);
    if (dismiss) return dismissFrame(ends, value, dismiss->scale(), dismiss->center());
    if (dragging) return dragFrame(dragSize, follower.position(), axis, anchor, rightToLeft());
    if (reversing) return reversingFrame(ends, value, reverseStart);
    return openingFrame(ends, value);
  }

  void captureReverseStart() {
    const Route& route = routes[std::size_t(top)];
    reverseStart.reset();
    if (route.kind != RouteKind::container || dismiss || q->size().isEmpty() || !(value > 0 && value < 1)) return;
    const FrameEnds ends = frameEnds(route, value);
    reverseStart = ReverseStart{value, lerpFrame(ends, value), openingFrame(ends, value)};
  }

  // Drag.
  void finishDrag() {
    dragging = following = false;
    if (QPointer<QWidget> page = std::exchange(dragPage, nullptr); page && hooks.dragEnded) hooks.dragEnded(page);
    overdrag = 0;
    follower.reset();
    if (QPointer<QWidget> focus = std::exchange(savedFocus, nullptr)) {
      FrameClock::instance().addPostFrameCallback([this, focus, self = QPointer<Navigator>(q)] {
        if (!self || !focus || routes.empty()) return;
        QWidget* current = routes.back().page;
        if (current && current->isAncestorOf(focus) && !current->isAncestorOf(QApplication::focusWidget()))
          focus->setFocus();
      });
    }
  }

  void startDragDismiss() {
    const Route& route = routes[std::size_t(top)];
    const QSizeF size = dragSize;
    const ZoomFrame frame = dragFrame(size, follower.position(), axis, anchor, rightToLeft());
    const QPointF followVelocity = follower.velocity();
    const double s = size.width() > 0 ? frame.rect.width() / size.width() : 1;
    const bool vertical = axis == DragAxis::vertical;
    const double a = vertical ? followVelocity.y() : followVelocity.x();
    const double e = vertical ? size.height() : size.width();
    const double scaleVelocity = e > 0 ? -0.4 * a / (0.6 * e) : 0;
    const QPointF mid(size.width() / 2, size.height() / 2);
    const QPointF v(rightToLeft() ? -followVelocity.x() : followVelocity.x(), followVelocity.y());
    const QPointF centerVelocity = v - (anchor - mid) * scaleVelocity;
    const QRectF closedRect = route.closedRect.isEmpty() ? QRectF(QPointF(0, 0), size) : route.closedRect;
    const double width = size.width();
    dismiss.emplace(value, s, scaleVelocity, frame.rect.center(), centerVelocity, [closedRect, mid, width](double u) {
      const double k = 1 - recedeFactor(width) * u;
      const QRectF r(mid + (closedRect.topLeft() - mid) * k, closedRect.size() * k);
      return DragDismiss::Target{width > 0 ? r.width() / width : 1, r.center()};
    });
    drive = Drive{[this](double t) { return dismiss->x(t); }, [](double) { return 0.0; },
                  [this](double t) { return dismiss->isDone(t); }, 0};
    popping = reversing = true;
    following = false;
    announcePop();
    ensureTicker();
    drive->start = startTime();
  }

  // Painting.
  void paintCard(QPainter& p, const QPixmap& shot, const CardMotion& m, bool shadow) {
    const QRectF bounds(QPointF(0, 0), QSizeF(q->size()));
    const QRectF card = cardRect(bounds, m, q->devicePixelRatioF(), rightToLeft());
    if (shadow && isLight() && m.primary < 1) {
      const double edge = rightToLeft() ? card.right() : card.left();
      const double outward = rightToLeft() ? kEdgeShadowWidth : -kEdgeShadowWidth;
      QLinearGradient gradient(edge, 0, edge + outward, 0);
      for (int i = 0; i < 6; ++i) gradient.setColorAt(i / 5.0, QColor(0, 0, 0, int(std::lround(kEdgeShadowAlpha[i] * 255))));
      p.fillRect(QRectF(std::min(edge, edge + outward), card.top(), kEdgeShadowWidth, card.height()), gradient);
    }
    p.fillRect(card, pageColor());
    drawScaled(p, shot, card);
  }

  void paintDim(QPainter& p, double amount) {
    if (amount <= 0) return;
    QColor black(Qt::black);
    black.setAlphaF(float(amount));
    p.fillRect(q->rect(), black);
  }

  void paintContainer(QPainter& p, const Route& route) {
    const double v = value;
    const QRectF bounds(QPointF(0, 0), QSizeF(q->size()));
    const QRectF receded = cardRect(bounds, {.secondary = v, .nextRecedes = true}, q->devicePixelRatioF(), false);
    // Only the margins the receded page leaves need the page colour.
    if (receded != bounds) {
      QPainterPath margins;
      margins.addRect(bounds);
      margins.addRect(receded);
      margins.setFillRule(Qt::OddEvenFill);
      p.fillPath(margins, pageColor());
    }
    drawScaled(p, belowShot, receded);
    paintDim(p, coverDim(v, true));
    const ZoomFrame frame = currentFrame(route);
    if (isLight()) {
      // The shadow is soft throughout: drawn at a quarter of the size, it costs a sixteenth.
      constexpr double kShadowScale = 4;
      p.save();
      p.scale(kShadowScale, kShadowScale);
      const QRectF small(frame.rect.topLeft() / kShadowScale, frame.rect.size() / kShadowScale);
      paintZoomFrameShadow(p, small, frame.radius / kShadowScale, frame.shadowBlur / kShadowScale,
                           frame.shadowOffsetY / kShadowScale, v);
      p.restore();
    }
    // Pictures fill the frame's outline through a texture brush: cheaper than a clip path.
    QPainterPath outline;
    if (frame.radius > 0) outline = roundedSuperellipsePath(frame.rect, frame.radius);
    else outline.addRect(frame.rect);
    const auto fillWith = [&](const QPixmap& shot, const QRectF& target) {
      QPixmap texture = shot;  // shared: only its pixel ratio differs
      texture.setDevicePixelRatio(1);
      QBrush brush(texture);
      const double scale = target.width() / texture.width();
      brush.setTransform(QTransform::fromTranslate(target.left(), target.top()).scale(scale, scale));
      // A brush repeats its texture: a picture smaller than the frame stops at its own edge.
      p.save();
      p.setClipRect(target, Qt::IntersectClip);
      p.fillPath(outline, brush);
      p.restore();
    };
    const double openOpacity = openFade(v, false);
    // Under an opaque page (its picture is taken on the page colour) nothing shows.
    if (openOpacity < 1 || topShot.isNull()) {
      QColor under = pageColor();
      under.setAlphaF(float(std::clamp(v, 0.0, 1.0)));
      p.fillPath(outline, under);
    }
    const auto paintOpen = [&] {
      const double opacity = openOpacity;
      if (opacity <= 0) return;
      p.setOpacity(opacity);
      if (topShot.isNull()) p.fillPath(outline, pageColor());
      else fillWith(topShot, frame.rect);
      p.setOpacity(1);
    };
    const auto paintClosed = [&] {
      const double opacity = closedFade(v, false);
      const double measured = route.closedRect.width();
      if (route.closedShot.isNull() || measured <= 0 || opacity <= 0) return;
      const double scale = frame.rect.width() / measured;
      p.setOpacity(opacity);
      fillWith(route.closedShot, QRectF(frame.rect.topLeft(), route.closedRect.size() * scale));
      p.setOpacity(1);
    };
    if (reversing) {
      paintOpen();
      paintClosed();
    } else {
      paintClosed();
      paintOpen();
    }
  }

  void paint(QPainter& p) {
    const QRectF bounds(QPointF(0, 0), QSizeF(q->size()));
    if (top < 0) {
      p.fillRect(bounds, pageColor());
      return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    const Route& route = routes[std::size_t(top)];
    switch (route.kind) {
      case RouteKind::card: {
        p.fillRect(bounds, lowestColor());
        const double covered = value + overdrag;
        paintCard(p, belowShot, {.secondary = value, .nextOverdrag = overdrag}, false);
        paintDim(p, coverDim(covered, false));
        paintCard(p, topShot, {.primary = value, .overdrag = overdrag}, true);
        break;
      }
      case RouteKind::fade:
        p.fillRect(bounds, pageColor());
        drawScaled(p, belowShot, bounds);
        if (dragging) {
          paintCard(p, topShot, {.primary = value, .overdrag = overdrag}, true);
        } else {
          p.setOpacity(std::clamp(value, 0.0, 1.0));
          drawScaled(p, topShot, bounds);
          p.setOpacity(1);
        }
        break;
      case RouteKind::container:
        paintContainer(p, route);
        break;
    }
  }

  // Pointer handling of the gesture.
  // Pointer positions of the last 0.1 s, for the release velocity.
  bool handlePointer(QEvent* event) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const double t = mouse->timestamp() / 1000.0;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton || routes.size() < 2 || moving() || guarded()) return false;
        pointerDown = true;
        pointerMouse = mouse->pointingDevice() && mouse->pointingDevice()->type() == QInputDevice::DeviceType::Mouse;
        pressGlobal = lastGlobal = mouse->globalPosition();
        samples.clear();
        samples.add(t, pressGlobal);
        return false;
      case QEvent::MouseMove: {
        if (!pointerDown) return false;
        const QPointF global = mouse->globalPosition();
        samples.add(t, global);
        if (!dragging) {
          const QPointF d = global - pressGlobal;
          const double slop = dragSlop(pointerMouse);
          if (std::hypot(d.x(), d.y()) <= slop) return false;
          const bool twoAxis = routes.back().kind == RouteKind::container;
          const DragAxis decided =
              twoAxis ? dismissAxis(d, sign()) : (d.x() * sign() > slop ? DragAxis::horizontal : DragAxis::none);
          if (decided == DragAxis::none) {
            pointerDown = false;
            return false;
          }
          startDrag(q->mapFromGlobal(pressGlobal), decided);
          lastGlobal = pressGlobal;
        }
        const QPointF delta = global - lastGlobal;
        lastGlobal = global;
        q->updateDrag(QPointF(delta.x() * sign(), delta.y()));
        return true;
      }
      case QEvent::MouseButtonRelease: {
        pointerDown = false;
        if (!dragging || !following) return false;
        const QPointF v = samples.velocity();
        q->endDrag(QPointF(v.x() * sign(), v.y()));
        return true;
      }
      default:
        return false;
    }
  }

  void arrive();
  void releaseArrival();

  bool guarded() const {
    const PopGuard* guard = guardOf(routes.back().page);
    return guard && guard->blocks();
  }

  bool startDrag(QPointF position, DragAxis dragAxis) {
    if (routes.size() < 2 || moving() || dragging || guarded()) return false;
    const int index = int(routes.size()) - 1;
    const RouteKind kind = routes.back().kind;
    QWidget* focus = QApplication::focusWidget();
    savedFocus = routes.back().page && routes.back().page->isAncestorOf(focus) ? focus : nullptr;
    begin(index, false);
    dragging = following = true;
    axis = kind == RouteKind::container ? dragAxis : DragAxis::horizontal;
    anchor = position;
    dragSize = QSizeF(q->size());
    dragOffset = {};
    follower.reset();
    value = kind == RouteKind::container ? 0.999999 : 1;
    dragPage = routes.back().page;
    if (hooks.dragStarted) hooks.dragStarted(dragPage);
    return true;
  }
};

Navigator::Navigator(QWidget* home, QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>(this)) {
  d->motionScope = new RouteMotionScope(this, false, this);
  d->routes.push_back({home, RouteKind::card});
  if (home) home->setParent(this);
  d->showCurrent();
  qApp->installEventFilter(this);
}

Navigator* Navigator::of(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* navigator = dynamic_cast<Navigator*>(w)) return navigator;
  return nullptr;
}

Navigator::~Navigator() {
  qApp->removeEventFilter(this);
  d->ticker.reset();
}

void Navigator::push(QWidget* page, std::optional<RouteKind> routeKind) {
  if (!page) return;
  // Read, not followed: the kind is settled once per push.
  const ViewScope* view = ScopeBase::nearest<ViewScope>(this);
  const RouteKind kind = routeKind.value_or(view && view->facts().isMobile ? RouteKind::card : RouteKind::fade);
  d->settleNow(true);
  page->setParent(this);
  page->setGeometry(rect());
  takeScopes(page);
  d->routes.push_back({page, kind});
  d->begin(int(d->routes.size()) - 1, false);
  d->value = 0;
  d->announceAdded(d->top);
  d->arrive();
}

namespace {

// The arrival holds anywhere on `page`, but not on the pages of navigators nested in it.
std::vector<ArrivalHold*> arrivalHoldsOf(QWidget* page) {
  std::vector<ArrivalHold*> holds = childrenOfType<ArrivalHold>(page);
  std::erase_if(holds, [page](ArrivalHold* hold) {
    for (QObject* o = hold->parent(); o && o != page; o = o->parent())
      if (dynamic_cast<Navigator*>(o)) return true;
    return false;
  });
  return holds;
}

}  // namespace

void Navigator::Impl::arrive() {
  QWidget* page = routes[std::size_t(top)].page;
  const auto holds = arrivalHoldsOf(page);
  const bool waiting = std::any_of(holds.begin(), holds.end(), [](const ArrivalHold* h) { return !h->ready(); });
  if (!waiting) {
    runValueTo(1, std::nullopt);
    return;
  }
  arriving = true;
  arrivalLimit = FrameClock::instance().clock().startTimer(kArrivalLimit, [this] { releaseArrival(); });
}

void Navigator::Impl::releaseArrival() {
  if (!arriving || top < 0) return;
  arriving = false;
  arrivalLimit.cancel();
  topShot = shotOf(routes[std::size_t(top)].page);
  runValueTo(1, std::nullopt);
}

void Navigator::arrivalReady(QWidget* page) {
  if (!d->arriving || d->top < 0 || d->routes[std::size_t(d->top)].page != page) return;
  const auto holds = arrivalHoldsOf(page);
  if (std::all_of(holds.begin(), holds.end(), [](const ArrivalHold* h) { return h->ready(); })) d->releaseArrival();
}

ArrivalHold::ArrivalHold(QWidget* owner, bool ready) : QObject(owner), _ready(ready) {}

void ArrivalHold::setReady(bool ready) {
  if (_ready == ready) return;
  _ready = ready;
  auto* owner = qobject_cast<QWidget*>(parent());
  if (!ready || !owner) return;
  // Every navigator around tells whether the page the hold sits on may come in now.
  for (QWidget* w = owner; w && w->parentWidget(); w = w->parentWidget())
    if (auto* navigator = dynamic_cast<Navigator*>(w->parentWidget())) navigator->arrivalReady(w);
}

std::unique_ptr<RouteMotionHold> routeMotionHoldOf(QWidget* view) {
  std::vector<QPointer<Navigator>> navigators;
  for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
    if (auto* navigator = dynamic_cast<Navigator*>(w)) navigators.emplace_back(navigator);
  auto hold = std::make_unique<RouteMotionHold>([navigators] {
    return std::any_of(navigators.begin(), navigators.end(), [](const QPointer<Navigator>& n) { return n && n->isMoving(); });
  });
  for (const QPointer<Navigator>& navigator : navigators)
    hold->keep(navigator->addMotionListener([raw = hold.get()] { raw->releaseHeld(); }));
  return hold;
}

void Navigator::openContainer(QWidget* page, QWidget* closedCard, double closedRadius,
                              OpenContainerTransition transition) {
  if (!page) return;
  QWidget* current = currentPage();
  if (transition == OpenContainerTransition::card || !closedCard || !current || !current->isAncestorOf(closedCard)) {
    push(page, RouteKind::card);
    return;
  }
  d->settleNow(true);
  page->setParent(this);
  page->setGeometry(rect());
  takeScopes(page);
  Route route{page, RouteKind::container, closedCard, {}, closedRadius, closedCard->grab()};
  if (closedCard->isVisible()) route.closedRect = QRectF(closedCard->mapTo(this, QPoint(0, 0)), QSizeF(closedCard->size()));
  d->routes.push_back(std::move(route));
  d->begin(int(d->routes.size()) - 1, false);
  d->value = 0;
  d->announceAdded(d->top);
  d->arrive();
}

bool Navigator::pop() {
  if (d->routes.size() < 2) return false;
  const int last = int(d->routes.size()) - 1;
  if (d->moving() && d->top == last && !d->popping && !d->dragging) {
    // Closing during the entrance: the close spring starts with the entrance's velocity.
    const double velocity = d->driveVelocity();
    d->popping = d->reversing = true;
    d->captureReverseStart();
    d->announcePop();
    d->runValueTo(0, velocity);
    return true;
  }
  if (d->dragging) return false;
  finishTransition();
  if (d->routes.size() < 2) return false;
  Route& route = d->routes.back();
  if (route.kind == RouteKind::container && route.closedCard) {
    // The card is measured again where it now sits.
    d->routes[d->routes.size() - 2].page->setGeometry(rect());
    route.closedRect = QRectF(route.closedCard->mapTo(this, QPoint(0, 0)), QSizeF(route.closedCard->size()));
  }
  d->begin(int(d->routes.size()) - 1, true);
  d->value = 1;
  d->announcePop();
  d->runValueTo(0, std::nullopt);
  return true;
}

bool Navigator::maybePop() {
  // An open layer on the page closes first, the newest one, the home page's too.
  if (closeInnermostBackLayer(currentPage())) return true;
  if (d->routes.size() < 2) return false;
  QWidget* page = currentPage();
  PopGuard* guard = guardOf(page);
  if (!guard || !guard->blocks()) return pop();
  guard->_onPop([self = QPointer<Navigator>(this), page = QPointer<QWidget>(page), guard = QPointer<PopGuard>(guard)](bool leave) {
    if (!leave || !self || !page || self->currentPage() != page) return;
    std::function<void()> after = guard ? guard->_afterPop : nullptr;
    self->pop();
    if (after) after();
  });
  return true;
}

korvel::Subscription Navigator::addMotionListener(std::function<void()> listener) {
  return d->motionListeners.add(std::move(listener));
}

void Navigator::whenSettled(std::function<void()> done) {
  if (!d->moving()) done();
  else d->settled.push_back(std::move(done));
}

PopGuard::PopGuard(QWidget* page, Ask onPop, std::function<void()> afterPop)
    : QObject(page), _onPop(std::move(onPop)), _afterPop(std::move(afterPop)) {}

BarItems Navigator::barItemsAt(int index) const {
  const int count = int(d->routes.size());
  if (index < 0 || index >= count) return {};
  const int top = d->moving() ? d->top : count - 1;
  const bool runs = d->moving() && !d->held;
  const Motion moving{d->value, runs && !d->reversing, runs && d->reversing};
  // Own motion: the moving route's, else at rest and complete.
  const Motion primary = index == top && d->moving() ? moving : Motion{};
  const bool nextIsCard = index + 1 < count && isCardKind(d->routes[std::size_t(index + 1)].kind);
  // The route above: moving when it is the moving one, else covering at rest.
  Motion secondary{0};
  if (index + 1 < count) secondary = index + 1 == top && d->moving() ? moving : Motion{};
  if (!nextIsCard) secondary = Motion{0};
  const Route& route = d->routes[std::size_t(index)];
  const bool followingDrag = d->following && !d->dismiss;
  const auto progress = [&] { return dragProgress(d->follower.position(), d->axis, d->dragSize); };
  BarItems base;
  if (nextIsCard && !secondary.dismissed()) {
    base = {true, true, !secondary.inView(), std::nullopt};
    const bool coveredByContainer = index + 1 == top && d->routes[std::size_t(top)].kind == RouteKind::container;
    if (coveredByContainer && followingDrag) base.tracking = coveredTracking(progress());
  } else {
    base = {false, primary.running() || secondary.running(), primary.inView() && !secondary.inView(), std::nullopt};
  }
  if (route.kind != RouteKind::container || index != top || !d->moving()) return base;
  if (followingDrag) return {true, true, true, openTracking(progress())};
  return {true, true, base.shown && !d->dismiss, std::nullopt};
}

int Navigator::depth() const { return int(d->routes.size()); }
std::optional<RouteKind> Navigator::routeKindAt(int index) const {
  if (index < 0 || index >= depth()) return std::nullopt;
  return d->routes[std::size_t(index)].kind;
}
QWidget* Navigator::pageAt(int index) const { return d->pageAt(index); }

void Navigator::setRouteHooks(RouteHooks hooks) {
  d->hooks = std::move(hooks);
  for (int i = 0; i < int(d->routes.size()); ++i) d->announceAdded(i);
}

QWidget* Navigator::currentPage() const { return d->routes.empty() ? nullptr : d->routes.back().page.data(); }
bool Navigator::isMoving() const { return d->moving(); }
bool Navigator::userGestureInProgress() const { return d->dragging; }
double Navigator::transitionValue() const { return d->moving() ? d->value : 1; }
bool Navigator::transitionReverses() const { return d->moving() && d->reversing; }

void Navigator::finishTransition() { d->settleNow(); }

void Navigator::holdTransitionAt(double value) {
  if (!d->moving()) return;
  d->held = true;
  d->value = value;
  d->reportFrame();
  if (d->reversing) d->captureReverseStart();
  if (d->ticker) d->ticker->stop();
  update();
}

void Navigator::paintTransition(QPainter& painter) { d->paint(painter); }

bool Navigator::startDrag(QPointF position, DragAxis axis) { return d->startDrag(position, axis); }

void Navigator::updateDrag(QPointF delta) {
  if (!d->dragging || !d->following) return;
  const bool first = d->dragOffset.isNull() && !d->follower.isAnimating();
  d->dragOffset += delta;
  if (d->routes.back().kind == RouteKind::container) {
    d->followTo(resistedOffset(d->dragOffset, d->axis, d->dragSize), first ? firstFollowSpring() : dragFollowSpring(),
                std::nullopt, false, nullptr);
  } else {
    d->followTo(QPointF(dragBackTarget(d->dragOffset.x(), d->dragSize.width()), 0), dragFollowSpring(), std::nullopt,
                false, nullptr);
  }
}

void Navigator::endDrag(QPointF velocity) {
  if (!d->dragging || !d->following) return;
  d->following = false;
  d->follower.stop();
  const double w = d->dragSize.width();
  if (d->routes.back().kind == RouteKind::container) {
    if (shouldDismiss(d->dragOffset, velocity, d->axis)) {
      d->startDragDismiss();
    } else {
      d->followTo({}, returnSpring(), std::nullopt, false, [this] {
        d->value = 1;
        d->finish();
      });
    }
    return;
  }
  const bool pops = dragBackPops(d->dragOffset.x(), velocity.x(), w);
  const double b = releaseVelocity(w > 0 ? velocity.x() / w : 0);
  if (pops && d->overdrag <= 0) {
    d->popping = d->reversing = true;
    d->announcePop();
    d->drive = springDrive(routeDrive(releaseSpring(), d->value, 0, -b), 0);
    d->ensureTicker();
    d->drive->start = d->startTime();
    return;
  }
  d->followTo(QPointF(pops ? w : 0, 0), releaseSpring(), QPointF(b * w, 0), pops, [this, pops] {
    d->value = pops ? 0 : 1;
    d->popping = pops;
    d->finish();
  });
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the application passes here: input first, then whether it is ours.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
      break;
    default:
      return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || (widget != this && !isAncestorOf(widget))) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
      // Input ends a motion at once; a drag keeps its own.
      if (d->moving() && (!d->following || d->held)) d->settleNow(d->held);
      break;
    default:
      break;
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      return d->handlePointer(event);
    default:
      return false;
  }
}

void Navigator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  d->paint(painter);
}

void Navigator::resizeEvent(QResizeEvent*) {
  if (!d->moving()) d->showCurrent();
}

}  // namespace brisel
