#include "korvel_app/providers/actions/core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QFileInfo>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"

namespace korvel::providers::testing {
namespace {

using korvel::testing::TaskProbe;
using models::CoreStatus;

class CoreActionTest : public ActionsTest {
 protected:
  CoreStatus status() { return container().read(coreStatusProvider); }
  std::ptrdiff_t firstCall(CoreMethod method) const {
    const auto found = std::find_if(core->calls.begin(), core->calls.end(),
                                    [method](const auto& call) { return call.method == method; });
    return found == core->calls.end() ? -1 : found - core->calls.begin();
  }
  void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
  }
};

TEST_F(CoreActionTest, ACoreThatKeptItsStateGetsGroupsThenProvidersAndNoInit) {
  finish(coreAction()->connectCore());
  EXPECT_EQ(status(), CoreStatus::connected);
  EXPECT_EQ(lifecycleStarts, 1);
  EXPECT_EQ(core->count(CoreMethod::coreInit), 0u);
  ASSERT_GE(firstCall(CoreMethod::proxyList), 0);
  EXPECT_LT(firstCall(CoreMethod::proxyList), firstCall(CoreMethod::providerList));
  EXPECT_EQ(container().read(groupsProvider).size(), 1u);
}

TEST(PrepareDataDir, MakesTheDirectoryWithItsParentsAndGrantsAccess) {
  korvel::testing::TempDir base;
  const QString nested = base.filePath(QStringLiteral("Library/Application Support/Vornix"));
  std::vector<QString> granted;
  auto environment = std::make_shared<ActionEnvironment>();
  environment->dataDir = [nested] { return nested; };
  environment->grantUserAccess = [&granted](QString directory) -> QCoro::Task<> {
    granted.push_back(directory);
    co_return;
  };
  korvel::testing::runUntilComplete(prepareDataDir(environment));
  EXPECT_TRUE(QFileInfo(nested).isDir());
  EXPECT_EQ(granted, std::vector<QString>{nested});
  // Again over the existing directory: nothing to make, the grant is renewed.
  korvel::testing::runUntilComplete(prepareDataDir(environment));
  EXPECT_EQ(granted.size(), 2u);

  // A file in the way is logged, and the grant still runs.
  const QString blocked = base.filePath(QStringLiteral("file/data"));
  QFile file(base.filePath(QStringLiteral("file")));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  environment->dataDir = [blocked] { return blocked; };
  common::testing::LogCapture log;
  korvel::testing::runUntilComplete(prepareDataDir(environment));
  const auto lines = log.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const auto& line) {
                            return line.level == common::LogLevel::warning &&
                                   line.text.find("Could not create the core's home directory") != std::string::npos;
                          }),
            1);
  EXPECT_EQ(granted.size(), 3u);
}

TEST_F(CoreActionTest, AFreshCoreGetsTheMissingGeoDatabasesBeforeCoreInit) {
  core->answer(CoreMethod::coreInitialized, "false");
  for (const char* name : CoreAction::kGeoDataNames) {
    writeFile(assetsDir.filePath(QStringLiteral("data/") + name), QByteArray("asset ") + name);
  }
  const QDir home(dataDir.path());
  writeFile(home.filePath("GEOIP.dat"), "kept");

  finish(coreAction()->connectCore());
  EXPECT_EQ(status(), CoreStatus::connected);
  EXPECT_EQ(readFile(home.filePath("GEOIP.dat")), "kept");
  EXPECT_EQ(readFile(home.filePath("GEOSITE.dat")), "asset GEOSITE.dat");
  EXPECT_EQ(readFile(home.filePath("GEOIP.metadb")), "asset GEOIP.metadb");
  EXPECT_EQ(readFile(home.filePath("ASN.mmdb")), "asset ASN.mmdb");
  EXPECT_EQ(grantedDirectories, std::vector<QString>{dataDir.path()});
  ASSERT_EQ(core->count(CoreMethod::coreInit), 1u);
  EXPECT_EQ(core->last(CoreMethod::coreInit)->arguments,
            (Json{{"home-dir", dataDir.path().toStdString()}, {"version", 14}}));

  // Without the asset, the init stops before the core is asked; the connect ends disconnected.
  ASSERT_TRUE(QFile::remove(home.filePath("GEOSITE.dat")));
  ASSERT_TRUE(QFile::remove(assetsDir.filePath("data/GEOSITE.dat")));
  common::testing::LogCapture log;
  finish(coreAction()->connectCore());
  EXPECT_EQ(status(), CoreStatus::disconnected);
  EXPECT_EQ(core->count(CoreMethod::coreInit), 1u);
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_NE(banners[0].find("GEOSITE.dat"), std::string::npos);
  const auto lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& line) {
    return line.level == common::LogLevel::error && line.text.find("Failed to initialize geo data: ") != std::string::npos;
  }));
}

