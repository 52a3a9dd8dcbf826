// The real Vornix, started offscreen over a temporary home with the stand-in core beside it:
// first starts, stored installations of every layout, a second instance, a core that never
// connects or exits at start, a core killed under the running proxy, the end on SIGTERM, a
// start that fails and a start after a killed run.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "host/tests/installation.h"
#include "host/tests/shown_text.h"
#include "host/tests/vornix_process.h"
#include "korvel_app/common/tests/unwritable_dir.h"
#include "korvel_app/startup/tests/preferences_fixture.h"
#include "platform/testsupport/creation_mask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace vornix {
namespace {

using korvel::testing::CreationMask;
using korvel::testing::shownText;

using Json = nlohmann::json;
using testing::Installation;
using testing::kPatience;
using testing::Vornix;
using testing::readJson;
using namespace std::chrono_literals;


// The processes whose parent is `parent`, with their command names.
std::map<qint64, std::string> childrenOf(qint64 parent) {
  std::map<qint64, std::string> children;
  for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool numeric = false;
    const qint64 pid = entry.toLongLong(&numeric);
    if (!numeric) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    const QString text = QString::fromUtf8(stat.readAll());
    const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
    if (open < 0 || close < 0) continue;
    const QStringList rest = text.mid(close + 2).split(' ');
    if (rest.size() > 1 && rest[1].toLongLong() == parent) children[pid] = text.mid(open + 1, close - open - 1).toStdString();
  }
  return children;
}

// Alive and not a zombie.
bool running(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return false;
  const QString text = QString::fromUtf8(stat.readAll());
  const qsizetype close = text.lastIndexOf(')');
  return close >= 0 && text.mid(close + 2, 1) != QStringLiteral("Z");
}

std::vector<std::string> groupsOf(const Json& state) { return state.value("groups", std::vector<std::string>{}); }

// Ends the application with SIGTERM and checks the orderly end: exit code 0, the
// configuration saved, the core gone.
void terminateInOrder(Vornix& app, const Installation& installation) {
  const auto children = childrenOf(app.pid());
  std::vector<qint64> cores;
  for (const auto& [pid, name] : children)
    if (name == "KorvelCore") cores.push_back(pid);
  ASSERT_EQ(cores.size(), 1u) << "one core runs while the application does";
  QFile::remove(installation.preferencesPath());
  app.terminate();
  const std::optional<int> code = app.waitForExit();
  ASSERT_TRUE(code.has_value()) << app.output();
  EXPECT_EQ(*code, 0);
  const Json prefs = readJson(installation.preferencesPath());
  ASSERT_TRUE(prefs.is_object()) << "the exit saves the preferences";
  EXPECT_FALSE(QFile::exists(QDir(installation.dataDir()).filePath("database.sqlite-wal")))
      << "the database is closed: its log is in the file";
  EXPECT_TRUE(prefs.contains("config"));
  EXPECT_FALSE(QFile::exists(QDir(installation.dataDir()).filePath("Korvel.lock.handover")))
      << "the hand-over socket goes with the process";
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return !running(cores.front()); }, 10s))
      << "no core is left running";
}

QString fixture(const char* name) { return QStringLiteral(STARTUP_FIXTURES "/") + QString::fromLatin1(name); }
QString ownFixture(const char* name) { return QStringLiteral(HOST_FIXTURES "/") + QString::fromLatin1(name); }

TEST(Vornix, FirstStartConnectsTheCoreAndEndsInOrderOnSigterm) {
  Installation installation;
  Vornix app(installation);
  ASSERT_TRUE(app.waitForStarted()) << app.output();
  const Json state = app.state();
  EXPECT_EQ(state["coreStatus"], "connected");
  EXPECT_TRUE(state["currentProfileId"].is_null());
  EXPECT_EQ(state["banners"], Json::array());
  EXPECT_TRUE(QFile::exists(QDir(installation.dataDir()).filePath("Korvel.lock")));
  EXPECT_TRUE(QFile::exists(QDir(installation.dataDir()).filePath("GEOIP.dat"))) << "geo data copied for the core";
  terminateInOrder(app, installation);
  const Json config = Json::parse(readJson(installation.preferencesPath())["config"].get<std::string>());
  EXPECT_EQ(config["appSettingProps"]["acceptedDisclaimerVersion"], 1);
  EXPECT_EQ(config["appSettingProps"]["checkCertificate"], true) << "a first start keeps certificate checks on";
}

