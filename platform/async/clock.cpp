#include "platform/async/clock.h"

#include <QPointer>
#include <QTimer>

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

class SystemClock final : public Clock {
 public:
  TimePoint now() const override { return std::chrono::steady_clock::now(); }

  Subscription startTimer(Duration delay, std::function<void()> fn) override {
    auto active = std::make_shared<bool>(true);
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, active, fn = std::move(fn)] {
      *active = false;
      timer->deleteLater();
      // Fired from an event handler, which nothing may leave by a throw.
      try {
        fn();
      } catch (...) {
        reportUncaught("A timer", std::current_exception());
      }
    });
    auto ms = std::chrono::ceil<std::chrono::milliseconds>(delay);
    timer->start(ms.count() > 0 ? int(ms.count()) : 0);
    QPointer<QTimer> guard(timer);
    return timerSubscription(std::move(active), [guard] {
      if (!guard) return;
      guard->stop();
      guard->deleteLater();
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
