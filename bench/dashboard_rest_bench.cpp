// The dashboard at rest with a large profile applied: Vornix started over a home whose data
// folder holds the generated profile of 30,000 rules and 3,000 proxies as its current profile
// (a stored profile, which the first start takes in), with its core (the stand-in), left to
// apply that profile and settle on its dashboard; then the processor time of Vornix and of its
// core over 60 s, read from /proc/<pid>/stat of each; against a bare window (the start-up
// bench's) measured the same way on a fresh home. Each iteration measures both, in turn, the
// order alternating from one repetition to the next, so that the load of the machine weighs on
// both alike. The children run on the platform of this run (offscreen unless QT_QPA_PLATFORM
// says otherwise; xcb under Xvfb for a shown window on X).
//
// vornix_percent and core_percent are the shares of one core each process takes at rest, to
// hold at 0.5 % and 1 %; bare_percent the bare window's; the ratio sets Vornix against it
// (none when the bare window took no tick at all). The lines after the table give each share
// over the rounds (a round is a repetition): median, least, most and how many rounds were
// within its goal.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/entry.h"
#include "bench/generated_profile.h"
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

// A home whose data folder holds the generated profile as the current one, in the stored
// layout the first start takes in; every start over it applies the profile to its core.
class ProfileHome {
 public:
  ProfileHome()
      : _written(korvel::bench::writeStoredProfile(_home.filePath(QStringLiteral("data/Vornix")),
                                                   korvel::bench::generatedProfile())) {}

  bool written() const { return _written; }
  QProcessEnvironment environment() const {
    QProcessEnvironment env = freshHome(_home);
    env.insert(QStringLiteral("KORVEL_STATE_FILE"), statePath());
    return env;
  }
  // Forgets what the last start wrote, so that applied() speaks of the next one.
  void forgetState() const { QFile::remove(statePath()); }
  // Whether the running start has applied the profile: its last group is in the state.
  bool applied() const {
    QFile file(statePath());
    if (!file.open(QIODevice::ReadOnly)) return false;
    return file.readAll().contains(kLastGroup);
  }

 private:
  static constexpr const char* kLastGroup = "\"Region 19\"";
  static_assert(korvel::bench::kGroups == 20, "kLastGroup names the generated profile's last group");
  QString statePath() const { return _home.filePath(QStringLiteral("state.json")); }
  QTemporaryDir _home;
  bool _written = false;
};

const ProfileHome& profileHome() {
  static const ProfileHome home;
  return home;
}

// Starts the program on `home` (a fresh one when none), waits for its first frame (and its
// core, when it starts one), for the profile to be applied (with a home of the profile) and its
// settling, and answers the processor seconds it and its core take over the rest span; none
// when either did not stay up or the profile was not applied.
std::optional<Rest> cpuAtRest(const QString& program, const QStringList& arguments, bool withCore,
                              const ProfileHome* profile = nullptr) {
  QTemporaryDir fresh;
  QProcess process;
  if (profile) profile->forgetState();
  process.setProcessEnvironment(profile ? profile->environment() : freshHome(fresh));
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
  waited.restart();
  while (profile && !profile->applied()) {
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
  if (!profileHome().written()) return state.SkipWithError("the profile's home could not be written");
  static bool vornixFirst = true;
  Rest vornix;
  Rest bare;
  for (auto _ : state) {
    std::optional<Rest> measuredVornix;
    std::optional<Rest> measuredBare;
    const auto runVornix = [&] {
      measuredVornix = cpuAtRest(QStringLiteral(VORNIX_EXECUTABLE), {}, true, &profileHome());
    };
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
    if (!measuredVornix)
      return state.SkipWithError("Vornix or its core did not stay up, or the profile was not applied");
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

// The shares at rest round by round, after the ratio: each with its goal.
class RestReporter : public korvel::bench::RatioReporter {
 public:
  using RatioReporter::RatioReporter;

  void ReportRuns(const std::vector<Run>& runs) override {
    RatioReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      for (const auto& [counter, goal] : kGoals)
        if (const auto it = run.counters.find(counter); it != run.counters.end())
          _rounds[counter].push_back(it->second.value);
    }
  }

  void Finalize() override {
    RatioReporter::Finalize();
    for (const auto& [counter, goal] : kGoals) {
      const std::vector<double>& rounds = _rounds[counter];
      if (rounds.empty()) {
        std::printf("%s: no rounds\n", counter);
        continue;
      }
      const auto [least, most] = std::minmax_element(rounds.begin(), rounds.end());
      const auto within =
          static_cast<std::size_t>(std::count_if(rounds.begin(), rounds.end(), [&](double v) { return v <= goal; }));
      std::printf("%s at rest, %% of a core: median %.3f (min %.3f, max %.3f over %zu rounds; %zu of %zu within %g, "
                  "%s)\n",
                  counter, *korvel::bench::medianOf(rounds), *least, *most, rounds.size(), within, rounds.size(), goal,
                  korvel::bench::goalMet(within, rounds.size()) ? "met" : "NOT met");
    }
  }

 private:
  static constexpr std::pair<const char*, double> kGoals[] = {{"core_percent", 1.0}, {"vornix_percent", 0.5}};
  std::map<std::string, std::vector<double>> _rounds;
};

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(DashboardAtRest)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(10);
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RestReporter reporter(
      {{"the dashboard at rest against a bare window, processor time over 60 s",
        "DashboardAtRest/iterations:1/manual_time", ""}},
      [] {
        std::printf("processor time at rest over 60 s with a profile of %d rules and %d proxies applied; goals: "
                    "vornix_percent <= 0.5, core_percent <= 1\n",
                    korvel::bench::kRules, korvel::bench::kProxies);
      });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

KORVEL_BENCH_ENTRY(dashboard_rest_bench, run);

}  // namespace dashboard_rest_bench
