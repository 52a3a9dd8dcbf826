#include "korvel_app/xboard/widgets/xb_sheet.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <vector>
#include <map>

#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/overlays/sheets.h"
#include "brisel_ui/overlays/snap_sheet.h"
#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "platform/async/completer.h"
#include "korvel_app/xboard/widgets/xb_theme.h"

namespace korvel::xboard {

namespace {

struct SheetDialogStyle {
  double maxWidth = 380;
  double maxHeightFactor = 0.86;
  double radius = 22;
  double margin = 40;
  // Above content made for a sheet, which leaves the top to the drag handle.
  int topRoom = 16;
  // Black at 54 %.
  brisel::Color barrier{0x8A000000};
};
constexpr SheetDialogStyle kSheetDialog;
constexpr std::chrono::milliseconds kKeyboardMove{100};
// The panel theme's bottom sheets.
constexpr double kSheetTopRadius = 30;

// The frame of an open panel sheet or dialog: it completes the opener's future once, with the
// value it was closed with or none.
class SheetFrame : public QWidget {
 public:
  SheetFrame(XbSheetKind kind, QWidget* content, double radius, std::function<void()> close,
             std::optional<QMargins> insets = std::nullopt)
      : _kind(kind), _content(content), _radius(radius), _insets(insets), _close(std::move(close)) {
    _content->setParent(this);
    openFrames().push_back(this);
    // The surface of the brightness where the frame stands, outside the panel theme it holds.
    _watcher = new brisel::ScopeWatcher(this, [this] {
      _background = brisel::Theme::colorSchemeOf(*_watcher).isDark() ? XbTokens::dark.surface : XbTokens::light.surface;
      update();
    });
    _watcher->refreshNow();
    if (_kind == XbSheetKind::dialog) {
      // The dialog keeps clear of the on-screen keyboard, moving there over 100 ms.
      _tickers = new brisel::WidgetTickerProvider(this, brisel::WidgetTickerProvider::Kind::single);
      _lift = std::make_unique<brisel::AnimationController>(*_tickers, kKeyboardMove, 0.0, 0.0, 1e6);
      _liftTicks = _lift->addListener([this] {
        _content->setGeometry(card().toAlignedRect());
        update();
      });
      new XbKeyboardWatch(this, [this](double lift) {
        if (brisel::FrameClock::instance().reducedMotion()) _lift->setValue(lift);
        else _lift->animateTo(lift, kKeyboardMove, brisel::curves::kDecelerate);
      });
    }
  }
  ~SheetFrame() override {
    std::erase(openFrames(), this);
    finish({});
    // The controller goes before the ticker provider it runs on.
    _liftTicks = {};
    _lift.reset();
  }

  XbSheetKind kind() const { return _kind; }
  QWidget* content() const { return _content; }
  double radius() const { return _radius; }
  async::Completer<QVariant>& completer() { return _completer; }

  // Every frame alive, in the order they opened.
  static std::vector<SheetFrame*>& openFrames() {
    static std::vector<SheetFrame*> frames;
    return frames;
  }

  void finish(QVariant value) {
    if (_completer.isCompleted()) return;
    _completer.complete(std::move(value));
  }
  void closeWith(QVariant value) {
    finish(std::move(value));
    if (_close) _close();
  }

  // The card within the frame: the whole frame for a bottom sheet, a centred box for a dialog.
  QRectF card() const {
    if (_kind == XbSheetKind::bottomSheet) return rect();
    auto* dialog = dynamic_cast<detail::XbDialogContent*>(_content);
    const double widest = dialog ? dialog->maxWidth() : kSheetDialog.maxWidth;
    const double w = std::min(widest, width() - (_insets ? _insets->left() + _insets->right() : 2 * kSheetDialog.margin));
    // The room above the keyboard, if one covers the bottom.
    const double room = height() - (_lift ? _lift->value() : 0);
    const double maxH = _insets ? room - _insets->top() - _insets->bottom() : room * kSheetDialog.maxHeightFactor;
    const int cw = int(std::max(0.0, w));
    const double natural = _content->hasHeightForWidth() ? _content->heightForWidth(cw) : _content->sizeHint().height();
    const double h = std::min(maxH, natural);
    return QRectF((width() - w) / 2, (room - h) / 2, w, h);
  }

