#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/spring_simulation.h"
#include "platform/records/enums.h"

namespace brisel {

KORVEL_ENUM(AnimationStatus, dismissed, forward, reverse, completed)

// A value between two bounds driven over a duration by a ticker: forward to the upper bound,
// reverse to the lower one, or to any value in between. Listeners hear of every change of
// the value; status listeners of every change of the status.
class AnimationController : public ChangeNotifier {
 public:
  using Duration = std::chrono::microseconds;

  AnimationController(TickerProvider& tickers, Duration duration, double value = 0, double lowerBound = 0,
                      double upperBound = 1);
  ~AnimationController() override;

  double value() const { return _value; }
  // Stops any run and sets the value (clamped to the bounds).
  void setValue(double value);
  // As setValue, for a value driven from outside: `forwards` gives the status between the
  // bounds (forward or reverse).
  void setValue(double value, bool forwards);
  AnimationStatus status() const { return _status; }
  bool isAnimating() const { return _ticker->isActive(); }

  Duration duration() const { return _duration; }
  void setDuration(Duration duration) { _duration = duration; }
  // The duration of reverse runs; the forward duration when none is set.
  void setReverseDuration(std::optional<Duration> duration) { _reverseDuration = duration; }

  // Runs to the upper or lower bound over the part of the duration that the distance left
  // takes of the whole range.
  void forward();
  void reverse();
  // Runs to `target` along `curve`, over `duration` or the part of the duration the distance
  // takes. The status follows the direction of travel.
  void animateTo(double target, std::optional<Duration> duration = std::nullopt,
                 const Curve& curve = curves::kLinear);
  // Runs to `target` along `spring` from the current value and velocity; the run ends where
  // the spring settles, completed when it went up and dismissed when it went down.
  void animateWith(const SpringDescription& spring, double target);
  void stop();
  // Units per second of the running segment; 0 at rest.
  double velocity() const;

  korvel::Subscription addStatusListener(std::function<void(AnimationStatus)> listener) {
    return _statusListeners.add(std::move(listener));
  }

 private:
  void run(double target, Duration duration, const Curve& curve, bool forwards);
  void tick(TickerDuration elapsed);
  void setStatus(AnimationStatus status);
  AnimationStatus restingStatus() const;

  std::unique_ptr<Ticker> _ticker;
  Duration _duration;
  std::optional<Duration> _reverseDuration;
  double _lower;
  double _upper;
  double _value;
  AnimationStatus _status;
  bool _forwards = true;
  // The running segment.
  double _from = 0;
  double _to = 0;
  Duration _runDuration{0};
  const Curve* _curve = &curves::kLinear;
  std::optional<SpringSimulation> _spring;
  TickerDuration _elapsed{0};
  CallbackList<AnimationStatus> _statusListeners;
};

// A controller's value seen through a curve, with a second curve while it runs in reverse.
// The direction is taken when a run starts and kept until the controller comes to rest, so a
// run that turns around does not jump between the curves.
class CurvedAnimation {
 public:
  CurvedAnimation(AnimationController& parent, const Curve& curve, const Curve* reverseCurve = nullptr);
  CurvedAnimation(const CurvedAnimation&) = delete;
  CurvedAnimation& operator=(const CurvedAnimation&) = delete;

  double value() const;
  AnimationController& parent() const { return *_parent; }

 private:
  void updateDirection(AnimationStatus status);

  AnimationController* _parent;
  const Curve* _curve;
  const Curve* _reverseCurve;
  std::optional<AnimationStatus> _direction;
  korvel::Subscription _statusHandle;
};

}  // namespace brisel
