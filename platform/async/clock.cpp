#include "platform/async/clock.h"

#include <QBasicTimer>
#include <QObject>
#include <QPointer>
#include <QTimerEvent>
#include <vector>

#include "platform/base/soft_assert.h"

namespace korvel::async {
namespace {

struct TimerCancel {
  std::shared_ptr<bool> pending;
  std::function<void()> stop;

  void operator()() const {
    if (!std::exchange(*pending, false)) return;
    if (stop) stop();
  }
  bool active() const { return *pending; }
};

class PooledTimer;

// The idle timers of one thread. A timer goes back here when it fired or was cancelled, so
// that a frame clock asking for a timer every frame neither allocates one nor posts its
// deletion, each of which would cost a wake-up of the event loop.
struct TimerPool {
  std::vector<PooledTimer*> idle;
  ~TimerPool();
};

TimerPool& timerPool() {
  thread_local TimerPool pool;
  return pool;
}

class PooledTimer final : public QObject {
 public:
  void start(int ms, std::shared_ptr<bool> active, std::function<void()> fn) {
    _active = std::move(active);
    _fn = std::move(fn);
    _timer.start(ms, Qt::PreciseTimer, this);
  }

  void cancel() {
    _timer.stop();
    release();
  }

 protected:
  void timerEvent(QTimerEvent* event) override {
    if (event->timerId() != _timer.timerId()) return QObject::timerEvent(event);
    _timer.stop();
    *_active = false;
    std::function<void()> fn = std::move(_fn);
    // Back to the pool first: the callback may start the next timer on this very one.
    release();
    // Fired from an event handler, which nothing may leave by a throw.
    try {
      fn();
    } catch (...) {
      reportUncaught("A timer", std::current_exception());
    }
  }

 private:
  void release() {
    _active.reset();
    _fn = nullptr;
    timerPool().idle.push_back(this);
  }

  QBasicTimer _timer;
  std::shared_ptr<bool> _active;
  std::function<void()> _fn;
};

TimerPool::~TimerPool() {
  for (PooledTimer* timer : idle) delete timer;
}

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }

  Subscription startTimer(Duration delay, std::function<void()> fn) override {
    auto active = std::make_shared<bool>(true);
    std::vector<PooledTimer*>& idle = timerPool().idle;
    PooledTimer* timer = nullptr;
    if (idle.empty()) {
      timer = new PooledTimer;
    } else {
      timer = idle.back();
      idle.pop_back();
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
    timer->start(ms.count() > 0 ? int(ms.count()) : 0, active, std::move(fn));
    // A timer that fired or was cancelled serves another subscription; `pending` keeps this
    // one from reaching it then.
    QPointer<PooledTimer> guard(timer);
    return timerSubscription(std::move(active), [guard] {
      if (guard) guard->cancel();
    });
  }
};

}  // namespace

Subscription timerSubscription(std::shared_ptr<bool> pending, std::function<void()> stop) {
  return Subscription(TimerCancel{std::move(pending), std::move(stop)});
}

Clock& Clock::system() {
  static SystemClock clock;
  return clock;
}

}  // namespace korvel::async
