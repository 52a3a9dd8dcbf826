#include <filesystem>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/core/method.h"
#include "korvel_app/xboard/services/subscription_sync_service.h"
#include "korvel_app/xboard/services/subscription_sync_status.h"
#include "korvel_app/xboard/tests/services/sync_doubles.h"
#include "platform/async/completer.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using testing::FakePanel;
using testing::FakeProfileHost;
using O = XbSyncOutcome;

constexpr const char* kToken = "token-of-alice";
constexpr const char* kPanelConfig = "proxies: []\n";

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SubscriptionSyncHelpers, OwnerHashAndOrigin) {
  EXPECT_EQ(userIdHash(std::nullopt), "anon");
  EXPECT_EQ(userIdHash(std::string()), "anon");
  EXPECT_EQ(userIdHash(std::string("abc")), "ba7816bf");  // SHA-256 of "abc"
  struct Case {
    const char* url;
    std::optional<std::string> origin;
  };
  for (const Case& c : {Case{"https://sub.test/s/encrypted/t", "https://sub.test"},
                        Case{"https://sub.test:8443/s/t?x=1", "https://sub.test:8443"},
                        Case{"http://127.0.0.1:80/a", "http://127.0.0.1:80"}, Case{"/s/t", std::nullopt},
                        Case{"", std::nullopt}}) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(originOf(c.url), c.origin);
  }
}

struct SyncFixture : ::testing::Test {
  korvel::testing::TempDir temp;
  fs::path root = fs::path(temp.path().toStdString());
  korvel::testing::ManualClock clock;
  std::shared_ptr<FakeProfileHost> host = std::make_shared<FakeProfileHost>(root / "profiles");
  std::shared_ptr<FakePanel> panel = std::make_shared<FakePanel>();
  std::shared_ptr<MarletProfileSyncPort> port = std::make_shared<MarletProfileSyncPort>(host, clock);
  std::shared_ptr<XboardDatabase> database =
      std::make_shared<XboardDatabase>([dir = root.string()] { return dir; });
  std::optional<std::string> token = kToken;
  std::uint64_t revision = 1;
  std::vector<std::pair<O, std::uint64_t>> sunk;
  std::vector<std::string> winners;
  std::vector<std::string> reports;
  int downloads = 0;
  // The next download's answer; the default delivers kPanelConfig from sub.test.
  std::function<EncryptedSubscriptionResult()> download = [] {
    return EncryptedSubscriptionResult{.content = kPanelConfig, .url = "https://sub.test:8443/s/encrypted/t"};
  };
  std::shared_ptr<XboardSubscriptionService> service;

  void SetUp() override {
    panel->url = XbResult<std::string>(XbSuccess<std::string>{"https://panel.test/s/t"});
    SubscriptionSyncHooks hooks;
    hooks.revision = [this] { return revision; };
    hooks.outcomeSink = [this](O o, std::uint64_t r) { sunk.emplace_back(o, r); };
    hooks.markLoading = [] {};
    hooks.subscriptionEndpoints = [] { return std::vector<BootstrapEndpoint>{}; };
    hooks.regionSplit = [] { return false; };
    hooks.winnerReporter = [this](const std::string& origin) { winners.push_back(origin); };
    hooks.listedProfileIds = [this]() -> QCoro::Task<std::vector<std::int64_t>> {
      std::vector<std::int64_t> ids;
      for (const auto& [id, p] : host->rows) ids.push_back(id);
      co_return ids;
    };
    hooks.report = [this](std::exception_ptr, std::string where) { reports.push_back(where); };
    service = XboardSubscriptionService::create(
        panel,
        [this](std::string, http::CancelToken, std::vector<BootstrapEndpoint>, bool)
            -> QCoro::Task<EncryptedSubscriptionResult> {
          ++downloads;
          co_return download();
        },
        port, database,
        [this]() -> QCoro::Task<std::optional<std::string>> { co_return std::optional<std::string>(token); }, hooks,
        {.clock = &clock});
  }
  void TearDown() override {
    service->dispose();
    runUntilComplete(database->close());
  }

