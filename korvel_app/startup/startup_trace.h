#pragma once

// Start-up timing: with KORVEL_STARTUP_TRACE set, each mark is written to stderr with the
// monotonic clock in milliseconds, so that a start can be taken apart step by step.

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace korvel::startup {

inline void traceStartup(const char* mark) {
  static const bool enabled = std::getenv("KORVEL_STARTUP_TRACE") != nullptr;
  if (!enabled) return;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  std::fprintf(stderr, "startup-trace %.3f cpu %.3f %s\n", double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6,
               double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6, mark);
}

}  // namespace korvel::startup
