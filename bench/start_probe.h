#pragma once

// What the start-up benches read of a program they start as a child process: its first frame
// (it prints "first-frame" and its processor time so far), the sockets it holds then, the marks
// of its start-up trace, and its resident memory, part by part; and the rounds that time it
// against a floor.

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cctype>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/child_process.h"
#include "bench/ratio_reporter.h"

namespace korvel::bench {

inline constexpr int kStartPatienceMs = 60'000;

// The rows of a table of /proc/net, heading left out, each split into its fields. Read whole:
// a file of /proc has no size, so QFile would see its end at once.
inline std::vector<QStringList> procTable(const QString& path) {
  std::vector<QStringList> rows;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return rows;
  const QList<QByteArray> lines = file.readAll().split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i)
    if (!lines[i].trimmed().isEmpty()) rows.push_back(QString::fromLatin1(lines[i]).simplified().split(' '));
  return rows;
}

// The inodes of the TCP sockets of the system.
inline std::set<QString> tcpSocketInodes() {
  std::set<QString> inodes;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"})
    for (const QStringList& fields : procTable(QString::fromLatin1(table)))
      if (fields.size() > 9) inodes.insert(fields[9]);
  return inodes;
}

// The inodes of the unix sockets bound to the core's socket files. Linux lists a listening
// socket and each connection it accepted under the path it was bound to.
inline std::set<QString> coreSocketInodes() {
  std::set<QString> inodes;
  for (const QStringList& fields : procTable(QStringLiteral("/proc/net/unix")))
    if (fields.size() > 7 && fields[7].contains(QStringLiteral("KorvelSocket_"))) inodes.insert(fields[6]);
  return inodes;
}

// Whether the process holds a socket of the given inodes.
inline bool holdsSocket(qint64 pid, const std::set<QString>& inodes) {
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QFileInfo& fd : fds.entryInfoList(QDir::System)) {
    const QString target = fd.symLinkTarget().isEmpty() ? QFile::symLinkTarget(fd.filePath()) : fd.symLinkTarget();
    if (target.startsWith(QStringLiteral("socket:[")) && inodes.contains(target.mid(8).chopped(1))) return true;
  }
  return false;
}

// Places a started program's data, settings, caches and run-time folder in `home`.
inline void placeInHome(QProcessEnvironment& env, const QTemporaryDir& home) {
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
}

// Writes into the data folder `data` one profile of `text`, current, in the oldest stored
// layout (its file, and the preferences that list it), which the first start takes in; false
// when a file could not be written.
inline bool writeStoredProfile(const QString& data, const std::string& text) {
  QDir().mkpath(data + QStringLiteral("/profiles"));
  QFile file(data + QStringLiteral("/profiles/1.yaml"));
  if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()))
    return false;
  file.close();
  const nlohmann::json config{{"proxiesStyle", {{"type", "tab"}}},
                              {"appSetting", {{"locale", "en"}}},
                              {"profiles", {{{"id", "1"}, {"label", "Large"}, {"url", ""}}}},
                              {"currentProfileId", "1"}};
  const QByteArray stored = QByteArray::fromStdString(
      nlohmann::json{{"config", config.dump()}, {"clash_config", R"({"mixed-port": 7893})"}}.dump());
  QFile prefs(data + QStringLiteral("/preferences.json"));
  return prefs.open(QIODevice::WriteOnly) && prefs.write(stored) == stored.size();
}

// The environment of a program started over `home` (placeInHome), on `platform`, its
// disclaimer accepted, its first frame reported, its start traced and its state written to the
// home's state.json.
inline QProcessEnvironment homeEnvironment(const QTemporaryDir& home, const QString& platform) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  placeInHome(env, home);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  env.insert(QStringLiteral("KORVEL_ACCEPT_DISCLAIMER"), QStringLiteral("1"));
  env.insert(QStringLiteral("KORVEL_REPORT_FIRST_FRAME"), QStringLiteral("1"));
  env.insert(QStringLiteral("KORVEL_STARTUP_TRACE"), QStringLiteral("1"));
  env.insert(QStringLiteral("KORVEL_STATE_FILE"), home.filePath(QStringLiteral("state.json")));
  return env;
}

