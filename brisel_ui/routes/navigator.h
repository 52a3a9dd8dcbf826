#pragma once
// The kit's navigator: a stack of pages, each shown by its route. Card routes slide their
// page in over the page below, fade routes fade it in, and the container transform grows a
// card of the page below into the new page. Moving pages are drawn from one picture each,
// taken when the motion starts; any input ends a motion at once where it was going.

#include <QPointF>
#include <QVariant>
#include <chrono>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "brisel_ui/routes/route_motion.h"
#include "platform/base/subscription.h"
#include "platform/records/enums.h"

class QPainter;

namespace brisel {
class RouteMotionHold;
struct BarItems;
namespace detail {
class Route;
}
}

namespace brisel {

KORVEL_ENUM(RouteKind, card, fade, container)

// How an open container opens: `push` pushes its page as a plain card page route,
// `containerTransform` grows the card into the page.
KORVEL_ENUM(OpenContainerTransition, push, containerTransform)

namespace detail {
// A route given by what makes its page; `builder` makes the page when the route is pushed.
class BuiltPageRoute {
 public:
  using PageBuilder = std::function<QWidget*()>;
  explicit BuiltPageRoute(PageBuilder builder) : _builder(std::move(builder)) {}
  QWidget* buildPage() const { return _builder ? _builder() : nullptr; }

 private:
  PageBuilder _builder;
};
}  // namespace detail

// A page route that shows its page as a card: it slides in over the page below, which slides
// aside under it, and it can be dragged back. The navigator pushes it for pages on a mobile
// layout, and an open container for its plain opening.
class CardPageRoute final : public detail::BuiltPageRoute {
 public:
  using BuiltPageRoute::BuiltPageRoute;
};

// A route's own entrance and exit in place of the fade: it runs its value linearly over
// `forward` coming in and `reverse` going out, and `look` says how the page shows at a value.
// Under reduced motion the route comes and goes at once.
struct PageTransition {
  struct Look {
    double opacity = 1;
    // Downwards, as a fraction of the page's height.
    double offset = 0;
  };
  std::chrono::milliseconds forward{200};
  std::chrono::milliseconds reverse{200};
  std::function<Look(double value, bool reversing)> look;
};

// What a navigator tells of its routes, each named by its page: a route added above `below`
// (null for the home page), every frame of a route's motion (its value, 0 … 1, and whether it
// runs towards 0), the start of a pop that reveals `revealed`, the removal of a popped route,
// and the start and end of a drag-back. Empty hooks are skipped.
struct RouteHooks {
  std::function<void(QWidget* page, QWidget* below)> added;
  std::function<void(QWidget* page, double value, bool reversing)> frame;
  std::function<void(QWidget* page, QWidget* revealed)> popping;
  std::function<void(QWidget* page)> removed;
  std::function<void(QWidget* page)> dragStarted;
  std::function<void(QWidget* page)> dragEnded;
};

class Navigator : public QWidget {
 public:
  explicit Navigator(QWidget* home, QWidget* parent = nullptr);
  ~Navigator() override;

  // The nearest navigator around `widget` (itself included), or null.
  static Navigator* of(QWidget* widget);

  // Takes `page` and slides or fades it in over the current page. Without a kind: a card page
  // route on a mobile view, a fade elsewhere.
  void push(QWidget* page, std::optional<RouteKind> kind = std::nullopt);
  void push(const CardPageRoute& route);
  // Takes `page` and shows it by `transition` over the current page, which stays still.
  void push(QWidget* page, PageTransition transition);
  // Opens `page` out of `closedCard`, a widget on the current page, whose outline has
  // `closedRadius`; with `OpenContainerTransition::push` a plain card page route.
  void openContainer(QWidget* page, QWidget* closedCard, double closedRadius = 0,
                     OpenContainerTransition transition = OpenContainerTransition::containerTransform);
  // Takes the current page off; false at the home page. The page is deleted once it is gone.
  bool pop();

  // A back request: the newest BackLayerScope open on the current page closes; else the page's
  // PopGuard may keep it (and is asked); otherwise pop(). False when there is nothing to leave.
  bool maybePop();

