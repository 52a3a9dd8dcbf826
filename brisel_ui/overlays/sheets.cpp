#include "brisel_ui/overlays/sheets.h"

#include <QApplication>
#include <QEvent>
#include <QInputDevice>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/drag_follower.h"
#include "brisel_ui/routes/route_motion.h"
#include "brisel_ui/overlays/sheet_geometry.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/routes/navigator_resizable.h"
#include "brisel_ui/overlays/snap_sheet.h"
#include "brisel_ui/core/view_scope.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/overlays/sheet_support.h"
#include "brisel_ui/controls/surface.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {

namespace detail {

// The barrier's colour along the route: the ease curve from alpha 0 to the full colour.
Color barrierAt(Color color, double value) {
  return color.withAlpha(int(std::lround(color.alpha() * std::clamp(curves::kEase.transform(value), 0.0, 1.0))));
}

void runDismissal(const std::shared_ptr<SheetDismissNotifier>& slot, const std::function<void()>& close) {
  if (const SheetDismissHandler handler = slot->value()) {
    [[maybe_unused]] QCoro::Task<> task = handler();
    return;
  }
  close();
}

const UiLocalizations& sheetTextsOf(ScopeWatcher& watcher) { return Localizations::orEnglish(watcher); }

void labelSheet(QWidget* barrier, QWidget* panel, const UiLocalizations& texts) {
  barrier->setAccessibleName(texts.close());
#ifdef Q_OS_MACOS
  panel->setAccessibleName(QString());
#else
  panel->setAccessibleName(texts.dialog());
#endif
}

namespace {

// Keeps a sheet over the whole of its window.
class FillWindow final : public QObject {
 public:
  FillWindow(QWidget* sheet, QWidget* window) : QObject(sheet), _sheet(sheet) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) _sheet->setGeometry(static_cast<QWidget*>(watched)->rect());
    return false;
  }

 private:
  QWidget* _sheet;
};

}  // namespace

void fillWindow(QWidget* sheet, QWidget* window) {
  new FillWindow(sheet, window);
  sheet->setGeometry(window->rect());
}

void presentSheet(QWidget* sheet, QWidget* content) {
  sheet->show();
  sheet->raise();
  if (content->focusPolicy() != Qt::NoFocus) content->setFocus(Qt::OtherFocusReason);
  else sheet->setFocus(Qt::OtherFocusReason);
}

}  // namespace detail

namespace {

using std::chrono::milliseconds;
using detail::barrierAt;
using detail::labelSheet;
using detail::runDismissal;

// The form sheet moves as an alert does: the alert curve in, the same curve flipped out.
const Curve& flippedAlertCurve() {
  static const FlippedCurve curve(alertCurve());
  return curve;
}


// The form card's picture while it moves: scaled about its centre and faded, above the veil.
class CardPicture final : public QWidget {
 public:
  explicit CardPicture(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    hide();
  }
  void show(QPixmap picture, QRectF at) {
    _picture = std::move(picture);
    _at = at;
    setGeometry(parentWidget()->rect());
    QWidget::show();
    raise();
  }
  void drop() {
    _picture = QPixmap();
    hide();
  }
  bool showing() const { return !_picture.isNull(); }
  void frame(double scale, double opacity) {
    _scale = scale;
    _opacity = opacity;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (_picture.isNull() || _opacity <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(std::clamp(_opacity, 0.0, 1.0));
    const QPointF centre = _at.center();
    p.translate(centre);
    p.scale(_scale, _scale);
    p.translate(-centre);
    p.drawPixmap(_at.topLeft(), _picture);
  }

 private:
  QPixmap _picture;
  QRectF _at;
  double _scale = 1;
  double _opacity = 1;
};

// A tap: a press and a release both on the barrier, outside the panel.
struct BarrierTap {
  bool pressed = false;
  bool press(const QRectF& panel, QPointF at) { return pressed = !panel.contains(at); }
  bool release(const QRectF& panel, QPointF at) {
    const bool tap = pressed && !panel.contains(at);
    pressed = false;
    return tap;
  }
};

}  // namespace

// ---- drag handle -------------------------------------------------------------------------

SheetDragHandle::SheetDragHandle(QWidget* parent)
    : QWidget(parent), _watcher(new ScopeWatcher(this, [this] { update(); })) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  _watcher->refreshNow();
}

