#include "brisel_ui/overlays/snap_sheet.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/modal_focus.h"
#include "brisel_ui/overlays/snap_sheet_model.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/overlays/sheet_scroll.h"
#include "brisel_ui/overlays/sheet_support.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

using namespace std::chrono_literals;

constexpr auto kRouteDuration = 500ms;
// The route's springs come to rest this close to their target.
constexpr double kRouteRestDistance = 0.001;
constexpr double kRouteRestVelocity = 0.02;
// A continuous wheel gesture steps once, then again only after this pause.
constexpr auto kWheelGate = 500ms;
// A covering sheet's barrier is lighter, so the sheets do not stack into black.
constexpr double kCoveringBarrier = 0.6;
// How much a covered sheet shrinks and rises at most.
constexpr double kCoveredShrink = 0.0796;
constexpr double kCoveredRise = 10;
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// The content's height for `width`: its height for the width, else its size hint.
double fittedHeight(QWidget* content, int width) {
  if (content->hasHeightForWidth()) return content->heightForWidth(width);
  const QSize hint = content->sizeHint();
  return hint.isValid() ? hint.height() : kNoLimit;
}

// The card's rounded outline; its bottom corners round off as the sheet collapses.
QPainterPath snapCardOutline(const QRectF& card, double inset) {
  const SheetCorners c = detail::SheetModel::cornerRadii({}, inset);
  return roundedSuperellipsePath(card, CornerRadii{c.topLeft, c.topRight, c.bottomRight, c.bottomLeft});
}

}  // namespace

struct SnapSheetRoute::Private final : SnapSheetRouteControl {
  SnapSheetRoute* q = nullptr;
  QWidget* content = nullptr;
  Options options;
  FrameClock* clock = nullptr;
  std::unique_ptr<AnimationController> route;
  std::shared_ptr<detail::SheetModel> model;
  std::shared_ptr<SheetDismissNotifier> dismissSlot = std::make_shared<SheetDismissNotifier>();
  korvel::Subscription routeTicks;
  korvel::Subscription routeStatus;
  korvel::Subscription modelChanges;
  ScopeWatcher* watcher = nullptr;
  detail::ModalFocus* focus = nullptr;
  ThemeDataPtr theme;
  QPointer<SnapSheetRoute> covered;
  double coverRoute = 0;
  double coverGrowth = 0;
  bool openedOnce = false;
  bool dragging = false;
  bool barrierPressed = false;
  double lastY = 0;
  double velocity = 0;
  double laidOutHeight = 0;
  bool laying = false;
  QRectF maskedCard;
  double maskedInset = -1;
  FrameClock::TimePoint lastMove{};
  std::optional<FrameClock::TimePoint> lastWheel;

  std::unique_ptr<Ticker> routeTicker;
  std::optional<detail::SheetSpring> routeSpring;
  double routeTarget = 1;

  double value() const override { return route->value(); }
  bool isClosing() const override { return route->status() == AnimationStatus::reverse; }
  void setValue(double v) override {
    routeSpring.reset();
    if (routeTicker) routeTicker->stop();
    route->setValue(v);
  }
  void animateOpen(double velocity) override { runRoute(1, velocity); }
  // A release that asks for dismissal: the page's handler decides (the sheet springs back
  // unless it closes it), else the sheet leaves with the release's velocity.
  void dismissWithVelocity(double velocity) override {
    if (dismissSlot->value()) {
      runRoute(1, 0);
      q->dismissByBarrier();
      return;
    }
    runRoute(0, velocity);
  }

  // Opening and closing run on springs, starting with the velocity the finger left.
  void runRoute(double target, double velocity) {
    const double from = route->value();
    const detail::SpringParams p = detail::sheetSpringParams(false, target - from, velocity);
    routeSpring.emplace(target, p.dampingRatio, from - target, p.velocity, kRouteRestDistance, kRouteRestVelocity);
    routeTarget = target;
    if (!routeTicker) routeTicker = clock->createTicker([this](TickerDuration elapsed) { stepRoute(elapsed); });
    routeTicker->stop();
    routeTicker->start();
  }

