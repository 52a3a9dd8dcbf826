#include "platform/async/background.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <QCoreApplication>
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

namespace {

// The compute lane's thread. Jobs come from the event-loop thread and go back to it as
// queued calls on the application object; once the application is being destroyed no call is
// posted any more (its awaiters would resume into a torn-down loop), until a new one takes a
// job. The thread is joined when the process ends, after the job it runs.
class ComputeLane {
 public:
  static ComputeLane& instance() {
    static ComputeLane lane;
    return lane;
  }

  ~ComputeLane() {
    {
      std::lock_guard lock(_mutex);
      _stopping = true;
    }
    _wake.notify_one();
    if (_thread.joinable()) _thread.join();
  }

  void post(std::shared_ptr<BackgroundJob> job, std::function<void()> done) {
    std::lock_guard lock(_mutex);
    if (!_delivering) {
      _delivering = true;
      qAddPostRoutine(&ComputeLane::stopDelivering);
    }
    _jobs.push_back({std::move(job), std::move(done)});
    if (!_thread.joinable()) _thread = std::thread([this] { loop(); });
    _wake.notify_one();
  }

 private:
  struct Entry {
    std::shared_ptr<BackgroundJob> job;
    std::function<void()> done;
  };

  ComputeLane() = default;

  static void stopDelivering() {
    ComputeLane& lane = instance();
    std::lock_guard lock(lane._mutex);
    lane._delivering = false;
  }

  void loop() {
    std::unique_lock lock(_mutex);
    while (true) {
      _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
      if (_stopping) return;
      Entry entry = std::move(_jobs.front());
      _jobs.pop_front();
      lock.unlock();
      entry.job->execute();
      entry.job.reset();
      lock.lock();
      // Posted under the lock, so the application cannot go away half-way through it.
      if (_delivering)
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(entry.done), Qt::QueuedConnection);
      else  // Left to the end of the process: dropped here, it would fail its awaiter from this thread.
        static_cast<void>(new std::function<void()>(std::move(entry.done)));
    }
  }

  std::mutex _mutex;
  std::condition_variable _wake;
  std::deque<Entry> _jobs;
  bool _stopping = false;
  bool _delivering = false;
  std::thread _thread;
};

}  // namespace

QCoro::Task<> awaitComputeLaneJob(std::shared_ptr<BackgroundJob> job) {
  // The queued call always lands after the caller's current work.
  Completer<void> done;
  ComputeLane::instance().post(std::move(job), [done]() mutable { done.complete(); });
  co_await done;
}

}  // namespace korvel::async::detail
