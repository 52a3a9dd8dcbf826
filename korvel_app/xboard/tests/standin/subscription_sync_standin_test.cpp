#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/xboard/services/subscription_sync_service.h"
#include "korvel_app/xboard/tests/sealed_document.h"
#include "korvel_app/xboard/tests/services/sync_doubles.h"
#include "korvel_app/xboard/tests/standin/facade_fixture.h"
#include "korvel_app/xboard/util/release_http_client.h"
#include "outside/panel/encrypted_subscription.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using O = XbSyncOutcome;

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sync of the signed-in stand-in account over the facade, the encrypted download from a
// subscription endpoint beside the panel, and the profile side on real files.
class SyncStandin : public testing::FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    const DocumentKey key = testing::documentKey(0x29);
    server->encryptedSubscriptions().setKey(QByteArray(reinterpret_cast<const char*>(key.data()), 32));
    server->encryptedSubscriptions().setState(kEmail, outside::panel::SubscriptionState::active);
    endpoint = std::make_unique<outside::panel::SubscriptionEndpointServer>(*server);
    ASSERT_TRUE(endpoint->start());
    encrypted = std::make_shared<EncryptedSubscriptionService>(
        BootstrapDecryptor(key), EncryptedSubscriptionSettings{.client = release.client.get(), .allowLoopbackHttp = true});
    database = std::make_shared<XboardDatabase>([dir = root.string()] { return dir; });
    SubscriptionSyncHooks hooks;
    hooks.revision = [this] { return revision; };
    hooks.outcomeSink = [this](O o, std::uint64_t) { outcomes.push_back(o); };
    hooks.subscriptionEndpoints = [this] {
      return std::vector<BootstrapEndpoint>{{endpoint->url().toString().toStdString(), models::BootstrapRegion::cn}};
    };
    hooks.winnerReporter = [this](const std::string& origin) { winners.push_back(origin); };
    hooks.listedProfileIds = [this]() -> QCoro::Task<std::vector<std::int64_t>> {
      std::vector<std::int64_t> ids;
      for (const auto& [id, p] : host->rows) ids.push_back(id);
      co_return ids;
    };
    service = XboardSubscriptionService::create(
        std::make_shared<FacadeSubscriptionReader>(std::shared_ptr<XboardService>(facade.get(), [](XboardService*) {})),
        [this](std::string url, http::CancelToken cancel, std::vector<BootstrapEndpoint> endpoints, bool split) {
          return encrypted->fetch(std::move(url), std::move(cancel), std::move(endpoints), split);
        },
        std::make_shared<MarletProfileSyncPort>(host), database, [this] { return sdk->getToken(); }, hooks);
  }
  void TearDown() override {
    service->dispose();
    service.reset();
    runUntilComplete(database->close());
    FacadeTest::TearDown();
  }

  O syncNow() {
    TaskProbe probe(service->sync(true));
    EXPECT_TRUE(processEventsUntil([&] { return probe.done(); }, 20s));
    return probe.get();
  }
  std::string owner() { return userIdHash(runUntilComplete(sdk->getToken())); }

  korvel::testing::TempDir temp;
  fs::path root = fs::path(temp.path().toStdString());
  ReleaseHttpClient release = createReleaseHttpClient(15s);
  std::unique_ptr<outside::panel::SubscriptionEndpointServer> endpoint;
  std::shared_ptr<EncryptedSubscriptionService> encrypted;
  std::shared_ptr<testing::FakeProfileHost> host = std::make_shared<testing::FakeProfileHost>(root / "profiles");
  std::shared_ptr<XboardDatabase> database;
  std::shared_ptr<XboardSubscriptionService> service;
  std::uint64_t revision = 1;
  std::vector<O> outcomes;
  std::vector<std::string> winners;
};

TEST_F(SyncStandin, ASignInGivesTheProfileItsRowsAndItsSelectionAndASignOutRemovesThem) {
  EXPECT_EQ(syncNow(), O::ok);
  ASSERT_EQ(host->rows.size(), 1u);
  const std::int64_t id = host->rows.begin()->first;
  EXPECT_EQ(contentOf(host->profilePath(id)), outside::panel::defaultSubscriptionConfiguration().toStdString());
  EXPECT_EQ(runUntilComplete(database->profileIdsFor(owner())), std::vector<std::int64_t>{id});
  EXPECT_EQ(host->current, id);
  EXPECT_EQ(endpoint->requests(), 1);
  EXPECT_EQ(winners, std::vector<std::string>{endpoint->url().toString().toStdString()});
  EXPECT_EQ(outcomes, std::vector<O>{O::ok});

  const std::string signedOut = owner();
  runUntilComplete(service->endSession(std::nullopt));
  EXPECT_TRUE(host->rows.empty());
  EXPECT_FALSE(fs::exists(host->profilePath(id)));
  EXPECT_TRUE(runUntilComplete(database->profileIdsFor(signedOut)).empty());
  EXPECT_FALSE(host->current);
}

TEST_F(SyncStandin, ASignInChangeMidPassRollsItAllBack) {
  // A new session of the account (a new token and sign-in revision) while the core validates.
  host->validator = [this](std::string) -> QCoro::Task<std::optional<std::string>> {
    newSession();
    ++revision;
    co_return std::nullopt;
  };
  EXPECT_EQ(syncNow(), O::skipped);
  EXPECT_TRUE(host->rows.empty());
  EXPECT_FALSE(host->current);
  EXPECT_TRUE(!fs::exists(host->dir) || fs::is_empty(host->dir));
  EXPECT_TRUE(outcomes.empty());
}

TEST_F(SyncStandin, TheAccountsStateOnTheEndpointBecomesTheOutcome) {
  server->encryptedSubscriptions().setState(kEmail, outside::panel::SubscriptionState::trafficExhausted);
  EXPECT_EQ(syncNow(), O::trafficExhausted);
  server->encryptedSubscriptions().setState(kEmail, outside::panel::SubscriptionState::expired);
  EXPECT_EQ(syncNow(), O::subscriptionExpired);
  EXPECT_TRUE(host->rows.empty());
  EXPECT_FALSE(service->retryPending());
}

}  // namespace
}  // namespace korvel::xboard