  void stepRoute(TickerDuration elapsed) {
    if (!routeSpring) return;
    const double t = std::chrono::duration<double>(elapsed).count();
    if (routeSpring->isDone(t)) {
      routeSpring.reset();
      routeTicker->stop();
      route->setValue(routeTarget);
      return;
    }
    route->setValue(std::clamp(routeSpring->position(t), 0.0, 1.0), routeTarget >= 1);
  }

  // Where the card stands: scaled in while collapsed, slid down by the route, and shrunk and
  // raised a little while a sheet above covers it.
  struct Placement {
    QRectF card;
    double inset = 0;
  };
  Placement placement() const {
    const double w = q->width();
    const double h = q->height();
    const double v = route->value();
    double k = model->insetFactor();
    if (!openedOnce) k *= std::clamp(v, 0.0, 1.0);
    const double low = model->extents().front();
    const double extent = model->currentExtent();
    const double b = std::max(extent, low);
    const double m = std::max(low - extent, 0.0);
    const double push = coverRoute * coverGrowth * model->progress();
    const double sigma = w > 0 ? 1 - 16 * k / w : 1;
    const double o = (1 - kCoveredShrink * push) * sigma;
    const double tx = w / 2 * (1 - o);
    const double ty = h - b + m + (1 - v) * b - kCoveredRise * push;
    const double t = std::max((b - m + kCoveredRise * push - 8 * k) / o, 0.0);
    return {QRectF(tx, ty, w * o, t * o), k};
  }

  // How far the card at rest stands in from each side: 8 while collapsed, none when expanded.
  int restInset() const { return int(std::lround(8 * model->insetFactor())); }

  // Lays the content out at the model's extent; with fitting, tells the model how tall the
  // content is, so that short content lowers the detents.
  void layout() {
    const double width = q->width();
    const double natural = options.fitsContent ? fittedHeight(content, q->width() - 2 * restInset()) : kNoLimit;
    double extent = model->layoutExtentFor(q->height(), width, 0);
    if (const auto measure = model->takePendingMeasureHeight()) model->recordMeasure(std::min(natural, *measure), *measure);
    const auto place = [&](double at) {
      const double offered = at + model->contentCompensation(at);
      laidOutHeight = options.fitsContent ? std::min(natural, offered) : offered;
      model->setContentExtent(laidOutHeight);
    };
    place(extent);
    if (model->adoptTarget()) place(model->layoutExtent());
    model->fitContent(natural);
    model->afterLayout({});
  }

  void sync() {
    if (laying) return;
    laying = true;
    if (route->value() >= 1) openedOnce = true;
    layout();
    const Placement at = placement();
    // The content is laid out at the card's width at rest: opening and being covered only
    // move it, while the card draws in around it.
    const int side = restInset();
    const QSize size(q->width() - 2 * side, int(std::ceil(laidOutHeight)));
    if (content->size() != size) content->resize(size);
    const QPoint top(side, int(std::lround(at.card.top())));
    if (content->pos() != top) content->move(top);
    clipToCard(at.card.translated(-top), at.inset);
    if (covered) covered->setCover(route->value(), model->progress());
    laying = false;
    q->update();
  }

  // The content shows only inside the card's rounded outline (`card` in its coordinates).
  void clipToCard(const QRectF& card, double inset) {
    if (card == maskedCard && inset == maskedInset) return;
    maskedCard = card;
    maskedInset = inset;
    content->setMask(QRegion(snapCardOutline(card, inset).toFillPolygon().toPolygon(), Qt::WindingFill));
  }

  void uncover() {
    if (covered) covered->setCover(0, 0);
  }
};

