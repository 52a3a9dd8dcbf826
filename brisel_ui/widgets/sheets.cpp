#include "brisel_ui/widgets/sheets.h"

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
#include "brisel_ui/overlay/sheet_geometry.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/widgets/liquid_glass.h"
#include "brisel_ui/widgets/navigator.h"
#include "brisel_ui/widgets/sheet_scopes.h"
#include "brisel_ui/widgets/surface.h"
#include "brisel_ui/widgets/theme.h"
#include "brisel_ui/widgets/ticker_provider.h"

namespace brisel {

namespace {

using std::chrono::milliseconds;

// The barrier's colour along the route: the ease curve from alpha 0 to the full colour.
inline const Cubic kBarrierEase(0.25, 0.1, 0.25, 1);

Color barrierAt(Color color, double value) {
  return color.withAlpha(int(std::lround(color.alpha() * std::clamp(kBarrierEase.transform(value), 0.0, 1.0))));
}

// The sheet's dismissal: the page's handler when it set one, else `close`.
void runDismissal(const std::shared_ptr<SheetDismissNotifier>& slot, const std::function<void()>& close) {
  if (const SheetDismissHandler handler = slot->value()) {
    [[maybe_unused]] QCoro::Task<> task = handler();
    return;
  }
  close();
}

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

// ---- side sheet --------------------------------------------------------------------------

struct SideSheet::Private {
  explicit Private(SideSheet* q)
      : tickers(new WidgetTickerProvider(q)),
        controller(std::make_unique<AnimationController>(*tickers, milliseconds(200))),
        watcher(new ScopeWatcher(q, [q] { q->d->refresh(); })),
        dismissSlot(std::make_shared<SheetDismissNotifier>()),
        panel(new Surface(q)),
        panelWatcher(new ScopeWatcher(panel, [q] { q->d->refresh(); })) {
    new ElevatedSurfaceTheme(q);
    controller->setReverseDuration(milliseconds(300));
    panel->setShape(CornerRadii{});
    panel->setAbsorbsHits(true);
    new SheetProvider(panel, SheetFacts{SheetType::sideSheet, {}, {}});
    new SheetDismissScope(panel, dismissSlot);
    ticks = controller->addListener([q] { q->d->place(); });
    status = controller->addStatusListener([q](AnimationStatus s) {
      if (s == AnimationStatus::dismissed && q->d->closing) {
        q->d->closing = false;
        if (q->d->onClosed) q->d->onClosed();
      }
    });
    q_ = q;
  }

  void refresh() {
    // The panel sits in the elevated scheme; the barrier belongs to the page below.
    panel->setColor(panelColor.value_or(Theme::colorSchemeOf(*panelWatcher).surfaceForLevel(SurfaceLevel::page)));
    barrier = barrierColor.value_or(Theme::colorSchemeOf(*watcher).barrierColor());
    q_->update();
  }

  void place() {
    const double progress = sheet::sideSheetProgress(controller->value(), false);
    const QRectF rect = sheet::sideSheetRect(QSizeF(q_->size()), sheet::sideSheetWidth(q_->width()), progress);
    panel->setGeometry(rect.toAlignedRect());
    panel->setVisible(progress > 0);
    q_->update();
  }

