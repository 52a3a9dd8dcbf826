// The panel build at rest on each tab of its shell: the build against the stand-in panel
// (panel_rest_driver.cpp), beside KorvelPanel on its loopback port, signed in with a plan whose
// subscription it has synced into the current profile, on the platform of this run (xcb under
// Xvfb for a shown window on X). Each tab is brought up with a click on the rail, left to settle
// for 3 s, then watched over 5 s; against the floor, a bare QWidget of the panel window's size
// shown in a process of its own, watched over the same span in the same iteration, the order of
// the two alternating.
//
// Per second of rest: cpu_ms the processor time of the whole process (all its threads), wakes
// the times its GUI thread's event loop woke, switches its threads' voluntary context switches,
// timers and paints what reached its objects, frames the kit's frame clock's; bare_* the floor's,
// core_ms the core's processor time. beyond_floor counts the wakes, timers and paints over the
// watch past the floor's, to hold at 0; the ratio is (wakes + paints + 1) of the tab over the
// same of the floor, to hold at 1. Where a tab woke, the objects that took its timer events and
// the threads that woke are printed after it.
//
// It takes the stand-in's port: run it under `flock /tmp/korvel-port-8787.lock`.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <deque>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "bench/rest_probe.h"
#include "host/tests/standin_panel.h"