SnapSheetRoute::SnapSheetRoute(QWidget* content, Options options, QWidget* parent, FrameClock* clock)
    : QWidget(parent), _d(std::make_unique<Private>()) {
  _d->q = this;
  _d->content = content;
  _d->options = std::move(options);
  _d->clock = clock ? clock : &FrameClock::instance();
  setFocusPolicy(Qt::StrongFocus);
  _d->focus = new detail::ModalFocus(this);
  _d->route = std::make_unique<AnimationController>(*_d->clock, kRouteDuration);
  _d->model = std::make_shared<detail::SheetModel>(*_d, _d->options.detents, _d->options.fitsContent, *_d->clock,
                                                   *_d->clock);
  // What the page inside reads of its sheet.
  new SheetProvider(this, SheetFacts{SheetType::bottomSheet, {}, {}});
  new SheetOverhangScope(this, SheetOverhang{std::shared_ptr<OverhangNotifier>(_d->model, &_d->model->lift()),
                                             _d->options.fitsContent});
  new SheetCornersScope(this, std::shared_ptr<SheetCornersNotifier>(_d->model, &_d->model->corners()));
  new SheetDismissScope(this, _d->dismissSlot);
  new SheetScrollScope(this, CreateSheetScrollController([this](double offset) { return createScrollController(offset); }));
  content->setParent(this);
  _d->routeTicks = _d->route->addListener([this] {
    _d->model->routeAnimationChanged();
    _d->sync();
  });
  _d->routeStatus = _d->route->addStatusListener([this](AnimationStatus status) {
    if (status == AnimationStatus::reverse) _d->model->freezeSettle();
    if (status == AnimationStatus::dismissed) {
      _d->uncover();
      _d->focus->release();
      if (_d->options.dismissed) _d->options.dismissed();
    }
  });
  _d->modelChanges = _d->model->addListener([this] { _d->sync(); });
  _d->watcher = new ScopeWatcher(this, [this] {
    _d->theme = Theme::dataOf(*_d->watcher);
    detail::labelSheet(this, _d->content, detail::sheetTextsOf(*_d->watcher));
    update();
  });
  _d->watcher->refreshNow();
}

SnapSheetRoute::~SnapSheetRoute() {
  _d->routeTicker.reset();
  _d->uncover();
  _d->routeTicks = {};
  _d->routeStatus = {};
  _d->modelChanges = {};
}

detail::SheetModel& SnapSheetRoute::model() { return *_d->model; }
AnimationController& SnapSheetRoute::routeAnimation() const { return *_d->route; }
QWidget* SnapSheetRoute::content() const { return _d->content; }
QRectF SnapSheetRoute::cardRect() const { return _d->placement().card; }

void SnapSheetRoute::open() {
  if (isVisible()) _d->focus->hold();
  _d->runRoute(1, 0);
}

bool SnapSheetRoute::isClosing() const { return _d->isClosing(); }

void SnapSheetRoute::dismiss(double velocity) { _d->runRoute(0, velocity); }

void SnapSheetRoute::dismissByBarrier() {
  detail::runDismissal(_d->dismissSlot, [self = QPointer<SnapSheetRoute>(this)] {
    if (self) self->dismiss();
  });
}

Color SnapSheetRoute::barrierColorNow() const {
  if (!_d->theme) return {};
  Color c = _d->options.barrierColor.value_or(_d->theme->colorScheme().barrierColor());
  if (_d->covered) c = c.withAlpha(int(std::lround(c.alpha() * kCoveringBarrier)));
  return c.withAlpha(int(std::lround(c.alpha() * std::clamp(_d->route->value(), 0.0, 1.0))));
}

void SnapSheetRoute::setCoveredSheet(SnapSheetRoute* below) {
  if (below == _d->covered) return;
  _d->uncover();
  _d->covered = below;
  _d->sync();
}

SnapSheetRoute* SnapSheetRoute::coveredSheet() const { return _d->covered; }

double SnapSheetRoute::coverProgress() const { return _d->coverGrowth; }

void SnapSheetRoute::setCover(double routeValue, double progress) {
  if (routeValue == _d->coverRoute && progress == _d->coverGrowth) return;
  _d->coverRoute = routeValue;
  _d->coverGrowth = progress;
  _d->sync();
}

