#include "brisel_ui/overlays/sheets.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/overlays/modal_focus.h"
#include "brisel_ui/overlays/sheet_geometry.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/core/localizations.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/snap_sheet.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/core/view_scope.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/sheet_scopes.h"
#include "brisel_ui/overlays/sheet_support.h"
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

QWidget* sheetHostFor(QWidget* from) {
  QWidget* host = nullptr;
  for (const Theme* theme = ScopeBase::nearest<Theme>(from); theme; theme = ScopeBase::nearest<Theme>(host))
    host = theme->host();
  // A sheet opened again over the root it stood on.
  if (!host && childOfType<Theme>(from, Qt::FindDirectChildrenOnly)) host = from;
  return host ? host : from->window();
}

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
using detail::runDismissal;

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
                   Theme::of(*_watcher).sheetDragHandleColor().toQColor());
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
    focus->release();
    if (onClosed) onClosed();
  }

  WidgetTickerProvider* tickers;
  detail::ModalFocus* focus = nullptr;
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
  _motion->focus = new detail::ModalFocus(this);
}

ModalSheet::~ModalSheet() {
  _motion->ticks = {};
  _motion->status = {};
}

void ModalSheet::setOnClosed(std::function<void()> onClosed) { _motion->onClosed = std::move(onClosed); }

void ModalSheet::open() {
  _motion->closing = false;
  if (isVisible()) _motion->focus->hold();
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
  // Escape is Back: pages pushed inside the sheet go first, through their guards; the sheet
  // itself leaves as a tap beside it does, so that its page can ask before it closes.
  Navigator* pages = nullptr;
  if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
    pages = dynamic_cast<SheetPagesNavigator*>(Navigator::of(focus));
  if (!pages || !isAncestorOf(pages)) pages = childOfType<SheetPagesNavigator>(this);
  if (pages && pages->depth() > 1) {
    pages->maybePop();
    return;
  }
  dismiss();
}

void ModalSheet::resizeEvent(QResizeEvent*) { place(); }

bool ModalSheet::focusNextPrevChild(bool next) {
  return _motion->focus->cycle(next) || QWidget::focusNextPrevChild(next);
}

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
  QWidget* window = detail::sheetHostFor(from);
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
    SnapSheetRoute::Options options{.detents = props.detents, .fitsContent = true};
    *sheet = showSnapSheet(window, home, std::move(options), std::move(onClosed));
  } else if (wide == WideSheet::form) {
    FormSheetRoute* form = showOver<FormSheetRoute>(window, home, std::move(onClosed));
    form->setBackgroundColor(props.backgroundColor);
    *sheet = form;
  } else {
    SideSheet* side = showOver<SideSheet>(window, home, std::move(onClosed));
    side->setPanelColor(props.backgroundColor);
    *sheet = side;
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

bool SnapSheetHome::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

QWidget* showSideSheet(QWidget* from, QWidget* content, std::function<void()> onClosed, SheetProps props) {
  return showModeAware(from, content, std::move(onClosed), std::move(props), WideSheet::side);
}

QWidget* showSheet(QWidget* from, QWidget* content, std::function<void()> onClosed, SheetProps props) {
  return showModeAware(from, content, std::move(onClosed), std::move(props), WideSheet::form);
}

}  // namespace brisel
