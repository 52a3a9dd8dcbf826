// The whole sync on the stand-ins: the signed-in panel account, the encrypted download, the
// application's container over a real profile database, and the stand-in core process that
// validates the document and runs the configuration.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QFile>

#include "korvel_app/common/debounce.h"
#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/xboard/services/container_profile_host.h"
#include "korvel_app/xboard/tests/standin/sync_fixture.h"
#include "outside/panel/encrypted_subscription.h"
#include "outside/panel/faults.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using core::CoreMethod;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using O = XbSyncOutcome;

// The application's calls, passed on to the stand-in core; `beforeValidate` runs as a
// validation starts, where a test changes the world in the middle of a pass.
class CoreCalls : public core::CoreHandlerInterface {
 public:
  explicit CoreCalls(core::CoreHandlerInterface& inner) : _inner(inner) {}
  QCoro::Task<core::CoreResult> invoke(CoreMethod method, AnyValue arguments,
                                       std::optional<Duration> timeout) override {
    methods.push_back(method);
    if (method == CoreMethod::configValidate && beforeValidate) beforeValidate();
    return _inner.invoke(method, std::move(arguments), timeout);
  }
  std::size_t count(CoreMethod method) const {
    return std::count(methods.begin(), methods.end(), method);
  }

  std::vector<CoreMethod> methods;
  std::function<void()> beforeValidate;

 private:
  core::CoreHandlerInterface& _inner;
};

// The application's profile database, closed after the container that uses it is gone.
struct ProfilesDatabase {
  explicit ProfilesDatabase(std::string file)
      : file(file), db(database::databaseExecutor([file] { return file; })) {}
  ~ProfilesDatabase() { runUntilComplete(db.close()); }
  std::string file;
  database::Database db;
};