struct Started {
  qint64 elapsedNs = 0;
  // The child's own processor time until its first frame, as it reports it.
  qint64 childCpuNs = 0;
  bool tcpBeforeFirstFrame = false;
  bool coreSocketBeforeFirstFrame = false;
};

// Starts the program and waits for its first frame.
inline std::optional<Started> startAndWait(QProcess& process, const QString& program, const QStringList& arguments) {
  QElapsedTimer timer;
  timer.start();
  process.start(program, arguments);
  if (!process.waitForStarted(kStartPatienceMs)) return std::nullopt;
  QByteArray output;
  while (!output.contains("first-frame")) {
    if (!process.waitForReadyRead(kStartPatienceMs)) return std::nullopt;
    output += process.readAllStandardOutput();
  }
  Started started{.elapsedNs = timer.nsecsElapsed()};
  QByteArray line = output.mid(output.indexOf("first-frame") + qsizetype(sizeof("first-frame")));
  while (!line.contains('\n') && process.waitForReadyRead(kStartPatienceMs)) line += process.readAllStandardOutput();
  started.childCpuNs = line.left(line.indexOf('\n')).trimmed().toLongLong();
  started.tcpBeforeFirstFrame = holdsSocket(process.processId(), tcpSocketInodes());
  started.coreSocketBeforeFirstFrame = holdsSocket(process.processId(), coreSocketInodes());
  return started;
}

// Whatever the process prints, read on so that it never blocks on a full pipe; `trace` gathers
// its standard error (where the start-up trace goes).
inline void drain(QProcess& process, QByteArray& trace, int ms) {
  process.waitForReadyRead(ms);
  process.readAllStandardOutput();
  trace += process.readAllStandardError();
}

// The monotonic time of a mark of the start-up trace ("startup-trace <ms> cpu <ms> <mark>").
inline std::optional<double> traceMark(const QByteArray& trace, const QByteArray& mark) {
  for (const QByteArray& line : trace.split('\n')) {
    if (!line.startsWith("startup-trace ") || !line.endsWith(" " + mark)) continue;
    const QList<QByteArray> fields = line.split(' ');
    if (fields.size() > 1) return fields[1].toDouble();
  }
  return std::nullopt;
}

// Waits until the trace holds `mark`, while the process runs; answers its time.
inline std::optional<double> waitForMark(QProcess& process, QByteArray& trace, const QByteArray& mark) {
  QElapsedTimer waited;
  waited.start();
  while (process.state() == QProcess::Running && waited.elapsed() < kStartPatienceMs) {
    if (const std::optional<double> at = traceMark(trace, mark)) return at;
    drain(process, trace, 50);
  }
  return traceMark(trace, mark);
}

// The processor time the process has used so far, in clock ticks; none once it is gone.
inline std::optional<qint64> processorTicks(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  // Read whole: a file of /proc has no size, so QFile would see its end at once.
  if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray line = stat.readAll();
  // After the name in parentheses (which may hold spaces): state is the 3rd field, utime the
  // 14th and stime the 15th.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return std::nullopt;
  return fields[11].toLongLong() + fields[12].toLongLong();
}

