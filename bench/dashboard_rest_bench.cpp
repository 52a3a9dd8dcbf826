// The dashboard at rest: Vornix started on a fresh home (no profile, the proxy not started),
// left to settle on its dashboard, then its processor time over 10 s, against a bare window
// (the start-up bench's) measured the same way in the same run. Both are child processes on
// the platform of this run (offscreen unless QT_QPA_PLATFORM says otherwise). core_fraction is
// the share of one core the process takes at rest; the ratio line sets it against the bare
// window's. A dashboard at rest should cost no more than 1 % of a core.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "bench/child_process.h"
#include "bench/entry.h"
#include "bench/ratio_reporter.h"

namespace dashboard_rest_bench {

constexpr int kPatienceMs = 60'000;
// Past the start: the bootstrap, the first layouts, the core's first answers.
constexpr int kSettleMs = 6'000;
constexpr std::chrono::seconds kRestSpan{10};

// The processor time of every thread of a process so far, in seconds; none once it is gone.
// Each thread's schedstat counts its time on a processor in nanoseconds.
std::optional<double> processCpuSeconds(qint64 pid) {
  const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
  if (!tasks.exists()) return std::nullopt;
  double seconds = 0;
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile stat(tasks.filePath(task + QStringLiteral("/schedstat")));
    // Read whole: a file of /proc has no size.
    if (!stat.open(QIODevice::ReadOnly)) continue;
    seconds += stat.readAll().split(' ').front().toDouble() / 1e9;
  }
  return seconds;
}

QProcessEnvironment freshHome(const QTemporaryDir& home) {
  QDir().mkpath(home.filePath(QStringLiteral("run")));
  QFile::setPermissions(home.filePath(QStringLiteral("run")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
  if (!env.contains(QStringLiteral("QT_QPA_PLATFORM"))) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("KORVEL_ACCEPT_DISCLAIMER"), QStringLiteral("1"));
  env.insert(QStringLiteral("KORVEL_REPORT_FIRST_FRAME"), QStringLiteral("1"));
  env.remove(QStringLiteral("KORVEL_CORE_TEST_MODE"));
  // Whatever it sets stays in this home: GNOME's settings in a key file, no session bus.
  env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("keyfile"));
  env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  return env;
}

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

// Starts the program on a fresh home, waits for its first frame and its settling, and answers
// the processor seconds it takes over the rest span; none when it did not stay up.
std::optional<double> cpuAtRest(const QString& program, const QStringList& arguments) {
  QTemporaryDir home;
  QProcess process;
  process.setProcessEnvironment(freshHome(home));
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForStarted(kPatienceMs)) return std::nullopt;
  QByteArray output;
  while (!output.contains("first-frame")) {
    if (!process.waitForReadyRead(kPatienceMs)) {
      korvel::bench::stopChild(process, kPatienceMs);
      return std::nullopt;
    }
    output += process.readAll();
  }
  if (!runFor(process, kSettleMs)) return std::nullopt;
  const std::optional<double> before = processCpuSeconds(process.processId());
  const bool stayed = runFor(process, int(std::chrono::milliseconds(kRestSpan).count()));
  const std::optional<double> after = processCpuSeconds(process.processId());
  korvel::bench::stopChild(process, kPatienceMs);
  if (!stayed || !before || !after) return std::nullopt;
  return *after - *before;
}

void report(benchmark::State& state, double cpuSeconds) {
  state.counters["cpu_s"] = cpuSeconds;
  state.counters["core_fraction"] = cpuSeconds / double(kRestSpan.count());
}

void BareWindowAtRest(benchmark::State& state) {
  double cpu = 0;
  for (auto _ : state) {
    // The benches share one executable: the first argument names the start-up bench's window.
    const std::optional<double> measured = cpuAtRest(QCoreApplication::applicationFilePath(),
                                                     {QStringLiteral("startup_bench"), QStringLiteral("--bare-window")});
    if (!measured) return state.SkipWithError("the bare window did not stay up");
    cpu = *measured;
    state.SetIterationTime(cpu);
  }
  report(state, cpu);
}

void DashboardAtRest(benchmark::State& state) {
  double cpu = 0;
  for (auto _ : state) {
    const std::optional<double> measured = cpuAtRest(QStringLiteral(VORNIX_EXECUTABLE), {});
    if (!measured) return state.SkipWithError("Vornix did not stay up");
    cpu = *measured;
    state.SetIterationTime(cpu);
  }
  report(state, cpu);
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BareWindowAtRest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
  KORVEL_BENCHMARK(DashboardAtRest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
  QCoreApplication app(argc, argv);
  // The two take turns.
  return korvel::bench::runInTurns(
      argc, argv, 3,
      {{"the dashboard at rest against a bare window, processor time over 10 s",
        "DashboardAtRest/iterations:1/manual_time", "BareWindowAtRest/iterations:1/manual_time"}},
      [] { std::printf("processor time at rest over 10 s (median of the repetitions)\n"); });
}

KORVEL_BENCH_ENTRY(dashboard_rest_bench, run);

}  // namespace dashboard_rest_bench
