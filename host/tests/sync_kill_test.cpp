// The panel build killed with SIGKILL while it syncs the subscription, at 50 points spread over
// the sync's measured windows (one in each fiftieth, in a drawn order): by turns the sync a start
// makes by itself, and a forced sync with the application of what it stored (download,
// decryption, the file's write, the rows, the core's setup). After each kill the profile on disk
// is the old one or the new one, whole, with its row and its index row; every database passes
// its integrity check; the next start's own sync runs to its end, stores the new one and leaves
// nothing of the killed write behind, and the core takes up what it stored. KORVEL_KILL_SEED runs the kill points of a printed seed
// again.

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/tests/installation.h"
#include "host/tests/leftovers_in.h"
#include "outside/panel/panel_server.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace vornix {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace panel = korvel::outside::panel;

constexpr int kKills = 50;
// Waits for a start, a sync or an exit: generous, never a measure.
constexpr std::chrono::milliseconds kPatience = 60s;
constexpr const char* kEmail = "kill@example.org";
constexpr const char* kPassword = "a-long-password";
// The label the sync gives the panel's profile.
constexpr const char* kLabel = "我的套餐";

// The two subscriptions the stand-in serves by turns: some thousand rules each, of distinct
// sizes, so that a kill falls inside the write and a cut file is neither.
QByteArray subscriptionOf(int version) {
  const int rules = version == 0 ? 3000 : 4500;
  QByteArray yaml =
      "mixed-port: 7890\nmode: rule\nproxies:\n"
      "  - {name: kill-a, type: ss, server: 192.0.2.10, port: 8388, cipher: aes-128-gcm, password: a}\n"
      "  - {name: kill-b, type: ss, server: 192.0.2.11, port: 8388, cipher: aes-128-gcm, password: b}\n"
      "proxy-groups:\n  - {name: Proxy, type: select, proxies: [kill-a, kill-b]}\nrules:\n";
  for (int i = 0; i < rules; ++i)
    yaml += "  - DOMAIN-SUFFIX,v" + QByteArray::number(version) + "-" + QByteArray::number(i) + ".example,Proxy\n";
  return yaml + "  - MATCH,DIRECT\n";
}

// The stand-in panel in this process, on a free port, with one account whose subscription is
// the other version after every download.
class StandIn {
 public:
  StandIn() : _server(panel::PanelOptions{.recordRequests = false}) {
    _server.encryptedSubscriptions().setKey(QByteArray::fromBase64(KORVEL_BOOTSTRAP_KEY_BASE64));
    _server.accounts().create(QString::fromLatin1(kEmail), QString::fromLatin1(kPassword));
    _server.encryptedSubscriptions().setState(QString::fromLatin1(kEmail), panel::SubscriptionState::active);
    _server.encryptedSubscriptions().setConfiguration(QString::fromLatin1(kEmail), subscriptionOf(_next));
    _listening = _server.start();
  }
  bool listening() const { return _listening; }
  QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(_server.port()); }
  // The version of the last download, none before the first.
  std::optional<int> lastServed() const { return _lastServed; }

  // Runs this loop (and the stand-in in it) until `done`; after each download the next one gets
  // the other version. Downloads come one a sync, far apart: none is missed between two checks.
  bool serveUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kPatience) {
    return korvel::testing::processEventsUntil(
        [&] {
          if (_server.encryptedSubscriptions().served() != _served) {
            _served = _server.encryptedSubscriptions().served();
            _lastServed = _next;
            _next = 1 - _next;
            _server.encryptedSubscriptions().setConfiguration(QString::fromLatin1(kEmail), subscriptionOf(_next));
          }
          return done();
        },
        timeout);
  }

 private:
  panel::PanelServer _server;
  bool _listening = false;
  int _served = 0;
  int _next = 0;
  std::optional<int> _lastServed;
};