namespace panel_rest_bench {

using Json = nlohmann::json;

// Waiting for a start, the sign-in and its sync, or an answer: generous, never a measure.
constexpr int kPatienceMs = 120'000;
constexpr int kSettleMs = 3'000;
constexpr int kWatchMs = 5'000;
constexpr double kPerSecond = 1000.0 / kWatchMs;

const char* const kTabs[] = {"home", "nodes", "shop", "mine", "settings"};

// A driver child that takes lines on its standard input and answers "rest> …" lines.
class Driven {
 public:
  Driven(const QStringList& arguments, const QProcessEnvironment& env, const QString& log) {
    _process.setProcessEnvironment(env);
    _process.setStandardErrorFile(log);
    _process.start(QStringLiteral(PANEL_REST_DRIVER), arguments);
  }
  ~Driven() {
    send("quit");
    if (!_process.waitForFinished(30'000)) korvel::bench::stopChild(_process);
  }
  qint64 pid() const { return _process.processId(); }
  void send(const std::string& line) {
    _process.write(QByteArray::fromStdString(line + "\n"));
    _process.waitForBytesWritten(1'000);
  }
  // The next answer (without its "rest> "); none when the child ended or took longer than `ms`.
  std::optional<std::string> answer(int ms = kPatienceMs) {
    QElapsedTimer waited;
    waited.start();
    while (_answers.empty()) {
      if (_process.state() == QProcess::NotRunning || waited.elapsed() > ms) return std::nullopt;
      readFor(100);
    }
    std::string next = _answers.front();
    _answers.pop_front();
    return next;
  }
  // Lets `ms` pass, reading what it prints so that it never blocks on it.
  void idle(int ms) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < ms && _process.state() != QProcess::NotRunning)
      readFor(int(std::max<qint64>(1, std::min<qint64>(100, ms - waited.elapsed()))));
  }

 private:
  void readFor(int ms) {
    _process.waitForReadyRead(ms);
    while (_process.canReadLine()) {
      const std::string line = _process.readLine().trimmed().toStdString();
      if (line.rfind("rest> ", 0) == 0) _answers.push_back(line.substr(6));
    }
  }

  QProcess _process;
  std::deque<std::string> _answers;
};

struct Session {
  QTemporaryDir files;
  QTemporaryDir appHome;
  QTemporaryDir floorHome;
  std::unique_ptr<vornix::testing::StandInPanel> panel;
  std::unique_ptr<Driven> app;
  std::unique_ptr<Driven> floor;
  std::string failure;
};

std::string expect(Driven& child, const std::string& prefix, const char* who) {
  const std::optional<std::string> line = child.answer();
  if (!line) return std::string(who) + " gave no answer";
  if (line->rfind(prefix, 0) != 0) return std::string(who) + ": " + *line;
  return {};
}

// Started once for all the tabs: the stand-in, the panel build signed in and synced, the floor.
std::unique_ptr<Session> start() {
  auto s = std::make_unique<Session>();
  s->panel = std::make_unique<vornix::testing::StandInPanel>(VORNIX_STANDIN_PANEL_PORT, QStringList{},
                                                              s->files.filePath(QStringLiteral("panel.log")));
  if (!s->panel->listening()) {
    s->failure = "the stand-in panel cannot listen on its port: " + s->panel->output();
    return s;
  }
  QProcessEnvironment env = korvel::bench::freshHome(s->appHome);
  env.insert(QStringLiteral("KORVEL_REST_PANEL"), QStringLiteral("http://127.0.0.1:%1").arg(VORNIX_STANDIN_PANEL_PORT));
  env.insert(QStringLiteral("KORVEL_REST_EMAIL"), QStringLiteral("rest@example.org"));
  env.insert(QStringLiteral("KORVEL_REST_PASSWORD"), QStringLiteral("a-long-password"));
  const QString pictures = qEnvironmentVariable("KORVEL_REST_PICTURES", QDir::temp().filePath(QStringLiteral("panel_rest")));
  env.insert(QStringLiteral("KORVEL_REST_PICTURES"), pictures);
  s->app = std::make_unique<Driven>(QStringList{}, env, s->files.filePath(QStringLiteral("app.log")));
  const std::optional<std::string> signedIn = s->app->answer();
  const std::string ready = "ready signed-in ";
  if (!signedIn || signedIn->rfind(ready, 0) != 0) {
    s->failure = "the panel build: " + signedIn.value_or("no answer") + " (pictures at " + pictures.toStdString() + ")";
    return s;
  }
  const QString size = QString::fromStdString(signedIn->substr(ready.size()));
  s->floor = std::make_unique<Driven>(QStringList{QStringLiteral("--bare-window"), size},
                                      korvel::bench::freshHome(s->floorHome),
                                      s->files.filePath(QStringLiteral("floor.log")));
  s->failure = expect(*s->floor, "ready bare", "the bare window");
  return s;
}

// Ended before the application object.
std::unique_ptr<Session>& held() {
  static std::unique_ptr<Session> session;
  return session;
}

Session& session() {
  if (!held()) held() = start();
  return *held();
}

struct Rest {
  double cpuMs = 0;
  double switches = 0;
  int wakes = 0;
  int timers = 0;
  int paints = 0;
  double frames = 0;
  std::optional<double> coreMs;
  Json receivers;
  Json threads;
};

// One watch of `child`, with the processor time of `core` over it when given.
std::optional<Rest> watch(Driven& child, std::optional<qint64> core) {
  const std::optional<double> coreBefore = core ? korvel::bench::processCpuSeconds(*core) : std::nullopt;
  child.send("watch " + std::to_string(kWatchMs));
  const std::optional<std::string> line = child.answer(kWatchMs + kPatienceMs);
  const std::optional<double> coreAfter = core ? korvel::bench::processCpuSeconds(*core) : std::nullopt;
  const std::string watched = "watched ";
  if (!line || line->rfind(watched, 0) != 0) return std::nullopt;
  const Json result = Json::parse(line->substr(watched.size()), nullptr, false);
  if (!result.is_object()) return std::nullopt;
  Rest rest{.cpuMs = result.value("cpuNs", 0.0) / 1e6,
            .switches = result.value("switches", 0.0),
            .wakes = result.value("wakes", 0),
            .timers = result.value("timers", 0),
            .paints = result.value("paints", 0),
            .frames = result.value("frames", 0.0),
            .receivers = result.value("receivers", Json::object()),
            .threads = result.value("threads", Json::object())};
  if (coreBefore && coreAfter) rest.coreMs = (*coreAfter - *coreBefore) * 1000;
  return rest;
}

int activity(const Rest& rest) { return rest.wakes + rest.timers + rest.paints; }

void printCounts(const char* title, const Json& counts) {
  if (counts.empty()) return;
  std::fprintf(stderr, "  %s\n", title);
  for (const auto& entry : counts.items())
    std::fprintf(stderr, "  %5d  %s\n", entry.value().get<int>(), entry.key().c_str());
}

void TabAtRest(benchmark::State& state, const char* tab) {
  Session& s = session();
  if (!s.failure.empty()) return state.SkipWithError(s.failure.c_str());
  s.app->send(std::string("tab ") + tab);
  if (const std::string failure = expect(*s.app, std::string("ready ") + tab, tab); !failure.empty())
    return state.SkipWithError(failure.c_str());
  s.app->idle(kSettleMs);
  const std::optional<qint64> core = korvel::bench::coreOf(s.app->pid());
  static bool tabFirst = true;
  std::optional<Rest> page;
  std::optional<Rest> bare;
  for (auto _ : state) {
    if (tabFirst) {
      page = watch(*s.app, core);
      bare = watch(*s.floor, std::nullopt);
    } else {
      bare = watch(*s.floor, std::nullopt);
      page = watch(*s.app, core);
    }
    tabFirst = !tabFirst;
    if (!page) return state.SkipWithError("the panel build's watch gave no answer");
    if (!bare) return state.SkipWithError("the bare window's watch gave no answer");
    state.SetIterationTime(double(kWatchMs) / 1000);
  }
  if (activity(*page) > activity(*bare) || page->switches > bare->switches) {
    std::fprintf(stderr, "%s: %d wakes, %d timer events, %d paints, %.0f frames, %.0f switches over %d ms\n", tab,
                 page->wakes, page->timers, page->paints, page->frames, page->switches, kWatchMs);
    printCounts("timer events", page->receivers);
    printCounts("switches of the threads", page->threads);
  }
  state.counters["cpu_ms"] = page->cpuMs * kPerSecond;
  state.counters["wakes"] = page->wakes * kPerSecond;
  state.counters["switches"] = page->switches * kPerSecond;
  state.counters["timers"] = page->timers * kPerSecond;
  state.counters["paints"] = page->paints * kPerSecond;
  state.counters["frames"] = page->frames * kPerSecond;
  state.counters["core_ms"] = page->coreMs.value_or(0) * kPerSecond;
  state.counters["bare_cpu_ms"] = bare->cpuMs * kPerSecond;
  state.counters["bare_wakes"] = bare->wakes * kPerSecond;
  state.counters["bare_switches"] = bare->switches * kPerSecond;
  state.counters["beyond_floor"] = std::max(0, activity(*page) - activity(*bare));
  state.counters[korvel::bench::kRatioCounter] =
      double(page->wakes + page->paints + 1) / double(bare->wakes + bare->paints + 1);
}

int run(int argc, char** argv) {
  std::vector<korvel::bench::Ratio> ratios;
  for (const char* tab : kTabs) {
    const std::string name = std::string("TabAtRest/") + tab;
    benchmark::RegisterBenchmark(name.c_str(), TabAtRest, tab)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(1)
        ->Repetitions(3);
    ratios.push_back({std::string("the ") + tab + " tab at rest / a bare window, wake-ups and paints over 5 s",
                      name + "/iterations:1/manual_time", ""});
  }
  QCoreApplication app(argc, argv);
  const int status = korvel::bench::runWithRatios(argc, argv, ratios, [] {
    std::printf("the panel build signed in and synced, each tab of its shell at rest over 5 s against a bare window, "
                "per second; goals: cpu_ms and wakes at the floor's, beyond_floor = 0, ratio = 1\n");
  });
  held().reset();
  return status;
}

KORVEL_BENCH_ENTRY(panel_rest_bench, run);

}  // namespace panel_rest_bench
