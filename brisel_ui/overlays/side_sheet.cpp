#include "brisel_ui/overlays/sheets.h"

#include <QApplication>
#include <QEvent>
#include <QInputDevice>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/drag_follower.h"
#include "brisel_ui/routes/route_motion.h"
#include "brisel_ui/overlays/sheet_geometry.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/overlays/sheet_support.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

using std::chrono::milliseconds;
using detail::barrierAt;
using detail::labelSheet;

// The panel dragged back towards the reading direction's end: it follows the finger with the
// drag follower (linearly, not eased), and on release it pops when the offset projected
// 0.35 s ahead reaches 46.65 % of its width, else it springs back.
struct SideSheetDragBack {
  bool pointerDown = false;
  bool dragging = false;
  bool releasing = false;
  bool pops = false;
  QPointF pressGlobal;
  double lastX = 0;
  double offset = 0;
  double width = 0;
  VelocityTracker samples;
  DragFollower follower;
  std::optional<ArrivingSimulation> release;
  double releaseStart = 0;
  double releaseTarget = 1;
  std::unique_ptr<Ticker> ticker;
  double now = 0;
  QPointer<QWidget> savedFocus;

  bool active() const { return dragging || releasing; }
  void sample(double x) {
    samples.add(std::chrono::duration<double>(FrameClock::instance().now().time_since_epoch()).count(), QPointF(x, 0));
  }
  double velocity() const { return samples.velocity().x(); }
};

}  // namespace

struct SideSheet::Private {
  Private(SideSheet* q, const std::shared_ptr<SheetDismissNotifier>& dismissSlot)
      : q_(q),
        watcher(new ScopeWatcher(q, [q] { q->d->refresh(); })),
        panel(new Surface(q)),
        panelWatcher(new ScopeWatcher(panel, [q] { q->d->refresh(); })) {
    new ElevatedSurfaceTheme(q);
    panel->setShape(CornerRadii{});
    panel->setAbsorbsHits(true);
    new SheetProvider(panel, SheetFacts{SheetType::sideSheet, {}, {}});
    new SheetDismissScope(panel, dismissSlot);
  }

  void refresh() {
    // The panel sits in the elevated scheme; the barrier belongs to the page below.
    panel->setColor(panelColor.value_or(Theme::colorSchemeOf(*panelWatcher).surfaceForLevel(SurfaceLevel::page)));
    barrier = barrierColor.value_or(Theme::colorSchemeOf(*watcher).barrierColor());
    labelSheet(q_, panel, detail::sheetTextsOf(*watcher));
    q_->update();
  }

  SideSheet* q_;
  ScopeWatcher* watcher;
  Surface* panel;
  ScopeWatcher* panelWatcher;
  std::optional<Color> panelColor;
  std::optional<Color> barrierColor;
  Color barrier;
  SideSheetDragBack drag;

  int sign() const { return readingSign(q_->layoutDirection() == Qt::RightToLeft); }

  // The first tick already shows one frame of motion.
  double startTime() const { return drag.ticker && drag.ticker->isActive() ? drag.now : 0; }
  void ensureTicker() {
    if (!drag.ticker)
      drag.ticker = FrameClock::instance().createTicker([this](TickerDuration elapsed) { tick(elapsed); });
    if (!drag.ticker->isActive()) {
      drag.now = 0;
      drag.ticker->start();
    }
  }

  void tick(TickerDuration elapsed) {
    drag.now = std::chrono::duration<double>(elapsed + FrameClock::instance().frameInterval()).count();
    if (drag.follower.isAnimating()) {
      const bool rested = drag.follower.step(drag.now);
      follow();
      if (rested)
        if (auto rest = drag.follower.takeOnRest()) rest();
    }
    if (drag.release) {
      const double t = drag.now - drag.releaseStart;
      if (drag.release->isDone(t)) {
        drag.release.reset();
        finishRelease();
      } else {
        q_->controller().setValue(std::clamp(drag.release->x(t), 0.0, 1.0));
      }
    }
    if (!drag.follower.isAnimating() && !drag.release && drag.ticker) drag.ticker->stop();
  }

  // The route value follows the follower, never quite closed or open while dragged.
  void follow() {
    if (drag.width <= 0) return;
    const double p = 1 - drag.follower.position().x() / drag.width;
    q_->controller().setValue(std::clamp(p, 0.000001, 0.999999));
  }

  void startDrag() {
    drag.dragging = true;
    drag.width = q_->panelRect().width();
    drag.offset = 0;
    drag.follower.reset();
    QWidget* focus = QApplication::focusWidget();
    drag.savedFocus = panel->isAncestorOf(focus) ? focus : nullptr;
  }

  void updateDrag(double delta) {
    drag.offset += delta;
    ensureTicker();
    drag.follower.animateTo(QPointF(dragBackTarget(drag.offset, drag.width), 0), dragFollowSpring(), startTime());
  }

