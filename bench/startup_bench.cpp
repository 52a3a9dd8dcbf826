// From process start to the first painted window: Vornix over a stored profile of 30,000
// rules against a floor, a QMainWindow in a program linked with Qt Widgets alone
// (startup_floor_window), both as child processes that print "first-frame" and their processor
// time so far on their first paint. Each iteration starts both, one after the other, the one
// that goes first alternating, so that the machine's load weighs on both alike; a repetition's
// counter "ratio" is Vornix's time over the floor's, and the line after the table is its median.
// The same runs on a real X server (xcb; run under xvfb-run) and offscreen.
//
// At its first frame Vornix must hold no TCP socket: nothing goes to the network before the
// first frame; whether it already holds the core's socket is reported as
// core_socket_before_first_frame. Its start-up trace gives core_connected_ms, from its first
// frame to the core connected. The last start of each repetition is left to apply the profile
// and rest, and its resident memory is read then, with its parts (rest_*_mb: the executable, the
// shared objects and their count, the heap, other anonymous memory). With
// KORVEL_REPORT_FIRST_FRAME set to "exit" either program ends at its first frame (for
// instruction counts of the start).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <cctype>
#include <cstdio>
#include <memory>
#include <optional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/entry.h"
#include "bench/first_frame_report.h"
#include "bench/ratio_reporter.h"

namespace startup_bench {

constexpr int kRules = 30'000;
constexpr int kPatienceMs = 60'000;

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

// The rows of a table of /proc/net, heading left out, each split into its fields. Read whole:
// a file of /proc has no size, so QFile would see its end at once.
std::vector<QStringList> procTable(const QString& path) {
  std::vector<QStringList> rows;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return rows;
  const QList<QByteArray> lines = file.readAll().split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i)
    if (!lines[i].trimmed().isEmpty()) rows.push_back(QString::fromLatin1(lines[i]).simplified().split(' '));
  return rows;
}

// The inodes of the TCP sockets of the system.
std::set<QString> tcpSocketInodes() {
  std::set<QString> inodes;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"})
    for (const QStringList& fields : procTable(QString::fromLatin1(table)))
      if (fields.size() > 9) inodes.insert(fields[9]);
  return inodes;
}

// The inodes of the unix sockets bound to the core's socket files. Linux lists a listening
// socket and each connection it accepted under the path it was bound to.
std::set<QString> coreSocketInodes() {
  std::set<QString> inodes;
  for (const QStringList& fields : procTable(QStringLiteral("/proc/net/unix")))
    if (fields.size() > 7 && fields[7].contains(QStringLiteral("KorvelSocket_"))) inodes.insert(fields[6]);
  return inodes;
}

