#pragma once

// Runs an asynchronous job per item, at most ten at a time, in the items' order. A job that
// fails counts as done; the failure goes no further.

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"

namespace korvel::xboard {

inline constexpr std::size_t kPooledConcurrency = 10;

namespace detail {

template <class T>
struct PooledRun {
  std::vector<T> items;
  std::function<QCoro::Task<void>(T)> job;
  std::size_t next = 0;
  std::size_t inFlight = 0;
  // Completed when a job leaves the set; a new one for each wait.
  async::Completer<void> settled;
};

template <class T>
QCoro::Task<void> runPooledJob(std::shared_ptr<PooledRun<T>> run, std::size_t index) {
  try {
    auto task = run->job(std::move(run->items[index]));
    co_await std::move(task);
  } catch (...) {
  }
  --run->inFlight;
  run->settled.complete();
}

}  // namespace detail

template <class T>
QCoro::Task<void> pooledConcurrent(std::vector<T> items, std::function<QCoro::Task<void>(T)> job,
                                   std::size_t limit = kPooledConcurrency) {
  auto run = std::make_shared<detail::PooledRun<T>>();
  run->items = std::move(items);
  run->job = std::move(job);
  while (run->next < run->items.size() || run->inFlight > 0) {
    while (run->next < run->items.size() && run->inFlight < limit) {
      ++run->inFlight;
      // Each job begins after the step that started it.
      async::scheduleMicrotask([run, index = run->next++] { async::detach(detail::runPooledJob(run, index)); });
    }
    run->settled = async::Completer<void>();
    auto waiting = run->settled;
    co_await waiting;
  }
}

}  // namespace korvel::xboard
