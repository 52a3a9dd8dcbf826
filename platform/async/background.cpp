#include "platform/async/background.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "platform/async/completer.h"
#include "platform/async/microtask.h"

namespace korvel::async::detail {

void BackgroundJob::execute() noexcept {
  try {
    run();
  } catch (...) {
    error = std::current_exception();
  }
}

QCoro::Task<> awaitBackgroundJob(std::shared_ptr<BackgroundJob> job) {
  QFuture<void> future = QtConcurrent::run([job] { job->execute(); });
  co_await future;
  // A worker that finished before the await would resume us synchronously, inside the
  // caller's own call; the result always arrives after the current work instead.
  Completer<void> hop;
  scheduleMicrotask([hop]() mutable { hop.complete(); });
  co_await hop;
}

}  // namespace korvel::async::detail
