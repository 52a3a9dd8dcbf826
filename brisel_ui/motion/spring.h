#pragma once

#include <memory>
#include <optional>

#include "brisel_ui/motion/change_notifier.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/motion/spring_simulation.h"

namespace brisel {

// A value that moves towards a target along a damped-spring path, one step per frame.
// Retargeting in flight starts the new run from the current value and velocity, so the value
// never jumps. Listeners hear of every tick and every jump; animateTo itself is silent. At
// rest it holds no running ticker.
class Spring : public ChangeNotifier {
 public:
  static constexpr double kDefaultRest = 0.001;

  explicit Spring(TickerProvider& tickers, double value = 0, double rest = kDefaultRest);
  ~Spring() override;

  double value() const { return _value; }
  // The target while running, else the value. Compare with it before animating, so that an
  // unchanged target does not restart the run.
  double target() const { return _simulation ? _target : _value; }
  double velocity() const;
  double acceleration() const;
  bool isRunning() const { return _simulation.has_value(); }
  // Within this of the target and slower than √(stiffness / mass) × rest, a run is over.
  double rest() const { return _rest; }

  void animateTo(const SpringDescription& description, double target);
  // Stops any run and puts the value at `value`.
  void jumpTo(double value);

 private:
  void tick(TickerDuration elapsed);

  double _rest;
  std::unique_ptr<Ticker> _ticker;
  double _value;
  double _target = 0;
  std::optional<SpringSimulation> _simulation;
  std::optional<SpringDescription> _description;
  double _elapsed = 0;  // seconds, the ticker's time at the last tick
  double _start = 0;    // seconds, the ticker's time when the running simulation began
};

}  // namespace brisel
