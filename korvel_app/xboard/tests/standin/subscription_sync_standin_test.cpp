#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/xboard/tests/services/sync_doubles.h"
#include "korvel_app/xboard/tests/standin/sync_fixture.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

namespace fs = std::filesystem;
using korvel::testing::runUntilComplete;
using O = XbSyncOutcome;

std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The sync of the signed-in stand-in account over the facade, the encrypted download from a
// subscription endpoint beside the panel, and the profile side on real files.
class SyncStandin : public testing::EncryptedSyncTest {
 protected:
  void SetUp() override {
    EncryptedSyncTest::SetUp();
    database = std::make_shared<XboardDatabase>([dir = root.string()] { return dir; });
    SubscriptionSyncHooks hooks = testing::hooksListing(host);
    hooks.winnerReporter = [this](const std::string& origin) { winners.push_back(origin); };
    service = makeService(std::make_shared<MarletProfileSyncPort>(host), database, std::move(hooks));
  }
  void TearDown() override {
    service->dispose();
    service.reset();
    runUntilComplete(database->close());
    EncryptedSyncTest::TearDown();
  }

  korvel::testing::TempDir temp;
  fs::path root = fs::path(temp.path().toStdString());
  std::shared_ptr<testing::FakeProfileHost> host = std::make_shared<testing::FakeProfileHost>(root / "profiles");
  std::shared_ptr<XboardDatabase> database;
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
