#pragma once

// The widget of a bar item's presence: it wraps one item (an action button, a page title or
// footer, the navigation dock), fades and scales it as its page is shown or hidden by the
// route record it is given, and lifts it out of the page into the window's top layer while it
// moves, so that it stays above the moving pages and out of their pictures; it lands back in
// its slot when nothing moves any more. The item publishes its presence to what it holds.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "brisel_ui/navigation/bar_item_presence.h"
#include "brisel_ui/core/scope.h"

namespace brisel {

class PresenceFrame;
class WidgetTickerProvider;

// The presence around an item, for what the item holds (its glyph, the dock's filled content).
class BarItemPresenceScope final : public InheritedValue<BarItemPresenceScope, BarItemPresenceState*> {
 public:
  using InheritedValue::InheritedValue;
};

// Whether the presence around a widget lets its content show (the dock's filled backdrop):
// true without a presence. Follows the presence while the owner reads it through `watcher`.
class BarItemFilledWatch {
 public:
  // Reads the nearest presence through `watcher`; `changed` runs when the value changes.
  void refresh(ScopeWatcher& watcher, std::function<void()> changed);
  bool value() const { return !_state || _state->showsInSlot(); }

 private:
  BarItemPresenceState* _state = nullptr;
  korvel::Subscription _listener;
};

class BarItemPresence final : public QWidget {
 public:
  BarItemPresence(PresenceKind kind, QWidget* child, QWidget* parent = nullptr);
  ~BarItemPresence() override;

  // The record of the route the item's page sits in, and for `held` items the value of that
  // route's secondary animation; none outside a route. The first call places the item without
  // motion.
  void setRoute(std::optional<BarItems> record, std::optional<double> heldAnimation = std::nullopt);
  // Follows the page of `navigator` at `index` (0: home) frame by frame while routes move.
  void followNavigator(class Navigator* navigator, int index);

  BarItemPresenceState& state() { return *_state; }
  QWidget* child() const { return _child; }
  // Lifted into the window's top layer now.
  bool isLifted() const { return _lifted; }
  // The item's rectangle in the top layer while lifted.
  std::optional<QRectF> liftedRect() const { return _lifted ? std::optional(_liftedRect) : std::nullopt; }

  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void updateLift();
  void lift();
  void drop();
  void placeLifted();
  void pollNavigator();
  void keepTicking();
  // Tells the presence where the item is and which glyph it shows, for hand-overs.
  void refreshPlace();
  // Shows the glyph this item took over from while the swap runs.
  void syncOutgoing();

  WidgetTickerProvider* _tickers;
  std::unique_ptr<BarItemPresenceState> _state;
  QPointer<PresenceFrame> _frame;
  QWidget* _child;
  bool _lifted = false;
  bool _updateScheduled = false;
  QRectF _liftedRect;
  QPointer<QWidget> _layer;
  QPointer<class Navigator> _navigator;
  std::shared_ptr<const class Glyph> _glyph;
  const void* _outgoingShown = nullptr;
  int _page = 0;
  korvel::Subscription _stateListener;
  korvel::Subscription _motionListener;
  std::unique_ptr<class Ticker> _ticker;
};

}  // namespace brisel