QSize SheetDragHandle::sizeHint() const {
  return {int(sheet::kHandleSize.width()), int(sheet::kHandleTopGap + sheet::kHandleSize.height())};
}

void SheetDragHandle::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF bar = sheet::handleRect(width());
  painter.fillPath(roundedSuperellipsePath(bar, CornerRadii::circular(sheet::kHandleRadius)),
                   Theme::colorSchemeOf(*_watcher).onSurfaceVariant.toQColor());
}

// ---- modal sheet -------------------------------------------------------------------------

struct ModalSheet::Motion {
  Motion(ModalSheet* q, milliseconds forward, milliseconds reverse)
      : tickers(new WidgetTickerProvider(q)),
        controller(std::make_unique<AnimationController>(*tickers, forward)),
        dismissSlot(std::make_shared<SheetDismissNotifier>()) {
    controller->setReverseDuration(reverse);
    ticks = controller->addListener([q] { q->place(); });
    status = controller->addStatusListener([this](AnimationStatus s) {
      if (s == AnimationStatus::dismissed && closing) finishClosing();
    });
  }

  void finishClosing() {
    closing = false;
    if (onClosed) onClosed();
  }

  WidgetTickerProvider* tickers;
  std::unique_ptr<AnimationController> controller;
  std::shared_ptr<SheetDismissNotifier> dismissSlot;
  std::function<void()> onClosed;
  bool closing = false;
  BarrierTap tap;
  korvel::Subscription ticks;
  korvel::Subscription status;
};

ModalSheet::ModalSheet(QWidget* parent, milliseconds forward, milliseconds reverse)
    : QWidget(parent), _motion(std::make_unique<Motion>(this, forward, reverse)) {
  setFocusPolicy(Qt::StrongFocus);
}

ModalSheet::~ModalSheet() {
  _motion->ticks = {};
  _motion->status = {};
}

void ModalSheet::setOnClosed(std::function<void()> onClosed) { _motion->onClosed = std::move(onClosed); }

void ModalSheet::open() {
  _motion->closing = false;
  _motion->controller->forward();
}

void ModalSheet::close() {
  _motion->closing = true;
  if (_motion->controller->value() <= 0) return _motion->finishClosing();
  _motion->controller->reverse();
}

void ModalSheet::dismiss() {
  runDismissal(_motion->dismissSlot, [self = QPointer<ModalSheet>(this)] {
    if (self) self->close();
  });
}

double ModalSheet::value() const { return _motion->controller->value(); }

void ModalSheet::holdAt(double value) {
  _motion->controller->setValue(value);
  place();
}

AnimationController& ModalSheet::controller() const { return *_motion->controller; }
const std::shared_ptr<SheetDismissNotifier>& ModalSheet::dismissSlot() const { return _motion->dismissSlot; }

void ModalSheet::mousePressEvent(QMouseEvent* event) {
  _motion->tap.press(sheetRect(), event->position());
  event->accept();
}

void ModalSheet::mouseReleaseEvent(QMouseEvent* event) {
  if (_motion->tap.release(sheetRect(), event->position())) dismiss();
  event->accept();
}

void ModalSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
  close();
}

void ModalSheet::resizeEvent(QResizeEvent*) { place(); }

// ---- side sheet --------------------------------------------------------------------------

