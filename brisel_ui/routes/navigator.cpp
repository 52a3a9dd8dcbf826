#include "brisel_ui/routes/navigator.h"

#include <QApplication>
#include <QPointer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "brisel_ui/routes/navigator_impl.h"
#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/routes/route_motion_hold.h"
#include "brisel_ui/navigation/back_layer.h"
#include "brisel_ui/navigation/bar_item_presence.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/view_scope.h"
#include "platform/async/completer.h"

namespace brisel {

namespace {

constexpr double kFadeSeconds = 0.2;
constexpr auto kArrivalLimit = std::chrono::milliseconds(200);

double seconds(TickerDuration d) { return std::chrono::duration<double>(d).count(); }

using detail::Drive;
using detail::Route;
using detail::springDrive;

// A page just moved under the navigator takes the scopes there before its picture is taken.
// A refresh may rebuild part of the page: the watchers it deletes are passed over, and those
// it makes that wait for a refresh are taken in a further round.
void takeScopes(QWidget* page) {
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<QPointer<ScopeWatcher>> waiting;
    for (ScopeWatcher* watcher : childrenOfType<ScopeWatcher>(page))
      if (watcher->isRefreshScheduled()) waiting.emplace_back(watcher);
    if (waiting.empty()) return;
    for (const QPointer<ScopeWatcher>& watcher : waiting)
      if (watcher) QCoreApplication::sendPostedEvents(watcher, QEvent::MetaCall);
  }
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

}  // namespace

namespace detail {

Drive springDrive(const ArrivingSimulation& sim, double target) {
  return {[sim](double t) { return sim.x(t); }, [sim](double t) { return sim.dx(t); },
          [sim](double t) { return sim.isDone(t); }, target};
}

void Route::setDragValue(double value) {
  owner->value = value;
  owner->reportFrame();
}

double Route::dragClockStart() {
  owner->ensureTicker();
  return owner->startTime();
}

}  // namespace detail

Navigator::Impl::Impl(Navigator* navigator)
    : q(navigator), watcher(new ScopeWatcher(navigator, [navigator] { navigator->update(); })) {}

void Navigator::Impl::announceAdded(int index) {
  if (hooks.added) hooks.added(pageAt(index), pageAt(index - 1));
  if (hooks.frame) hooks.frame(pageAt(index), index == top ? value : 1, false);
}

void Navigator::Impl::announcePop() {
  if (popAnnounced || top < 0) return;
  popAnnounced = true;
  if (hooks.popping) hooks.popping(pageAt(top), pageAt(top - 1));
  reportFrame();
}

void Navigator::Impl::ensureTicker() {
  if (!ticker) ticker = FrameClock::instance().createTicker([this](TickerDuration e) { tick(e); });
  if (!ticker->isActive()) {
    now = 0;
    ticker->start();
  }
}

void Navigator::Impl::tick(TickerDuration elapsed) {
  now = seconds(elapsed + FrameClock::instance().frameInterval());
  if (Route* dragged = this->dragged()) dragged->stepFollower(now);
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
  if (!drive && !(dragged() && dragged()->followerRunning()) && ticker) ticker->stop();
  q->update();
}

QPixmap Navigator::Impl::shotOf(QWidget* page, QWidget* hole) {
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

void Navigator::Impl::begin(int index, bool pop) {
  top = index;
  popping = pop;
  reversing = pop;
  held = false;
  popAnnounced = false;
  reverseStart.reset();
  dismiss.reset();
  Route& route = this->route(index);
  QWidget* below = pageAt(index - 1);
  topShot = shotOf(route.page);
  belowShot = shotOf(below, route.kind == RouteKind::container ? route.closedCard.data() : nullptr);
  for (const auto& r : routes)
    if (r->page) r->page->hide();
  setMovingScope(true);
  motionListeners.call();
  q->update();
}

void Navigator::Impl::finish() {
  if (top < 0) return;
  if (popping) announcePop();
  value = popping ? 0 : 1;
  reportFrame();
  // A popped route lives to the end of its motion: its drag, if any, finishes below.
  std::unique_ptr<Route> gone;
  if (popping) {
    gone = std::move(routes[std::size_t(top)]);
    routes.erase(routes.begin() + top);
    if (hooks.removed) hooks.removed(gone->page);
    if (gone->page) gone->page->deleteLater();
  }
  Route* draggedRoute = gone ? gone.get() : dragged();
  if (draggedRoute && !draggedRoute->dragging()) draggedRoute = nullptr;
  top = -1;
  popping = reversing = held = false;
  drive.reset();
  dismiss.reset();
  reverseStart.reset();
  if (draggedRoute) draggedRoute->stopFollower();
  topShot = belowShot = QPixmap();
  arriving = false;
  arrivalLimit.cancel();
  if (ticker) ticker->stop();
  if (draggedRoute) finishDrag(*draggedRoute);
  showCurrent();
  setMovingScope(false);
  q->update();
  motionListeners.call();
  for (auto& done : std::exchange(settled, {})) done();
}

void Navigator::Impl::showCurrent() {
  for (std::size_t i = 0; i < routes.size(); ++i) {
    QWidget* page = routes[i]->page;
    if (!page) continue;
    page->setGeometry(q->rect());
    page->setVisible(i + 1 == routes.size());
  }
}

void Navigator::Impl::settleNow(bool force) {
  if (top < 0) return;
  if (following) {
    if (force) abortDrag();
    return;
  }
  if (Route* route = dragged())
    if (auto rest = route->takeFollowerRest()) {
      route->stopFollower();
      rest();
      return;
    }
  value = popping ? 0 : 1;
  finish();
}

void Navigator::Impl::runValueTo(double target, std::optional<double> velocity) {
  const Route& route = this->route(top);
  if (route.transition) {
    if (FrameClock::instance().reducedMotion()) {
      value = target;
      finish();
      return;
    }
    const double from = value;
    const double whole = seconds(target < from ? route.transition->reverse : route.transition->forward);
    const double span = std::abs(target - from) * whole;
    drive = Drive{[from, target, span](double t) { return span > 0 ? from + (target - from) * std::min(t / span, 1.0) : target; },
                  [](double) { return 0.0; }, [span](double t) { return t >= span; }, target};
  } else if (route.kind == RouteKind::fade) {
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

bool Navigator::Impl::guarded() const {
  const PopGuard* guard = guardOf(routes.back()->page);
  return guard && guard->blocks();
}

Navigator::Navigator(QWidget* home, QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>(this)) {
  d->motionScope = new RouteMotionScope(this, false, this);
  d->routes.push_back(std::make_unique<Route>(d.get(), home, RouteKind::card));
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
  d->pushRoute(page, routeKind.value_or(view && view->facts().isMobile ? RouteKind::card : RouteKind::fade), std::nullopt);
}

void Navigator::push(const CardPageRoute& route) { push(route.buildPage(), RouteKind::card); }

void Navigator::push(QWidget* page, PageTransition transition) {
  if (page) d->pushRoute(page, RouteKind::fade, std::move(transition));
}

void Navigator::Impl::pushRoute(QWidget* page, RouteKind kind, std::optional<PageTransition> transition) {
  settleNow(true);
  page->setParent(q);
  page->setGeometry(q->rect());
  takeScopes(page);
  routes.push_back(std::make_unique<Route>(this, page, kind));
  routes.back()->transition = std::move(transition);
  begin(int(routes.size()) - 1, false);
  value = 0;
  announceAdded(top);
  arrive();
}

namespace {

// Sits on a page pushed for a result and hands on, when the page goes, what it closed with.
class PageResult final : public QObject {
 public:
  PageResult(QWidget* page, korvel::async::Completer<QVariant> done) : QObject(page), _done(std::move(done)) {}
  ~PageResult() override { _done.complete(std::move(_value)); }

  // The first close counts: a page on its way out keeps what it closed with.
  bool close(QVariant value) {
    if (_closed) return false;
    _closed = true;
    _value = std::move(value);
    return true;
  }

 private:
  korvel::async::Completer<QVariant> _done;
  QVariant _value;
  bool _closed = false;
};

void popWhenCurrent(Navigator& navigator, QWidget* page) {
  if (navigator.currentPage() == page) {
    navigator.pop();
    return;
  }
  // A route above still leaving: the page goes once it is on top again.
  navigator.whenSettled([on = QPointer<Navigator>(&navigator), page = QPointer<QWidget>(page)] {
    if (on && page && on->currentPage() == page) on->pop();
  });
}

}  // namespace

PagedSheetRoute::PagedSheetRoute(PageBuilder builder) {
  if (builder) _builder = [builder = std::move(builder)](PageClose) { return builder(); };
}

QCoro::Task<QVariant> SheetPagesNavigator::push(PagedSheetRoute route) {
  // Only the page's result holds the completer, so the wait ends with the page. Named before it
  // is awaited: GCC 12 destroys a temporary of a co_await expression twice.
  QCoro::Task<QVariant> closed = korvel::async::awaitProduced<QVariant>([&](korvel::async::Completer<QVariant>& done) {
    auto result = std::make_shared<QPointer<PageResult>>();
    QWidget* page = route.buildPage([result, on = QPointer<Navigator>(this)](QVariant value) {
      PageResult* shown = *result;
      if (!shown || !on || !shown->close(std::move(value))) return;
      popWhenCurrent(*on, static_cast<QWidget*>(shown->parent()));
    });
    if (!page) {
      done.complete(QVariant());
      return;
    }
    *result = new PageResult(page, done);
    Navigator::push(page, RouteKind::card);
  });
  co_return co_await std::move(closed);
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
  QWidget* page = pageAt(top);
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
  topShot = shotOf(pageAt(top));
  runValueTo(1, std::nullopt);
}

void Navigator::arrivalReady(QWidget* page) {
  if (!d->arriving || d->top < 0 || d->pageAt(d->top) != page) return;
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
  auto hold = std::make_unique<RouteMotionHold>(
      [navigators] {
        return std::any_of(navigators.begin(), navigators.end(),
                           [](const QPointer<Navigator>& n) { return n && n->isMoving(); });
      },
      nullptr,
      // A route still at 0 has not begun to come in; a drag shows from its first pixel.
      [navigators] {
        return std::any_of(navigators.begin(), navigators.end(), [](const QPointer<Navigator>& n) {
          return n && n->isMoving() && (n->transitionValue() > 0 || n->userGestureInProgress());
        });
      });
  for (const QPointer<Navigator>& navigator : navigators)
    hold->keep(navigator->addMotionListener([raw = hold.get()] { raw->releaseHeld(); }));
  return hold;
}

void Navigator::openContainer(QWidget* page, QWidget* closedCard, double closedRadius,
                              OpenContainerTransition transition) {
  if (!page) return;
  QWidget* current = currentPage();
  if (transition == OpenContainerTransition::push || !closedCard || !current || !current->isAncestorOf(closedCard)) {
    push(CardPageRoute([page] { return page; }));
    return;
  }
  d->settleNow(true);
  page->setParent(this);
  page->setGeometry(rect());
  takeScopes(page);
  auto route = std::make_unique<Route>(d.get(), page, RouteKind::container);
  route->closedCard = closedCard;
  route->closedRadius = closedRadius;
  route->closedShot = closedCard->grab();
  if (closedCard->isVisible()) route->closedRect = QRectF(closedCard->mapTo(this, QPoint(0, 0)), QSizeF(closedCard->size()));
  d->routes.push_back(std::move(route));
  d->begin(int(d->routes.size()) - 1, false);
  d->value = 0;
  d->announceAdded(d->top);
  d->arrive();
}

bool Navigator::pop() {
  if (d->routes.size() < 2) return false;
  const int last = int(d->routes.size()) - 1;
  if (d->moving() && d->top == last && !d->popping && !d->dragging()) {
    // Closing during the entrance: the close spring starts with the entrance's velocity.
    const double velocity = d->driveVelocity();
    d->popping = d->reversing = true;
    d->captureReverseStart();
    d->announcePop();
    d->runValueTo(0, velocity);
    return true;
  }
  if (d->dragging()) return false;
  finishTransition();
  if (d->routes.size() < 2) return false;
  Route& route = *d->routes.back();
  if (route.kind == RouteKind::container && route.closedCard) {
    // The card is measured again where it now sits.
    d->pageAt(last - 1)->setGeometry(rect());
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
  const bool nextIsCard = index + 1 < count && isCardKind(d->route(index + 1).kind);
  // The route above: moving when it is the moving one, else covering at rest.
  Motion secondary{0};
  if (index + 1 < count) secondary = index + 1 == top && d->moving() ? moving : Motion{};
  if (!nextIsCard) secondary = Motion{0};
  const Route& route = d->route(index);
  const bool followingDrag = d->following && !d->dismiss;
  const auto progress = [&] {
    const Route& moving = d->route(top);
    return dragProgress(moving.follower().position(), d->axis, moving.dragSize());
  };
  BarItems base;
  if (nextIsCard && !secondary.dismissed()) {
    base = {true, true, !secondary.inView(), std::nullopt};
    const bool coveredByContainer = index + 1 == top && d->route(top).kind == RouteKind::container;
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
  return d->route(index).kind;
}
QWidget* Navigator::pageAt(int index) const { return d->pageAt(index); }

void Navigator::setRouteHooks(RouteHooks hooks) {
  d->hooks = std::move(hooks);
  for (int i = 0; i < int(d->routes.size()); ++i) d->announceAdded(i);
}

QWidget* Navigator::currentPage() const { return d->routes.empty() ? nullptr : d->routes.back()->page.data(); }
bool Navigator::isMoving() const { return d->moving(); }
bool Navigator::userGestureInProgress() const { return d->dragging(); }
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

void Navigator::resizeEvent(QResizeEvent*) {
  if (!d->moving()) d->showCurrent();
}

}  // namespace brisel
