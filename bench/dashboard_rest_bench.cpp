// The dashboard at rest: Vornix started on a fresh home (no profile, the proxy not started)
// with its core (the stand-in, idle), left to settle on its dashboard, then the processor time
// of Vornix and of its core over 60 s, read from /proc/<pid>/stat of each; against a bare
// window (the start-up bench's) measured the same way. Each iteration measures both, in turn,
// the order alternating from one repetition to the next, so that the load of the machine weighs
// on both alike. The children run on the platform of this run (offscreen unless
// QT_QPA_PLATFORM says otherwise; xcb under Xvfb for a shown window on X).
//
// vornix_percent and core_percent are the shares of one core each process takes at rest, to
// hold at 0.5 % and 1 %; bare_percent the bare window's; the ratio sets Vornix against it
// (none when the bare window took no tick at all).

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "bench/rest_probe.h"

namespace dashboard_rest_bench {

using korvel::bench::coreOf;
using korvel::bench::freshHome;
using korvel::bench::processCpuSeconds;

constexpr int kPatienceMs = 60'000;
// Past the start: the bootstrap, the first layouts, the core's first answers.
constexpr int kSettleMs = 6'000;
constexpr std::chrono::seconds kRestSpan{60};

// Waits `ms` while the process runs, reading what it prints so that it never blocks on it.
bool runFor(QProcess& process, int ms) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < ms && process.state() == QProcess::Running) {
    process.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(100, ms - waited.elapsed()))));
    process.readAll();
  }
  return process.state() == QProcess::Running;
}

struct Rest {
  double program = 0;              // processor seconds over the span
  std::optional<double> core;      // the same of its core, when it has one
};

// Starts the program on a fresh home, waits for its first frame (and its core, when it starts
// one) and its settling, and answers the processor seconds it and its core take over the rest
// span; none when either did not stay up.
std::optional<Rest> cpuAtRest(const QString& program, const QStringList& arguments, bool withCore) {
  QTemporaryDir home;
  QProcess process;
  process.setProcessEnvironment(freshHome(home));
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForStarted(kPatienceMs)) return std::nullopt;
  const auto giveUp = [&] {
    korvel::bench::stopChild(process, kPatienceMs);
    return std::nullopt;
  };
  QByteArray output;
  while (!output.contains("first-frame")) {
    if (!process.waitForReadyRead(kPatienceMs)) return giveUp();
    output += process.readAll();
  }
  std::optional<qint64> core;
  QElapsedTimer waited;
  waited.start();
  while (withCore && !(core = coreOf(process.processId()))) {
    if (waited.elapsed() > kPatienceMs || !runFor(process, 100)) return giveUp();
  }
  if (!runFor(process, kSettleMs)) return giveUp();
  const std::optional<double> before = processCpuSeconds(process.processId());
  const std::optional<double> coreBefore = core ? processCpuSeconds(*core) : std::nullopt;
  const bool stayed = runFor(process, int(std::chrono::milliseconds(kRestSpan).count()));
  const std::optional<double> after = processCpuSeconds(process.processId());
  const std::optional<double> coreAfter = core ? processCpuSeconds(*core) : std::nullopt;
  korvel::bench::stopChild(process, kPatienceMs);
  if (!stayed || !before || !after || (core && (!coreBefore || !coreAfter))) return std::nullopt;
  Rest rest{.program = *after - *before};
  if (core) rest.core = *coreAfter - *coreBefore;
  return rest;
}

double percentOf(double seconds) { return 100 * seconds / double(kRestSpan.count()); }

void DashboardAtRest(benchmark::State& state) {
  static bool vornixFirst = true;
  Rest vornix;
  Rest bare;
  for (auto _ : state) {
    std::optional<Rest> measuredVornix;
    std::optional<Rest> measuredBare;
    const auto runVornix = [&] { measuredVornix = cpuAtRest(QStringLiteral(VORNIX_EXECUTABLE), {}, true); };
    // The benches share one executable: the first argument names the start-up bench's window.
    const auto runBare = [&] {
      measuredBare = cpuAtRest(QCoreApplication::applicationFilePath(),
                               {QStringLiteral("startup_bench"), QStringLiteral("--bare-window")}, false);
    };
    if (vornixFirst) {
      runVornix();
      runBare();
    } else {
      runBare();
      runVornix();
    }
    vornixFirst = !vornixFirst;
    if (!measuredVornix) return state.SkipWithError("Vornix or its core did not stay up");
    if (!measuredBare) return state.SkipWithError("the bare window did not stay up");
    vornix = *measuredVornix;
    bare = *measuredBare;
    state.SetIterationTime(vornix.program);
  }
  state.counters["vornix_percent"] = percentOf(vornix.program);
  state.counters["core_percent"] = percentOf(vornix.core.value_or(0));
  state.counters["bare_percent"] = percentOf(bare.program);
  // A bare window at rest may take no measurable time at all: then there is no ratio.
  if (bare.program > 0) state.counters[korvel::bench::kRatioCounter] = vornix.program / bare.program;
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(DashboardAtRest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(3);
  QCoreApplication app(argc, argv);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"the dashboard at rest against a bare window, processor time over 60 s",
        "DashboardAtRest/iterations:1/manual_time", ""}},
      [] {
        std::printf("processor time at rest over 60 s (medians of the repetitions); goals: vornix_percent <= 0.5, "
                    "core_percent <= 1\n");
      });
}

KORVEL_BENCH_ENTRY(dashboard_rest_bench, run);

}  // namespace dashboard_rest_bench