// Every folder and file under `root` that others may read, write or enter, with its mode. Links
// are left out: their own mode is always open and means nothing.
std::vector<std::string> openToOthers(const QString& root) {
  std::vector<std::string> open;
  QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
  while (entries.hasNext()) {
    const QString path = entries.next();
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || S_ISLNK(info.st_mode)) continue;
    if ((info.st_mode & 077) != 0) {
      char mode[8];
      std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
      open.push_back(QDir(root).relativeFilePath(path).toStdString() + " " + mode);
    }
  }
  return open;
}

TEST(Vornix, AStartUnderAnOpenUmaskMakesEveryFolderAndFileUserOnly) {
  // What the test makes itself is user-only, so that whatever is open was made by the program.
  const CreationMask privateMask(077);
  Installation installation;
  std::vector<std::string> open;
  {
    std::optional<Vornix> app;
    {
      // The child takes the mask it is started with.
      const CreationMask openMask(0);
      app.emplace(installation);
    }
    ASSERT_TRUE(app->waitForStarted()) << app->output();
    EXPECT_EQ(app->state()["coreStatus"], "connected");
    for (const char* name : {"GEOIP.metadb", "GEOIP.dat", "GEOSITE.dat"}) {
      EXPECT_TRUE(QFile::exists(QDir(installation.dataDir()).filePath(QString::fromLatin1(name)))) << name;
    }
    ASSERT_TRUE(QFileInfo(installation.cacheDir()).isDir()) << "the caches are under the home";
    // While it runs: the sockets and lock files are there now.
    open = openToOthers(installation.homeDir());
    terminateInOrder(*app, installation);
  }
  // And what its end wrote.
  for (std::string& entry : openToOthers(installation.homeDir())) open.push_back(std::move(entry));
  EXPECT_EQ(open, std::vector<std::string>{});
}

TEST(Vornix, TheWindowsFirstFrameIsDrawnBeforeTheCoreIsConnected) {
  // Starting and connecting the core would otherwise hold back the first frame.
  Installation installation;
  Vornix app(installation, {}, {{QStringLiteral("KORVEL_STARTUP_TRACE"), QStringLiteral("1")}});
  std::string output;
  const auto marked = [&output](const char* mark) { return output.find(std::string(" ") + mark + "\n"); };
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] {
        output += app.output();
        return marked("bootstrap: core connected") != std::string::npos;
      },
      std::chrono::duration_cast<std::chrono::milliseconds>(kPatience)))
      << output;
  ASSERT_NE(marked("first frame"), std::string::npos) << output;
  EXPECT_LT(marked("first frame"), marked("bootstrap: connecting core")) << output;
}

TEST(Vornix, ACoreThatIgnoresSigtermIsStillEndedOnExit) {
  Installation installation;
  Vornix app(installation, QStringLiteral("ignore-sigterm"));
  ASSERT_TRUE(app.waitForStarted()) << app.output();
  EXPECT_EQ(app.state()["coreStatus"], "connected");
  terminateInOrder(app, installation);
}

// Starts once over the stored profile until its groups reach the state, and ends in order:
// the id of the profile in use.
std::optional<std::int64_t> applyStoredProfileOnce(Installation& installation) {
  Vornix app(installation);
  const bool applied = app.waitFor([](const Json& s) {
    const auto groups = groupsOf(s);
    return std::find(groups.begin(), groups.end(), "Travel-Select") != groups.end();
  });
  EXPECT_TRUE(applied) << app.output();
  if (!applied) return std::nullopt;
  const auto profileId = app.state()["currentProfileId"].get<std::int64_t>();
  terminateInOrder(app, installation);
  return profileId;
}