// One start of the child (sync_kill_child.cpp) over the installation.
class SyncChild {
 public:
  SyncChild(const Installation& installation, StandIn& standIn,
            const std::vector<std::pair<QString, QString>>& variables)
      : _standIn(standIn) {
    QProcessEnvironment env = installation.environment(_dir.filePath(QStringLiteral("state.json")));
    env.insert(QStringLiteral("KORVEL_KILL_PANEL"), standIn.base());
    for (const auto& [name, value] : variables) env.insert(name, value);
    _process.setProcessEnvironment(env);
    _process.start(QStringLiteral(SYNC_KILL_CHILD), QStringList());
    EXPECT_TRUE(_process.waitForStarted(30'000));
  }
  ~SyncChild() {
    if (_process.state() != QProcess::NotRunning) {
      _process.kill();
      _process.waitForFinished(30'000);
    }
  }

  // Its output lines so far.
  std::vector<std::string> lines() {
    _out += _process.readAllStandardOutput().toStdString();
    std::vector<std::string> all;
    std::istringstream in(_out);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    if (!_out.empty() && _out.back() != '\n') all.pop_back();
    return all;
  }
  // The first line that starts with `prefix` (after the first line that starts with `after`),
  // once it came.
  std::optional<std::string> waitForLine(const std::string& prefix, const std::string& after = {}) {
    std::optional<std::string> found;
    _standIn.serveUntil([&] {
      bool counting = after.empty();
      for (const std::string& line : lines()) {
        if (line.starts_with("failed ")) return true;
        if (counting && line.starts_with(prefix)) {
          found = line;
          break;
        }
        counting = counting || line.starts_with(after);
      }
      return found.has_value() || _process.state() == QProcess::NotRunning;
    });
    return found;
  }
  // Killed `after` the moment `from` of its monotonic clock (the line that began the window
  // came with it; reading it late does not move the kill), through a descriptor of this process:
  // never another that took its id.
  void killAfter(double from, std::chrono::microseconds after) {
    const int pidfd = int(::syscall(SYS_pidfd_open, pid_t(_process.processId()), 0));
    ASSERT_GE(pidfd, 0);
    using Clock = std::chrono::steady_clock;
    const auto start = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(from));
    const auto at = Clock::time_point(start) + after;
    std::thread killer([pidfd, at] {
      std::this_thread::sleep_until(at);
      ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
    });
    const bool ended = _standIn.serveUntil([&] { return _process.state() == QProcess::NotRunning; });
    killer.join();
    ::close(pidfd);
    ASSERT_TRUE(ended);
    EXPECT_EQ(_process.exitStatus(), QProcess::CrashExit);
  }
  // The child goes on past its start's own sync, or quits there as a user would.
  void goOn() { _process.write("go\n"); }
  void quit() { _process.write("quit\n"); }
  std::optional<int> waitForExit() {
    if (!_standIn.serveUntil([&] { return _process.state() == QProcess::NotRunning; })) return std::nullopt;
    return _process.exitStatus() == QProcess::NormalExit ? std::optional(_process.exitCode()) : std::nullopt;
  }
  std::string log() {
    _err += _process.readAllStandardError().toStdString();
    return _out + _err;
  }

 private:
  StandIn& _standIn;
  korvel::testing::TempDir _dir;
  QProcess _process;
  std::string _out;
  std::string _err;
};

// What a killed child leaves running (its core) is adopted by this process, which sees it end
// and reaps it.
class Adopter {
 public:
  Adopter() { ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0); }
  ~Adopter() { ::prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0); }

  // Reaps the adopted processes that ended; true once none is left. Only while no child of the
  // test's own runs: every child is then an adopted one.
  static bool noneLeft() {
    bool none = true;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile children(tasks.filePath(task + QStringLiteral("/children")));
      if (!children.open(QIODevice::ReadOnly)) continue;
      for (const QByteArray& id : children.readAll().split(' ')) {
        const pid_t pid = id.trimmed().toInt();
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) != pid) none = false;
      }
    }
    return none;
  }
};

// The milliseconds of the child's monotonic clock that follow `prefix` on one of its lines.
double timeAfter(const std::string& line, const std::string& prefix) { return std::stod(line.substr(prefix.size())); }

std::string integrityOf(const QString& path) {
  SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
  return db.execAndGet("PRAGMA integrity_check").getString();
}

// The milliseconds between the first line after `from` that starts with `start` and the next
// that starts with `end`, for each `from` line.
std::vector<double> spans(const std::vector<std::string>& lines, const std::string& from, const std::string& start,
                          const std::string& end) {
  std::vector<double> found;
  std::optional<double> began;
  bool armed = false;
  for (const std::string& line : lines) {
    if (line.starts_with(from)) armed = true;
    if (armed && !began && line.starts_with(start)) began = timeAfter(line, start);
    if (began && line.starts_with(end)) {
      found.push_back(timeAfter(line, end) - *began);
      began.reset();
      armed = false;
    }
  }
  return found;
}