  O syncNow(bool force = false) {
    TaskProbe probe(service->sync(force));
    EXPECT_TRUE(processEventsUntil([&] { return probe.done(); }, 10s));
    return probe.get();
  }
  std::vector<std::int64_t> indexed(const std::string& owner = userIdHash(std::string(kToken))) {
    return runUntilComplete(database->profileIdsFor(owner));
  }
  std::vector<std::string> filesIn() const {
    std::vector<std::string> out;
    if (!fs::exists(host->dir)) return out;
    for (const auto& e : fs::directory_iterator(host->dir)) out.push_back(e.path().filename().string());
    return out;
  }
};

TEST_F(SyncFixture, ASignInGivesTheProfileFileRowIndexRowAndSelection) {
  EXPECT_EQ(syncNow(), O::ok);
  ASSERT_EQ(host->rows.size(), 1u);
  const auto& [id, profile] = *host->rows.begin();
  EXPECT_EQ(profile.label, kPanelProfileLabel);
  EXPECT_TRUE(profile.lastUpdateDate);
  EXPECT_EQ(fileText(host->profilePath(id)), kPanelConfig);
  EXPECT_EQ(indexed(), std::vector<std::int64_t>{id});
  EXPECT_EQ(host->current, id);
  EXPECT_EQ(host->applies, 1);
  EXPECT_EQ(filesIn(), std::vector<std::string>{std::to_string(id) + ".yaml"});  // no recovery directory left
  EXPECT_EQ(sunk, (std::vector<std::pair<O, std::uint64_t>>{{O::ok, 1}}));
  EXPECT_EQ(winners, std::vector<std::string>{"https://sub.test:8443"});
  EXPECT_EQ(service->stage(), "complete");

  // The next pass rewrites the same profile.
  download = [] { return EncryptedSubscriptionResult{.content = "proxies: [a]\n", .url = "https://sub.test/x"}; };
  EXPECT_EQ(syncNow(), O::ok);
  EXPECT_EQ(host->rows.size(), 1u);
  EXPECT_EQ(fileText(host->profilePath(id)), "proxies: [a]\n");
  EXPECT_EQ(indexed(), std::vector<std::int64_t>{id});
}

TEST_F(SyncFixture, ASignInChangeMidPassRollsItAllBack) {
  // The sign-in changes while the core validates the written candidate.
  host->validator = [this](std::string) -> QCoro::Task<std::optional<std::string>> {
    revision = 2;
    co_return std::nullopt;
  };
  EXPECT_EQ(syncNow(), O::skipped);
  EXPECT_TRUE(host->rows.empty());
  EXPECT_TRUE(indexed().empty());
  EXPECT_FALSE(host->current);
  EXPECT_TRUE(filesIn().empty());
  EXPECT_TRUE(sunk.empty());  // an outcome of an earlier sign-in is not reported
}

TEST_F(SyncFixture, ATokenChangedAfterTheWriteRemovesTheProfileAgain) {
  host->validator = [this](std::string) -> QCoro::Task<std::optional<std::string>> {
    token = "someone else";
    co_return std::nullopt;
  };
  EXPECT_EQ(syncNow(), O::skipped);
  EXPECT_TRUE(host->rows.empty());
  EXPECT_TRUE(indexed().empty());
  EXPECT_TRUE(filesIn().empty());
}

TEST_F(SyncFixture, AValidationMessageLeavesTheTargetUntouched) {
  EXPECT_EQ(syncNow(), O::ok);
  const std::int64_t id = host->rows.begin()->first;
  host->validator = [](std::string) -> QCoro::Task<std::optional<std::string>> { co_return "bad proxies"; };
  download = [] { return EncryptedSubscriptionResult{.content = "proxies: [broken]\n", .url = "https://s.test/"}; };
  EXPECT_EQ(syncNow(), O::failed);
  EXPECT_EQ(fileText(host->profilePath(id)), kPanelConfig);
  EXPECT_EQ(filesIn(), std::vector<std::string>{std::to_string(id) + ".yaml"});
  EXPECT_EQ(reports, std::vector<std::string>{"subscription putProfile (validation/persistence)"});
  EXPECT_FALSE(service->retryPending());  // a refused document is not retried
}