namespace {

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

// ---- form sheet --------------------------------------------------------------------------

struct FormSheet::Private {
  Private(FormSheet* q, const std::shared_ptr<SheetDismissNotifier>& dismissSlot)
      : q_(q),
        watcher(new ScopeWatcher(q, [q] { q->d->refresh(); })),
        veil(new LiquidGlassVeil(q)),
        card(new Surface(q)),
        cardWatcher(new ScopeWatcher(card, [q] { q->d->refresh(); })),
        curved(q->controller(), alertCurve(), &flippedAlertCurve()),
        picture(new CardPicture(q)) {
    new ElevatedSurfaceTheme(q);
    // The card scales in from 1.2 times its size as an alert does; closing keeps its scale
    // and only fades it out.
    motion = q->controller().addStatusListener([this](AnimationStatus status) {
      if (status == AnimationStatus::forward || status == AnimationStatus::reverse) {
        frozen = status == AnimationStatus::reverse ? std::optional<double>(scale) : std::nullopt;
        if (!picture->showing() && !card->size().isEmpty())
          picture->show(card->grab(), QRectF(card->geometry()));
      } else {
        picture->drop();
        frozen.reset();
      }
      q_->place();
    });
    veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->setShape(CornerRadii::circular(sheet::kFormSheetRadius));
    card->setClipsContent(true);
    card->setAbsorbsHits(true);
    new SheetProvider(card, SheetFacts{SheetType::formSheet, {}, {}});
    new SheetDismissScope(card, dismissSlot);
  }

  void refresh() {
    const ColorScheme& elevated = Theme::colorSchemeOf(*cardWatcher);
    card->setColor(backgroundColor.value_or(elevated.surfaceForLevel(level.value_or(SurfaceLevel::page))));
    barrier = Theme::colorSchemeOf(*watcher).barrierColor();
    labelSheet(q_, card, detail::sheetTextsOf(*watcher));
    q_->place();
  }

  std::optional<double> contentHeight() const {
    if (!content) return std::nullopt;
    const QRectF widest = sheet::formSheetRect(QRectF(q_->rect()), bottomInset);
    if (content->hasHeightForWidth()) return content->heightForWidth(int(widest.width()));
    const QSize hint = content->sizeHint();
    return hint.isValid() ? std::optional<double>(hint.height()) : std::nullopt;
  }

  FormSheet* q_;
  ScopeWatcher* watcher;
  LiquidGlassVeil* veil;
  Surface* card;
  ScopeWatcher* cardWatcher;
  QPointer<QWidget> content;
  CurvedAnimation curved;
  std::optional<SurfaceLevel> level;
  std::optional<Color> backgroundColor;
  Color barrier;
  double bottomInset = 0;
  CardPicture* picture;
  std::optional<double> frozen;
  double scale = alertScale(0, std::nullopt);
  korvel::Subscription motion;
};

FormSheet::FormSheet(QWidget* parent)
    : ModalSheet(parent, milliseconds(404), milliseconds(404)), d(std::make_unique<Private>(this, dismissSlot())) {
  d->watcher->refreshNow();
  d->cardWatcher->refreshNow();
  d->card->installEventFilter(this);
}

bool FormSheet::eventFilter(QObject* watched, QEvent* event) {
  // The content's preferred height changed: the card follows.
  if (d && watched == d->card && event->type() == QEvent::LayoutRequest) place();
  return ModalSheet::eventFilter(watched, event);
}

FormSheet::~FormSheet() { d->motion = {}; }

double FormSheet::cardScale() const { return d->scale; }

void FormSheet::setContent(QWidget* content) {
  d->content = content;
  d->card->setChild(content);
  place();
}
void FormSheet::setSurfaceLevel(std::optional<SurfaceLevel> level) {
  d->level = level;
  d->refresh();
}
void FormSheet::setBackgroundColor(std::optional<Color> color) {
  d->backgroundColor = color;
  d->refresh();
}
std::optional<Color> FormSheet::backgroundColor() const { return d->backgroundColor; }
void FormSheet::setBottomInset(double inset) {
  d->bottomInset = inset;
  place();
}

void FormSheet::place() {
  if (!d) return;
  d->card->setGeometry(sheet::formSheetRect(QRectF(rect()), d->bottomInset, d->contentHeight()).toAlignedRect());
  d->veil->setGeometry(rect());
  d->veil->setColor(barrierAt(d->barrier, d->curved.value()));
  d->scale = alertScale(d->curved.value(), d->frozen);
  d->card->setVisible(value() > 0 && !d->picture->showing());
  d->picture->frame(d->scale, d->curved.value());
  update();
}

QRectF FormSheet::sheetRect() const { return cardRect(); }
QRectF FormSheet::cardRect() const { return QRectF(d->card->geometry()); }
Surface* FormSheet::card() const { return d->card; }

// ---- overhang lift and handle body ------------------------------------------------------

struct SheetOverhangLift::Private {
  explicit Private(SheetOverhangLift* q) : q_(q), watcher(new ScopeWatcher(q, [q] { q->d->follow(); })) {}

