#include "brisel_ui/overlays/sheets.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/routes/drag_back_route.h"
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

// The release motion of a drag: the panel's value springs out or back.
struct SideSheetRelease {
  bool releasing = false;
  std::optional<ArrivingSimulation> drive;
  double start = 0;
  double target = 1;
  std::unique_ptr<Ticker> ticker;
  double now = 0;
};

}  // namespace

// The panel is dragged back towards the reading direction's end like a page route: it follows
// the finger and, on release, closes or springs back by how far and how fast it went.
struct SideSheet::Private final : DragBackRouteMixin {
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
  SideSheetRelease release;
  detail::DragBackDetector detector;

  bool active() const { return dragging() || release.releasing; }

  // The first tick already shows one frame of motion.
  double startTime() const { return release.ticker && release.ticker->isActive() ? release.now : 0; }
  void ensureTicker() {
    if (!release.ticker)
      release.ticker = FrameClock::instance().createTicker([this](TickerDuration elapsed) { tick(elapsed); });
    if (!release.ticker->isActive()) {
      release.now = 0;
      release.ticker->start();
    }
  }

  void tick(TickerDuration elapsed) {
    release.now = std::chrono::duration<double>(elapsed + FrameClock::instance().frameInterval()).count();
    stepFollower(release.now);
    if (release.drive) {
      const double t = release.now - release.start;
      if (release.drive->isDone(t)) {
        release.drive.reset();
        finishRelease(release.target);
      } else {
        q_->controller().setValue(std::clamp(release.drive->x(t), 0.0, 1.0));
      }
    }
    if (!followerRunning() && !release.drive && release.ticker) release.ticker->stop();
  }

  void setDragValue(double value) override { q_->controller().setValue(value); }
  double dragClockStart() override {
    ensureTicker();
    return startTime();
  }

  // The panel springs by its own value, either way, and stops the moment it gets there.
  void endDrag(QPointF velocity) {
    stopFollower();
    release.releasing = true;
    const double w = dragSize().width();
    release.target = dragBackPops(dragOffset().x(), velocity.x(), w) ? 0 : 1;
    ensureTicker();
    release.drive.emplace(
        routeDrive(releaseSpring(), q_->value(), release.target, -releaseVelocity(w > 0 ? velocity.x() / w : 0)));
    release.start = startTime();
  }

  void finishRelease(double value) {
    release.releasing = false;
    q_->controller().setValue(value);
    const bool closes = value == 0;
    // A closing sheet takes no focus back.
    if (closes) forgetSavedFocus();
    finishDragBack(panel);
    if (closes) q_->close();
  }

  bool handlePointer(QWidget* widget, QEvent* event) {
    if (widget != panel && !panel->isAncestorOf(widget)) return false;
    return detector.handle(
        panel, widget, event, q_->layoutDirection() == Qt::RightToLeft,
        {// A back drag begins only on a sheet at rest, fully shown.
         .canStart = [this] { return q_->value() >= 1 && !q_->controller().isAnimating() && !active(); },
         .twoAxis = [] { return false; },
         .start =
             [this](QPointF, DragAxis) {
               startDragBack(QSizeF(q_->panelRect().size()), panel);
               return true;
             },
         .update = [this](QPointF delta) { updateDragBack(QPointF(delta.x(), 0)); },
         .end = [this](QPointF velocity) { endDrag(velocity); },
         .following = [this] { return dragging() && !release.releasing; },
         .time =
             [](const QMouseEvent&) {
               return std::chrono::duration<double>(FrameClock::instance().now().time_since_epoch()).count();
             }});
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
  d->release.ticker.reset();
}

bool SideSheet::gestureActive() const { return d->active(); }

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
std::optional<Color> SideSheet::panelColor() const { return d->panelColor; }
void SideSheet::setBarrierColor(std::optional<Color> color) {
  d->barrierColor = color;
  d->refresh();
}

void SideSheet::place() {
  if (!d) return;
  const double progress = sheet::sideSheetProgress(value(), d->active());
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
