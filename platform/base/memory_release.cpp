#include "platform/base/memory_release.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace korvel {

namespace {

int delayedReleases = 0;

}  // namespace

bool limitRetainedMemory() {
#if defined(__GLIBC__)
  return mallopt(M_MMAP_THRESHOLD, kLargeAllocationBytes) == 1 && mallopt(M_TRIM_THRESHOLD, kLargeAllocationBytes) == 1;
#else
  return false;
#endif
}

bool releaseFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
  return true;
#else
  return false;
#endif
}

void releaseFreedMemorySoon() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) {
    releaseFreedMemory();
    return;
  }
  // The timer lives on the application's thread; a request from a worker goes there.
  if (QThread::currentThread() != app->thread()) {
    QMetaObject::invokeMethod(
        app, [] { releaseFreedMemorySoon(); }, Qt::QueuedConnection);
    return;
  }
  static QPointer<QTimer> timer;
  if (!timer) {
    timer = new QTimer(app);
    timer->setSingleShot(true);
    timer->setInterval(kMemoryReleaseQuiet);
    QObject::connect(timer, &QTimer::timeout, [] {
      releaseFreedMemory();
      ++delayedReleases;
    });
  }
  timer->start();
}

int delayedMemoryReleases() { return delayedReleases; }

}  // namespace korvel
