#pragma once

// Work that must never overlap with itself is put in order by chaining it on the one event
// loop, never by locks: a queue that runs tasks strictly one after another, the bookkeeping
// by which restart requests that arrive while a restart runs share it, and the queue that
// brings the system proxy in line with each new proxy state.
//
// A task must not await another task that it schedules on its own queue: the second starts
// only after the first has finished, so the first would never finish. Work that needs such a
// follow-up ends its task and runs the follow-up outside the queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/state.h"
#include "platform/async/completer.h"
#include "platform/async/serial_queue.h"
#include "platform/base/owner_check.h"

namespace korvel::providers {

// Runs asynchronous tasks one after another in the order they were scheduled; each caller
// gets its own task's value or failure, and a failure does not stop the queue. A scheduled
// task runs even when nobody awaits its result.
class SerialTaskScheduler {
 public:
  // `task` returns QCoro::Task<T>; a task that throws before returning one fails the same way.
  template <class Task>
  auto schedule(Task task) {
    return _queue.enqueue(std::move(task));
  }

 private:
  async::SerialQueue _queue;
};

// Restart requests that arrive while a restart runs share it. The first request restarts
// once and then makes one pass; requests arriving before a pass begins are served by it, and
// requests that arrive during a pass get one more pass after it (never a second restart).
// Every caller of one restart gets its outcome: false when the restart was superseded,
// otherwise the last pass's answer, or the failure. A restart that outlives this object
// calls nothing more on it, and its callers fail with async::BrokenPromise.
class RestartRequests {
 public:
  // `restart` answers false when its result was superseded; `pass` re-runs what the restart
  // serves (the start of the proxy, or a forced re-apply) and answers whether it succeeded.
  RestartRequests(std::function<QCoro::Task<bool>()> restart, std::function<QCoro::Task<bool>()> pass);

  QCoro::Task<bool> requestRestart();
  // Asked from inside a pass that found it needs a fresh restart (the core was just granted
  // new rights): awaiting the running restart there would wait on that very pass. So the
  // restart runs once more after this pass, followed by its pass; true when so arranged,
  // false when no pass runs (then requestRestart serves).
  bool restartAfterPass();
  bool isRunning() const { return _running.has_value(); }
  std::int64_t requestCount() const { return _requestCount; }

 private:
  static QCoro::Task<> runRestart(RestartRequests* self, OwnerCheck owner, async::Completer<bool> done);

  std::function<QCoro::Task<bool>()> _restart;
  std::function<QCoro::Task<bool>()> _pass;
  std::int64_t _requestCount = 0;
  std::optional<async::Completer<bool>> _running;
  bool _passing = false;
  bool _restartAgain = false;
  OwnerToken _owner;
};

// What the queue needs of the platform's system-proxy service; each answers whether it
// worked.
class SystemProxyService {
 public:
  virtual ~SystemProxyService() = default;
  virtual QCoro::Task<bool> set(std::int64_t port, List<std::string> bypassDomains) = 0;
  virtual QCoro::Task<bool> clear() = 0;
  // Whether the desktop has proxy settings that `set` can change; true where it cannot tell.
  virtual QCoro::Task<bool> hasBackEnd() { co_return true; }
};

// Brings the operating system's proxy settings in line with each new proxy state, one step at
// a time. Once stopped (at exit) later steps do nothing, and a system proxy the application
// had set is cleared. One per process; steps that come up after it is gone do nothing.
class SystemProxyQueue {
 public:
  // `applied`: a proxy set by an earlier run that never cleared it (it ended in a crash), so
  // that the first step that does not set the proxy clears it.
  explicit SystemProxyQueue(SystemProxyService& service, bool applied = false);

  // Queues one step for `state` behind every step queued before; the task ends with the step.
  QCoro::Task<> update(models::ProxyState state);
  // Stops the queue and clears a proxy the application set, after the steps queued before.
  QCoro::Task<> stop();

  // The service's answer on whether there is anything to set; not queued behind the steps.
  QCoro::Task<bool> hasBackEnd() { return _service.hasBackEnd(); }

  bool isStopped() const { return _stopped; }
  bool isApplied() const { return _applied; }
  // True once, after a proxy left set by an earlier run was cleared (not set over).
  bool takeEarlierRunCleared() { return std::exchange(_earlierRunCleared, false); }

 private:
  QCoro::Task<> _enqueue(std::function<QCoro::Task<>()> step);
  QCoro::Task<> _apply(models::ProxyState state);
  QCoro::Task<> _stop();

  SystemProxyService& _service;
  async::SerialQueue _queue;
  bool _stopped = false;
  // From setting the system proxy until a clearing of it succeeds.
  bool _applied = false;
  // The proxy is still the one an earlier run left set.
  bool _leftByEarlierRun = false;
  bool _earlierRunCleared = false;
  OwnerToken _owner;
};

// The process's queue over the system-proxy facade (common::proxy), created on first use;
// null where there is no facade.
std::shared_ptr<SystemProxyQueue> systemProxyQueue();

}  // namespace korvel::providers