  void endDrag(double velocity) {
    drag.follower.stop();
    drag.dragging = false;
    drag.releasing = true;
    drag.pops = dragBackPops(drag.offset, velocity, drag.width);
    const double b = releaseVelocity(drag.width > 0 ? velocity / drag.width : 0);
    drag.releaseTarget = drag.pops ? 0 : 1;
    ensureTicker();
    drag.release.emplace(routeDrive(releaseSpring(), q_->value(), drag.releaseTarget, -b));
    drag.releaseStart = startTime();
  }

  void finishRelease() {
    drag.releasing = false;
    q_->controller().setValue(drag.releaseTarget);
    QPointer<QWidget> focus = std::exchange(drag.savedFocus, nullptr);
    if (drag.pops) return q_->close();
    if (focus && !panel->isAncestorOf(QApplication::focusWidget())) focus->setFocus();
  }

  bool handlePointer(QWidget* widget, QEvent* event) {
    if (widget != panel && !panel->isAncestorOf(widget)) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF global = mouse->globalPosition();
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        // A back drag begins only on a sheet at rest, fully shown.
        if (mouse->button() != Qt::LeftButton || q_->value() < 1 || q_->controller().isAnimating() || drag.active())
          return false;
        drag.pointerDown = true;
        drag.pressGlobal = global;
        drag.samples.clear();
        drag.sample(global.x());
        return false;
      case QEvent::MouseMove: {
        if (!drag.pointerDown) return false;
        drag.sample(global.x());
        if (!drag.dragging) {
          const QPointF d = global - drag.pressGlobal;
          const bool isMouse =
              !mouse->pointingDevice() || mouse->pointingDevice()->type() == QInputDevice::DeviceType::Mouse;
          const double slop = dragSlop(isMouse);
          if (std::hypot(d.x(), d.y()) <= slop) return false;
          if (d.x() * sign() <= slop) {
            drag.pointerDown = false;
            return false;
          }
          startDrag();
          drag.lastX = drag.pressGlobal.x();
        }
        const double delta = (global.x() - drag.lastX) * sign();
        drag.lastX = global.x();
        updateDrag(delta);
        return true;
      }
      case QEvent::MouseButtonRelease:
        drag.pointerDown = false;
        if (!drag.dragging) return false;
        endDrag(drag.velocity() * sign());
        return true;
      default:
        return false;
    }
  }
};

SideSheet::SideSheet(QWidget* parent)
    : ModalSheet(parent, milliseconds(200), milliseconds(300)), d(std::make_unique<Private>(this, dismissSlot())) {
  d->watcher->refreshNow();
  d->panelWatcher->refreshNow();
  place();
  qApp->installEventFilter(this);
}

SideSheet::~SideSheet() {
  qApp->removeEventFilter(this);
  d->drag.ticker.reset();
}

bool SideSheet::gestureActive() const { return d->drag.active(); }

bool SideSheet::eventFilter(QObject* watched, QEvent* event) {
  // Every event of the application passes here: pointer input first, then whether it is ours.
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      break;
    default:
      return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  return widget && d->handlePointer(widget, event);
}

void SideSheet::setContent(QWidget* content) { d->panel->setChild(content); }
void SideSheet::setPanelColor(std::optional<Color> color) {
  d->panelColor = color;
  d->refresh();
}
void SideSheet::setBarrierColor(std::optional<Color> color) {
  d->barrierColor = color;
  d->refresh();
}

void SideSheet::place() {
  if (!d) return;
  const double progress = sheet::sideSheetProgress(value(), d->drag.active());
  const QRectF rect = sheet::sideSheetRect(QSizeF(size()), sheet::sideSheetWidth(width()), progress);
  d->panel->setGeometry(rect.toAlignedRect());
  d->panel->setVisible(progress > 0);
  update();
}

QRectF SideSheet::sheetRect() const { return panelRect(); }
QRectF SideSheet::panelRect() const { return QRectF(d->panel->geometry()); }
double SideSheet::panelWidth() const { return std::min(sheet::sideSheetWidth(width()), double(width())); }
QMarginsF SideSheet::occupiedInsets() const { return sheet::sideSheetOccupiedInsets(QSizeF(d->panel->size())); }
Surface* SideSheet::panel() const { return d->panel; }

void SideSheet::paintEvent(QPaintEvent*) {
  if (d->barrier.alpha() == 0) return;
  QPainter painter(this);
  const QColor color = barrierAt(d->barrier, value()).toQColor();
  // The barrier leaves what the panel covers to the panel.
  const QRectF covered = rect().adjusted(0, 0, -occupiedInsets().right(), 0);
  painter.fillRect(covered, color);
  const QRectF panel = panelRect();
  if (panel.left() > covered.right())
    painter.fillRect(QRectF(covered.right(), 0, panel.left() - covered.right(), height()), color);
}

}  // namespace brisel