  // Takes the nearest scope's notifier again and listens to it.
  void follow() {
    const SheetOverhang* scope = SheetOverhangScope::maybeOf(*watcher);
    std::shared_ptr<OverhangNotifier> next = scope ? scope->overhang : nullptr;
    if (next != notifier) {
      notifier = next;
      listening = notifier ? notifier->addListener([this] { sync(); }) : korvel::Subscription{};
    }
    sync();
  }

  void sync() {
    lift = -sheet::overhangLift(notifier ? std::optional<double>(notifier->value()) : std::nullopt);
    if (child) child->setGeometry(0, -int(std::lround(lift)), q_->width(), q_->height());
  }

  SheetOverhangLift* q_;
  ScopeWatcher* watcher;
  QPointer<QWidget> child;
  std::shared_ptr<OverhangNotifier> notifier;
  korvel::Subscription listening;
  double lift = 0;
};

SheetOverhangLift::SheetOverhangLift(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this)) {
  d->watcher->refreshNow();
}

SheetOverhangLift::~SheetOverhangLift() { d->listening = {}; }

void SheetOverhangLift::setChild(QWidget* child) {
  if (d->child) delete d->child.data();
  d->child = child;
  if (child) child->setParent(this), child->show();
  d->sync();
}

double SheetOverhangLift::lift() const { return d->lift; }

void SheetOverhangLift::resizeEvent(QResizeEvent*) { d->sync(); }

SheetHandleBody::SheetHandleBody(QWidget* content, bool handle, QWidget* parent) : QWidget(parent), _content(content) {
  if (handle) _handle = new SheetDragHandle(this);
  if (_content) _content->setParent(this);
}

QSize SheetHandleBody::sizeHint() const {
  const int top = _handle ? _handle->sizeHint().height() : int(sheet::kHandleBodyGap);
  const QSize content = _content ? _content->sizeHint() : QSize(0, 0);
  return {content.width(), top + content.height() + int(sheet::kHandleBodyGap)};
}

QRect SheetHandleBody::contentRect() const {
  const int top = _handle ? _handle->sizeHint().height() : int(sheet::kHandleBodyGap);
  return {0, top, width(), std::max(0, height() - top - int(sheet::kHandleBodyGap))};
}

void SheetHandleBody::resizeEvent(QResizeEvent*) {
  if (_handle) _handle->setGeometry(0, 0, width(), _handle->sizeHint().height());
  if (_content) _content->setGeometry(contentRect());
}

void SheetHandleBody::mousePressEvent(QMouseEvent* event) {
  // With a handle the gaps take the pointer too, so nothing below the sheet gets it.
  if (_handle) event->accept();
  else event->ignore();
}

// ---- nested paged sheet ------------------------------------------------------------------

struct NestedPagedSheet::Private {
  NestedPagedSheet* q_;
  ScopeWatcher* watcher;
  Surface* surface;
  Navigator* navigator;
  NavigatorResizable* resizable;
  SheetDragHandle* handle;
  std::optional<SheetType> type;
  std::function<void()> onClose;
  DismissHook dismissHook;
  std::shared_ptr<SheetDismissNotifier> registered;
  SheetDismissHandler dismissHandler;

  bool canGoBack() const { return navigator->depth() > 1; }

  static QCoro::Task<> dismiss(QPointer<NestedPagedSheet> self) {
    if (!self) co_return;
    if (!self->d->dismissHook) {
      self->d->closeSheet();
      co_return;
    }
    DismissHook hook = self->d->dismissHook;
    const bool canGoBack = self->d->canGoBack();
    co_await hook(canGoBack);
  }

