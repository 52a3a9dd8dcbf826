#include "platform/container/async_element.h"

#include "platform/async/clock.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/container/notifier.h"

namespace korvel::container::detail {

// ---- SettleTarget ----

std::shared_ptr<AsyncElement> SettleTarget::current() const {
  auto self = std::static_pointer_cast<AsyncElement>(element.lock());
  if (!self || self->isDisposed() || self->_buildGeneration != generation) return nullptr;
  return self;
}

void SettleTarget::settle(std::unique_ptr<StateBox> data, std::exception_ptr error) const {
  auto self = current();
  if (!self) return;
  if (data) self->settleData(std::move(data));
  else self->settleError(std::move(error));
}

std::function<void(std::exception_ptr)> SettleTarget::errorHandler() const {
  return [target = *this](std::exception_ptr error) { target.settle(nullptr, std::move(error)); };
}

// ---- AsyncElement ----

AsyncElement::AsyncElement(ProviderContainer& container, std::shared_ptr<const ProviderMeta> meta,
                           std::shared_ptr<const Builder> build, std::shared_ptr<NotifierCore> notifier,
                           const AsyncOps& ops)
    : StateElement(container, std::move(meta), std::move(build), std::move(notifier)), _ops(&ops) {}

AsyncElement::~AsyncElement() = default;

void AsyncElement::setFromNotifier(std::unique_ptr<StateBox> next, bool loading) {
  ++_futureGeneration;
  if (!loading) wake(*next);
  setState(std::move(next));
}

SettleTarget AsyncElement::settleTarget() { return SettleTarget{weak_from_this(), _buildGeneration}; }

void AsyncElement::listenTo(Subscription stream) { _stream = std::move(stream); }

std::shared_ptr<FutureWaiter> AsyncElement::waiter(bool settledNow) {
  auto waiter = std::make_shared<FutureWaiter>();
  if (settledNow) {
    waiter->settled = true;
    waiter->state = requireStateBox().copy();
  } else {
    _waiters.push_back(waiter);
  }
  return waiter;
}

void AsyncElement::performBuild(const Ref& ref) {
  beginAsyncBuild();
  try {
    runBuild(ref);
  } catch (...) {
    settleError(std::current_exception());
  }
}

void AsyncElement::beginAsyncBuild() {
  beginBuild();
  ++_buildGeneration;
  ++_futureGeneration;
  _stream.cancel();
  if (!_retrying) _retries = 0;
  _retrying = false;
  _retryTimer.cancel();
  stateSlot() = _ops->loading(previousState());
}

void AsyncElement::settleData(std::unique_ptr<StateBox> next) {
  _retries = 0;
  _retryTimer.cancel();
  wake(*next);
  setState(std::move(next));
}

void AsyncElement::settleError(std::exception_ptr error) {
  auto next = _ops->failed(error, stateSlot().get());
  wake(*next);
  setState(std::move(next));
  scheduleRetry(error);
}

void AsyncElement::onDisposed() {
  ++_buildGeneration;
  _stream.cancel();
  _retryTimer.cancel();
  if (!_waiters.empty()) {
    auto error = std::make_exception_ptr(StateError(describe() + " was disposed before its value was ready"));
    wake(*_ops->failed(error, nullptr));
  }
  StateElement::onDisposed();
}

// Waiters resume from the microtask queue, never inside the store that settled them.
void AsyncElement::wake(const StateBox& settled) {
  for (auto& waiter : std::exchange(_waiters, {})) {
    waiter->settled = true;
    waiter->state = settled.copy();
    async::scheduleMicrotask([waiter] {
      if (auto handle = std::exchange(waiter->handle, nullptr)) handle.resume();
    });
  }
}

void AsyncElement::scheduleRetry(const std::exception_ptr& error) {
  const RetryPolicy& policy = meta().retry() ? meta().retry() : fallbackRetryPolicy();
  const auto delay = policy(_retries, error);
  if (!delay) return;
  _retryTimer = container().clock().startTimer(*delay, [target = settleTarget()] {
    auto self = target.current();
    if (!self) return;
    ++self->_retries;
    self->_retrying = true;
    self->invalidate();
  });
}

// ---- AsyncNotifierCore ----

void AsyncNotifierCore::storeAsyncState(std::unique_ptr<StateBox> next, bool loading) {
  if (!mounted()) return;
  asyncElement().setFromNotifier(std::move(next), loading);
}

}  // namespace korvel::container::detail