  WidgetTickerProvider* tickers;
  std::unique_ptr<AnimationController> controller;
  ScopeWatcher* watcher;
  std::shared_ptr<SheetDismissNotifier> dismissSlot;
  Surface* panel;
  ScopeWatcher* panelWatcher;
  SideSheet* q_ = nullptr;
  std::optional<Color> panelColor;
  std::optional<Color> barrierColor;
  Color barrier;
  std::function<void()> onClosed;
  bool closing = false;
  BarrierTap tap;
  korvel::Subscription ticks;
  korvel::Subscription status;
};

SideSheet::SideSheet(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this)) {
  setFocusPolicy(Qt::StrongFocus);
  d->watcher->refreshNow();
  d->panelWatcher->refreshNow();
  d->place();
}

SideSheet::~SideSheet() {
  d->ticks = {};
  d->status = {};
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
void SideSheet::setOnClosed(std::function<void()> onClosed) { d->onClosed = std::move(onClosed); }

void SideSheet::open() {
  d->closing = false;
  d->controller->forward();
}

void SideSheet::close() {
  d->closing = true;
  if (d->controller->value() <= 0) {
    d->closing = false;
    if (d->onClosed) d->onClosed();
    return;
  }
  d->controller->reverse();
}

void SideSheet::dismiss() {
  runDismissal(d->dismissSlot, [self = QPointer<SideSheet>(this)] {
    if (self) self->close();
  });
}

double SideSheet::value() const { return d->controller->value(); }
void SideSheet::holdAt(double value) {
  d->controller->setValue(value);
  d->place();
}

QRectF SideSheet::panelRect() const { return QRectF(d->panel->geometry()); }
double SideSheet::panelWidth() const { return std::min(sheet::sideSheetWidth(width()), double(width())); }
QMarginsF SideSheet::occupiedInsets() const { return sheet::sideSheetOccupiedInsets(QSizeF(d->panel->size())); }
Surface* SideSheet::panel() const { return d->panel; }

void SideSheet::paintEvent(QPaintEvent*) {
  if (d->barrier.alpha() == 0) return;
  QPainter painter(this);
  // The barrier leaves the panel's area to the panel.
  const QRectF covered = rect().adjusted(0, 0, -occupiedInsets().right(), 0);
  painter.fillRect(covered, barrierAt(d->barrier, d->controller->value()).toQColor());
  const QRectF panel = panelRect();
  if (panel.left() > covered.right())
    painter.fillRect(QRectF(covered.right(), 0, panel.left() - covered.right(), height()),
                     barrierAt(d->barrier, d->controller->value()).toQColor());
}

void SideSheet::resizeEvent(QResizeEvent*) { d->place(); }

void SideSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
  close();
}

void SideSheet::mousePressEvent(QMouseEvent* event) {
  d->tap.press(panelRect(), event->position());
  event->accept();
}

void SideSheet::mouseReleaseEvent(QMouseEvent* event) {
  if (d->tap.release(panelRect(), event->position())) dismiss();
  event->accept();
}

// ---- form sheet --------------------------------------------------------------------------

struct FormSheet::Private {
  explicit Private(FormSheet* q)
      : q_(q),
        tickers(new WidgetTickerProvider(q)),
        controller(std::make_unique<AnimationController>(*tickers, milliseconds(300))),
        watcher(new ScopeWatcher(q, [q] { q->d->refresh(); })),
        dismissSlot(std::make_shared<SheetDismissNotifier>()),
        veil(new LiquidGlassVeil(q)),
        card(new Surface(q)),
        cardWatcher(new ScopeWatcher(card, [q] { q->d->refresh(); })),
        curved(*controller, curves::kEaseOutCubic, &curves::kEaseInCubic) {
    new ElevatedSurfaceTheme(q);
    veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    card->setShape(CornerRadii::circular(sheet::kFormSheetRadius));
    card->setClipsContent(true);
    card->setAbsorbsHits(true);
    new SheetProvider(card, SheetFacts{SheetType::formSheet, {}, {}});
    new SheetDismissScope(card, dismissSlot);
    ticks = controller->addListener([q] { q->d->place(); });
    status = controller->addStatusListener([q](AnimationStatus s) {
      if (s == AnimationStatus::dismissed && q->d->closing) {
        q->d->closing = false;
        if (q->d->onClosed) q->d->onClosed();
      }
    });
  }

  void refresh() {
    const ColorScheme& elevated = Theme::colorSchemeOf(*cardWatcher);
    card->setColor(backgroundColor.value_or(elevated.surfaceForLevel(level.value_or(SurfaceLevel::page))));
    barrier = Theme::colorSchemeOf(*watcher).barrierColor();
    place();
  }

  std::optional<double> contentHeight() const {
    if (!content) return std::nullopt;
    const QRectF widest = sheet::formSheetRect(QRectF(q_->rect()), bottomInset);
    if (content->hasHeightForWidth()) return content->heightForWidth(int(widest.width()));
    const QSize hint = content->sizeHint();
    return hint.isValid() ? std::optional<double>(hint.height()) : std::nullopt;
  }