TEST(Vornix, StoredProfileIsAppliedAndItsGroupsReachTheState) {
  Installation installation;
  installation.install(ownFixture("stored_profile.json"));
  const std::optional<std::int64_t> profileId = applyStoredProfileOnce(installation);
  ASSERT_TRUE(profileId);
  // The second start finds the profile in the database, as stored by the first.
  Vornix again(installation);
  ASSERT_TRUE(again.waitFor([](const Json& s) {
    const auto groups = groupsOf(s);
    return std::find(groups.begin(), groups.end(), "Travel-Auto") != groups.end();
  })) << again.output();
  EXPECT_EQ(again.state()["currentProfileId"], *profileId);
  EXPECT_EQ(again.state()["coreStatus"], "connected");
}

// Half a preferences file, as a full disk leaves it: the settings start afresh, a banner says
// where the damaged file was kept, and the profile in use stays in use.
TEST(Vornix, HalfAPreferencesFileIsToldAndKeepsTheProfileInUse) {
  Installation installation;
  installation.install(ownFixture("stored_profile.json"));
  const std::optional<std::int64_t> profileId = applyStoredProfileOnce(installation);
  ASSERT_TRUE(profileId);
  QFile preferences(installation.preferencesPath());
  ASSERT_TRUE(preferences.open(QIODevice::ReadWrite));
  ASSERT_TRUE(preferences.resize(preferences.size() / 2));
  preferences.close();

  Vornix again(installation);
  ASSERT_TRUE(again.waitForStarted()) << again.output();
  EXPECT_EQ(again.state()["currentProfileId"], *profileId);
  EXPECT_EQ(again.state()["banners"],
            Json::array({shownText("preferencesDamaged", {installation.preferencesPath().toStdString() + ".damaged"})}))
      << again.state().dump();
  terminateInOrder(again, installation);
}

TEST(Vornix, StartsFromEveryStoredLayout) {
  for (const char* name : {"oldest_layout.json", "version0_patch_apart.json", "version1.json"}) {
    SCOPED_TRACE(name);
    Installation installation;
    installation.install(fixture(name));
    Vornix app(installation);
    ASSERT_TRUE(app.waitForStarted()) << app.output();
    EXPECT_EQ(app.state()["coreStatus"], "connected");
    if (std::string(name) == "oldest_layout.json") {
      EXPECT_FALSE(app.state()["currentProfileId"].is_null());
    }
    terminateInOrder(app, installation);
  }
}

TEST(Vornix, ThePanelBuildRunsAStoredDirectModeAsRuleMode) {
  Installation installation;
  installation.install(ownFixture("direct_mode.json"));
  Vornix app(installation);
  ASSERT_TRUE(app.waitForStarted()) << app.output();
  EXPECT_EQ(app.state()["mode"], "rule");
  terminateInOrder(app, installation);
}

TEST(Vornix, ANewerDataVersionShowsTheStartUpFailure) {
  Installation installation;
  installation.install(fixture("version2.json"));
  Vornix app(installation);
  ASSERT_TRUE(app.waitFor([](const Json& s) { return s.contains("failure"); })) << app.output();
  EXPECT_TRUE(app.isRunning()) << "the failure screen waits for the user";
  EXPECT_TRUE(childrenOf(app.pid()).empty()) << "no core is started";
}

// As after a run with another user's rights, or on a read-only disk: the start-up failure
// names the folder, and a clear tried there fails and says so (in the screen's own tests).
TEST(Vornix, ADataFolderThatCannotBeWrittenIsNamedInTheStartUpFailure) {
  Installation installation;
  ASSERT_TRUE(QDir().mkpath(installation.dataDir()));
  korvel::common::testing::UnwritableDir unwritable(installation.dataDir());
  if (!unwritable.ok()) GTEST_SKIP() << "no way to make a folder unwritable here";
  Vornix app(installation);
  ASSERT_TRUE(app.waitFor([](const Json& s) { return s.contains("failure"); })) << app.output();
  EXPECT_NE(app.state()["failure"].get<std::string>().find("Cannot write to the data folder " +
                                                           installation.dataDir().toStdString() + ": "),
            std::string::npos)
      << app.state().dump();
  EXPECT_TRUE(app.isRunning()) << "the failure screen waits for the user";
  app.terminate();
  app.waitForExit();
}

