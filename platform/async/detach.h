#pragma once

#include <exception>
#include <qcoro/qcorotask.h>
#include <utility>

#include "platform/base/soft_assert.h"

namespace korvel::async {

namespace detail {

template <class T>
QCoro::Task<void> awaitDetached(QCoro::Task<T> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    reportUncaught("A detached task", std::current_exception());
  }
}

}  // namespace detail

// Lets `task` run on with nobody awaiting it. A failure would otherwise vanish with the task:
// it reaches the process's error hook instead (reportUncaught).
template <class T>
void detach(QCoro::Task<T> task) {
  [[maybe_unused]] QCoro::Task<void> running = detail::awaitDetached(std::move(task));
}

}  // namespace korvel::async
