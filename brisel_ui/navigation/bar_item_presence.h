#pragma once

// How a navigation bar item (a dock tab, a page bar's title or footer) comes and goes as card
// routes move over it: the presence follows the bar-item record that the card route around
// it publishes, springing towards 0 (absent) or 1 (present), or following the route's
// tracking value while a gesture drives it; the item is lifted into the overlay while it
// moves; and a tab that exists on both pages stays in place with only its glyph swapped.
//
// This is the presence's state and timing, independent of how the item is drawn: the owner
// feeds it the route's record and reads the values and the lifted flag back.

#include <QRectF>
#include <memory>
#include <optional>
#include <set>

#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/spring.h"
#include "brisel_ui/motion/spring_simulation.h"
#include "platform/records/enums.h"

namespace brisel {

// The bar-item record of a card route. Initially: not lifted, not moving, shown, no tracking.
struct BarItems {
  bool lifted = false;
  bool moving = false;
  bool shown = true;
  std::optional<double> tracking;  // 0 … 1 while a gesture drives the route

  friend bool operator==(const BarItems&, const BarItems&) = default;
};

KORVEL_ENUM(PresenceKind, title, foot, item, held)

// The route's record as an item of `kind` sees it; without a route, the default record.
// `held` reads the route's secondary animation (`heldAnimation`) for its tracking while the
// route is lifted without one and not shown.
BarItems presenceFlagsOf(PresenceKind kind, const std::optional<BarItems>& route,
                         std::optional<double> heldAnimation = std::nullopt);

// 416 ms with bounce 0.25 for items; 330 ms without bounce for titles, footers and held items.
const SpringDescription& presenceSpring();
const SpringDescription& titleSpring();

class BarItemPresenceState {
 public:
  // `route` and `navigator` identify the card route around the item and its navigator (null
  // without one); `glyph` the glyph the item shows (null when it shows none or several).
  struct Place {
    const void* route = nullptr;
    const void* navigator = nullptr;
    QRectF rect;
    const void* glyph = nullptr;
  };

  BarItemPresenceState(PresenceKind kind, TickerProvider& tickers, FrameClock& frames = FrameClock::instance());
  ~BarItemPresenceState();
  BarItemPresenceState(const BarItemPresenceState&) = delete;
  BarItemPresenceState& operator=(const BarItemPresenceState&) = delete;

  PresenceKind kind() const { return _kind; }
  void setPlace(const Place& place) { _place = place; }
  const Place& place() const { return _place; }

  // The route around the item changed (or was first found): on the first check the presence
  // jumps to its first target; then the motion is handled.
  void routeChanged(const std::optional<BarItems>& route, std::optional<double> heldAnimation = std::nullopt);
  // The route's record or its secondary animation changed.
  void handleMotion(const std::optional<BarItems>& route, std::optional<double> heldAnimation = std::nullopt);
  // Ticker mode went off: running motion settles at once.
  void settle();

  double presence() const { return _presence->value(); }
  double presenceVelocity() const { return _presence->velocity(); }
  std::optional<double> presenceTarget() const { return _presenceTarget; }
  double swap() const { return _swap->value(); }
  double pulse() const { return _pulse->value(); }
  const void* swappedGlyph() const { return _swappedGlyph; }
  bool showsInSlot() const { return _showsInSlot; }
  bool followsTracking() const { return _followsTracking; }
  // Whether the item belongs in the overlay now.
  bool lifted() const;

  korvel::Subscription addListener(std::function<void()> listener) { return _changes.add(std::move(listener)); }

 private:
  void animatePresence(double target);
  void scheduleMatchPass();
  static void runMatchPass();
  void changed() { _changes.call(); }

  PresenceKind _kind;
  FrameClock* _frames;
  Place _place;
  std::unique_ptr<Spring> _presence;
  std::unique_ptr<Spring> _swap;
  std::unique_ptr<AnimationController> _pulse;
  const void* _swappedGlyph = nullptr;
  std::optional<double> _presenceTarget;
  bool _showsInSlot = true;
  bool _followsTracking = false;
  BarItems _flags;
  std::vector<korvel::Subscription> _listeners;
  CallbackList<> _changes;
};

}  // namespace brisel