  // Closes the sheet that shows this one.
  void closeSheet() {
    for (QWidget* w = q_->parentWidget(); w; w = w->parentWidget()) {
      if (auto* side = dynamic_cast<SideSheet*>(w)) return side->close();
      if (auto* form = dynamic_cast<FormSheet*>(w)) return form->close();
      if (auto* snap = dynamic_cast<SnapSheet*>(w)) return snap->dismiss();
    }
  }

  void refresh() {
    type = SheetProvider::typeOf(*watcher);
    const bool bottom = type == SheetType::bottomSheet;
    const double r = bottom ? sheet::sheetCornerRadius(std::nullopt) : 0;
    surface->setShape(CornerRadii{r, r, 0, 0});
    surface->setColor(Theme::colorSchemeOf(*watcher).surfaceForLevel(SurfaceLevel::page));
    handle->setVisible(bottom);
    // The sheet's dismissal comes here while this sheet lives.
    const std::shared_ptr<SheetDismissNotifier>* slot = SheetDismissScope::maybeOf(*watcher);
    const std::shared_ptr<SheetDismissNotifier> next = slot ? *slot : nullptr;
    if (next != registered) {
      unregister();
      if (next) next->setValue(dismissHandler);
      registered = next;
    }
  }

  void unregister() {
    if (registered && registered->value() == dismissHandler) registered->setValue({});
    registered = nullptr;
  }
};

NestedPagedSheet::NestedPagedSheet(QWidget* firstPage, QWidget* parent)
    : QWidget(parent), d(std::make_unique<Private>()) {
  d->q_ = this;
  setFocusPolicy(Qt::StrongFocus);
  d->surface = new Surface(this);
  d->surface->setClipsContent(true);
  d->surface->setAbsorbsHits(true);
  d->navigator = new Navigator(firstPage);
  // The sheet takes the size of the page it shows.
  d->resizable = new NavigatorResizable(d->navigator);
  d->surface->setChild(d->resizable);
  d->handle = new SheetDragHandle(this);
  // The coroutine takes its state as a parameter: the handler's closure may go while it waits.
  d->dismissHandler = SheetDismissHandler([self = QPointer<NestedPagedSheet>(this)] { return Private::dismiss(self); });
  d->watcher = new ScopeWatcher(this, [this] { d->refresh(); });
  d->watcher->refreshNow();
}

NestedPagedSheet::~NestedPagedSheet() { d->unregister(); }

Navigator* NestedPagedSheet::navigator() const { return d->navigator; }
void NestedPagedSheet::setOnClose(std::function<void()> onClose) { d->onClose = std::move(onClose); }
void NestedPagedSheet::setDismissHook(DismissHook hook) { d->dismissHook = std::move(hook); }

void NestedPagedSheet::handleBack() {
  if (d->canGoBack()) {
    d->navigator->maybePop();
    return;
  }
  if (d->onClose) d->onClose();
  else d->closeSheet();
}

QSize NestedPagedSheet::sizeHint() const { return d->resizable->sizeHint(); }
bool NestedPagedSheet::hasHeightForWidth() const { return true; }
int NestedPagedSheet::heightForWidth(int width) const { return d->resizable->heightForWidth(width); }

void NestedPagedSheet::resizeEvent(QResizeEvent*) {
  d->surface->setGeometry(rect());
  d->handle->setGeometry(0, 0, width(), d->handle->sizeHint().height());
  d->handle->raise();
}

void NestedPagedSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
  handleBack();
}

// ---- openers -----------------------------------------------------------------------------

