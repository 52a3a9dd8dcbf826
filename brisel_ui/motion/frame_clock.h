#pragma once

// The one frame clock of the kit. Every ticker, animation controller and spring runs from
// it; it asks for frames only while some unmuted ticker is active or a post-frame callback
// that asked for one waits, so a still interface costs nothing.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/async/clock.h"

namespace brisel {

class Ticker;

// Time since a ticker started, as its callback receives it.
using TickerDuration = std::chrono::microseconds;
using TickerCallback = std::function<void(TickerDuration elapsed)>;

// Makes tickers for an owner (a component, a test, the clock itself).
class TickerProvider {
 public:
  virtual ~TickerProvider() = default;
  virtual std::unique_ptr<Ticker> createTicker(TickerCallback onTick) = 0;

 protected:
  friend class Ticker;
  // Told when a ticker this provider made is destroyed.
  virtual void tickerDisposed(Ticker*) {}
  // For a provider that goes before its tickers: they stop telling it.
  static void forgetProvider(Ticker& ticker);
};

class FrameClock final : public TickerProvider {
 public:
  using Duration = std::chrono::microseconds;
  using TimePoint = korvel::async::Clock::TimePoint;

  static constexpr Duration kDefaultFrameInterval{16'667};
  // What one frame counts as under reduced motion: longer than any kit animation, so every
  // running animation reaches its end on the next frame.
  static constexpr Duration kReducedMotionFrame = std::chrono::hours(1);

  explicit FrameClock(korvel::async::Clock& clock, Duration frameInterval = kDefaultFrameInterval);
  ~FrameClock() override;
  FrameClock(const FrameClock&) = delete;
  FrameClock& operator=(const FrameClock&) = delete;

  // The clock of the interface: real time, at the primary screen's refresh rate.
  static FrameClock& instance();
  // Replaces what instance() returns (null restores the real one) and gives back the
  // previous replacement. For tests and tools that drive time by hand.
  static FrameClock* setInstance(FrameClock* clock);

  // The frame interval of a display refreshing `hertz` times a second; 60 Hz when the
  // rate is unknown.
  static Duration intervalForRefreshRate(double hertz);

  Duration frameInterval() const { return _frameInterval; }
  void setFrameInterval(Duration interval);

  // Under reduced motion every frame counts as kReducedMotionFrame for every ticker: this is
  // the one place where animations jump to their ends.
  bool reducedMotion() const { return _reducedMotion; }
  void setReducedMotion(bool reduced) { _reducedMotion = reduced; }

  // Runs once at the end of the next frame, after every ticker of that frame. Callbacks
  // added while they run wait for the frame after.
  void addPostFrameCallback(std::function<void()> callback);
  // The same without asking for a frame: it runs at the end of the next frame that something
  // else asks for (a step that only waits for a motion to end).
  void addPassivePostFrameCallback(std::function<void()> callback);

  bool isFrameScheduled() const { return _frameTimer.active(); }
  // The time source under the frames; kit timers run on it, so that tests drive both by hand.
  korvel::async::Clock& clock() const { return *_clock; }
  // The time of the clock; inside a frame, the time of that frame.
  TimePoint now() const { return _clock->now(); }
  // Where `now()` stands within a repeating `period`, 0 … 1. Every repeating indicator reads
  // its phase here, so that indicators made at different times move in step.
  double phaseOf(Duration period) const;
  // Frames run since the clock was made.
  std::uint64_t frameCount() const { return _frameCount; }

  // Tickers that are never muted.
  std::unique_ptr<Ticker> createTicker(TickerCallback onTick) override;

 private:
  friend class Ticker;
  void attach(Ticker* ticker);
  void detach(Ticker* ticker);
  void scheduleFrame();
  void runFrame();

  korvel::async::Clock* _clock;
  Duration _frameInterval;
  bool _reducedMotion = false;
  std::vector<Ticker*> _tickers;  // null where one was detached during a frame
  std::unordered_set<Ticker*> _known;  // every ticker made on this clock, attached or not
  bool _inFrame = false;
  bool _tickersHaveHoles = false;
  std::vector<std::function<void()>> _postFrameCallbacks;
  // Waiting callbacks that asked for a frame.
  std::size_t _callbacksAskingFrames = 0;
  korvel::Subscription _frameTimer;
  std::optional<TimePoint> _lastFrame;
  std::uint64_t _frameCount = 0;
};

// Calls its callback once a frame while active and not muted, with the time since its first
// tick (zero on that tick). Muting skips ticks but not time: the first tick after unmuting
// reports the time that passed meanwhile.
class Ticker {
 public:
  Ticker(FrameClock& clock, TickerCallback onTick, TickerProvider* provider = nullptr);
  ~Ticker();
  Ticker(const Ticker&) = delete;
  Ticker& operator=(const Ticker&) = delete;

  void start();
  void stop();
  bool isActive() const { return _active; }

  bool muted() const { return _muted; }
  void setMuted(bool muted);
  bool isTicking() const { return _active && !_muted; }

 private:
  friend class FrameClock;
  friend class TickerProvider;
  void tick(FrameClock::TimePoint frameTime, bool reducedMotion);

  FrameClock* _clock;
  TickerCallback _onTick;
  TickerProvider* _provider;
  bool _active = false;
  bool _muted = false;
  bool _attached = false;
  std::optional<FrameClock::TimePoint> _lastTick;
  TickerDuration _elapsed{0};
};

}  // namespace brisel