TEST_F(SyncFixture, TwoIndexedProfilesResolveToTheListedOne) {
  const std::string owner = userIdHash(std::string(kToken));
  // Rows from before the guards: a lower id no longer listed, a higher one listed.
  runUntilComplete(database->executor()->run<void>([owner](database::Connection& c) {
    c.executeScript("DROP TRIGGER xboard_index_owner_insert");
    c.execute("INSERT INTO xboard_profile_index_v1 VALUES (3, 'brand_a', ?), (5, 'brand_a', ?)", {owner, owner});
  }));
  runUntilComplete(database->executor()->run<void>([](database::Connection& c) { createOwnershipGuards(c); }));
  models::Profile listed = models::Profile::create("old label");
  listed.id = 5;
  host->rows[5] = listed;
  fs::create_directories(host->dir);
  std::ofstream(host->profilePath(3)) << "stale";
  EXPECT_EQ(syncNow(), O::ok);
  EXPECT_EQ(indexed(), std::vector<std::int64_t>{5});
  EXPECT_EQ(host->rows.size(), 1u);
  EXPECT_EQ(host->rows.at(5).label, kPanelProfileLabel);
  EXPECT_EQ(fileText(host->profilePath(5)), kPanelConfig);
  EXPECT_FALSE(fs::exists(host->profilePath(3)));
}

