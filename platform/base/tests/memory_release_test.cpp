#include "platform/base/memory_release.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <thread>

namespace korvel {
namespace {

// Runs the event loop until `done` or `limitMs` passed.
template <class F>
bool spinUntil(F done, int limitMs) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  return done();
}

TEST(MemoryRelease, ABurstOfRequestsReleasesOnceAfterTheLast) {
  const int before = delayedMemoryReleases();
  std::thread worker([] { releaseFreedMemorySoon(); });
  worker.join();
  QCoreApplication::processEvents();  // the worker's request reaches the event loop's thread
  releaseFreedMemorySoon();
  releaseFreedMemorySoon();
  ASSERT_TRUE(spinUntil([&] { return delayedMemoryReleases() > before; }, 30000));
  // Leave the timer a second full interval: the burst must not release twice.
  spinUntil([] { return false; }, int(kMemoryReleaseQuiet.count()) + 200);
  EXPECT_EQ(delayedMemoryReleases(), before + 1);
}

}  // namespace
}  // namespace korvel
