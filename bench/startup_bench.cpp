// From process start to the first painted window: Vornix over a stored profile of 30,000
// rules against a floor, a QMainWindow in a program linked with Qt Widgets alone
// (startup_floor_window), both as child processes that print "first-frame" and their processor
// time so far on their first paint, in turn (start_probe.h); a repetition's counter "ratio" is
// Vornix's time over the floor's; the lines after the table give ten such rounds' least, median
// and most, and on X how many were within the goal.
// The same runs on a real X server (xcb; run under xvfb-run) and offscreen.
//
// At its first frame Vornix must hold no TCP socket: nothing goes to the network before the
// first frame; whether it already holds the core's socket is reported as
// core_socket_before_first_frame. Its start-up trace gives core_connected_ms, from its first
// frame to the core connected. The last start of each repetition is left to apply the profile
// and rest; on X its window is then used through the X server's input (xdotool: the pointer
// over it, a visit of each main tab) and left to rest again. Its resident memory is read then,
// with its parts (rest_*_mb: the executable, the shared objects and their count, the heap, other
// anonymous memory); rest_unused_rss_mb is the memory before the use. With
// KORVEL_REPORT_FIRST_FRAME set to "exit" either program ends at its first frame (for
// instruction counts of the start).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>
#include <array>
#include <cstdio>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>

#include "bench/child_process.h"
#include "bench/entry.h"
#include "bench/first_frame_report.h"
#include "bench/ratio_reporter.h"
#include "bench/start_probe.h"