  void place() {
    const QRectF rect = sheet::formSheetRect(QRectF(q_->rect()), bottomInset, contentHeight());
    card->setGeometry(rect.toAlignedRect());
    veil->setGeometry(q_->rect());
    veil->setColor(barrierAt(barrier, curved.value()));
    card->setVisible(controller->value() > 0);
    q_->update();
  }

  FormSheet* q_;
  WidgetTickerProvider* tickers;
  std::unique_ptr<AnimationController> controller;
  ScopeWatcher* watcher;
  std::shared_ptr<SheetDismissNotifier> dismissSlot;
  LiquidGlassVeil* veil;
  Surface* card;
  ScopeWatcher* cardWatcher;
  QPointer<QWidget> content;
  CurvedAnimation curved;
  std::optional<SurfaceLevel> level;
  std::optional<Color> backgroundColor;
  Color barrier;
  double bottomInset = 0;
  std::function<void()> onClosed;
  bool closing = false;
  BarrierTap tap;
  korvel::Subscription ticks;
  korvel::Subscription status;
};

FormSheet::FormSheet(QWidget* parent) : QWidget(parent), d(std::make_unique<Private>(this)) {
  setFocusPolicy(Qt::StrongFocus);
  d->watcher->refreshNow();
  d->cardWatcher->refreshNow();
}

FormSheet::~FormSheet() {
  d->ticks = {};
  d->status = {};
}

void FormSheet::setContent(QWidget* content) {
  d->content = content;
  d->card->setChild(content);
  d->place();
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
  d->place();
}
void FormSheet::setOnClosed(std::function<void()> onClosed) { d->onClosed = std::move(onClosed); }

void FormSheet::open() {
  d->closing = false;
  d->controller->forward();
}

void FormSheet::close() {
  d->closing = true;
  if (d->controller->value() <= 0) {
    d->closing = false;
    if (d->onClosed) d->onClosed();
    return;
  }
  d->controller->reverse();
}

void FormSheet::dismiss() {
  runDismissal(d->dismissSlot, [self = QPointer<FormSheet>(this)] {
    if (self) self->close();
  });
}

double FormSheet::value() const { return d->controller->value(); }
void FormSheet::holdAt(double value) {
  d->controller->setValue(value);
  d->place();
}

QRectF FormSheet::cardRect() const { return QRectF(d->card->geometry()); }
Surface* FormSheet::card() const { return d->card; }

void FormSheet::resizeEvent(QResizeEvent*) { d->place(); }

void FormSheet::paintEvent(QPaintEvent*) {}

void FormSheet::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
  close();
}

void FormSheet::mousePressEvent(QMouseEvent* event) {
  d->tap.press(cardRect(), event->position());
  event->accept();
}

void FormSheet::mouseReleaseEvent(QMouseEvent* event) {
  if (d->tap.release(cardRect(), event->position())) dismiss();
  event->accept();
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

// ---- nested paged sheet ------------------------------------------------------------------

struct NestedPagedSheet::Private {
  NestedPagedSheet* q_;
  ScopeWatcher* watcher;
  Surface* surface;
  Navigator* navigator;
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
  d->surface->setChild(d->navigator);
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

template <class Sheet>
Sheet* showOver(QWidget* from, QWidget* content, std::function<void()> onClosed) {
  QWidget* window = from->window();
  auto* sheet = new Sheet(window);
  new FillWindow(sheet, window);
  sheet->setContent(content);
  sheet->setGeometry(window->rect());
  sheet->setOnClosed([sheet, onClosed = std::move(onClosed)] {
    sheet->hide();
    sheet->deleteLater();
    if (onClosed) onClosed();
  });
  sheet->show();
  sheet->raise();
  // Back goes to the content first when it takes focus (a nested paged sheet walks its pages).
  if (content->focusPolicy() != Qt::NoFocus) content->setFocus(Qt::OtherFocusReason);
  else sheet->setFocus(Qt::OtherFocusReason);
  sheet->open();
  return sheet;
}

}  // namespace

SideSheet* showSideSheet(QWidget* from, QWidget* content, std::function<void()> onClosed) {
  return showOver<SideSheet>(from, content, std::move(onClosed));
}

FormSheet* showSheet(QWidget* from, QWidget* content, std::function<void()> onClosed) {
  return showOver<FormSheet>(from, content, std::move(onClosed));
}

}  // namespace brisel
