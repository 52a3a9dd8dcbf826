// From process start to the first painted window: Vornix over a stored profile of 30,000
// rules against a bare QApplication window measured the same way, in the same run. Each
// process prints "first-frame" and its processor time so far on its first paint; the time
// until that line arrives is one iteration, and the child's processor time is reported as
// child_cpu_ms (the CPU column is this process's). At that moment Vornix must hold no TCP
// socket: nothing goes to the network before the first frame; whether it already holds the
// core's socket is reported as core_socket_before_first_frame. The last start of each
// repetition is left to rest for a few seconds and its resident memory read then (rest_rss_mb).
// With KORVEL_REPORT_FIRST_FRAME
// set to "exit" either program ends at its first frame (for instruction counts of the start).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>
#include <unistd.h>

#include "bench/child_process.h"
#include "bench/entry.h"
#include "bench/ratio_reporter.h"

namespace startup_bench {

constexpr int kRules = 30'000;
constexpr int kPatienceMs = 60'000;

// The bare window: the baseline's child process (this executable with --bare-window).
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
      timespec cpu{};
      clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
      std::printf("first-frame %lld\n", static_cast<long long>(cpu.tv_sec) * 1'000'000'000LL + cpu.tv_nsec);
      std::fflush(stdout);
      if (qEnvironmentVariable("KORVEL_REPORT_FIRST_FRAME") == QLatin1String("exit")) ::_exit(0);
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

  QProcessEnvironment environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), _home.path());
    env.insert(QStringLiteral("XDG_DATA_HOME"), _home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), _home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), _home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("KORVEL_ACCEPT_DISCLAIMER"), QStringLiteral("1"));
    env.insert(QStringLiteral("KORVEL_REPORT_FIRST_FRAME"), QStringLiteral("1"));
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

// The resident memory of a process, in MB; 0 when it cannot be read.
double residentMb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  // Read whole: a file of /proc has no size, so QFile would see its end at once.
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024;
  return 0;
}

// Lets the process settle (the core started, the home page drawn) and reads its memory then.
double restingMb(QProcess& process) {
  constexpr int kRestMs = 4'000;
  QElapsedTimer rested;
  rested.start();
  while (rested.elapsed() < kRestMs && process.state() == QProcess::Running) {
    process.waitForReadyRead(100);
    process.readAll();
  }
  return process.state() == QProcess::Running ? residentMb(process.processId()) : 0;
}

QString vornix() { return QStringLiteral(VORNIX_EXECUTABLE); }

Installation& installation() {
  static Installation* made = [] {
    auto* made = new Installation();
    // The first start converts the stored layout and applies the profile once.
    QProcess process;
    process.setProcessEnvironment(made->environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (startAndWait(process, vornix(), {})) {
      QElapsedTimer waited;
      waited.start();
      while (!made->applied() && waited.elapsed() < kPatienceMs) process.waitForReadyRead(100);
    }
    made->prepared = made->applied();
    korvel::bench::stopChild(process, kPatienceMs);
    return made;
  }();
  return *made;
}

void measure(benchmark::State& state, const QString& program, const QStringList& arguments,
             const QProcessEnvironment& environment) {
  bool network = false;
  bool coreSocket = false;
  double childCpuMs = 0;
  double restMb = 0;
  benchmark::IterationCount runs = 0;
  for (auto _ : state) {
    QProcess process;
    process.setProcessEnvironment(environment);
    const std::optional<Started> started = startAndWait(process, program, arguments);
    state.PauseTiming();
    if (started && ++runs == state.max_iterations) restMb = restingMb(process);
    korvel::bench::stopChild(process, kPatienceMs);
    state.ResumeTiming();
    if (!started) {
      state.SkipWithError("no first frame");
      return;
    }
    network = network || started->tcpBeforeFirstFrame;
    coreSocket = coreSocket || started->coreSocketBeforeFirstFrame;
    childCpuMs += double(started->childCpuNs) / 1e6;
    state.SetIterationTime(double(started->elapsedNs) / 1e9);
  }
  state.counters["tcp_before_first_frame"] = network ? 1 : 0;
  state.counters["core_socket_before_first_frame"] = coreSocket ? 1 : 0;
  state.counters["rest_rss_mb"] = restMb;
  state.counters["child_cpu_ms"] = benchmark::Counter(childCpuMs, benchmark::Counter::kAvgIterations);
  if (network) state.SkipWithError("a TCP socket was open at the first frame");
}

void BareWindow(benchmark::State& state) {
  QProcessEnvironment env = installation().environment();
  // The benches share one executable: the first argument names this one.
  measure(state, QCoreApplication::applicationFilePath(), {QStringLiteral("startup_bench"), QStringLiteral("--bare-window")},
          env);
}

void VornixStoredProfile(benchmark::State& state) {
  if (!installation().prepared) {
    state.SkipWithError("the installation's profile was not applied");
    return;
  }
  measure(state, vornix(), {}, installation().environment());
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BareWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
  KORVEL_BENCHMARK(VornixStoredProfile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]) == "--bare-window") return runBareWindow(argc, argv);
  QCoreApplication app(argc, argv);
  // The two programs take turns.
  return korvel::bench::runInTurns(
      argc, argv, 7,
      {{"Vornix with a stored 30,000-rule profile against a bare window", "VornixStoredProfile/iterations:5/manual_time",
        "BareWindow/iterations:5/manual_time"}},
      [] { std::printf("process start to first painted window (median of the repetitions)\n"); });
}

KORVEL_BENCH_ENTRY(startup_bench, run);

}  // namespace startup_bench