std::unique_ptr<ScrollController> SnapSheetRoute::createScrollController(double initialScrollOffset) {
  return std::make_unique<ScrollController>(std::weak_ptr<detail::SheetModel>(_d->model), initialScrollOffset);
}

void SnapSheetRoute::resizeEvent(QResizeEvent*) { _d->sync(); }

bool SnapSheetRoute::event(QEvent* event) {
  // The content's preferred height changed: fitted detents follow.
  if (event->type() == QEvent::LayoutRequest) _d->sync();
  return QWidget::event(event);
}

void SnapSheetRoute::paintEvent(QPaintEvent*) {
  if (!_d->theme) return;
  const ColorScheme& s = _d->theme->colorScheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const Color barrier = barrierColorNow();
  if (barrier.alpha() > 0) p.fillRect(rect(), barrier.toQColor());
  const Private::Placement at = _d->placement();
  p.fillPath(snapCardOutline(at.card, at.inset), s.surfaceForLevel(SurfaceLevel::page).toQColor());
}

void SnapSheetRoute::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (!cardRect().contains(event->position())) {
    // The barrier above the sheet: a tap there dismisses.
    _d->barrierPressed = true;
    return;
  }
  _d->model->captureDragScale();
  _d->dragging = true;
  _d->lastY = event->position().y();
  _d->velocity = 0;
  _d->lastMove = _d->clock->now();
}

void SnapSheetRoute::mouseMoveEvent(QMouseEvent* event) {
  if (!_d->dragging) return;
  const double dy = event->position().y() - _d->lastY;
  const auto now = _d->clock->now();
  const double dt = std::chrono::duration<double>(now - _d->lastMove).count();
  if (dt > 0) _d->velocity = -dy / dt;
  _d->lastY = event->position().y();
  _d->lastMove = now;
  _d->model->applyDrag(-dy, true);
}

void SnapSheetRoute::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (std::exchange(_d->barrierPressed, false)) {
    if (!cardRect().contains(event->position())) dismissByBarrier();
    return;
  }
  if (!_d->dragging) return;
  _d->dragging = false;
  _d->model->endDrag(_d->velocity);
}

void SnapSheetRoute::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
  dismiss();
}

bool SnapSheetRoute::focusNextPrevChild(bool next) {
  return _d->focus->cycle(next) || QWidget::focusNextPrevChild(next);
}

void SnapSheetRoute::wheelEvent(QWheelEvent* event) {
  const int dy = event->angleDelta().y();
  if (dy == 0) return;
  const auto now = _d->clock->now();
  const bool gated = _d->lastWheel && now - *_d->lastWheel < kWheelGate;
  _d->lastWheel = now;
  if (!gated) _d->model->stepByScroll(-dy);
}

SnapSheetRoute* showSnapSheet(QWidget* from, QWidget* content, SnapSheetRoute::Options options,
                              std::function<void()> onClosed) {
  QWidget* window = detail::sheetHostFor(from);
  // The newest snap sheet already shown there is covered by this one.
  SnapSheetRoute* below = nullptr;
  for (SnapSheetRoute* other : childrenOfType<SnapSheetRoute>(window, Qt::FindDirectChildrenOnly))
    if (other->isVisible() && !other->isClosing()) below = other;
  auto self = std::make_shared<QPointer<SnapSheetRoute>>();
  options.dismissed = [self, onClosed = std::move(onClosed)] {
    if (SnapSheetRoute* sheet = *self) {
      sheet->hide();
      sheet->deleteLater();
    }
    if (onClosed) onClosed();
  };
  auto* sheet = new SnapSheetRoute(content, std::move(options), window);
  *self = sheet;
  detail::fillWindow(sheet, window);
  sheet->setCoveredSheet(below);
  detail::presentSheet(sheet, content);
  sheet->open();
  return sheet;
}

}  // namespace brisel