// Whether the process holds a socket of the given inodes.
bool holdsSocket(qint64 pid, const std::set<QString>& inodes) {
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QFileInfo& fd : fds.entryInfoList(QDir::System)) {
    const QString target = fd.symLinkTarget().isEmpty() ? QFile::symLinkTarget(fd.filePath()) : fd.symLinkTarget();
    if (target.startsWith(QStringLiteral("socket:[")) && inodes.contains(target.mid(8).chopped(1))) return true;
  }
  return false;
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
    QFile file(data + QStringLiteral("/profiles/1.yaml"));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray::fromStdString(profile));
    file.close();
    const nlohmann::json config{{"proxiesStyle", {{"type", "tab"}}},
                                {"appSetting", {{"locale", "en"}}},
                                {"profiles", {{{"id", "1"}, {"label", "Large"}, {"url", ""}}}},
                                {"currentProfileId", "1"}};
    QFile prefs(data + QStringLiteral("/preferences.json"));
    prefs.open(QIODevice::WriteOnly);
    prefs.write(QByteArray::fromStdString(
        nlohmann::json{{"config", config.dump()}, {"clash_config", R"({"mixed-port": 7893})"}}.dump()));
  }

  QProcessEnvironment environment(const QString& platform = QStringLiteral("offscreen")) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), _home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), _home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), _home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), _home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    env.insert(QStringLiteral("KORVEL_ACCEPT_DISCLAIMER"), QStringLiteral("1"));
    env.insert(QStringLiteral("KORVEL_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    env.insert(QStringLiteral("KORVEL_STARTUP_TRACE"), QStringLiteral("1"));
    env.insert(QStringLiteral("KORVEL_STATE_FILE"), _home.filePath(QStringLiteral("state.json")));
    return env;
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

struct Started {
  qint64 elapsedNs = 0;
  // The child's own processor time until its first frame, as it reports it.
  qint64 childCpuNs = 0;
  bool tcpBeforeFirstFrame = false;
  bool coreSocketBeforeFirstFrame = false;
};

// Starts the program and waits for its first frame.
std::optional<Started> startAndWait(QProcess& process, const QString& program, const QStringList& arguments) {
  QElapsedTimer timer;
  timer.start();
  process.start(program, arguments);
  if (!process.waitForStarted(kPatienceMs)) return std::nullopt;
  QByteArray output;
  while (!output.contains("first-frame")) {
    if (!process.waitForReadyRead(kPatienceMs)) return std::nullopt;
    output += process.readAllStandardOutput();
  }
  Started started{.elapsedNs = timer.nsecsElapsed()};
  QByteArray line = output.mid(output.indexOf("first-frame") + qsizetype(sizeof("first-frame")));
  while (!line.contains('\n') && process.waitForReadyRead(kPatienceMs)) line += process.readAllStandardOutput();
  started.childCpuNs = line.left(line.indexOf('\n')).trimmed().toLongLong();
  started.tcpBeforeFirstFrame = holdsSocket(process.processId(), tcpSocketInodes());
  started.coreSocketBeforeFirstFrame = holdsSocket(process.processId(), coreSocketInodes());
  return started;
}

// Whatever the process prints, read on so that it never blocks on a full pipe; `trace` gathers
// its standard error (where the start-up trace goes).
void drain(QProcess& process, QByteArray& trace, int ms) {
  process.waitForReadyRead(ms);
  process.readAllStandardOutput();
  trace += process.readAllStandardError();
}

// The monotonic time of a mark of the start-up trace ("startup-trace <ms> cpu <ms> <mark>").
std::optional<double> traceMark(const QByteArray& trace, const QByteArray& mark) {
  for (const QByteArray& line : trace.split('\n')) {
    if (!line.startsWith("startup-trace ") || !line.endsWith(" " + mark)) continue;
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() > 1) return fields[1].toDouble();
  }
  return std::nullopt;
}

// Waits until the trace holds `mark`, while the process runs; answers its time.
std::optional<double> waitForMark(QProcess& process, QByteArray& trace, const QByteArray& mark) {
  QElapsedTimer waited;
  waited.start();
  while (process.state() == QProcess::Running && waited.elapsed() < kPatienceMs) {
    if (const std::optional<double> at = traceMark(trace, mark)) return at;
    drain(process, trace, 50);
  }
  return traceMark(trace, mark);
}

// The resident memory of a process at one moment, in kB, and where it lies.
struct Resident {
  double total = 0;    // VmRSS
  double program = 0;  // the executable's own mappings
  double libraries = 0;
  int libraryCount = 0;
  double heap = 0;
  double otherAnonymous = 0;  // thread stacks, the allocator's mapped arenas, anonymous maps
  double other = 0;           // any other file, shared memory
};

// Read from /proc/<pid>/smaps, mapping by mapping; none when the process is gone.
std::optional<Resident> residentOf(qint64 pid) {
  QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
  // Read whole: a file of /proc has no size, so QFile would see its end at once.
  if (!smaps.open(QIODevice::ReadOnly)) return std::nullopt;
  const QString program = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath();
  Resident resident;
  std::set<QString> libraries;
  QString path;
  for (const QByteArray& line : smaps.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    if (!std::isupper(static_cast<unsigned char>(line[0])) || !line.contains(':')) {
      // A mapping's heading: address, permissions, offset, device, inode, then its path.
      const QList<QByteArray> fields = line.simplified().split(' ');
      path = fields.size() > 5 ? QString::fromUtf8(fields.mid(5).join(' ')) : QString();
      continue;
    }
    if (!line.startsWith("Rss:")) continue;
    const double kb = line.mid(4).trimmed().split(' ').front().toDouble();
    resident.total += kb;
    if (!program.isEmpty() && path == program) {
      resident.program += kb;
    } else if (path.contains(QStringLiteral(".so"))) {
      resident.libraries += kb;
      libraries.insert(path);
    } else if (path == QStringLiteral("[heap]")) {
      resident.heap += kb;
    } else if (path.isEmpty() || path.startsWith('[')) {
      resident.otherAnonymous += kb;
    } else {
      resident.other += kb;
    }
  }
  resident.libraryCount = int(libraries.size());
  return resident;
}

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
      while (!made->applied() && waited.elapsed() < kPatienceMs) {
        process.waitForReadyRead(100);
        process.readAllStandardError();
      }
    }
    made->prepared = made->applied();
    korvel::bench::stopChild(process, kPatienceMs);
    return made;
  }();
  return *made;
}

// One side of the benchmark over a repetition.
struct Side {
  double seconds = 0;
  double childCpuMs = 0;
  int starts = 0;
};