TEST_F(SyncFixture, OutcomesOfThePanelAndTheDownload) {
  struct Case {
    const char* name;
    std::optional<XbResult<std::string>> url;
    std::optional<XbResult<XbDomainSubscription>> subscription;
    std::optional<EncryptedSubscriptionFailure> failure;
    O outcome;
    bool retried;
  };
  XbDomainSubscription none;
  XbDomainSubscription active;
  active.planId = 2;
  active.totalBytes = 100;
  const auto ok = XbResult<std::string>(XbSuccess<std::string>{"https://panel.test/s/t"});
  using EF = EncryptedSubscriptionFailure;
  const Case cases[] = {
      {"URL refused", XbResult<std::string>(testing::unauthorizedFailure()), std::nullopt, {}, O::authExpired, false},
      {"URL offline, no plan", XbResult<std::string>(testing::networkFailure()),
       XbResult<XbDomainSubscription>(XbSuccess<XbDomainSubscription>{none}), {}, O::noSubscription, false},
      {"URL offline, a plan", XbResult<std::string>(testing::networkFailure()),
       XbResult<XbDomainSubscription>(XbSuccess<XbDomainSubscription>{active}), {}, O::failed, true},
      {"URL offline, read refused", XbResult<std::string>(testing::networkFailure()),
       XbResult<XbDomainSubscription>(testing::unauthorizedFailure()), {}, O::authExpired, false},
      {"download unauthorized", ok, std::nullopt, EF::unauthorized, O::authExpired, false},
      {"download expired", ok, std::nullopt, EF::subscriptionExpired, O::subscriptionExpired, false},
      {"download exhausted", ok, std::nullopt, EF::trafficExhausted, O::trafficExhausted, false},
      {"download no plan", ok, std::nullopt, EF::noActivePlan, O::noSubscription, false},
      {"download network", ok, std::nullopt, EF::network, O::failed, true},
      {"download undecryptable", ok, std::nullopt, EF::decryptFailed, O::failed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    panel->url = c.url;
    panel->subscription = c.subscription;
    download = [f = c.failure] {
      return f ? EncryptedSubscriptionResult{.failure = f}
               : EncryptedSubscriptionResult{.content = kPanelConfig, .url = "https://s.test/"};
    };
    EXPECT_EQ(syncNow(), c.outcome);
    EXPECT_EQ(service->retryPending(), c.retried);
    EXPECT_TRUE(host->rows.empty());
  }
}

TEST_F(SyncFixture, NetworkFailuresAreRetriedAfterThreeThenTenSecondsAndThenNoMore) {
  download = [] { return EncryptedSubscriptionResult{.failure = EncryptedSubscriptionFailure::network}; };
  EXPECT_EQ(syncNow(), O::failed);
  EXPECT_EQ(downloads, 1);
  clock.advance(2999ms);
  EXPECT_EQ(downloads, 1);
  clock.advance(1ms);
  ASSERT_TRUE(processEventsUntil([&] { return downloads == 2 && service->retryPending(); }, 5s));
  clock.advance(9999ms);
  EXPECT_EQ(downloads, 2);
  clock.advance(1ms);
  ASSERT_TRUE(processEventsUntil([&] { return downloads == 3; }, 5s));
  processEventsUntil([] { return false; }, 50ms);
  EXPECT_FALSE(service->retryPending());
  clock.advance(60s);
  processEventsUntil([] { return false; }, 50ms);
  EXPECT_EQ(downloads, 3);
  // A pass that is no retry starts the count again.
  EXPECT_EQ(syncNow(), O::failed);
  EXPECT_TRUE(service->retryPending());
  EXPECT_EQ(service->retryCount(), 1);
}

TEST_F(SyncFixture, RetryNowFiresAPendingRetryAtOnce) {
  download = [] { return EncryptedSubscriptionResult{.failure = EncryptedSubscriptionFailure::network}; };
  EXPECT_EQ(syncNow(), O::failed);
  download = [] { return EncryptedSubscriptionResult{.content = kPanelConfig, .url = "https://s.test/"}; };
  service->retryNow();
  ASSERT_TRUE(processEventsUntil([&] { return downloads == 2 && !host->rows.empty(); }, 5s));
  EXPECT_FALSE(service->retryPending());
}

TEST_F(SyncFixture, UnavailableValidationIsRetriedAndReportedOnlyWhenNoRetryIsLeft) {
  host->validator = [](std::string) -> QCoro::Task<std::optional<std::string>> {
    throw core::CoreMethodException(core::CoreErrorCode::coreUnavailable, "down");
    co_return std::nullopt;
  };
  EXPECT_EQ(syncNow(), O::failed);
  EXPECT_TRUE(reports.empty());
  clock.advance(3s);
  ASSERT_TRUE(processEventsUntil([&] { return downloads == 2 && service->retryPending(); }, 5s));
  EXPECT_TRUE(reports.empty());
  clock.advance(10s);
  ASSERT_TRUE(processEventsUntil([&] { return !reports.empty(); }, 5s));
  EXPECT_EQ(reports, std::vector<std::string>{"subscription putProfile (validation/persistence)"});
  EXPECT_TRUE(host->rows.empty());
  EXPECT_TRUE(filesIn().empty());
  // The reserved row stays for the sign-in's next pass, which writes that id again.
  const auto reserved = indexed();
  ASSERT_EQ(reserved.size(), 1u);
  host->validator = {};
  EXPECT_EQ(syncNow(), O::ok);
  EXPECT_EQ(indexed(), reserved);
  EXPECT_TRUE(host->rows.contains(reserved.front()));
}

TEST_F(SyncFixture, CallsDuringAPassShareItAndAForcedOneAddsOnePass) {
  panel->urlGate.emplace();
  TaskProbe first(service->sync());
  TaskProbe second(service->sync(true));
  TaskProbe third(service->sync(true));
  EXPECT_EQ(panel->urlReads, 1);
  panel->urlGate->complete();
  ASSERT_TRUE(processEventsUntil([&] { return first.done() && second.done() && third.done(); }, 10s));
  EXPECT_EQ(panel->urlReads, 2);
  EXPECT_EQ(first.get(), O::ok);
  EXPECT_EQ(second.get(), O::ok);
  EXPECT_EQ(sunk.size(), 1u);
}

TEST_F(SyncFixture, NoTokenOrAnEndedSessionSkipsWithoutAPass) {
  token = std::string();
  EXPECT_EQ(syncNow(), O::skipped);
  EXPECT_EQ(panel->urlReads, 0);
  token = kToken;
  runUntilComplete(service->endSession("anon"));
  EXPECT_EQ(syncNow(), O::skipped);
  EXPECT_EQ(panel->urlReads, 0);
}

TEST_F(SyncFixture, ASignOutRemovesTheOwnersProfiles) {
  EXPECT_EQ(syncNow(), O::ok);
  const std::int64_t id = host->rows.begin()->first;
  host->running = true;
  const std::string owner = userIdHash(std::string(kToken));
  // Another owner's profile stays.
  runUntilComplete(database->insertProfileIndex(id + 100, "someone"));
  // Told no owner, the service takes the one of the token still stored.
  runUntilComplete(service->endSession(std::nullopt));
  EXPECT_TRUE(host->rows.empty());
  EXPECT_FALSE(fs::exists(host->profilePath(id)));
  EXPECT_TRUE(indexed().empty());
  EXPECT_EQ(indexed("someone"), std::vector<std::int64_t>{id + 100});
  EXPECT_FALSE(host->current);
  EXPECT_EQ(host->stops, 1);
  // The same owner again joins; another owner is refused.
  EXPECT_NO_THROW(runUntilComplete(service->endSession(owner)));
  EXPECT_THROW(runUntilComplete(service->endSession("other")), std::logic_error);
  EXPECT_EQ(syncNow(), O::skipped);
}

TEST_F(SyncFixture, ANetworkRecoveryResyncsOnlyAPassThatFailedForNetworkReasons) {
  download = [] { return EncryptedSubscriptionResult{.failure = EncryptedSubscriptionFailure::decryptFailed}; };
  EXPECT_EQ(syncNow(), O::failed);
  runUntilComplete(service->onNetworkRecovered(1));
  EXPECT_EQ(downloads, 1);
  download = [] { return EncryptedSubscriptionResult{.failure = EncryptedSubscriptionFailure::network}; };
  EXPECT_EQ(syncNow(), O::failed);
  download = [] { return EncryptedSubscriptionResult{.content = kPanelConfig, .url = "https://s.test/"}; };
  runUntilComplete(service->onNetworkRecovered(1));  // not newer
  EXPECT_EQ(downloads, 2);
  runUntilComplete(service->onNetworkRecovered(2));
  EXPECT_EQ(downloads, 3);
  EXPECT_EQ(host->rows.size(), 1u);
}

// With the owner's profile write queue idle or busy: the current profile stops being used first;
// behind a running write it is let go of at once and removed only when the queue's turn comes.
struct SignOutDetach : SyncFixture, ::testing::WithParamInterface<bool> {};

TEST_P(SignOutDetach, TheCurrentProfileIsLetGoBeforeItIsRemoved) {
  const bool busy = GetParam();
  EXPECT_EQ(syncNow(), O::ok);
  const std::int64_t id = host->rows.begin()->first;
  const std::string owner = userIdHash(std::string(kToken));
  host->running = true;
  host->log.clear();
  async::Completer<void> gate;
  std::optional<TaskProbe<int>> holding;
  if (busy) {
    holding.emplace(database->mutationQueue().run<int>(owner, [gate]() -> QCoro::Task<int> {
      co_await gate.future();
      co_return 0;
    }));
  }
  TaskProbe<void> ending(service->endSession(owner));
  std::optional<TaskProbe<void>> joining;
  if (busy) {
    ASSERT_TRUE(processEventsUntil([&] { return host->log.size() >= 2; }, 5s));
    EXPECT_EQ(host->log, (std::vector<std::string>{"stop", "select none"}));
    EXPECT_TRUE(host->rows.contains(id));
    // A second clean-up of the owner joins the running one; another owner's is refused.
    joining.emplace(service->endSession(owner));
    EXPECT_THROW(runUntilComplete(service->endSession("other")), std::logic_error);
    EXPECT_FALSE(joining->done());
    gate.complete();
  }
  ASSERT_TRUE(processEventsUntil([&] { return ending.done() && (!joining || joining->done()); }, 5s));
  ending.get();
  if (joining) joining->get();
  EXPECT_EQ(host->log, (std::vector<std::string>{"stop", "select none", "delete " + std::to_string(id)}));
  EXPECT_TRUE(indexed().empty());
}

INSTANTIATE_TEST_SUITE_P(Queue, SignOutDetach, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Busy" : "Idle"; });

TEST_F(SyncFixture, ASignOutWithoutAKnownOwnerRemovesNothing) {
  EXPECT_EQ(syncNow(), O::ok);
  const std::int64_t id = host->rows.begin()->first;
  host->current = id;
  host->running = true;
  struct Case {
    const char* what;
    std::optional<std::string> owner;
    std::optional<std::string> storedToken;
  };
  const Case cases[] = {
      {"told anon", std::string("anon"), kToken},
      {"told an empty owner", std::string(), kToken},
      {"no token left to name one", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    token = c.storedToken;
    runUntilComplete(service->endSession(c.owner));
    EXPECT_TRUE(host->rows.contains(id)) << c.what;
    EXPECT_EQ(indexed(), std::vector<std::int64_t>{id}) << c.what;
    EXPECT_EQ(host->current, std::optional<std::int64_t>(id)) << c.what;
    EXPECT_EQ(host->stops, 0) << c.what;
  }
}

TEST_F(SyncFixture, AProfileThatCannotBeRemovedIsNamedAndTheOthersStillGo) {
  EXPECT_EQ(syncNow(), O::ok);
  const std::int64_t id = host->rows.begin()->first;
  host->refusedDeletes.insert(id);
  try {
    runUntilComplete(service->endSession(std::nullopt));
    ADD_FAILURE() << "the clean-up should fail";
  } catch (const std::logic_error& error) {
    EXPECT_EQ(std::string(error.what()), "Session Profile cleanup failed for IDs: [" + std::to_string(id) + "]");
  }
  EXPECT_EQ(std::count(reports.begin(), reports.end(), "subscription session cleanup"), 1);
  EXPECT_EQ(indexed(), std::vector<std::int64_t>{id}) << "its index row stays with the profile";
}

TEST_F(SyncFixture, TwoRecoverySignalsInQuickSuccessionStartOneSync) {
  download = [] { return EncryptedSubscriptionResult{.failure = EncryptedSubscriptionFailure::network}; };
  EXPECT_EQ(syncNow(), O::failed);
  const int before = downloads;
  TaskProbe<void> first(service->onNetworkRecovered(1));
  TaskProbe<void> second(service->onNetworkRecovered(2));
  ASSERT_TRUE(processEventsUntil([&] { return first.done() && second.done(); }, 10s));
  EXPECT_EQ(downloads, before + 1);
  // A signal already handled starts nothing.
  runUntilComplete(service->onNetworkRecovered(2));
  EXPECT_EQ(downloads, before + 1);
}

TEST(SubscriptionSyncStatus, ReportsLandOnlyForTheCurrentSignIn) {
  std::uint64_t generation = 4;
  NodeReadPhaseNotifier phase;
  SubscriptionSyncStatusNotifier status([&] { return generation; }, phase);
  struct Step {
    O outcome;
    std::uint64_t revision;
    NodeReadPhase phase;
    std::optional<SubscriptionSyncStatus> state;
    std::uint64_t count;
  };
  phase.set(NodeReadPhase::loading);
  const Step steps[] = {
      {O::ok, 3, NodeReadPhase::loading, std::nullopt, 0},  // an earlier sign-in: nothing
      {O::skipped, 4, NodeReadPhase::idle, std::nullopt, 0},
      {O::failed, 4, NodeReadPhase::failed, std::nullopt, 0},
      {O::ok, 4, NodeReadPhase::idle, SubscriptionSyncStatus{O::ok, 4}, 1},
      {O::failed, 4, NodeReadPhase::failed, SubscriptionSyncStatus{O::ok, 4}, 1},
      {O::ok, 4, NodeReadPhase::idle, SubscriptionSyncStatus{O::ok, 4}, 2},
      {O::trafficExhausted, 4, NodeReadPhase::idle, SubscriptionSyncStatus{O::trafficExhausted, 4}, 3},
  };
  for (const auto& s : steps) {
    status.report(s.outcome, s.revision);
    EXPECT_EQ(phase.state(), s.phase);
    EXPECT_EQ(status.state(), s.state);
    EXPECT_EQ(status.reportCount(), s.count);
  }
  status.authStateChanged();
  phase.authStateChanged();
  EXPECT_FALSE(status.state());
  EXPECT_EQ(phase.state(), NodeReadPhase::idle);
}

TEST(SubscriptionSyncStatus, TheNodeHoldKeepsOnlyBlockedData) {
  std::uint64_t generation = 2;
  bool authenticated = true;
  NodeProfileHold hold([&] { return generation; }, [&] { return authenticated; });
  const DateTime now = DateTime::fromSecondsSinceEpoch(1'000'000);
  XbDomainSubscription exhausted;
  exhausted.planId = 1;
  exhausted.totalBytes = 10;
  exhausted.usedBytes = 10;
  XbDomainSubscription expired = exhausted;
  expired.usedBytes = 1;
  expired.expiredAt = now;
  XbDomainSubscription fine = expired;
  fine.expiredAt = now.add(std::chrono::seconds(1));

  hold.hold(exhausted, 2);
  hold.refreshHeld(1, fine, now);  // another revision: nothing
  EXPECT_EQ(hold.held(), exhausted);
  hold.refreshHeld(2, expired, now);  // still blocked: the fresh data is held
  EXPECT_EQ(hold.held(), expired);
  authenticated = false;
  hold.refreshHeld(2, fine, now);
  EXPECT_EQ(hold.held(), expired);
  authenticated = true;
  hold.refreshHeld(2, fine, now);  // no longer blocked: released
  EXPECT_FALSE(hold.held());
  hold.hold(exhausted, 2);
  hold.authStateChanged();
  EXPECT_FALSE(hold.held());
}

}  // namespace
}  // namespace korvel::xboard
