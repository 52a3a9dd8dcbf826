#pragma once

// How the start-up benches' own windows report their first painted frame, as Vornix's main
// window does: "first-frame" and the process's processor time so far in nanoseconds on the
// standard output. With KORVEL_REPORT_FIRST_FRAME set to "exit" the process ends there (for
// instruction counts of the start).

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace korvel::bench {

inline void reportFirstFrame() {
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  std::printf("first-frame %lld\n", static_cast<long long>(cpu.tv_sec) * 1'000'000'000LL + cpu.tv_nsec);
  std::fflush(stdout);
  if (qEnvironmentVariable("KORVEL_REPORT_FIRST_FRAME") == QLatin1String("exit")) ::_exit(0);
}

}  // namespace korvel::bench
