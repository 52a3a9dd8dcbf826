#pragma once

// The decisions of a snap sheet, apart from any widget: the resting extents of its detents
// (fitted to short content and to the keyboard), the rubber band above the top detent, the
// drag that follows the finger and may pull the route itself down, the release that picks a
// detent or dismisses, the settle spring, the wheel stepping and the values published to the
// page inside (expanded, lift, corners). Lengths are logical pixels upwards from the bottom
// of the viewport; velocities are pixels per second, positive when the sheet grows.

#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/motion/frame_clock.h"

namespace brisel {

// What the sheet needs of the route that shows it; its animation runs from 0 (hidden) to
// 1 (shown).
class SnapSheetRouteControl {
 public:
  virtual ~SnapSheetRouteControl() = default;
  virtual double value() const = 0;
  virtual bool isClosing() const = 0;
  virtual void setValue(double value) = 0;
  // Springs the route to shown, starting with `velocity` (route values per second).
  virtual void animateOpen(double velocity) = 0;
  virtual void dismissWithVelocity(double velocity) = 0;
};

struct SheetCorners {
  double topLeft = 0;
  double topRight = 0;
  double bottomLeft = 0;
  double bottomRight = 0;
  friend bool operator==(const SheetCorners&, const SheetCorners&) = default;
};

namespace detail {

// The natural frequency of the sheet's springs, √(1000/3) per second.
inline constexpr double kSheetOmega = 18.257418583505537;

// A damped spring of unit mass and frequency kSheetOmega, from displacement x0 and velocity
// u0 towards `target`.
class SheetSpring {
 public:
  SheetSpring(double target, double dampingRatio, double x0, double u0, double toleranceDistance = 0.5,
              double toleranceVelocity = 10.0);
  double x(double t) const;
  double dx(double t) const;
  bool isDone(double t) const;
  double position(double t) const { return isDone(t) ? _target : _target + x(t); }

 private:
  double _target;
  double _zeta;
  double _x0;
  double _u0;
  double _toleranceDistance;
  double _toleranceVelocity;
  double _damped;
};

struct SpringParams {
  double dampingRatio = 1;
  double velocity = 0;
};

// Damping and start velocity for a spring covering `distance` (target minus current) while
// moving at `velocity`; a velocity pointing away from the target is dropped.
SpringParams sheetSpringParams(bool settle, double distance, double velocity);

// S(x, w): x from w up, 0 from −w down, a smooth quadratic between.
double softRamp(double x, double w);

class SheetModel final : public ChangeNotifier {
 public:
  struct Resting {
    int index = 0;
  };
  struct Settling {
    int index = 0;
    double offset = 0;
    double velocity = 0;
    double dampingRatio = 1;
  };
  struct Holding {
    double extent = 0;
    double overdrag = 0;
    bool dragging = false;
  };
  using Activity = std::variant<Resting, Settling, Holding>;

  // `detents` are fractions of the viewport height, ascending, at least one.
  SheetModel(SnapSheetRouteControl& route, std::vector<double> detents, bool fitsContent, TickerProvider& tickers,
             FrameClock& clock = FrameClock::instance());
  ~SheetModel() override;

  std::vector<double> extents() const;
  double maxExtent() const;
  double currentExtent() const;
  double progress() const;
  double insetFactor() const;
  double cardScale() const;
  double captureDragScale();
  bool isExpanded() const;
  const Activity& activity() const { return _activity; }

  // Returns how much of `delta` (pointer pixels, upwards positive) the sheet consumed.
  double applyDrag(double delta, bool stretches = false);
  void endDrag(double velocity);
  // Positive `delta` scrolls down and grows the sheet to the next detent.
  void stepByScroll(double delta);
  void settleTo(int index, double velocity);
  void rest(int index);
  void hold(bool dragging);
  // The route starts to close: a running settle stops where it is.
  void freezeSettle();

  // Layout of the viewport and the content.
  double layoutExtentFor(double height, double width, double keyboardInset);
  double layoutExtent() const { return _layoutExtent; }
  bool adoptTarget();
  void fitContent(double naturalHeight);
  void recordMeasure(double height, double offered);
  double contentCompensation(double extent) const;
  void setContentExtent(double extent) { _contentExtent = extent; }
  std::optional<double> takePendingMeasureHeight();
  // Runs after each layout of the viewport; publishes lift, expanded and corners.
  void afterLayout(const SheetCorners& displayCorners);
  // The route's animation moved.
  void routeAnimationChanged() { syncLift(); }

  static SheetCorners cornerRadii(const SheetCorners& display, double t);

  ValueNotifier<bool>& settling() { return _settling; }
  ValueNotifier<bool>& expanded() { return _expanded; }
  ValueNotifier<double>& lift() { return _lift; }
  ValueNotifier<SheetCorners>& corners() { return _corners; }
  bool pulledDown() const { return _pulledDown; }
  std::optional<double> dragScale() const { return _dragScale; }

  // A wheel scroll of `delta` (pixels of the content, positive towards its end) over content
  // that scrolls inside the sheet: the sheet steps a detent instead while the content has no
  // room or the sheet is not expanded; true when the content should scroll.
  bool contentWheel(double delta, bool hasScrollRoom, bool axisReversed, bool heldByScrollbar);
  double contentHeight() const { return _contentHeight; }

  // How far a pull may stretch the sheet above `highestExtent`: the height left above it,
  // less the kept top gap and the inset below, 0 … 100. The stretch shown for a pull d is
  // room × (1 − 1 / (0.55 × d / room + 1)), none without room.
  double overdragRoom(double highestExtent) const;

 private:
  void tick();
  void changed();
  void syncExpanded(bool deferred);
  void syncLift();
  void syncCorners(const SheetCorners& display);
  void requestMeasure();
  void setContentHeight(double height);
  void dismiss(double velocity, double d);
  double take(double x, bool stretches);

  SnapSheetRouteControl& _route;
  std::vector<double> _detents;
  bool _fitsContent;
  FrameClock& _clock;
  std::unique_ptr<Ticker> _ticker;
  std::optional<FrameClock::TimePoint> _lastTickTime;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  bool _expandedSyncPending = false;
  bool _cornersSyncPending = false;
  ValueNotifier<bool> _settling{false};
  ValueNotifier<bool> _expanded{false};
  ValueNotifier<double> _lift{0};
  ValueNotifier<SheetCorners> _corners{};
  bool _pulledDown = false;
  double _height = 0;
  double _width = 0;
  double _keyboard = 0;
  double _contentHeight;
  double _contentFullAt = 0;
  std::optional<double> _pendingMeasureHeight;
  double _targetExtent = 0;
  double _layoutExtent = 0;
  double _contentExtent = 0;
  Activity _activity = Resting{};
  std::optional<double> _dragScale;
};

// One drag on scrolling content inside the sheet: the sheet takes the move until it reaches
// its top detent, then the content scrolls; pulling down at the content's start moves the
// sheet down again.
class SheetContentDrag {
 public:
  SheetContentDrag(SheetModel& model, bool hasScrollRoomAtStart)
      : _model(model), _startedWithoutRoom(!hasScrollRoomAtStart) {}
  // `delta` is the finger's move, positive upwards; returns what the content scrolls by.
  double update(double delta, bool hasScrollRoom, bool heldByScrollbar);
  // Returns the release velocity the content gets.
  double end(double velocity);
  void cancel();
  bool sheetOwns() const { return _owns; }

 private:
  double contentScale() const;

  SheetModel& _model;
  bool _startedWithoutRoom;
  bool _owns = false;
};

}  // namespace detail
}  // namespace brisel
