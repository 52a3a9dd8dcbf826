#pragma once

// The panel's loading, refreshing, failed and data states, and what they show: the spinner, the
// shimmering skeletons, the refresh banner, the failure view and the empty state.

#include <QPixmap>
#include <chrono>
#include <QPointer>
#include <QWidget>

class QScrollArea;
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/icons/glyph.h"
#include "korvel_app/models/enums.h"
#include "platform/base/subscription.h"

class QAbstractScrollArea;

namespace brisel {
class AnimationController;
class FrameClock;
class ScopeWatcher;
class Ticker;
class WidgetTickerProvider;
}  // namespace brisel

namespace korvel::xboard {

struct XbTokens;
using models::XbSkeletonKind;

// The one ticker behind every skeleton bar and spinner: while any of them is visible it ticks
// once a frame and repaints each, every one at its own phase (the time since it was made); with
// none visible it stops, and the next member shown starts it again.
class XbShimmerTicker {
 public:
  static XbShimmerTicker& instance();

  void add(QWidget* widget);
  void remove(QWidget* widget);
  // One frame: repaints every visible member. Returns how many it repainted.
  int tick();
  int memberCount() const;
  bool isTicking() const;

 private:
  XbShimmerTicker();
  void _wake();
  struct Private;
  std::unique_ptr<Private> _d;
};

// A member's phase, 0 … 1, over `period` since `start` on the interface's frame clock; still
// under reduced motion.
double xbPhaseSince(std::chrono::steady_clock::time_point start, std::chrono::microseconds period);

// A ring turning once every 800 ms: a faint full circle and a 99° arc with round caps.
class XbSpinner : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kTurn{800};
  XbSpinner(brisel::Color color, double size, double strokeWidth, QWidget* parent = nullptr);
  ~XbSpinner() override;
  double phase() const;
  double strokeWidth() const { return _strokeWidth; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  brisel::Color _color;
  double _size;
  double _strokeWidth;
  std::chrono::steady_clock::time_point _start;
};

// Paints the spinner's ring into the square of side min(w, h) of `area`, turned by `turns`.
void paintXbRing(QPainter& painter, const QRectF& area, brisel::Color color, double strokeWidth, double turns);

// A shimmering placeholder bar: `widthFactor` (clamped to 0 … 1) of the width, aligned left,
// `height` tall, its bright band sweeping left to right every 1400 ms.
class XbSkeletonBar : public QWidget {
 public:
  static constexpr std::chrono::milliseconds kSweep{1400};
  XbSkeletonBar(double widthFactor, double height, double radius = 6, QWidget* parent = nullptr);
  ~XbSkeletonBar() override;

  // The bar within the widget.
  QRectF barRect() const;
  double phase() const;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double _widthFactor;
  double _height;
  double _radius;
  std::chrono::steady_clock::time_point _start;
  brisel::ScopeWatcher* _watcher;
  const XbTokens* _tokens = nullptr;
};

// A skeleton bar of a fixed size.
QWidget* makeXbSkeletonBox(double width, double height, double radius = 8, QWidget* parent = nullptr);

// The placeholder of a page while it loads: `count` cards for a list, or the invitation page's
// hero card, stat cells and cards.
QWidget* makeXbSkeletonView(XbSkeletonKind kind, int count = 5, QWidget* parent = nullptr);

// The amber refresh banner: a small spinner and the message. From 840 wide it is as wide as its
// content and centred; narrower it spans the width and the message wraps.
class XbSyncBanner : public QWidget {
 public:
  static constexpr double kCompactBelow = 840;
  explicit XbSyncBanner(QString message, QWidget* parent = nullptr);

  QRectF bannerRect() const;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRectF bannerFor(double width) const;
  QString _message;
  XbSpinner* _spinner;
  brisel::ScopeWatcher* _watcher;
  const XbTokens* _tokens = nullptr;
};

// A failure: a cloud-off mark, the message, and an outlined "重试" button calling `onRetry`.
class XbErrorRetry : public QWidget {
 public:
  XbErrorRetry(QString message, std::function<void()> onRetry, QWidget* parent = nullptr);
  const QString& message() const { return _message; }
  QWidget* retryButton() const { return _retry; }

