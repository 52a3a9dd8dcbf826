#pragma once
// Holds back rebuilds of a live view while the routes around it move, and runs the last one
// held once the movement is over and the frames after it have settled.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/base/subscription.h"

namespace brisel {

class FrameClock;

class RouteMotionHold {
 public:
  // `isMoving` answers whether a route around the view moves (none: never).
  explicit RouteMotionHold(std::function<bool()> isMoving, FrameClock* clock = nullptr);
  ~RouteMotionHold();
  RouteMotionHold(const RouteMotionHold&) = delete;
  RouteMotionHold& operator=(const RouteMotionHold&) = delete;

  // Runs `update` now when nothing moves and nothing is held; otherwise keeps it as the one
  // pending update, replacing an earlier one.
  void runOrHold(std::function<void()> update);
  // Called whenever the motion around the view changes.
  void releaseHeld();
  // Runs the pending update now.
  void flushHeld();

  // Keeps a subscription (to the motion it follows) for the hold's life.
  void keep(korvel::Subscription subscription) { _kept.push_back(std::move(subscription)); }

  bool holding() const { return _holding; }
  bool hasPending() const { return bool(_pending); }

 private:
  void releaseWhenSettled();
  void waitSettled(std::uint64_t generation, int waitedMs);
  bool moving() const { return _isMoving && _isMoving(); }
  FrameClock& clock() const;

  std::function<bool()> _isMoving;
  FrameClock* _clock;
  std::function<void()> _pending;
  std::uint64_t _generation = 0;
  bool _holding = false;
  korvel::Subscription _wait;
  std::vector<korvel::Subscription> _kept;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace brisel