namespace startup_bench {

using korvel::bench::kStartPatienceMs;
using korvel::bench::startAndWait;
using korvel::bench::waitForMark;

constexpr int kRules = 30'000;

// A bare window, the floor of the dashboard's rest bench (this executable with --bare-window).
int runBareWindow(int argc, char** argv) {
  QApplication app(argc, argv);
  class Window : public QWidget {
   protected:
    // Once the window has been painted. Its first update request comes before it is exposed
    // and paints nothing; the paint follows the exposure. Vornix reports after the update
    // request that paints and flushes its window, a little later than this.
    void paintEvent(QPaintEvent* event) override {
      QWidget::paintEvent(event);
      if (_reported) return;
      _reported = true;
      korvel::bench::reportFirstFrame();
    }

   private:
    bool _reported = false;
  } window;
  window.resize(1280, 800);
  window.show();
  return QApplication::exec();
}

// A home whose data directory holds a stored profile of kRules rules, made by one start of
// Vornix over the oldest stored layout (which stores the profile in the database).
class Installation {
 public:
  Installation() {
    const QString data = _home.filePath(QStringLiteral("data/Vornix"));
    QDir().mkpath(data + QStringLiteral("/profiles"));
    QDir().mkpath(_home.filePath(QStringLiteral("run")));
    QFile::setPermissions(_home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    std::string profile =
        "proxies:\n  - {name: hk, type: ss, server: 127.0.0.1, port: 8388, cipher: aes-128-gcm, password: pw}\n"
        "proxy-groups:\n  - {name: Select, type: select, proxies: [hk, DIRECT]}\nrules:\n";
    for (int i = 0; i < kRules; ++i) profile += "  - DOMAIN-SUFFIX,site" + std::to_string(i) + ".example,Select\n";
    profile += "  - MATCH,DIRECT\n";
    korvel::bench::writeStoredProfile(data, profile);
  }

  QProcessEnvironment environment(const QString& platform = QStringLiteral("offscreen")) const {
    return korvel::bench::homeEnvironment(_home, platform);
  }

  // Whether the first start applied the profile; later starts rewrite the state file.
  bool prepared = false;

  // Whether the started application has applied the profile (its group is in the state).
  bool applied() const {
    QFile file(_home.filePath(QStringLiteral("state.json")));
    if (!file.open(QIODevice::ReadOnly)) return false;
    return file.readAll().contains("\"Select\"");
  }

 private:
  QTemporaryDir _home;
};

// The floor: a window in a program linked with Qt Widgets alone.
QString floorWindow() { return QStringLiteral(STARTUP_FLOOR_EXECUTABLE); }
QString vornix() { return QStringLiteral(VORNIX_EXECUTABLE); }

Installation& installation() {
  static Installation* made = [] {
    auto* made = new Installation();
    // The first start converts the stored layout and applies the profile once.
    QProcess process;
    process.setProcessEnvironment(made->environment());
    if (startAndWait(process, vornix(), {})) {
      QElapsedTimer waited;
      waited.start();
      while (!made->applied() && waited.elapsed() < kStartPatienceMs) {
        process.waitForReadyRead(100);
        process.readAllStandardError();
      }
    }
    made->prepared = made->applied();
    korvel::bench::stopChild(process, kStartPatienceMs);
    return made;
  }();
  return *made;
}

// Runs xdotool on the bench's X server; its output, or none where it failed.
std::optional<QByteArray> xdotool(const QStringList& arguments) {
  QProcess tool;
  tool.start(QStringLiteral("xdotool"), arguments);
  if (!tool.waitForFinished(10'000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
    return std::nullopt;
  return tool.readAllStandardOutput();
}

// The main tabs in the navigation down the window's left side, in the window's coordinates:
// home, nodes, shop, mine, settings, and home again, where the window rests.
constexpr std::array<std::pair<int, int>, 5> kTabs{{{100, 158}, {100, 218}, {100, 278}, {100, 338}, {100, 98}}};

// The window used as a user would, through the X server's input: the pointer over it for
// about three seconds, then a visit of each main tab, a second on each. False where it has no
// window to use or xdotool failed.
bool useWindow(QProcess& process, QByteArray& trace) {
  const std::optional<QByteArray> found =
      xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
               QString::number(process.processId()), QStringLiteral("--name"), QStringLiteral("Vornix")});
  if (!found || found->trimmed().isEmpty()) return false;
  const QString window = QString::fromLatin1(found->trimmed().split('\n').front());
  const auto pointAt = [&](int x, int y, bool click) {
    QStringList arguments{QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                          QString::number(y)};
    if (click) arguments << QStringLiteral("click") << QStringLiteral("1");
    return xdotool(arguments).has_value();
  };
  for (int step = 0; step < 60; ++step) {
    if (!pointAt(40 + (step * 97) % 1200, 40 + (step * 53) % 720, false)) return false;
    korvel::bench::drain(process, trace, 50);
  }
  for (const auto& [x, y] : kTabs) {
    if (!pointAt(x, y, true)) return false;
    QElapsedTimer shown;
    shown.start();
    while (shown.elapsed() < 1'000 && process.state() == QProcess::Running) korvel::bench::drain(process, trace, 100);
  }
  return process.state() == QProcess::Running;
}

// Vornix and the floor on `platform`, in turn; see the top of the file.
void measure(benchmark::State& state, const QString& platform) {
  if (platform == QLatin1String("xcb") && qEnvironmentVariableIsEmpty("DISPLAY"))
    return state.SkipWithError("needs an X server: run under xvfb-run");
  if (!installation().prepared) return state.SkipWithError("the installation's profile was not applied");
  korvel::bench::measureAgainstFloor(
      state, {.program = vornix(),
              .floor = floorWindow(),
              .environment = installation().environment(platform),
              .settle = [](QProcess& process, QByteArray& trace) { waitForMark(process, trace, "bootstrap: auto run"); },
              .use = platform == QLatin1String("xcb") ? std::function(useWindow) : nullptr});
}

void FirstFrameOnX(benchmark::State& state) { measure(state, QStringLiteral("xcb")); }
void FirstFrameOffscreen(benchmark::State& state) { measure(state, QStringLiteral("offscreen")); }

int run(int argc, char** argv) {
  for (auto* benchmark : {KORVEL_BENCHMARK(FirstFrameOnX), KORVEL_BENCHMARK(FirstFrameOffscreen)})
    benchmark->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--bare-window") return runBareWindow(argc, argv);
  QCoreApplication app(argc, argv);
  return korvel::bench::runInTurns(
      argc, argv, 10,
      {{"Vornix with a stored 30,000-rule profile against a Qt Widgets window, on X (goal <= 1.5)",
        "FirstFrameOnX/iterations:5/manual_time", ""},
       {"the same offscreen", "FirstFrameOffscreen/iterations:5/manual_time", ""}},
      [] { std::printf("process start to first painted window, round by round (a round: five starts of each, in turn)\n"); });
}

KORVEL_BENCH_ENTRY(startup_bench, run);

}  // namespace startup_bench
