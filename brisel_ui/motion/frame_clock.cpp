#include "brisel_ui/motion/frame_clock.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "platform/base/soft_assert.h"

namespace brisel {

namespace {

FrameClock* gOverride = nullptr;

}  // namespace

FrameClock::FrameClock(korvel::async::Clock& clock, Duration frameInterval)
    : _clock(&clock), _frameInterval(std::max(frameInterval, Duration(1))) {}

FrameClock::~FrameClock() {
  // Tickers may outlive their clock (a widget destroyed after a test's clock): idle ones too
  // must stop reaching it.
  for (Ticker* ticker : _known) {
    ticker->_attached = false;
    ticker->_clock = nullptr;
  }
}

FrameClock& FrameClock::instance() {
  if (gOverride) return *gOverride;
  // Never destroyed: a frame still scheduled at exit must not touch a timer after the
  // application object is gone.
  static FrameClock* clock = [] {
    double hertz = 0;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
      if (QScreen* screen = app->primaryScreen()) hertz = screen->refreshRate();
    return new FrameClock(korvel::async::Clock::system(), intervalForRefreshRate(hertz));
  }();
  return *clock;
}

FrameClock* FrameClock::setInstance(FrameClock* clock) { return std::exchange(gOverride, clock); }

FrameClock::Duration FrameClock::intervalForRefreshRate(double hertz) {
  if (!(hertz > 0) || !std::isfinite(hertz)) return kDefaultFrameInterval;
  return Duration(std::max<std::int64_t>(1, std::llround(1e6 / hertz)));
}

double FrameClock::phaseOf(Duration period) const {
  if (period.count() <= 0) return 0;
  const auto since = std::chrono::duration_cast<Duration>(now().time_since_epoch()).count();
  const auto within = ((since % period.count()) + period.count()) % period.count();
  return double(within) / double(period.count());
}

void FrameClock::setFrameInterval(Duration interval) { _frameInterval = std::max(interval, Duration(1)); }

void FrameClock::addPostFrameCallback(std::function<void()> callback) {
  _postFrameCallbacks.push_back(std::move(callback));
  ++_callbacksAskingFrames;
  scheduleFrame();
}

void FrameClock::addPassivePostFrameCallback(std::function<void()> callback) {
  _postFrameCallbacks.push_back(std::move(callback));
}

std::unique_ptr<Ticker> FrameClock::createTicker(TickerCallback onTick) {
  return std::make_unique<Ticker>(*this, std::move(onTick));
}

void FrameClock::attach(Ticker* ticker) {
  if (ticker->_attached) return;
  ticker->_attached = true;
  _tickers.push_back(ticker);
  scheduleFrame();
}

void FrameClock::detach(Ticker* ticker) {
  if (!ticker->_attached) return;
  ticker->_attached = false;
  auto it = std::find(_tickers.begin(), _tickers.end(), ticker);
  if (it == _tickers.end()) return;
  if (_inFrame) {
    *it = nullptr;
    _tickersHaveHoles = true;
  } else {
    _tickers.erase(it);
  }
}

void FrameClock::scheduleFrame() {
  if (_inFrame || _frameTimer.active()) return;
  // Frames keep to the grid of the last one; after a pause the next comes at once.
  Duration delay{0};
  if (_lastFrame) {
    const auto due = *_lastFrame + _frameInterval;
    delay = std::max(Duration(0), std::chrono::duration_cast<Duration>(due - _clock->now()));
  }
  _frameTimer = _clock->startTimer(delay, [this] { runFrame(); });
}

void FrameClock::runFrame() {
  const TimePoint frameTime = _clock->now();
  _lastFrame = frameTime;
  ++_frameCount;
  _inFrame = true;
  // Tickers attached during the frame start with the next one.
  const std::size_t count = _tickers.size();
  // The frame runs from a timer: a throwing ticker or callback is reported, and the rest of
  // the frame still runs so that the clock leaves it.
  for (std::size_t i = 0; i < count; ++i) {
    Ticker* ticker = _tickers[i];
    if (!ticker || !ticker->isTicking()) continue;
    try {
      ticker->tick(frameTime, _reducedMotion);
    } catch (...) {
      korvel::reportUncaught("A frame-clock ticker", std::current_exception());
    }
  }
  auto callbacks = std::exchange(_postFrameCallbacks, {});
  _callbacksAskingFrames = 0;
  for (auto& callback : callbacks) {
    try {
      callback();
    } catch (...) {
      korvel::reportUncaught("A post-frame callback", std::current_exception());
    }
  }
  if (_tickersHaveHoles) {
    std::erase(_tickers, nullptr);
    _tickersHaveHoles = false;
  }
  _inFrame = false;
  const bool wanted = _callbacksAskingFrames > 0 ||
                      std::any_of(_tickers.begin(), _tickers.end(), [](const Ticker* t) { return t->isTicking(); });
  if (wanted) scheduleFrame();
}

void TickerProvider::forgetProvider(Ticker& ticker) { ticker._provider = nullptr; }

Ticker::Ticker(FrameClock& clock, TickerCallback onTick, TickerProvider* provider)
    : _clock(&clock), _onTick(std::move(onTick)), _provider(provider) {
  clock._known.insert(this);
}

Ticker::~Ticker() {
  if (_clock) {
    _clock->detach(this);
    _clock->_known.erase(this);
  }
  if (_provider) _provider->tickerDisposed(this);
}

void Ticker::start() {
  if (!KORVEL_SOFT_ASSERT(!_active)) return;
  _active = true;
  _lastTick.reset();
  _elapsed = TickerDuration(0);
  if (!_muted && _clock) _clock->attach(this);
}

void Ticker::stop() {
  if (!_active) return;
  _active = false;
  _lastTick.reset();
  if (_clock) _clock->detach(this);
}

void Ticker::setMuted(bool muted) {
  if (_muted == muted) return;
  _muted = muted;
  if (!_clock || !_active) return;
  if (_muted) _clock->detach(this);
  else _clock->attach(this);
}

void Ticker::tick(FrameClock::TimePoint frameTime, bool reducedMotion) {
  if (reducedMotion) {
    _elapsed += FrameClock::kReducedMotionFrame;
  } else if (_lastTick) {
    _elapsed += std::chrono::duration_cast<TickerDuration>(frameTime - *_lastTick);
  }
  _lastTick = frameTime;
  _onTick(_elapsed);
}

}  // namespace brisel