TEST(Vornix, HelpAndVersionAnswerWithoutStarting) {
  Installation installation;
  for (const char* argument : {"--help", "-h", "--version"}) {
    QProcess process;
    process.setProcessEnvironment(installation.environment(QString()));
    process.start(QStringLiteral(VORNIX_EXECUTABLE), {QString::fromLatin1(argument)});
    ASSERT_TRUE(process.waitForFinished(30'000)) << argument << " started the application";
    EXPECT_EQ(process.exitCode(), 0);
    const QByteArray said = process.readAllStandardOutput();
    EXPECT_TRUE(said.startsWith(std::string_view(argument) == "--version" ? "Vornix " : "Usage: ")) << said.constData();
  }
}

TEST(Vornix, ASecondInstanceLeavesAtOnce) {
  Installation installation;
  Vornix first(installation);
  ASSERT_TRUE(first.waitForStarted()) << first.output();
  Vornix second(installation);
  const std::optional<int> code = second.waitForExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
  EXPECT_TRUE(first.isRunning());
  EXPECT_EQ(first.state()["coreStatus"], "connected");
  terminateInOrder(first, installation);
}

// A later start given a link hands it to the running one and leaves; an argument that is not
// a link of ours is dropped without being written out.
TEST(Vornix, ASecondStartHandsItsLinkToTheFirst) {
  Installation installation;
  Vornix first(installation);
  ASSERT_TRUE(first.waitForStarted()) << first.output();
  const QString handOver = QDir(installation.dataDir()).filePath("Korvel.lock.handover");
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return QFile::exists(handOver); }, 30s));

  Vornix foreign(installation, {}, {}, {QStringLiteral("https://elsewhere.example/?token=s3cr3t")});
  ASSERT_EQ(foreign.waitForExit(), std::optional(0));
  const std::string dropped = foreign.output();
  EXPECT_NE(dropped.find("argument 1 dropped: not a link of ours"), std::string::npos) << dropped;
  EXPECT_EQ(dropped.find("s3cr3t"), std::string::npos) << dropped;

  const QString link = QStringLiteral("korvel://install-config?url=https%3A%2F%2Fsub.example%2Fs%3Ftoken%3Ds3cr3t");
  Vornix second(installation, {}, {}, {link});
  ASSERT_EQ(second.waitForExit(), std::optional(0));
  EXPECT_TRUE(korvel::testing::processEventsUntil(
      [&] { return first.output().find("incoming link: korvel://install-config") != std::string::npos; }, 30s))
      << first.output();
  EXPECT_EQ(first.output().find("s3cr3t"), std::string::npos) << "the link's query stays out of the log";
  EXPECT_TRUE(first.isRunning());
  terminateInOrder(first, installation);
}

TEST(Vornix, ACoreThatNeverConnectsLeavesTheRestOfTheStart) {
  Installation installation;
  Vornix app(installation, QStringLiteral("never-connect"));
  ASSERT_TRUE(app.waitForStarted()) << app.output();
  const Json state = app.state();
  EXPECT_EQ(state["coreStatus"], "disconnected");
  // The failed connection is shown once, in words; the first run, which needs the core, does
  // not wait for it again.
  EXPECT_EQ(state["banners"],
            Json::array({"The core could not be started: Core transport connection timed out"}))
      << state.dump();
  EXPECT_TRUE(state["init"].get<bool>());
  app.terminate();
  const std::optional<int> code = app.waitForExit();
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 0);
}