 private:
  QString _message;
  QWidget* _retry;
};

// An empty list or a signed-out state: the icon box, the title, the message and up to two
// actions (the secondary only together with a primary one).
struct XbEmptyStateProps {
  brisel::GlyphPtr icon;
  QString title;
  std::optional<QString> message;
  std::optional<QString> actionLabel;
  std::function<void()> onAction;
  std::optional<QString> secondaryLabel;
  std::function<void()> onSecondary;
  // Before the action's label; the secondary's is a refresh icon unless given.
  brisel::GlyphPtr actionIcon;
  brisel::GlyphPtr secondaryIcon;
};
class XbEmptyState : public QWidget {
 public:
  explicit XbEmptyState(XbEmptyStateProps props, QWidget* parent = nullptr);
  QWidget* actionButton() const { return _action; }
  QWidget* secondaryButton() const { return _secondary; }
  QScrollArea* scrollArea() const { return _scroll; }

 private:
  QWidget* _action = nullptr;
  QWidget* _secondary = nullptr;
  QScrollArea* _scroll = nullptr;
};

// The state switch of a panel page's content: retrying, loading, error, data, the first that
// holds. A change of state cross-fades over 280 ms (at once under reduced motion); a rebuild
// within a state does not. A failure's own text is never shown: a panel error shows its user
// message, anything else `errorText`.
class XbAsyncView : public QWidget {
 public:
  enum class State { retrying, loading, error, data };
  static constexpr std::chrono::milliseconds kFade{280};

  struct Props {
    bool loading = false;
    bool retrying = false;
    std::exception_ptr error;
    std::function<void()> onRetry;
    std::function<QWidget*()> builder;
    QString retryingText = QStringLiteral("正在刷新服务，请稍候…");
    QString errorText;
    std::function<QWidget*()> loadingView;
    std::optional<XbSkeletonKind> skeletonKind;
  };

  explicit XbAsyncView(Props props, QWidget* parent = nullptr, brisel::FrameClock* clock = nullptr);
  ~XbAsyncView() override;

  // Rebuilds with new props: the content is made again; it fades only when the state changes.
  void setProps(Props props);
  static State stateOf(const Props& props);
  State state() const { return _state; }
  QWidget* content() const { return _content; }
  // The text of the error state for `error`, `fallback` unless it is a panel error.
  static QString errorMessageOf(const std::exception_ptr& error, const QString& fallback);
  bool isFading() const;
  // The new content's opacity now (1 when no fade runs).
  double fadeValue() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* build();

  Props _props;
  State _state;
  QWidget* _content = nullptr;
  QPixmap _outgoing;
  brisel::WidgetTickerProvider* _tickers;
  std::unique_ptr<brisel::AnimationController> _fade;
  korvel::Subscription _fadeListener;
};

// A scroll view that refreshes when pulled past its top: a drag down or a wheel turn upwards
// beyond `kTrigger` while the view is at its top runs `onRefresh` once and shows a spinner above
// the content until the refresh completes.
// How far the content of an XbPullToRefresh stands below the top while the refresh runs, the
// spinner centred in that gap, and the spinner's stroke.
struct XbPullLook {
  double displacement = 36;
  double strokeWidth = 2.6;
};

class XbPullToRefresh : public QWidget {
 public:
  static constexpr double kTrigger = 72;
  using Look = XbPullLook;
  XbPullToRefresh(QAbstractScrollArea* view, std::function<QCoro::Task<void>()> onRefresh, QWidget* parent = nullptr,
                  Look look = {});
  ~XbPullToRefresh() override;

  QAbstractScrollArea* view() const { return _view; }
  const Look& look() const { return _look; }
  bool isRefreshing() const { return _refreshing; }
  // How far the view is pulled now.
  double pull() const { return _pull; }
  XbSpinner* spinner() const { return _spinner; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool atTop() const;
  void setPull(double pull);
  void release();
  void start();

  QAbstractScrollArea* _view;
  std::function<QCoro::Task<void>()> _onRefresh;
  Look _look;
  XbSpinner* _spinner;
  bool _refreshing = false;
  std::optional<QPointF> _dragFrom;
  double _pull = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::xboard