namespace {

template <class Sheet>
Sheet* showOver(QWidget* window, QWidget* content, std::function<void()> onClosed) {
  auto* sheet = new Sheet(window);
  sheet->setContent(content);
  detail::fillWindow(sheet, window);
  sheet->setOnClosed([sheet, onClosed = std::move(onClosed)] {
    sheet->hide();
    sheet->deleteLater();
    if (onClosed) onClosed();
  });
  detail::presentSheet(sheet, content);
  sheet->open();
  return sheet;
}

enum class WideSheet { side, form };

// Read once, not followed. A scope the widget itself hosts counts (the window's, for a sheet
// opened over the window).
bool mobileView(QWidget* from) {
  const ViewScope* view = childOfType<ViewScope>(from, Qt::FindDirectChildrenOnly);
  if (!view) view = ScopeBase::nearest<ViewScope>(from);
  return view && view->facts().isMobile;
}

// Shows `content` in the presentation of the current layout, inside a home that moves it to
// the other presentation when the layout changes.
QWidget* showModeAware(QWidget* from, QWidget* content, std::function<void()> onClosed, SheetProps props,
                       WideSheet wide) {
  QWidget* window = from->window();
  const bool mobile = mobileView(from);
  auto sheet = std::make_shared<QPointer<QWidget>>();
  auto* home = new SnapSheetHome(mobile, {}, {}, content);
  // The layout changed: the page leaves this sheet without its exit motion and opens again.
  auto reopen = [sheet, home, onClosed, props, wide, window = QPointer<QWidget>(window)] {
    QPointer<QWidget> old = *sheet;
    if (!old || !window) return;
    QWidget* page = home->takeChild();
    old->hide();
    old->deleteLater();
    showModeAware(window, page, onClosed, props, wide);
  };
  home->setOnModeChange(std::move(reopen));
  if (mobile) {
    SnapSheet::Options options{.detents = props.detents, .fitsContent = true};
    *sheet = showSnapSheet(window, home, std::move(options), std::move(onClosed));
  } else if (wide == WideSheet::form) {
    FormSheet* form = showOver<FormSheet>(window, home, std::move(onClosed));
    form->setBackgroundColor(props.backgroundColor);
    *sheet = form;
  } else {
    *sheet = showOver<SideSheet>(window, home, std::move(onClosed));
  }
  return *sheet;
}

}  // namespace

SnapSheetHome::SnapSheetHome(bool isMobile, std::function<void()> onModeChange, std::function<void()> onDispose,
                             QWidget* child, QWidget* parent)
    : QWidget(parent),
      _isMobile(isMobile),
      _onModeChange(std::move(onModeChange)),
      _onDispose(std::move(onDispose)),
      _child(child),
      _watcher(new ScopeWatcher(this, [this] { refresh(); })) {
  if (child) {
    child->setParent(this);
    setFocusProxy(child->focusPolicy() != Qt::NoFocus ? child : nullptr);
    if (child->focusPolicy() != Qt::NoFocus) setFocusPolicy(child->focusPolicy());
  }
  _watcher->refreshNow();
}

SnapSheetHome::~SnapSheetHome() {
  if (_onDispose) _onDispose();
}

void SnapSheetHome::setOnModeChange(std::function<void()> onModeChange) { _onModeChange = std::move(onModeChange); }

QWidget* SnapSheetHome::takeChild() {
  QWidget* child = _child;
  _child = nullptr;
  setFocusProxy(nullptr);
  if (child) child->setParent(nullptr);
  return child;
}

void SnapSheetHome::refresh() {
  // Only the layout of the view the home sits in counts.
  if (!parentWidget()) return;
  if (ViewScope::isMobileOf(*_watcher) == _isMobile || _pending) return;
  _pending = true;
  FrameClock::instance().addPostFrameCallback([self = QPointer<SnapSheetHome>(this)] {
    if (!self) return;
    self->_pending = false;
    if (self->_onModeChange) self->_onModeChange();
  });
}

QSize SnapSheetHome::sizeHint() const { return _child ? _child->sizeHint() : QSize(); }
bool SnapSheetHome::hasHeightForWidth() const { return _child && _child->hasHeightForWidth(); }
int SnapSheetHome::heightForWidth(int width) const { return _child ? _child->heightForWidth(width) : -1; }

void SnapSheetHome::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(rect());
}

QWidget* showSideSheet(QWidget* from, QWidget* content, std::function<void()> onClosed) {
  return showModeAware(from, content, std::move(onClosed), {}, WideSheet::side);
}

QWidget* showSheet(QWidget* from, QWidget* content, std::function<void()> onClosed, SheetProps props) {
  return showModeAware(from, content, std::move(onClosed), std::move(props), WideSheet::form);
}

}  // namespace brisel