  QSize sizeHint() const override { return _content->sizeHint(); }
  bool hasHeightForWidth() const override { return _content->hasHeightForWidth(); }
  int heightForWidth(int width) const override { return _content->heightForWidth(width); }

 protected:
  void resizeEvent(QResizeEvent*) override { _content->setGeometry(card().toAlignedRect()); }
  bool event(QEvent* event) override {
    // Content that changes its height (a dialog moving between states) gets a card to match.
    // The frame spans the window and lets what is below show through: only the card's old and
    // new boxes are repainted, and nothing when the card stays, so that a sheet whose content
    // changes state (a form submitting) does not repaint the whole window under it.
    if (event->type() == QEvent::LayoutRequest) {
      const QRect before = _content->geometry();
      const QRect after = card().toAlignedRect();
      if (after != before) {
        _content->setGeometry(after);
        update(before.united(after).adjusted(-1, -1, 1, 1));
      }
    }
    return QWidget::event(event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    if (_kind == XbSheetKind::bottomSheet) {
      // Rounded at the top only: the bottom runs off the window.
      const QRectF r = rect();
      path.addRoundedRect(r.adjusted(0, 0, 0, _radius), _radius, _radius);
      path = path.intersected([&] {
        QPainterPath box;
        box.addRect(r);
        return box;
      }());
    } else {
      path.addRoundedRect(card(), _radius, _radius);
    }
    painter.fillPath(path, _background.toQColor());
  }
  void mousePressEvent(QMouseEvent* event) override {
    // Outside the card the press belongs to the barrier below.
    if (!card().contains(event->position())) event->ignore();
  }

 private:
  XbSheetKind _kind;
  QWidget* _content;
  brisel::Color _background;
  brisel::ScopeWatcher* _watcher;
  double _radius;
  std::optional<QMargins> _insets;
  brisel::WidgetTickerProvider* _tickers = nullptr;
  std::unique_ptr<brisel::AnimationController> _lift;
  korvel::Subscription _liftTicks;
  std::function<void()> _close;
  async::Completer<QVariant> _completer;
};

// The outermost navigator above `context`, or `context` itself: a dialog opened from a nested page
// (a tab beside the sidebar) still dims and covers the whole window.
QWidget* rootNavigatorOf(QWidget* context) {
  QWidget* root = context;
  for (QWidget* w = context; w; w = w->parentWidget())
    if (dynamic_cast<brisel::Navigator*>(w)) root = w;
  return root;
}

QCoro::Task<QVariant> openDialog(QWidget* context, QWidget* body, double radius, bool dismissible,
                                 std::optional<brisel::Color> veil = std::nullopt,
                                 std::optional<QMargins> insets = std::nullopt,
                                 std::function<bool()> mayDismiss = {}) {
  auto route = std::make_shared<QPointer<brisel::AlertRoute>>();
  auto* frame = new SheetFrame(
      XbSheetKind::dialog, body, radius,
      [route] {
        if (*route) (*route)->close();
      },
      insets);
  QPointer<SheetFrame> guard(frame);
  // The frame spans the window and paints its card alone: the route's pictures are of the card.
  *route = brisel::showAlertDialog(context, frame, dismissible, nullptr, [guard] {
    return guard ? guard->card().toAlignedRect().adjusted(-1, -1, 1, 1) : QRect();
  });
  if (veil) (*route)->setVeil(*veil);
  if (mayDismiss) (*route)->setDismissGuard(std::move(mayDismiss));
  (*route)->onClosed([guard](std::optional<int>) {
    if (guard) guard->finish({});
  });
  co_return co_await frame->completer().future();
}

}  // namespace

double xbKeyboardLift(QSizeF window, QRectF keyboard) {
  const QRectF covered = QRectF(QPointF(0, 0), window).intersected(keyboard);
  return covered.isEmpty() ? 0 : covered.height();
}

XbKeyboardWatch::XbKeyboardWatch(QWidget* owner, std::function<void(double)> changed)
    : QObject(owner), _owner(owner), _changed(std::move(changed)) {
  QInputMethod* input = QGuiApplication::inputMethod();
  QObject::connect(input, &QInputMethod::keyboardRectangleChanged, this,
                   [this, input] { keyboardChanged(input->isVisible() ? input->keyboardRectangle() : QRectF()); });
}

void XbKeyboardWatch::keyboardChanged(QRectF keyboard) {
  const double lift = xbKeyboardLift(_owner->window()->size(), keyboard);
  if (lift == _lift) return;
  _lift = lift;
  if (_changed) _changed(lift);
}

XbSheetKind xbSheetKindFor(double width) {
  return width >= kXbSheetDialogFrom ? XbSheetKind::dialog : XbSheetKind::bottomSheet;
}

QCoro::Task<QVariant> showXbSheet(QWidget* context, const std::function<QWidget*()>& builder) {
  QWidget* window = context->window();
  QWidget* content = builder ? builder() : new QWidget;
  if (xbSheetKindFor(window->width()) == XbSheetKind::dialog) {
    content->setContentsMargins(content->contentsMargins() + QMargins(0, kSheetDialog.topRoom, 0, 0));
    auto* themed = new XbBrandTheme(xbBrandColor(), content);
    co_return co_await openDialog(rootNavigatorOf(context), themed, kSheetDialog.radius, true, kSheetDialog.barrier);
  }
  // The drag handle above the content, in the panel theme's colours.
  auto* themed = new XbBrandTheme(xbBrandColor(), new brisel::SheetHandleBody(content));
  auto sheet = std::make_shared<QPointer<brisel::SnapSheetRoute>>();
  auto* frame = new SheetFrame(XbSheetKind::bottomSheet, themed, kSheetTopRadius, [sheet] {
    if (*sheet) (*sheet)->dismiss();
  });
  QPointer<SheetFrame> guard(frame);
  // Not scroll-controlled: the sheet rests at 9/16 of the height.
  *sheet = brisel::showSnapSheet(context, frame, {.detents = {0.5625}}, [guard] {
    if (guard) guard->finish({});
  });
  co_return co_await frame->completer().future();
}

QCoro::Task<QVariant> showXbDialog(QWidget* context, const std::function<QWidget*()>& builder, brisel::Color brand,
                                   bool barrierDismissible, XbDialogFrame frame) {
  auto* body = new detail::XbDialogContent(brand, builder);
  co_return co_await openDialog(rootNavigatorOf(context), body, frame.radius, barrierDismissible, std::nullopt, frame.insets,
                                std::move(frame.mayDismiss));
}

bool closeXbSheet(QWidget* inside, QVariant value) {
  for (QWidget* w = inside; w; w = w->parentWidget()) {
    if (auto* frame = dynamic_cast<SheetFrame*>(w)) {
      frame->closeWith(std::move(value));
      return true;
    }
  }
  return false;
}

bool xbSheetIsCurrent(const QWidget* inside) {
  const SheetFrame* own = nullptr;
  for (const QWidget* w = inside; w && !own; w = w->parentWidget()) own = dynamic_cast<const SheetFrame*>(w);
  if (!own || const_cast<SheetFrame*>(own)->completer().isCompleted()) return false;
  const std::vector<SheetFrame*>& frames = SheetFrame::openFrames();
  for (auto it = std::find(frames.begin(), frames.end(), own) + 1; it < frames.end(); ++it)
    if (!(*it)->completer().isCompleted() && (*it)->window() == own->window()) return false;
  return true;
}

void xbSheetContentChanged(QWidget* inside) {
  for (QWidget* w = inside; w; w = w->parentWidget()) {
    if (auto* frame = dynamic_cast<SheetFrame*>(w)) {
      QCoreApplication::postEvent(frame, new QEvent(QEvent::LayoutRequest));
      return;
    }
  }
}

bool xbSheetHolds(const QWidget* inside) {
  for (const QWidget* w = inside; w; w = w->parentWidget())
    if (dynamic_cast<const SheetFrame*>(w)) return true;
  return false;
}

bool xbSheetIsOpen(const QWidget* inside) {
  for (const QWidget* w = inside; w; w = w->parentWidget())
    if (const auto* frame = dynamic_cast<const SheetFrame*>(w))
      return !const_cast<SheetFrame*>(frame)->completer().isCompleted();
  return false;
}

std::optional<XbOpenSheet> xbOpenSheetIn(QWidget* window) {
  // The frame has no meta-object of its own: findChildren<SheetFrame*> would match any widget.
  for (QWidget* child : window->findChildren<QWidget*>())
    if (auto* frame = dynamic_cast<SheetFrame*>(child); frame && !frame->completer().isCompleted())
      return XbOpenSheet{frame->kind(), frame, frame->card(), frame->radius()};
  return std::nullopt;
}

XbPageMotion xbPageMotion(double t, bool reversing, bool reducedMotion) {
  if (reducedMotion) return {};
  t = std::clamp(t, 0.0, 1.0);
  const double interval = std::clamp((t - 0.3) / 0.7, 0.0, 1.0);
  const double opacity = reversing ? brisel::curves::kEaseIn.transform(interval) : brisel::curves::kEaseOut.transform(interval);
  return {opacity, 0.018 * (1 - brisel::curves::kEaseOutCubic.transform(t))};
}

struct XbPushRecord::Private {
  const async::Clock* clock;
  std::map<QObject*, async::Clock::TimePoint> last;
  std::map<QObject*, QMetaObject::Connection> gone;
};

XbPushRecord::XbPushRecord(const async::Clock& clock) : _d(std::make_shared<Private>()) { _d->clock = &clock; }

XbPushRecord& XbPushRecord::shared() {
  static XbPushRecord record;
  return record;
}

bool XbPushRecord::admit(QObject* navigator, bool replace) {
  const auto now = _d->clock->now();
  if (replace) return true;
  if (auto it = _d->last.find(navigator); it != _d->last.end() && now - it->second < kWindow) return false;
  if (!_d->gone.contains(navigator)) {
    std::weak_ptr<Private> weak = _d;
    _d->gone[navigator] = QObject::connect(navigator, &QObject::destroyed, [weak, navigator] {
      if (auto d = weak.lock()) {
        d->last.erase(navigator);
        d->gone.erase(navigator);
      }
    });
  }
  _d->last[navigator] = now;
  return true;
}

bool XbPushRecord::holds(QObject* navigator) const { return _d->last.contains(navigator); }
int XbPushRecord::size() const { return int(_d->last.size()); }

QCoro::Task<QVariant> pushXbPage(QWidget* context, QWidget* page, brisel::Color brand, bool replace,
                                 XbPushRecord& record) {
  brisel::Navigator* navigator = brisel::Navigator::of(context);
  if (!navigator || !record.admit(navigator, replace)) {
    delete page;
    co_return QVariant();
  }
  auto* host = new detail::XbBrandThemeHost(brand, page);
  async::Completer<QVariant> popped;
  QObject::connect(host, &QObject::destroyed, [popped]() mutable { popped.complete(QVariant()); });
  if (replace && navigator->depth() > 1) navigator->pop();
  navigator->push(host, brisel::PageTransition{
                            .forward = kXbPageForward,
                            .reverse = kXbPageReverse,
                            .look =
                                [](double value, bool reversing) {
                                  const XbPageMotion m =
                                      xbPageMotion(value, reversing, brisel::FrameClock::instance().reducedMotion());
                                  return brisel::PageTransition::Look{m.opacity, m.offset};
                                },
                        });
  co_return co_await popped.future();
}

}  // namespace korvel::xboard