// The middle of the last five, which follows the machine's pace as it changes.
double recentMedian(std::vector<double> values) {
  values.erase(values.begin(), values.end() - std::min<std::ptrdiff_t>(5, std::ssize(values)));
  std::nth_element(values.begin(), values.begin() + std::ssize(values) / 2, values.end());
  return values[values.size() / 2];
}

// The index of the first line that starts with `prefix` at or after `from`, or the end.
std::size_t indexOf(const std::vector<std::string>& lines, const std::string& prefix, std::size_t from = 0) {
  while (from < lines.size() && !lines[from].starts_with(prefix)) ++from;
  return from;
}

// Fractions of a window for `count` kills, one in each `count`th of it, in a drawn order.
std::vector<double> spreadOver(int count, std::mt19937& random) {
  std::vector<double> fractions;
  std::uniform_real_distribution<double> within(0, 1);
  for (int i = 0; i < count; ++i) fractions.push_back((i + within(random)) / count);
  std::shuffle(fractions.begin(), fractions.end(), random);
  return fractions;
}

// The panel's profile as a start finds it: the one index row, its row in the profile table, its
// file. Any disagreement is a problem.
struct StoredProfile {
  std::optional<int> version;
  std::string problem;
};

StoredProfile storedProfile(const Installation& installation) {
  const QDir data(installation.dataDir());
  StoredProfile stored;
  const QStringList databases = data.entryList({QStringLiteral("*.sqlite")}, QDir::Files);
  for (const char* name : {"database.sqlite", "xboard_index.sqlite"})
    if (!databases.contains(QString::fromLatin1(name))) stored.problem += std::string("no ") + name + "; ";
  for (const QString& name : databases) {
    const std::string integrity = integrityOf(data.filePath(name));
    if (integrity != "ok") stored.problem += name.toStdString() + ": " + integrity + "; ";
  }
  SQLite::Database index(data.filePath(QStringLiteral("xboard_index.sqlite")).toStdString(), SQLite::OPEN_READONLY);
  SQLite::Statement indexed(index, "SELECT profile_id, flavor_id FROM xboard_profile_index_v1");
  std::vector<std::int64_t> ids;
  while (indexed.executeStep()) {
    ids.push_back(indexed.getColumn(0).getInt64());
    if (indexed.getColumn(1).getString() != "brand_a") stored.problem += "an index row of another flavour; ";
  }
  if (ids.size() != 1) return {std::nullopt, stored.problem + std::to_string(ids.size()) + " index rows"};
  SQLite::Database profiles(data.filePath(QStringLiteral("database.sqlite")).toStdString(), SQLite::OPEN_READONLY);
  SQLite::Statement rows(profiles, "SELECT id, label FROM profiles");
  int matching = 0;
  int others = 0;
  while (rows.executeStep()) {
    if (rows.getColumn(0).getInt64() != ids.front()) {
      ++others;
    } else if (rows.getColumn(1).getString() == kLabel) {
      ++matching;
    } else {
      stored.problem += "the row's label is " + rows.getColumn(1).getString() + "; ";
    }
  }
  if (matching != 1 || others != 0)
    stored.problem +=
        std::to_string(matching) + " rows of the indexed profile, " + std::to_string(others) + " others; ";
  QFile file(data.filePath(QStringLiteral("profiles/%1.yaml").arg(ids.front())));
  if (!file.open(QIODevice::ReadOnly)) return {std::nullopt, stored.problem + "the indexed profile has no file"};
  const QByteArray content = file.readAll();
  for (int version : {0, 1})
    if (content == subscriptionOf(version)) stored.version = version;
  if (!stored.version) stored.problem += "the file is neither version (" + std::to_string(content.size()) + " bytes); ";
  // A file of a profile that has no row: what a pass made and did not finish.
  const QStringList files =
      QDir(data.filePath(QStringLiteral("profiles"))).entryList({QStringLiteral("*.yaml")}, QDir::Files);
  if (files != QStringList{QStringLiteral("%1.yaml").arg(ids.front())})
    stored.problem += "profile files " + files.join(QLatin1Char(' ')).toStdString() + "; ";
  return stored;
}