  int depth() const;
  QWidget* currentPage() const;
  // The page at `index` (0: home), null outside the stack.
  QWidget* pageAt(int index) const;
  // One set of route hooks per navigator; the home route is told at once.
  void setRouteHooks(RouteHooks hooks);
  // How the route at `index` (0: home) shows its page; none past the stack.
  std::optional<RouteKind> routeKindAt(int index) const;
  // A route moves or the user drags one.
  bool isMoving() const;
  bool userGestureInProgress() const;
  // The value of the moving route (1: fully in), and whether it is closing.
  double transitionValue() const;
  bool transitionReverses() const;

  // The bar-item record of the route at `index` (0: home) as its motion stands now.
  BarItems barItemsAt(int index) const;

  // Hears of every start and end of a motion or a drag.
  korvel::Subscription addMotionListener(std::function<void()> listener);
  // Runs `done` once no route moves: at once when none does.
  void whenSettled(std::function<void()> done);

  // Ends any motion at once where it was going.
  void finishTransition();
  // Stops the running motion at `value` and keeps it there (gallery frames, benchmarks).
  void holdTransitionAt(double value);
  // Paints the moving routes at their current value, as a frame shows them.
  void paintTransition(QPainter& painter);

  // The drag-back gesture, with deltas and velocities turned so that closing is positive x.
  // Pointer handling calls these; a drag starts only on a route that is at rest.
  bool startDrag(QPointF position, DragAxis axis = DragAxis::horizontal);
  void updateDrag(QPointF delta);
  void endDrag(QPointF velocity);

 private:
  friend class ArrivalHold;
  friend class detail::Route;
  void arrivalReady(QWidget* page);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> d;
};

// Closes the page it was made for with a result (an invalid value: none).
using PageClose = std::function<void(QVariant result)>;

// The route of a page inside a paged sheet: pushed on the sheet's own navigator, the page
// slides in as a card and can be dragged back, on every layout. A page made with its close
// gives the route the value it closes with.
class PagedSheetRoute final {
 public:
  using PageBuilder = std::function<QWidget*()>;
  using ClosablePageBuilder = std::function<QWidget*(PageClose close)>;
  explicit PagedSheetRoute(PageBuilder builder);
  explicit PagedSheetRoute(ClosablePageBuilder builder) : _builder(std::move(builder)) {}
  QWidget* buildPage(PageClose close) const { return _builder ? _builder(std::move(close)) : nullptr; }

 private:
  ClosablePageBuilder _builder;
};

// The navigator of the pages inside a sheet: what waits on one of its pages for the page to
// come in waits for the sheet around it too.
class SheetPagesNavigator final : public Navigator {
 public:
  using Navigator::Navigator;
  using Navigator::push;
  // Ends once the page is gone, with the value it closed with; none when it was left otherwise
  // (back, drag-back, the sheet closed) and at once when the builder makes no page.
  QCoro::Task<QVariant> push(PagedSheetRoute route);
};

// Holds the entrance of the page it sits on while not ready, at most 200 ms: the page's
// picture is taken once it is ready. `owner` is the page or any widget on it; several holds on
// a page are all waited for. A hold made after its page began to come in holds nothing.
class ArrivalHold final : public QObject {
 public:
  explicit ArrivalHold(QWidget* owner, bool ready = false);
  bool ready() const { return _ready; }
  void setReady(bool ready);

 private:
  bool _ready;
};

// A motion hold for a live view that follows every navigator around it (found now: make it once
// the view sits in its page). Its visible motion is a route past 0 or a drag.
std::unique_ptr<RouteMotionHold> routeMotionHoldOf(QWidget* view);

// Asks before the page it sits on is left. `onPop` gets a callback to answer whether the page
// may go; after a yes the navigator pops and then `afterPop` runs. Without `onPop` it never
// keeps a page. A guarded page cannot be dragged back.
class PopGuard final : public QObject {
 public:
  using Ask = std::function<void(std::function<void(bool)> answer)>;
  explicit PopGuard(QWidget* page, Ask onPop = {}, std::function<void()> afterPop = {});

  bool blocks() const { return bool(_onPop); }

 private:
  friend class Navigator;
  Ask _onPop;
  std::function<void()> _afterPop;
};

}  // namespace brisel
