#pragma once

// The benchmarks that measure a program in a child process of their own.

#include <QProcess>

namespace korvel::bench {

// Ends the child, gently first, waiting up to `patienceMs` for each step.
inline void stopChild(QProcess& process, int patienceMs = 60'000) {
  // A process that has ended has the id 0, and kill(0) would signal this bench's own group.
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(patienceMs)) {
    process.kill();
    process.waitForFinished(patienceMs);
  }
}

}  // namespace korvel::bench
