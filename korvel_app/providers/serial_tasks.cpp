#include "korvel_app/providers/serial_tasks.h"

#include <exception>
#include <vector>

#include "korvel_app/common/print.h"
#include "korvel_app/common/system_proxy.h"
#include "korvel_app/models/enums.h"
#include "proxy/proxy.h"

namespace korvel::providers {

// ---- restarts ----

RestartRequests::RestartRequests(std::function<QCoro::Task<bool>()> restart, std::function<QCoro::Task<bool>()> pass)
    : _restart(std::move(restart)), _pass(std::move(pass)) {}

QCoro::Task<bool> RestartRequests::requestRestart() {
  ++_requestCount;
  async::Completer<bool> running;
  if (_running) {
    running = *_running;
  } else {
    // Kept before the restart starts: it may end before this returns.
    _running = running;
    runRestart(this, _owner.check(), running);
  }
  return running.future();
}

bool RestartRequests::restartAfterPass() {
  if (!_passing) return false;
  ++_requestCount;
  _restartAgain = true;
  return true;
}

QCoro::Task<> RestartRequests::runRestart(RestartRequests* self, OwnerCheck owner, async::Completer<bool> done) {
  // An owner gone meanwhile ends the run without a result: its callers see a broken promise.
  try {
    bool result = false;
    do {
      self->_restartAgain = false;
      auto restarting = self->_restart();
      const bool restarted = co_await std::move(restarting);
      if (!owner.ownerAlive()) co_return;
      if (!restarted) {
        self->_running.reset();
        done.complete(false);
        co_return;
      }
      std::int64_t handled = 0;
      // Requests that came in during a pass get one more pass, not another restart.
      while (self->_requestCount > handled && !self->_restartAgain) {
        handled = self->_requestCount;
        self->_passing = true;
        auto passing = self->_pass();
        result = co_await std::move(passing);
        if (!owner.ownerAlive()) co_return;
        self->_passing = false;
      }
    } while (self->_restartAgain);
    self->_running.reset();
    done.complete(result);
  } catch (...) {
    if (!owner.ownerAlive()) co_return;
    self->_passing = false;
    self->_restartAgain = false;
    self->_running.reset();
    done.completeError(std::current_exception());
  }
}

// ---- system proxy ----

namespace {

constexpr std::string_view kUpdateFailed = "update system proxy failed";

// Outside the coroutine: GCC 12 reports a false out-of-bounds copy when this text is built
// inside the coroutine's frame.
void logStepFailure(const std::exception_ptr& failure) {
  std::string line(kUpdateFailed);
  line += ": ";
  line += describeError(failure);
  common::commonPrint().log(line, models::LogLevel::warning);
}

}  // namespace

SystemProxyQueue::SystemProxyQueue(SystemProxyService& service, bool applied)
    : _service(service), _applied(applied), _leftByEarlierRun(applied) {}

QCoro::Task<> SystemProxyQueue::update(models::ProxyState state) {
  return _enqueue([this, state = std::move(state)] { return _apply(state); });
}

QCoro::Task<> SystemProxyQueue::stop() {
  _stopped = true;
  return _enqueue([this] { return _stop(); });
}

QCoro::Task<> SystemProxyQueue::_enqueue(std::function<QCoro::Task<>()> step) {
  return _queue.enqueue([step = std::move(step), owner = _owner.check()]() -> QCoro::Task<> {
    // A step that comes up after the queue is gone has nothing to bring in line.
    if (!owner.ownerAlive()) co_return;
    try {
      auto running = step();
      co_await std::move(running);
    } catch (...) {
      // The next step still runs.
      logStepFailure(std::current_exception());
    }
  });
}

QCoro::Task<> SystemProxyQueue::_apply(models::ProxyState state) {
  if (_stopped) co_return;
  if (!state.isStart || !state.systemProxy) {
    auto clearing = _stop();
    co_await std::move(clearing);
    co_return;
  }
  // Set before asking, so that a later clearing is attempted whatever the answer.
  _applied = true;
  _leftByEarlierRun = false;
  bool done = false;
  // A port outside 1..65535 is refused without asking the platform.
  if (state.port >= 1 && state.port <= 65535) {
    auto setting = _service.set(state.port, state.bassDomain);
    done = co_await std::move(setting);
  }
  if (!done) common::commonPrint().log(kUpdateFailed, models::LogLevel::warning);
}

QCoro::Task<> SystemProxyQueue::_stop() {
  if (!_applied) co_return;
  const OwnerCheck owner = _owner.check();
  auto clearing = _service.clear();
  const bool cleared = co_await std::move(clearing);
  if (!cleared) {
    common::commonPrint().log(kUpdateFailed, models::LogLevel::warning);
  } else if (owner.ownerAlive()) {
    _applied = false;
    if (std::exchange(_leftByEarlierRun, false)) _earlierRunCleared = true;
  }
}

namespace {

// The queue's view of the facade.
class FacadeProxyService final : public SystemProxyService {
 public:
  explicit FacadeProxyService(proxy::Proxy& facade) : _facade(facade) {}

  QCoro::Task<bool> set(std::int64_t port, List<std::string> bypassDomains) override {
    // The queue refuses ports outside 1..65535 before asking.
    return _facade.startProxy(static_cast<int>(port), bypassDomains.toVector());
  }
  QCoro::Task<bool> clear() override { return _facade.stopProxy(); }
  QCoro::Task<bool> hasBackEnd() override { return _facade.hasBackEnd(); }

 private:
  proxy::Proxy& _facade;
};

}  // namespace

std::shared_ptr<SystemProxyQueue> systemProxyQueue() {
  static const std::shared_ptr<SystemProxyQueue> queue = []() -> std::shared_ptr<SystemProxyQueue> {
    proxy::Proxy* facade = common::proxy();
    if (!facade) return nullptr;
    static FacadeProxyService service(*facade);
    return std::make_shared<SystemProxyQueue>(service, facade->hasEarlierSettings());
  }();
  return queue;
}

}  // namespace korvel::providers