// Waits, while the process runs, until it has used no processor time for `quietMs` (its work
// done, and what it does once its work has been quiet for a while); false when it never was
// within `patienceMs`.
inline bool waitForQuiet(QProcess& process, QByteArray& trace, int quietMs, int patienceMs = kStartPatienceMs) {
  QElapsedTimer waited, quiet;
  waited.start();
  quiet.start();
  std::optional<qint64> last = processorTicks(process.processId());
  while (process.state() == QProcess::Running && waited.elapsed() < patienceMs) {
    drain(process, trace, 100);
    const std::optional<qint64> now = processorTicks(process.processId());
    if (now != last) {
      last = now;
      quiet.restart();
    } else if (quiet.elapsed() >= quietMs) {
      return true;
    }
  }
  return false;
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
inline std::optional<Resident> residentOf(qint64 pid) {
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

// One side of the benchmark over a repetition.
struct StartSide {
  double seconds = 0;
  double childCpuMs = 0;
  int starts = 0;
};

// What a start-up bench measures against its floor.
struct Subject {
  QString program;
  QString floor;
  QProcessEnvironment environment;
  // Waits, on the last start of a repetition, until the program has settled (after its first
  // frame and its core's connection) and may rest.
  std::function<void(QProcess& process, QByteArray& trace)> settle;
  // Reads more of the resting program, before its memory, into the state's counters.
  std::function<void(benchmark::State& state, qint64 pid)> atRest;
  // Uses the resting program's window as a user would, with real input events; it rests
  // again afterwards and its memory is read then. Whether it could.
  std::function<bool(QProcess& process, QByteArray& trace)> use;
};

// The program and its floor started in turn, each iteration both, the one that goes first
// alternating, so that the machine's load weighs on both alike. The counter "ratio" is the
// program's time to its first frame over the floor's; the last start of each is left to settle
// and rest, and its memory read then (rest_*); where the subject uses its window, after that
// use and another rest (rest_unused_rss_mb is the memory before it). A TCP socket held at the
// first frame is an error.
inline void measureAgainstFloor(benchmark::State& state, const Subject& subject) {
  const QProcessEnvironment& environment = subject.environment;
  StartSide app, floor;
  bool network = false, coreSocket = false;
  double connectedMs = 0;
  int connected = 0;
  std::optional<Resident> rest, floorRest, unused;
  bool used = false;
  benchmark::IterationCount round = 0;

  // One start; with `resting`, the process is left to settle and rest, and its memory read.
  const auto start = [&](bool isApp, bool resting) -> std::optional<double> {
    QProcess process;
    process.setProcessEnvironment(environment);
    const std::optional<Started> started = startAndWait(process, isApp ? subject.program : subject.floor, {});
    if (!started) {
      korvel::bench::stopChild(process, kStartPatienceMs);
      return std::nullopt;
    }
    StartSide& side = isApp ? app : floor;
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
      if (resting && subject.settle) subject.settle(process, trace);
    }
    if (resting) {
      constexpr int kRestMs = 3'000;
      const auto restFor = [&](int ms) {
        QElapsedTimer rested;
        rested.start();
        while (rested.elapsed() < ms && process.state() == QProcess::Running) drain(process, trace, 100);
      };
      restFor(kRestMs);
      if (isApp && subject.use && process.state() == QProcess::Running) {
        unused = residentOf(process.processId());
        used = subject.use(process, trace);
        // Longer than the quiet after which the program gives back what its work freed.
        restFor(kRestMs);
      }
      if (isApp && subject.atRest && process.state() == QProcess::Running) subject.atRest(state, process.processId());
      (isApp ? rest : floorRest) = residentOf(process.processId());
    }
    korvel::bench::stopChild(process, kStartPatienceMs);
    return double(started->elapsedNs) / 1e9;
  };

  for (auto _ : state) {
    const bool last = ++round == state.max_iterations;
    const bool appFirst = round % 2 == 1;
    std::optional<double> appSeconds, floorSeconds;
    if (appFirst) appSeconds = start(true, last);
    floorSeconds = start(false, last);
    if (!appFirst) appSeconds = start(true, last);
    if (!appSeconds || !floorSeconds)
      return state.SkipWithError(appSeconds ? "the floor drew no frame" : "the program drew no frame");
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
  if (unused) {
    // At rest before the use; rest_rss_mb is then after it.
    state.counters["rest_unused_rss_mb"] = unused->total / 1024;
    state.counters["used"] = used ? 1 : 0;
  }
  if (floorRest) {
    state.counters["floor_rss_mb"] = floorRest->total / 1024;
    state.counters["floor_libs"] = floorRest->libraryCount;
  }
  if (network) state.SkipWithError("a TCP socket was open at the first frame");
}

}  // namespace korvel::bench