// Vornix and the floor on `platform`, in turn; see the top of the file.
void measure(benchmark::State& state, const QString& platform) {
  if (platform == QLatin1String("xcb") && qEnvironmentVariableIsEmpty("DISPLAY"))
    return state.SkipWithError("needs an X server: run under xvfb-run");
  if (!installation().prepared) return state.SkipWithError("the installation's profile was not applied");
  const QProcessEnvironment environment = installation().environment(platform);
  Side app, floor;
  bool network = false, coreSocket = false;
  double connectedMs = 0;
  int connected = 0;
  std::optional<Resident> rest, floorRest;
  benchmark::IterationCount round = 0;

  // One start; with `resting`, the process is left to settle (Vornix: its profile applied, the
  // home page shown) and its memory read.
  const auto start = [&](bool isApp, bool resting) -> std::optional<double> {
    QProcess process;
    process.setProcessEnvironment(environment);
    const std::optional<Started> started = startAndWait(process, isApp ? vornix() : floorWindow(), {});
    if (!started) {
      korvel::bench::stopChild(process, kPatienceMs);
      return std::nullopt;
    }
    Side& side = isApp ? app : floor;
    side.childCpuMs += double(started->childCpuNs) / 1e6;
    ++side.starts;
    QByteArray trace;
    if (isApp) {
      network = network || started->tcpBeforeFirstFrame;
      coreSocket = coreSocket || started->coreSocketBeforeFirstFrame;
      const std::optional<double> frame = waitForMark(process, trace, "first frame");
      const std::optional<double> core = waitForMark(process, trace, "bootstrap: core connected");
      if (frame && core) {
        connectedMs += *core - *frame;
        ++connected;
      }
      if (resting) waitForMark(process, trace, "bootstrap: auto run");
    }
    if (resting) {
      constexpr int kRestMs = 3'000;
      QElapsedTimer rested;
      rested.start();
      while (rested.elapsed() < kRestMs && process.state() == QProcess::Running) drain(process, trace, 100);
      (isApp ? rest : floorRest) = residentOf(process.processId());
    }
    korvel::bench::stopChild(process, kPatienceMs);
    return double(started->elapsedNs) / 1e9;
  };

  for (auto _ : state) {
    const bool last = ++round == state.max_iterations;
    const bool appFirst = round % 2 == 1;
    std::optional<double> appSeconds, floorSeconds;
    if (appFirst) appSeconds = start(true, last);
    floorSeconds = start(false, last);
    if (!appFirst) appSeconds = start(true, last);
    if (!appSeconds || !floorSeconds) return state.SkipWithError(appSeconds ? "the floor drew no frame" : "Vornix drew no frame");
    app.seconds += *appSeconds;
    floor.seconds += *floorSeconds;
    state.SetIterationTime(*appSeconds);
  }
  state.counters[korvel::bench::kRatioCounter] = app.seconds / floor.seconds;
  state.counters["floor_ms"] = benchmark::Counter(floor.seconds * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["child_cpu_ms"] = benchmark::Counter(app.childCpuMs, benchmark::Counter::kAvgIterations);
  state.counters["floor_cpu_ms"] = benchmark::Counter(floor.childCpuMs, benchmark::Counter::kAvgIterations);
  if (connected > 0) state.counters["core_connected_ms"] = connectedMs / connected;
  state.counters["tcp_before_first_frame"] = network ? 1 : 0;
  state.counters["core_socket_before_first_frame"] = coreSocket ? 1 : 0;
  if (rest) {
    state.counters["rest_rss_mb"] = rest->total / 1024;
    state.counters["rest_exe_mb"] = rest->program / 1024;
    state.counters["rest_libs_mb"] = rest->libraries / 1024;
    state.counters["rest_libs"] = rest->libraryCount;
    state.counters["rest_heap_mb"] = rest->heap / 1024;
    state.counters["rest_anon_mb"] = rest->otherAnonymous / 1024;
    state.counters["rest_other_mb"] = rest->other / 1024;
  }
  if (floorRest) {
    state.counters["floor_rss_mb"] = floorRest->total / 1024;
    state.counters["floor_libs"] = floorRest->libraryCount;
  }
  if (network) state.SkipWithError("a TCP socket was open at the first frame");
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
      argc, argv, 7,
      {{"Vornix with a stored 30,000-rule profile against a Qt Widgets window, on X",
        "FirstFrameOnX/iterations:5/manual_time", ""},
       {"the same offscreen", "FirstFrameOffscreen/iterations:5/manual_time", ""}},
      [] { std::printf("process start to first painted window (median of the repetitions' ratios)\n"); });
}

KORVEL_BENCH_ENTRY(startup_bench, run);

}  // namespace startup_bench