// GNOME's proxy mode in the installation's own settings.
std::string gnomeProxyMode(const Installation& installation, const QString& set = {}) {
  QProcess gsettings;
  gsettings.setProcessEnvironment(installation.environment({}));
  QStringList arguments{set.isEmpty() ? QStringLiteral("get") : QStringLiteral("set"),
                        QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")};
  if (!set.isEmpty()) arguments << set;
  gsettings.start(QStringLiteral("gsettings"), arguments);
  gsettings.waitForFinished(30'000);
  return QString::fromUtf8(gsettings.readAllStandardOutput()).trimmed().toStdString();
}

// KDE's proxy type in the installation's kioslaverc.
std::string kdeProxyType(const Installation& installation, const QString& set = {}) {
  QProcess config;
  config.setProcessEnvironment(installation.environment({}));
  const QStringList where{QStringLiteral("--file"), QStringLiteral("kioslaverc"), QStringLiteral("--group"),
                          QStringLiteral("Proxy Settings"), QStringLiteral("--key"), QStringLiteral("ProxyType")};
  if (set.isEmpty()) {
    config.start(QStringLiteral("kreadconfig5"), where);
  } else {
    config.start(QStringLiteral("kwriteconfig5"), where + QStringList{set});
  }
  config.waitForFinished(30'000);
  return QString::fromUtf8(config.readAllStandardOutput()).trimmed().toStdString();
}

TEST(Vornix, AProxyLeftOnByAKilledRunIsPutBackByTheNextStart) {
  for (const char* program : {"gsettings", "kreadconfig5", "kwriteconfig5"}) {
    if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) GTEST_SKIP() << "no " << program;
  }
  Installation installation;
  gnomeProxyMode(installation, QStringLiteral("'auto'"));
  kdeProxyType(installation, QStringLiteral("2"));
  ASSERT_EQ(gnomeProxyMode(installation), "'auto'");
  const auto modeIs = [&installation](const std::string& mode) {
    return korvel::testing::processEventsUntil([&] { return gnomeProxyMode(installation) == mode; },
                                               std::chrono::duration_cast<std::chrono::milliseconds>(kPatience));
  };
  installation.install(ownFixture("system_proxy_on.json"));
  {
    Vornix app(installation);
    ASSERT_TRUE(korvel::testing::processEventsUntil(
        [&] { return gnomeProxyMode(installation) == "'manual'" && kdeProxyType(installation) == "1"; },
        std::chrono::duration_cast<std::chrono::milliseconds>(kPatience)))
        << app.output();
    ::kill(static_cast<pid_t>(app.pid()), SIGKILL);
    EXPECT_FALSE(app.waitForExit().has_value()) << "killed, not ended";
  }
  EXPECT_EQ(gnomeProxyMode(installation), "'manual'") << "nothing put it back";
  EXPECT_EQ(kdeProxyType(installation), "1");
  // The user's own settings wait in the data folder, which, like the record, is theirs alone
  // (the installation made the folder with the default mode).
  EXPECT_EQ(QFile::permissions(QDir(installation.dataDir()).filePath("system_proxy_record.json")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
  EXPECT_EQ(QFile::permissions(installation.dataDir()) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser |
                                                          QFileDevice::ExeUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

  // Without the automatic start the next start has no proxy to set, and puts the user's back.
  installation.install(ownFixture("system_proxy_off.json"));
  Vornix again(installation);
  ASSERT_TRUE(modeIs("'auto'")) << again.output();
  const QString record = QDir(installation.dataDir()).filePath("system_proxy_record.json");
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return !QFile::exists(record); },
                                                  std::chrono::duration_cast<std::chrono::milliseconds>(kPatience)))
      << "the record goes once everything is back";
  ASSERT_TRUE(again.waitForStarted()) << again.output();
  EXPECT_TRUE(again.waitFor([](const Json& state) {
    return state.value("banners", Json::array()) ==
           Json::array({shownText("earlierRunProxyRestored")});
  })) << "the start says what it put back\n"
      << again.state().dump();
  terminateInOrder(again, installation);
  EXPECT_EQ(gnomeProxyMode(installation), "'auto'");
  EXPECT_EQ(kdeProxyType(installation), "2");
}

// The cores running under the application.
std::vector<qint64> coresOf(const Vornix& app) {
  std::vector<qint64> cores;
  for (const auto& [pid, name] : childrenOf(app.pid()))
    if (name == "KorvelCore" && running(pid)) cores.push_back(pid);
  return cores;
}

bool hasBanner(const Json& state, const std::string& text) {
  const Json banners = state.value("banners", Json::array());
  return std::find(banners.begin(), banners.end(), Json(text)) != banners.end();
}

// A core killed under the running proxy is started again once, with the profile applied and
// the desktop proxy kept; killed again right after, it stays down, and the proxy is stopped
// with the desktop proxy put back, in words.
TEST(Vornix, AKilledCoreIsStartedAgainOnceAndAgainKilledStopsTheProxy) {
  if (QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty()) GTEST_SKIP() << "no gsettings";
  Installation installation;
  gnomeProxyMode(installation, QStringLiteral("'auto'"));
  installation.install(ownFixture("system_proxy_on.json"));
  korvel::testing::TempDir files;
  const QString callLog = files.filePath(QStringLiteral("calls.jsonl"));
  const auto setups = [&] {
    QFile file(callLog);
    int count = 0;
    if (file.open(QIODevice::ReadOnly))
      for (const QByteArray& line : file.readAll().split('\n'))
        if (line.contains("\"config.setup\"")) ++count;
    return count;
  };
  const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(kPatience);
  Vornix app(installation, {}, {{QStringLiteral("KORVEL_CORE_CALL_LOG"), callLog}});
  ASSERT_TRUE(app.waitForStarted()) << app.output();
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return gnomeProxyMode(installation) == "'manual'"; }, patience))
      << app.output();
  std::vector<qint64> cores = coresOf(app);
  ASSERT_EQ(cores.size(), 1u);
  const qint64 first = cores.front();
  const int setupsBefore = setups();

  ::kill(static_cast<pid_t>(first), SIGKILL);
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] {
        cores = coresOf(app);
        return cores.size() == 1 && cores.front() != first && app.state().value("coreStatus", "") == "connected" &&
               setups() > setupsBefore;
      },
      patience))
      << app.output();
  EXPECT_TRUE(hasBanner(app.state(), shownText("coreStoppedRestarting"))) << app.state().dump();
  EXPECT_EQ(gnomeProxyMode(installation), "'manual'") << "the desktop proxy stays on the restarted core";
  for (const Json& banner : app.state().value("banners", Json::array()))
    EXPECT_EQ(banner.get<std::string>().find("core done"), std::string::npos) << banner;

  const qint64 second = cores.front();
  ::kill(static_cast<pid_t>(second), SIGKILL);
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] {
        return hasBanner(app.state(), shownText("coreStoppedAgainProxyStopped"));
      },
      patience))
      << app.state().dump() << app.output();
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return gnomeProxyMode(installation) == "'auto'"; }, patience))
      << "the desktop proxy is put back";
  EXPECT_TRUE(coresOf(app).empty()) << "not started a third time";
  EXPECT_EQ(app.state().value("coreStatus", ""), "disconnected");
  app.terminate();
  EXPECT_TRUE(app.waitForExit().has_value()) << app.output();
}

// A core that ends at start saying why is reported with its words when it ends.
TEST(Vornix, ACoreThatExitsAtStartIsReportedWithItsMessage) {
  Installation installation;
  Vornix app(installation, QStringLiteral("no-such-mode"));
  ASSERT_TRUE(app.waitFor([](const Json& state) { return !state.value("banners", Json::array()).empty(); }))
      << app.output();
  EXPECT_EQ(app.state()["banners"],
            Json::array({"The core could not be started: " +
                         shownText("coreExitedAtStartSaying", {"64", "KorvelCore: unknown test mode: no-such-mode"})}))
      << app.state().dump();
  app.terminate();
  EXPECT_TRUE(app.waitForExit().has_value());
}

}  // namespace
}  // namespace vornix
