#pragma once

// Runs a piece of work in a child process of its own and tells what it answered and how high
// the child's resident memory rose: from the kernel's high-water mark, started again in the
// child, so that neither the tests before nor the memory that they freed hide the work's own
// growth. A cap on the child's address space keeps a runaway from taking the machine: it
// fails with bad_alloc instead.

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <new>
#include <optional>
#include <string>

namespace korvel::testing {

// The sanitizers keep freed memory and map shadow memory: the figures mean nothing there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kPeakMemoryMeasurable = false;
#else
inline constexpr bool kPeakMemoryMeasurable = true;
#endif

namespace detail {
// A "Name:   123 kB" line of /proc/self/status, in bytes; read without the C++ streams, which
// are not safe in the child of a threaded process.
inline std::size_t statusBytes(const char* name) {
  char buffer[8192];
  const int fd = ::open("/proc/self/status", O_RDONLY);
  if (fd < 0) return 0;
  const ssize_t read = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (read <= 0) return 0;
  buffer[read] = '\0';
  const char* at = std::strstr(buffer, name);
  return at ? std::strtoull(at + std::strlen(name), nullptr, 10) * 1024 : 0;
}
}  // namespace detail

struct MeasuredRun {
  std::string answer;          // what the work answered, or the text of what it threw
  std::size_t startBytes = 0;  // the child's resident memory before the work
  std::size_t peakBytes = 0;   // its highest resident memory during it
  std::size_t grownBytes() const { return peakBytes > startBytes ? peakBytes - startBytes : 0; }
};

// None when the child could not be run or died.
inline std::optional<MeasuredRun> runMeasured(const std::function<std::string()>& work,
                                              std::size_t addressSpaceCap = std::size_t{1} << 30) {
  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    ::close(pipeEnds[0]);
    ::malloc_trim(0);
    if (kPeakMemoryMeasurable && addressSpaceCap > 0) {
      const rlim_t cap = detail::statusBytes("VmSize:") + addressSpaceCap;
      const rlimit limit{cap, cap};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (const int fd = ::open("/proc/self/clear_refs", O_WRONLY); fd >= 0) {
      (void)!::write(fd, "5", 1);
      ::close(fd);
    }
    const std::size_t start = detail::statusBytes("VmRSS:");
    std::string answer;
    try {
      answer = work();
    } catch (const std::bad_alloc&) {
      answer = "out of memory";
    } catch (const std::exception& e) {
      answer = e.what();
    }
    const std::size_t peak = detail::statusBytes("VmHWM:");
    const std::string report = std::to_string(start) + " " + std::to_string(peak) + "\n" + answer;
    for (std::size_t done = 0; done < report.size();) {
      const ssize_t wrote = ::write(pipeEnds[1], report.data() + done, report.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    ::_exit(0);
  }
  ::close(pipeEnds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(got));
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  const std::size_t lineEnd = report.find('\n');
  if (!WIFEXITED(status) || lineEnd == std::string::npos) return std::nullopt;
  MeasuredRun run;
  std::sscanf(report.c_str(), "%zu %zu", &run.startBytes, &run.peakBytes);
  run.answer = report.substr(lineEnd + 1);
  return run;
}

}  // namespace korvel::testing