TEST_F(CoreActionTest, RestartRequestsShareOneRestartAndLateOnesOneMorePass) {
  lifecycleGate = async::Completer<void>();
  TaskProbe<bool> first(coreAction()->requestRestart());
  TaskProbe<bool> second(coreAction()->requestRestart());
  TaskProbe<bool> third(coreAction()->requestRestart());
  EXPECT_EQ(lifecycleRestarts, 1);
  EXPECT_EQ(status(), CoreStatus::connecting);

  // The stopped proxy gets its profile applied again; a request during that pass adds one.
  core->hold(CoreMethod::configSetup);
  lifecycleGate.complete();
  settle([&] { return core->count(CoreMethod::configSetup) == 1; });
  EXPECT_EQ(status(), CoreStatus::connected);
  TaskProbe<bool> fourth(coreAction()->requestRestart());
  core->release(CoreMethod::configSetup);
  settle([&] { return first.done() && second.done() && third.done() && fourth.done(); });
  for (auto* probe : {&first, &second, &third, &fourth}) EXPECT_TRUE(probe->get());
  EXPECT_EQ(lifecycleRestarts, 1);
  EXPECT_EQ(core->count(CoreMethod::configSetup), 2u);
  EXPECT_EQ(coreAction()->restartRequests(), 4);

  // A later request restarts again; one superseded by a newer lifecycle request changes nothing.
  lifecycleOutcome = models::CoreLifecycleOutcome::superseded;
  EXPECT_FALSE(finish(coreAction()->requestRestart()));
  EXPECT_EQ(lifecycleRestarts, 2);
  EXPECT_EQ(status(), CoreStatus::connecting);
  EXPECT_EQ(builds, 2);
}

TEST_F(CoreActionTest, ARestartOfARunningProxyStartsItAgainInFull) {
  setInitialized();
  ASSERT_TRUE(finish(setup()->applyProfile()));
  ASSERT_TRUE(finish(setup()->updateStatus(true)));
  EXPECT_TRUE(finish(coreAction()->requestRestart()));
  EXPECT_EQ(core->count(CoreMethod::configSetup), 2u);
  EXPECT_EQ(core->count(CoreMethod::listenerStart), 2u);
  EXPECT_EQ(runTime(), 0);

  // A failing pass ends disconnected and reaches the caller.
  core->fail(CoreMethod::coreInitialized, coreFailure(CoreErrorCode::transportDisconnected, "gone"));
  EXPECT_THROW(finish(coreAction()->requestRestart()), CoreMethodException);
  EXPECT_EQ(status(), CoreStatus::disconnected);
}

TEST_F(CoreActionTest, TunRightsGrantedDuringARestartPassRestartOnceMoreInsteadOfWaitingOnThePass) {
  changePatch([](models::PatchClashConfig& p) { p.tun.enable = true; });
  authorizeAnswer = models::AuthorizeCode::success;
  // The pass's application prompts and hands off to a restart; awaiting the running restart
  // there would wait on the pass itself.
  EXPECT_TRUE(finish(coreAction()->requestRestart()));
  EXPECT_EQ(prompts, 1);
  EXPECT_EQ(lifecycleRestarts, 2);
  EXPECT_EQ(container().read(authorizedTunEnableProvider), models::TunAuthorizationState::authorized);
  EXPECT_EQ(core->count(CoreMethod::configSetup), 1u);
  ASSERT_EQ(builtPatches.size(), 1u);
  EXPECT_TRUE(builtPatches[0].tun.enable);
}

TEST_F(CoreActionTest, NetworkChangesReachOnlyAConnectedCore) {
  finish(coreAction()->reportNetworkChange());
  EXPECT_EQ(core->count(CoreMethod::networkChanged), 0u);

  finish(coreAction()->connectCore());
  core->fail(CoreMethod::networkChanged, coreFailure(CoreErrorCode::invalidArguments, "busy"));
  common::testing::LogCapture log;
  finish(coreAction()->reportNetworkChange());
  EXPECT_EQ(core->count(CoreMethod::networkChanged), 1u);
  const auto lines = log.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().text.find("reportNetworkChange error: "), std::string::npos);
}

}  // namespace
}  // namespace korvel::providers::testing
