#include "platform/async/microtask.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <deque>

#include "platform/base/soft_assert.h"

namespace korvel::async {
namespace {

const QEvent::Type kDrainEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class MicrotaskQueue : public QObject {
 public:
  void schedule(std::function<void()> fn) {
    _queue.push_back(std::move(fn));
    if (!_draining) postDrain();
  }

  void drain() {
    if (_draining) return;
    _draining = true;
    try {
      while (!_queue.empty()) {
        auto fn = std::move(_queue.front());
        _queue.pop_front();
        fn();
      }
    } catch (...) {
      // A throwing microtask must not leave the queue stuck in the draining state: the
      // rest runs in a later drain.
      _draining = false;
      postDrain();
      throw;
    }
    _draining = false;
  }

  // Nothing may leave an event handler: a microtask that throws is reported and the rest
  // still run in this drain.
  void drainReporting() {
    while (true) {
      try {
        drain();
        return;
      } catch (...) {
        reportUncaught("A microtask", std::current_exception());
      }
    }
  }

 protected:
  bool event(QEvent* e) override {
    if (e->type() == kDrainEvent) {
      _posted = false;
      drainReporting();
      return true;
    }
    return QObject::event(e);
  }

 private:
  void postDrain() {
    if (_posted || _queue.empty()) return;
    _posted = true;
    // High priority puts the drain ahead of normal posted events (queued signals,
    // zero-delay timers); the dispatcher handles posted events before timers and I/O.
    QCoreApplication::postEvent(this, new QEvent(kDrainEvent), Qt::HighEventPriority);
  }

  std::deque<std::function<void()>> _queue;
  bool _posted = false;
  bool _draining = false;
};

MicrotaskQueue& queue() {
  static auto* q = new MicrotaskQueue;  // lives as long as the process
  return *q;
}

}  // namespace

void scheduleMicrotask(std::function<void()> fn) { queue().schedule(std::move(fn)); }

void drainMicrotasks() { queue().drain(); }

void drainMicrotasksReporting() { queue().drainReporting(); }

}  // namespace korvel::async
