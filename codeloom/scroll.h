#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/frame_clock.h"
#include "codeloom/listeners.h"
#include "platform/base/subscription.h"

namespace brisel {
class AnimationController;
}

namespace korvel::codeloom {

// One scroll axis of the editor, in pixels. The renderer reports the viewport and content
// extents; the view wires the offset to a scroll bar and the wheel. It has a position once
// the viewport extent is known.
class ScrollController {
 public:
  explicit ScrollController(brisel::FrameClock& clock = brisel::FrameClock::instance());
  ~ScrollController();
  ScrollController(const ScrollController&) = delete;
  ScrollController& operator=(const ScrollController&) = delete;

  bool hasPosition() const { return _hasPosition; }
  double pixels() const { return _pixels; }
  double viewportExtent() const { return _viewportExtent; }
  // The largest offset: content extent minus viewport extent, at least 0.
  double maxExtent() const { return _maxExtent; }

  // From the renderer: the viewport's size along this axis, and the content's. The offset is
  // kept within the new bounds.
  void setExtents(double viewportExtent, double contentExtent);

  // Moves at once (clamped), stopping any animation.
  void jumpTo(double pixels);
  void jumpBy(double delta) { jumpTo(_pixels + delta); }
  // Moves over `duration` along `curve`; `done` runs when the target is reached (not when
  // the run is cut short by another move).
  void animateTo(double target, std::chrono::milliseconds duration, const brisel::Curve& curve = brisel::curves::kEaseInOut,
                 std::function<void()> done = {});
  bool isAnimating() const;
  void stopAnimation();

  // Told of every change of the offset or of the extents.
  Subscription addListener(std::function<void()> listener) { return _listeners.add(std::move(listener)); }

 private:
  double clamped(double pixels) const;
  void setPixels(double pixels);

  brisel::FrameClock* _clock;
  bool _hasPosition = false;
  double _pixels = 0;
  double _viewportExtent = 0;
  double _maxExtent = 0;
  std::unique_ptr<brisel::AnimationController> _animation;
  Subscription _animationListener;
  Subscription _animationStatus;
  double _from = 0;
  double _to = 0;
  const brisel::Curve* _curve = nullptr;
  std::function<void()> _done;
  Listeners<> _listeners;
};

}  // namespace korvel::codeloom