class SyncOnCore : public testing::EncryptedSyncTest {
 protected:
  void SetUp() override {
    EncryptedSyncTest::SetUp();
    standIn.open();
    standIn.start();
    ASSERT_FALSE(HasFatalFailure());
    standIn.init();  // the core's home is the data directory, as in the application

    auto environment = std::make_shared<providers::ActionEnvironment>(*providers::processActionEnvironment());
    state.setPackageInfo({.appName = "Korvel", .version = "1.0.0"});
    environment->state = &state;
    environment->debouncer = &debouncer;
    environment->dataDir = [this] { return standIn.home.path(); };
    state.setErrorPresenter([this](const providers::ErrorNotice& notice) { banners.push_back(notice.message); });
    state.setContainer(providers::createAppContainer(
        providers::makeInitialAppState(14, providers::Brightness::light), models::defaultConfig(),
        {providers::databaseBindingProvider.overrideWithBuild(
             [this](container::Ref) { return providers::DatabaseBinding{.db = &profilesDb.db}; }),
         providers::coreHandlerProvider.overrideWithBuild(
             [handler = calls](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return handler; }),
         providers::actionEnvironmentProvider.overrideWithBuild(
             [environment](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> {
               return environment;
             })},
        &clock));
    keepSettings = container().listen(providers::configProvider, [](const models::Config&) {});
    container().read(providers::initProvider.notifier())->setValue(true);

    host = std::make_shared<ContainerProfileHost>(container(), nullptr);
    index = std::make_shared<XboardDatabase>([this] { return standIn.home.path().toStdString(); });
    SubscriptionSyncHooks hooks;
    hooks.listedProfileIds = [this]() -> QCoro::Task<std::vector<std::int64_t>> { co_return listedIds(); };
    service = makeService(std::make_shared<MarletProfileSyncPort>(host), index, std::move(hooks));
  }
  void TearDown() override {
    if (service) service->dispose();
    service.reset();
    if (index) runUntilComplete(index->close());
    // The profile list's reads of the database end before the container goes.
    runUntilComplete(profilesDb.db.customSelect("SELECT 1", {}, {}).get());
    standIn.close();
    EncryptedSyncTest::TearDown();
  }

  container::ProviderContainer& container() { return state.container(); }
  std::vector<std::int64_t> listedIds() {
    std::vector<std::int64_t> ids;
    for (const auto& p : container().read(providers::profilesProvider)) ids.push_back(p.id);
    return ids;
  }
  // The ids of the rows stored in the profile database, read on a connection of the test's own.
  std::vector<std::string> storedIds() {
    std::vector<std::string> ids;
    for (const auto& row : database::testing::queryFile(profilesDb.file, "SELECT id FROM profiles ORDER BY id"))
      ids.push_back(row.at(0));
    return ids;
  }
  fs::path profilesDir() const { return fs::path(standIn.home.path().toStdString()) / "profiles"; }


  core::testing::StandInCore standIn;
  std::shared_ptr<CoreCalls> calls = std::make_shared<CoreCalls>(standIn.handler);
  korvel::testing::TempDir databaseDir;
  ProfilesDatabase profilesDb{databaseDir.filePath("database.sqlite").toStdString()};
  korvel::testing::ManualClock clock;
  common::Debouncer debouncer{clock};
  std::shared_ptr<ContainerProfileHost> host;
  std::shared_ptr<XboardDatabase> index;
  std::vector<std::string> banners;
  // Owns the container, which goes first.
  providers::GlobalState state;
  Subscription keepSettings;
};

TEST_F(SyncOnCore, ASignInGivesTheProfileItsRowsItsSelectionAndTheCoreRunsIt) {
  EXPECT_EQ(syncNow(), O::ok);
  const std::vector<std::int64_t> listed = listedIds();
  ASSERT_EQ(listed.size(), 1u);
  const std::int64_t id = listed.front();
  QFile file(QString::fromStdString(host->profilePath(id).string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), outside::panel::defaultSubscriptionConfiguration());
  EXPECT_EQ(host->profilePath(id).parent_path(), profilesDir());
  EXPECT_EQ(storedIds(), std::vector<std::string>{std::to_string(id)});
  EXPECT_EQ(runUntilComplete(index->profileIdsFor(owner())), std::vector<std::int64_t>{id});
  EXPECT_EQ(container().read(providers::currentProfileIdProvider), id);
  EXPECT_EQ(calls->count(CoreMethod::configValidate), 1u);
  EXPECT_EQ(outcomes, std::vector<O>{O::ok});

  // The debounced application reaches the core, which then runs the subscription's groups.
  EXPECT_EQ(calls->count(CoreMethod::configSetup), 0u);
  clock.advance(3s);
  ASSERT_TRUE(processEventsUntil([&] { return calls->count(CoreMethod::configSetup) == 1; }, 20s));
  ASSERT_TRUE(processEventsUntil(
      [&] {
        for (const auto& group : container().read(providers::groupsProvider))
          if (group.name == "Proxy") return true;
        return false;
      },
      20s));
  EXPECT_TRUE(banners.empty()) << banners.front();
}

TEST_F(SyncOnCore, ASignInChangeMidPassRollsItAllBack) {
  // A new session of the account (a new token and sign-in revision) while the core validates.
  calls->beforeValidate = [this] {
    calls->beforeValidate = nullptr;
    newSession();
    ++revision;
  };
  const std::string signedIn = owner();
  EXPECT_EQ(syncNow(), O::skipped);
  EXPECT_EQ(calls->count(CoreMethod::configValidate), 1u);
  EXPECT_TRUE(listedIds().empty());
  EXPECT_TRUE(storedIds().empty());
  EXPECT_TRUE(runUntilComplete(index->profileIdsFor(signedIn)).empty());
  EXPECT_TRUE(runUntilComplete(index->profileIdsFor(owner())).empty());
  EXPECT_FALSE(container().read(providers::currentProfileIdProvider));
  std::vector<std::string> left;
  if (fs::exists(profilesDir()))
    for (const auto& entry : fs::directory_iterator(profilesDir())) left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();
  EXPECT_TRUE(outcomes.empty());
}

TEST_F(SyncOnCore, ADownloadCutHalfWayKeepsTheProfileAndItsUpdateTime) {
  ASSERT_EQ(syncNow(), O::ok);
  const std::vector<std::int64_t> listed = listedIds();
  ASSERT_EQ(listed.size(), 1u);
  const std::int64_t id = listed.front();
  const auto storedStamp = [&] {
    return database::testing::queryFile(profilesDb.file, "SELECT last_update_date FROM profiles WHERE id = ?",
                                        {std::to_string(id)});
  };
  const auto stamped = storedStamp();
  const std::optional<DateTime> updated = container().read(providers::profilesProvider).front().lastUpdateDate;
  ASSERT_TRUE(updated);

  // Every attempt of the next pass gets half of the document, then the connection closes.
  const std::vector<outside::panel::Fault> cut(8, outside::panel::Fault::cutHalfWay());
  endpoint->addFaults(cut);
  server->addFaults(QStringLiteral("GET /api/v1/client/subscribe/encrypted/***"), cut);
  clock.advance(2s);
  EXPECT_EQ(syncNow(), O::failed);

  EXPECT_EQ(listedIds(), listed);
  QFile file(QString::fromStdString(host->profilePath(id).string()));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), outside::panel::defaultSubscriptionConfiguration());
  EXPECT_EQ(container().read(providers::profilesProvider).front().lastUpdateDate, updated);
  EXPECT_EQ(storedStamp(), stamped);
}

}  // namespace
}  // namespace korvel::xboard
