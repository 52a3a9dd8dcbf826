#pragma once
// Holds back rebuilds of a live view while the routes around it move, and runs the last one
// held once the movement is over and the frames after it have settled.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/base/subscription.h"

namespace brisel {

class FrameClock;

class RouteMotionHold {
 public:
  // `isMoving` answers whether a route around the view moves (none: never);
  // `isVisiblyMoving` whether that motion can be seen yet (none: as `isMoving`).
  explicit RouteMotionHold(std::function<bool()> isMoving, FrameClock* clock = nullptr,
                           std::function<bool()> isVisiblyMoving = {});
  ~RouteMotionHold();
  RouteMotionHold(const RouteMotionHold&) = delete;
  RouteMotionHold& operator=(const RouteMotionHold&) = delete;

  // Runs `update` now when nothing moves and nothing is held; otherwise keeps it as the one
  // pending update, replacing an earlier one.
  void runOrHold(std::function<void()> update);
  // The same, except that a motion not under way yet (a page waiting to come in) holds
  // nothing: a first batch then reaches the page before its entrance.
  void runOrHoldVisible(std::function<void()> update);
  // Called whenever the motion around the view changes.
  void releaseHeld();
  // Runs the pending update now.
  void flushHeld();
  // Drops the pending update and hands it over, for a view that moves to another route.
  std::function<void()> takePending() { return std::exchange(_pending, nullptr); }

  // Keeps a subscription (to the motion it follows) for the hold's life.
  void keep(korvel::Subscription subscription) { _kept.push_back(std::move(subscription)); }

  bool holding() const { return _holding; }
  // A route around the view moves now.
  bool moving() const { return _isMoving && _isMoving(); }
  bool hasPending() const { return bool(_pending); }

 private:
  void hold(std::function<void()> update, bool moving);
  void releaseWhenSettled();
  void waitSettled(std::uint64_t generation, int waitedMs);
  FrameClock& clock() const;

  std::function<bool()> _isMoving;
  std::function<bool()> _isVisiblyMoving;
  FrameClock* _clock;
  std::function<void()> _pending;
  std::uint64_t _generation = 0;
  bool _holding = false;
  korvel::Subscription _wait;
  std::vector<korvel::Subscription> _kept;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace brisel