unsigned seed() {
  const QString given = qEnvironmentVariable("KORVEL_KILL_SEED");
  return given.isEmpty() ? std::random_device()() : given.toUInt();
}

TEST(SyncKill, KilledAnywhereInTheSyncTheNextStartFindsTheOldOrTheNewProfileAndSyncsAgain) {
  const Adopter adopter;
  StandIn standIn;
  ASSERT_TRUE(standIn.listening());
  Installation installation;
  const unsigned kSeed = seed();
  std::mt19937 random(kSeed);
  std::cout << "KORVEL_KILL_SEED=" << kSeed << std::endl;
  RecordProperty("seed", std::to_string(kSeed));

  // The first start signs in; three forced syncs after its own measure their windows: the sync
  // and, 2 s later, the application of what it stored.
  std::vector<double> syncs;
  std::vector<double> applications;
  {
    SyncChild first(installation, standIn,
                    {{QStringLiteral("KORVEL_KILL_EMAIL"), QString::fromLatin1(kEmail)},
                     {QStringLiteral("KORVEL_KILL_PASSWORD"), QString::fromLatin1(kPassword)},
                     {QStringLiteral("KORVEL_KILL_SYNCS"), QStringLiteral("3")}});
    ASSERT_TRUE(first.waitForLine("synced ").value_or("").starts_with("synced ok ")) << first.log();
    ASSERT_TRUE(first.waitForLine("own applied ")) << first.log();
    first.goOn();
    ASSERT_EQ(first.waitForExit(), std::optional(0)) << first.log();
    const std::vector<std::string> lines = first.lines();
    syncs = spans(lines, "sync start ", "sync start ", "sync done ");
    applications = spans(lines, "sync done ", "apply start ", "applied ");
    const auto ok = [](const std::string& line) { return line.starts_with("sync done ") && line.ends_with(" ok"); };
    ASSERT_EQ(std::count_if(lines.begin(), lines.end(), ok), 3) << first.log();
    ASSERT_EQ(syncs.size(), 3u) << first.log();
    ASSERT_EQ(applications.size(), 3u) << first.log();
  }
  const StoredProfile synced = storedProfile(installation);
  ASSERT_EQ(synced.problem, "");
  ASSERT_EQ(synced.version, standIn.lastServed());

  // The kills of each kind, one in each of their share of its window.
  const std::vector<double> forcedPoints = spreadOver(kKills / 2, random);
  const std::vector<double> ownPoints = spreadOver(kKills - kKills / 2, random);
  int old = 0;
  int renewed = 0;
  int leftBehind = 0;
  // Where the kills fell, as the child's last lines tell.
  int inOwnSync = 0;
  int inForcedSync = 0;
  int inApplication = 0;
  double longestOwnSync = 0;
  // What the last kill left, for the next start to sweep.
  QStringList left;
  for (int kill = 0; kill < kKills; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    auto child = std::make_unique<SyncChild>(installation, standIn, std::vector<std::pair<QString, QString>>{});
    // The start's own sync, over the stored session, runs to its end and sweeps what the last kill
    // left.
    const std::optional<std::string> began = child->waitForLine("own sync start ");
    const std::string synced = child->waitForLine("synced ").value_or("");
    ASSERT_TRUE(began && synced.starts_with("synced ok ")) << child->log();
    const StoredProfile again = storedProfile(installation);
    EXPECT_EQ(again.problem, "");
    EXPECT_EQ(again.version, standIn.lastServed());
    // Also when the sync replaced the profile while the start's first setup ran.
    ASSERT_TRUE(child->waitForLine("own applied ")) << child->log();
    // Writes of this start may be under way now: only what the kill left must be gone.
    const QStringList now = leftoversIn(installation);
    for (const QString& entry : left)
      EXPECT_FALSE(now.contains(entry))
          << entry.toStdString() << " holding "
          << QDir(entry).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();

    // By turns a forced sync of this start (or the application after it) is killed, or the own
    // sync of the next start.
    // The windows of a forced sync and of its application, as the last ones went.
    const double forcedSync = recentMedian(syncs);
    const double application = recentMedian(applications);
    double window = forcedSync + application;
    double point = 0;
    // The child's moment the kill's point counts from.
    double from = 0;
    if (kill % 2 == 0) {
      point = forcedPoints[kill / 2] * window;
      child->goOn();
      const std::optional<std::string> started = child->waitForLine("sync start ");
      ASSERT_TRUE(started) << child->log();
      from = timeAfter(*started, "sync start ");
      if (point >= forcedSync) {
        const std::optional<std::string> applying = child->waitForLine("apply start ", "sync done ");
        ASSERT_TRUE(applying) << child->log();
        from = timeAfter(*applying, "apply start ");
        point -= forcedSync;
      }
    } else {
      window = timeAfter(synced, "synced ok ") - timeAfter(*began, "own sync start ");
      point = ownPoints[kill / 2] * window;
      longestOwnSync = std::max(longestOwnSync, window);
      child->quit();
      ASSERT_EQ(child->waitForExit(), std::optional(0)) << child->log();
      child = std::make_unique<SyncChild>(installation, standIn, std::vector<std::pair<QString, QString>>{});
      const std::optional<std::string> started = child->waitForLine("own sync start ");
      ASSERT_TRUE(started) << child->log();
      from = timeAfter(*started, "own sync start ");
    }
    const std::optional<int> before = standIn.lastServed();
    const auto at = std::chrono::microseconds(std::llround(point * 1000));
    child->killAfter(from, at);
    EXPECT_TRUE(standIn.serveUntil(&Adopter::noneLeft)) << "what the killed program started outlived it";
    const std::vector<std::string> told = child->lines();
    const auto saw = [&told](const std::string& prefix) {
      return std::any_of(told.begin(), told.end(), [&](const std::string& line) { return line.starts_with(prefix); });
    };
    if (kill % 2 == 1) {
      inOwnSync += saw("synced ") ? 0 : 1;
    } else {
      const std::size_t done = indexOf(told, "sync done ");
      const std::size_t applying = indexOf(told, "apply start ", done);
      const std::size_t applied = indexOf(told, "applied ", applying);
      if (done == told.size()) ++inForcedSync;
      else if (applying < told.size() && applied == told.size()) ++inApplication;
      // A window that went by before the kill tells how long it took now.
      const std::vector<double> sync = spans(told, "sync start ", "sync start ", "sync done ");
      const std::vector<double> apply = spans(told, "sync done ", "apply start ", "applied ");
      syncs.insert(syncs.end(), sync.begin(), sync.end());
      applications.insert(applications.end(), apply.begin(), apply.end());
    }
    const StoredProfile found = storedProfile(installation);
    EXPECT_EQ(found.problem, "") << "killed " << at.count() << " µs into a window of " << window << " ms";
    if (found.version == before)
      ++old;
    else if (found.version)
      ++renewed;
    left = leftoversIn(installation);
    if (!left.isEmpty()) ++leftBehind;
    if (HasFailure()) return;
  }
  std::cout << kKills << " kills (windows: a start's own sync up to " << std::llround(longestOwnSync)
            << " ms, a forced sync " << std::llround(recentMedian(syncs)) << " ms, its application "
            << std::llround(recentMedian(applications)) << " ms): " << inOwnSync << " inside a start's own sync, "
            << inForcedSync << " inside a forced sync, "
            << inApplication << " inside the application after it; " << old << " found the old profile, " << renewed
            << " the new one; " << leftBehind << " left a write's material" << std::endl;
  EXPECT_GT(renewed, 0) << "no kill fell after a replacement";
  EXPECT_GT(leftBehind, 0) << "no kill fell inside a write";
  EXPECT_GT(inOwnSync, 0) << "no kill fell inside a start's own sync";
  EXPECT_GT(inForcedSync, 0) << "no kill fell inside a forced sync";
  EXPECT_GT(inApplication, 0) << "no kill fell inside an application";

  SyncChild last(installation, standIn, {});
  ASSERT_TRUE(last.waitForLine("synced ").value_or("").starts_with("synced ok ")) << last.log();
  ASSERT_TRUE(last.waitForLine("own applied ")) << last.log();
  EXPECT_EQ(storedProfile(installation).version, standIn.lastServed());
  last.quit();
  ASSERT_EQ(last.waitForExit(), std::optional(0)) << last.log();
  EXPECT_EQ(storedProfile(installation).problem, "");
  EXPECT_EQ(leftoversIn(installation).join(QLatin1Char('\n')).toStdString(), "");
}

}  // namespace
}  // namespace vornix
