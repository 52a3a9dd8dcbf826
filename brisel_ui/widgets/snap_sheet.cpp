#include "brisel_ui/widgets/snap_sheet.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlay/snap_sheet_model.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/widgets/scope.h"
#include "brisel_ui/widgets/sheet_scopes.h"
#include "brisel_ui/widgets/theme.h"

namespace brisel {

namespace {

using namespace std::chrono_literals;

constexpr auto kRouteDuration = 300ms;
// A continuous wheel gesture steps once, then again only after this pause.
constexpr auto kWheelGate = 500ms;
constexpr double kVeilOpacity = 0.32;

}  // namespace

struct SnapSheet::Private final : SnapSheetRouteControl {
  SnapSheet* q = nullptr;
  QWidget* content = nullptr;
  Options options;
  FrameClock* clock = nullptr;
  std::unique_ptr<AnimationController> route;
  std::unique_ptr<detail::SheetModel> model;
  korvel::Subscription routeTicks;
  korvel::Subscription routeStatus;
  korvel::Subscription modelChanges;
  ScopeWatcher* watcher = nullptr;
  ThemeDataPtr theme;
  bool openedOnce = false;
  bool dragging = false;
  double lastY = 0;
  double velocity = 0;
  FrameClock::TimePoint lastMove{};
  std::optional<FrameClock::TimePoint> lastWheel;

  double value() const override { return route->value(); }
  bool isClosing() const override { return route->status() == AnimationStatus::reverse; }
  void setValue(double v) override { route->setValue(v); }
  void animateOpen(double) override { route->forward(); }
  void dismissWithVelocity(double) override { route->reverse(); }

  // Where the card stands: scaled in while collapsed, slid down by the route.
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
    const double o = w > 0 ? 1 - 16 * k / w : 1;
    const double tx = w / 2 * (1 - o);
    const double ty = h - b + m + (1 - v) * b;
    const double t = std::max((b - m - 8 * k) / o, 0.0);
    return {QRectF(tx, ty, w * o, t * o), k};
  }

  void sync() {
    if (route->value() >= 1) openedOnce = true;
    const QRectF card = placement().card;
    content->setGeometry(card.toAlignedRect());
    q->update();
  }
};

SnapSheet::SnapSheet(QWidget* content, Options options, QWidget* parent, FrameClock* clock)
    : QWidget(parent), _d(std::make_unique<Private>()) {
  _d->q = this;
  _d->content = content;
  _d->options = std::move(options);
  _d->clock = clock ? clock : &FrameClock::instance();
  _d->route = std::make_unique<AnimationController>(*_d->clock, kRouteDuration);
  _d->model = std::make_unique<detail::SheetModel>(*_d, _d->options.detents, _d->options.fitsContent, *_d->clock,
                                                   *_d->clock);
  new SheetModelScope(this, _d->model.get());
  content->setParent(this);
  // The page inside knows it is in a bottom sheet, and whether the sheet fits its content.
  new SheetProvider(this, SheetFacts{SheetType::bottomSheet, {}, {}});
  new SheetOverhangScope(this, SheetOverhang{std::make_shared<OverhangNotifier>(0.0), _d->options.fitsContent});
  _d->routeTicks = _d->route->addListener([this] {
    _d->model->routeAnimationChanged();
    _d->sync();
  });
  _d->routeStatus = _d->route->addStatusListener([this](AnimationStatus status) {
    if (status == AnimationStatus::reverse) _d->model->freezeSettle();
    if (status == AnimationStatus::dismissed && _d->options.dismissed) _d->options.dismissed();
  });
  _d->modelChanges = _d->model->addListener([this] { _d->sync(); });
  _d->watcher = new ScopeWatcher(this, [this] {
    _d->theme = Theme::dataOf(*_d->watcher);
    update();
  });
  _d->watcher->refreshNow();
}

SnapSheet::~SnapSheet() = default;

detail::SheetModel& SnapSheet::model() { return *_d->model; }
QRectF SnapSheet::cardRect() const { return _d->placement().card; }

void SnapSheet::open() { _d->route->forward(); }

void SnapSheet::dismiss(double velocity) { _d->dismissWithVelocity(velocity); }

void SnapSheet::resizeEvent(QResizeEvent*) {
  _d->model->layoutExtentFor(height(), width(), 0);
  _d->model->afterLayout({});
  _d->sync();
}

void SnapSheet::paintEvent(QPaintEvent*) {
  if (!_d->theme) return;
  const ColorScheme& s = _d->theme->colorScheme();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), s.scrim.withOpacity(kVeilOpacity * std::clamp(_d->route->value(), 0.0, 1.0)).toQColor());
  const Private::Placement at = _d->placement();
  const SheetCorners c = detail::SheetModel::cornerRadii({}, at.inset);
  p.fillPath(roundedSuperellipsePath(at.card, CornerRadii{c.topLeft, c.topRight, c.bottomRight, c.bottomLeft}),
             s.surfaceForLevel(SurfaceLevel::page).toQColor());
}

void SnapSheet::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (!cardRect().contains(event->position())) {
    // The veil above the sheet.
    dismiss();
    return;
  }
  _d->model->captureDragScale();
  _d->dragging = true;
  _d->lastY = event->position().y();
  _d->velocity = 0;
  _d->lastMove = _d->clock->now();
}

void SnapSheet::mouseMoveEvent(QMouseEvent* event) {
  if (!_d->dragging) return;
  const double dy = event->position().y() - _d->lastY;
  const auto now = _d->clock->now();
  const double dt = std::chrono::duration<double>(now - _d->lastMove).count();
  if (dt > 0) _d->velocity = -dy / dt;
  _d->lastY = event->position().y();
  _d->lastMove = now;
  _d->model->applyDrag(-dy, true);
}

void SnapSheet::mouseReleaseEvent(QMouseEvent* event) {
  if (!_d->dragging || event->button() != Qt::LeftButton) return;
  _d->dragging = false;
  _d->model->endDrag(_d->velocity);
}

void SnapSheet::wheelEvent(QWheelEvent* event) {
  const int dy = event->angleDelta().y();
  if (dy == 0) return;
  const auto now = _d->clock->now();
  const bool gated = _d->lastWheel && now - *_d->lastWheel < kWheelGate;
  _d->lastWheel = now;
  if (!gated) _d->model->stepByScroll(-dy);
}

}  // namespace brisel
