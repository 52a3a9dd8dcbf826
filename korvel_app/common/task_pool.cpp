#include "korvel_app/common/task_pool.h"

#include "platform/base/soft_assert.h"

namespace korvel::common {

TaskPool::TaskPool(int maxConcurrent) : _maxConcurrent(maxConcurrent) {
  // A pool without slots would keep every job waiting for ever.
  if (!KORVEL_SOFT_ASSERT(maxConcurrent > 0)) _maxConcurrent = 1;
}

bool TaskPool::takeFreeSlot() {
  if (_running >= _maxConcurrent || !_waiting.empty()) return false;
  ++_running;
  return true;
}

async::Completer<void> TaskPool::queueForSlot() {
  _waiting.emplace_back();
  return _waiting.back();
}

void TaskPool::releaseSlot() {
  if (_waiting.empty()) {
    --_running;
    return;
  }
  // The slot passes to the oldest waiting job; `running` stays as it is.
  async::Completer<void> next = std::move(_waiting.front());
  _waiting.pop_front();
  next.complete();
}

}  // namespace korvel::common
