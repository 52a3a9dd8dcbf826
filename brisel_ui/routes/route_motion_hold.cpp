#include "brisel_ui/routes/route_motion_hold.h"

#include <chrono>

#include "brisel_ui/motion/frame_clock.h"

namespace brisel {

namespace {
// Frames after a movement are waited for at most this long.
constexpr int kSettleLimitMs = 500;
}  // namespace

RouteMotionHold::RouteMotionHold(std::function<bool()> isMoving, FrameClock* clock,
                                 std::function<bool()> isVisiblyMoving)
    : _isMoving(std::move(isMoving)), _isVisiblyMoving(std::move(isVisiblyMoving)), _clock(clock) {}

RouteMotionHold::~RouteMotionHold() { *_alive = false; }

FrameClock& RouteMotionHold::clock() const { return _clock ? *_clock : FrameClock::instance(); }

void RouteMotionHold::runOrHold(std::function<void()> update) { hold(std::move(update), moving()); }

void RouteMotionHold::runOrHoldVisible(std::function<void()> update) {
  hold(std::move(update), _isVisiblyMoving ? _isVisiblyMoving() : moving());
}

void RouteMotionHold::hold(std::function<void()> update, bool moving) {
  if (!_holding && !moving) {
    _pending = nullptr;
    update();
    return;
  }
  _pending = std::move(update);
}

void RouteMotionHold::releaseHeld() {
  if (moving()) return;
  if (!clock().isFrameScheduled()) {
    flushHeld();
    return;
  }
  releaseWhenSettled();
}

void RouteMotionHold::releaseWhenSettled() {
  const std::uint64_t generation = ++_generation;
  _holding = true;
  // Inside the frame the next one is not asked for yet: the wait starts just after it.
  clock().addPostFrameCallback([this, alive = std::weak_ptr<bool>(_alive), generation] {
    if (alive.lock()) _wait = clock().clock().startTimer({}, [this, generation] { waitSettled(generation, 0); });
  });
}

// Polls once a frame until no frame is asked for, or the limit has passed.
void RouteMotionHold::waitSettled(std::uint64_t generation, int waitedMs) {
  if (generation != _generation) return;
  FrameClock& frames = clock();
  if (frames.isFrameScheduled() && waitedMs < kSettleLimitMs) {
    const auto step = std::chrono::duration_cast<std::chrono::milliseconds>(frames.frameInterval());
    const int stepMs = std::max<int>(1, int(step.count()));
    _wait = frames.clock().startTimer(std::chrono::milliseconds(stepMs),
                                      [this, generation, next = waitedMs + stepMs] { waitSettled(generation, next); });
    return;
  }
  _holding = false;
  if (!moving()) flushHeld();
}

void RouteMotionHold::flushHeld() {
  ++_generation;
  _holding = false;
  if (!_pending) return;
  auto update = std::move(_pending);
  _pending = nullptr;
  update();
}

}  // namespace brisel
