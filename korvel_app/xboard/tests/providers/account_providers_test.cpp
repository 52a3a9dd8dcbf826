#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_expiry_notice_provider.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/catalog_read_cache.h"
#include "korvel_app/xboard/providers/display_snapshot.h"
#include "korvel_app/xboard/providers/invite_provider.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/notice_providers.h"
#include "korvel_app/xboard/providers/pending_order_provider.h"
#include "korvel_app/xboard/providers/share_link_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/services/panel_user_key.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/container/state_error.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::runUntilComplete;

using testing::failed;
using testing::ScriptedService;
using testing::serverError;

TEST(RethrowDomainError, ThrowsTheErrorAsItsOwnClass) {
  const std::shared_ptr<const XbDomainError> errors[] = {
      std::make_shared<XbUnconfirmed>("unconfirmed", "confirmOrder"),
      std::make_shared<XbUnexpected>("unexpected", "getPlans"),
      std::make_shared<XbSecurity>("security"),
      std::make_shared<XbServer>("server", 503),
      std::make_shared<XbNetwork>("network", panelkit::NetworkErrorKind::timeout),
      std::make_shared<XbBusiness>("business", panelkit::BusinessErrorKind::banned),
      std::make_shared<XbRateLimit>("rate limit", 5),
      std::make_shared<XbUnauthorized>("unauthorized"),
  };
  for (const auto& error : errors) {
    try {
      rethrowDomainError(*error);
    } catch (const XbDomainError& thrown) {
      EXPECT_EQ(typeid(thrown), typeid(*error)) << error->message();
      EXPECT_EQ(thrown.kind(), error->kind());
      EXPECT_EQ(thrown.message(), error->message());
    }
  }
  try {
    rethrowDomainError(XbServer("server", 502));
  } catch (const XbServer& thrown) {
    EXPECT_EQ(thrown.statusCode(), 502);
  }
}

XbDomainSubscription account(std::string email) {
  XbDomainSubscription subscription;
  subscription.email = std::move(email);
  subscription.uuid = std::string("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0");
  subscription.planName = "Basic";
  subscription.totalBytes = 100;
  subscription.usedBytes = 10;
  subscription.planId = 3;
  return subscription;
}

struct AccountFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  std::vector<std::shared_ptr<ScriptedService>> services{std::make_shared<ScriptedService>(),
                                                         std::make_shared<ScriptedService>()};
  std::size_t currentService = 0;
  bool offline = false;
  std::shared_ptr<PrefsSubscriptionCache> cache;
  std::shared_ptr<const NoticeReadStore> noticeStore;
  container::ProviderContainer container{
      {xboardServiceProvider.overrideWithBuild(
           [this](container::Ref) -> std::shared_ptr<XboardService> { return services.at(currentService); }),
       isOfflineProvider.overrideWithBuild([this](container::Ref) { return offline; }),
       xbSubscriptionCacheProvider.overrideWithBuild(
           [this](container::Ref) -> std::shared_ptr<PrefsSubscriptionCache> { return cache; }),
       noticeReadStoreProvider.overrideWithBuild(
           [this](container::Ref) -> std::shared_ptr<const NoticeReadStore> { return noticeStore; })},
      nullptr,
      &clock};

  ScriptedService& service() { return *services.at(currentService); }
  std::shared_ptr<AuthStateNotifier> session() { return container.read(authStateProvider.notifier())->session(); }
  void pump() { clock.advance(0ms); }
  void signIn(std::string token) {
    ASSERT_TRUE(runUntilComplete(session()->establish(std::nullopt, std::move(token))));
    pump();
  }
  void signOut(bool expired = false) {
    runUntilComplete(session()->clearSession(expired));
    pump();
  }
  void replaceService() {
    currentService = 1;
    container.invalidate(xboardServiceProvider);
  }
  void answerSubscription(XbResult<XbDomainSubscription> result) {
    auto& reads = service().subscriptionReads;
    ASSERT_FALSE(reads.empty());
    reads.front().complete(std::move(result));
    reads.pop_front();
    pump();
  }
};

// What the read answers and leaves behind.
template <class T>
std::string failureOf(QCoro::Task<T> task) {
  try {
    runUntilComplete(std::move(task));
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no failure>";
}

TEST_F(AccountFixture, TheSignInStateFollowsItsSessionObject) {
  EXPECT_EQ(container.read(authStateProvider), AuthState::unauthenticated);
  EXPECT_EQ(container.read(injectedAuthStateProvider), session());
  signIn("token-a");
  EXPECT_EQ(container.read(authStateProvider), AuthState::authenticated);
  session()->beginAttempt();
  EXPECT_EQ(container.read(authStateProvider), AuthState::authenticating);
  signOut();
  EXPECT_EQ(container.read(authStateProvider), AuthState::unauthenticated);
}

// Without the library, the token given is what is bound: no token, an empty one or a bare
// "Bearer " binds nothing.
TEST_F(AccountFixture, WithoutTheLibraryOnlyATokenIsBound) {
  for (const std::optional<std::string>& token :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("Bearer ")}) {
    EXPECT_FALSE(runUntilComplete(session()->establish(std::nullopt, token))) << token.value_or("(none)");
    EXPECT_EQ(container.read(authStateProvider), AuthState::unauthenticated);
    EXPECT_EQ(session()->sessionOwner(), std::nullopt);
  }
  signIn("Bearer token-a");
  EXPECT_EQ(session()->sessionOwner(), userIdHash(std::string("token-a")));
}

// A sheet may keep the sign-in state object after its container let it go: none of its attempts
// is current any more, and it binds nothing.
TEST(AuthStateHolder, AStateKeptPastItsProviderHasNoCurrentAttempt) {
  korvel::testing::ManualClock clock;
  std::shared_ptr<AuthStateNotifier> kept;
  int attempt = 0;
  {
    container::ProviderContainer c(std::vector<container::Override>{}, nullptr, &clock);
    kept = c.read(authStateProvider.notifier())->session();
    attempt = kept->beginAttempt();
    EXPECT_TRUE(kept->isAttemptCurrent(attempt));
  }
  EXPECT_FALSE(kept->isAttemptCurrent(attempt));
  EXPECT_FALSE(runUntilComplete(kept->establish(attempt, std::string("token-a"))));
  EXPECT_FALSE(runUntilComplete(kept->establish(std::nullopt, std::string("token-a"))));
  EXPECT_NE(kept->state(), AuthState::authenticated);
}

TEST_F(AccountFixture, OnlyAnExpiredSessionRaisesTheExpiryNotice) {
  const std::pair<bool, std::int64_t> ends[] = {{false, 0}, {true, 1}, {false, 1}, {true, 2}};
  for (const auto& [expired, notices] : ends) {
    signIn("token-a");
    signOut(expired);
    EXPECT_EQ(container.read(authExpiryNoticeProvider), notices) << "expired " << expired;
  }
}

TEST_F(AccountFixture, ASignInChangeResetsTheSyncStates) {
  container.read(nodeReadPhaseProvider.notifier())->set(NodeReadPhase::loading);
  container.read(nodeProfileHoldProvider.notifier())->hold(account("a@example.com"), 0);
  signIn("token-a");
  EXPECT_EQ(container.read(nodeReadPhaseProvider), NodeReadPhase::idle);
  EXPECT_EQ(container.read(nodeProfileHoldProvider).subscription, std::nullopt);
}

TEST_F(AccountFixture, TheLastAccountIsKeptOnlyWhileSignedIn) {
  auto display = container.read(lastAccountDisplayProvider.notifier());
  display->remember(0, services[0], account("a@example.com"));
  EXPECT_EQ(container.read(lastAccountDisplayProvider), std::nullopt);
  signIn("token-a");
  display->remember(1, services[0], account("a@example.com"));
  EXPECT_EQ(container.read(lastAccountDisplayProvider), (AccountDisplay{account("a@example.com"), 1, services[0]}));
  signOut();
  EXPECT_EQ(container.read(lastAccountDisplayProvider), std::nullopt);
}

struct SupersedeCase {
  const char* name;
  std::function<void(AccountFixture&)> meanwhile;
  bool superseded;
  // A hold of the read's sign-in stays, for an answer that never reaches it.
  bool holdStays;
};

TEST_F(AccountFixture, AnAccountReadOvertakenFailsWithItsTextAndLeavesNothing) {
  const SupersedeCase cases[] = {
      {"nothing happened", [](AccountFixture&) {}, false, false},
      {"a sign-out", [](AccountFixture& f) { f.signOut(); }, true, false},
      {"a new sign-in", [](AccountFixture& f) { f.signIn("token-b"); }, true, true},
      {"a new panel service", [](AccountFixture& f) { f.replaceService(); }, true, true},
  };
  for (const SupersedeCase& c : cases) {
    SCOPED_TRACE(c.name);
    currentService = 0;
    container.invalidate(xboardServiceProvider);
    signIn("token-a");
    const int revision = session()->sessionGeneration();
    container.read(nodeProfileHoldProvider.notifier())->hold(account("old@example.com"), revision);
    container.invalidate(userProfileProvider);
    QCoro::Task<XbDomainSubscription> read = container.read(userProfileProvider.future());
    pump();
    ASSERT_EQ(services[0]->subscriptionReads.size(), 1u);

    c.meanwhile(*this);
    auto& reads = services[0]->subscriptionReads;
    reads.front().complete(XbSuccess<XbDomainSubscription>{account("a@example.com")});
    reads.pop_front();
    pump();

    if (c.superseded) {
      EXPECT_EQ(failureOf(std::move(read)), kAccountReadSuperseded);
      EXPECT_EQ(container.read(lastAccountDisplayProvider), std::nullopt);
    } else {
      EXPECT_EQ(runUntilComplete(std::move(read)), account("a@example.com"));
      EXPECT_EQ(container.read(lastAccountDisplayProvider),
                (AccountDisplay{account("a@example.com"), revision, services[0]}));
    }
    // A fresh answer that is not blocked releases the hold.
    EXPECT_EQ(container.read(nodeProfileHoldProvider).subscription.has_value(), c.holdStays);
    signOut();
  }
}

TEST_F(AccountFixture, AFailedAccountReadFailsWithThePanelError) {
  signIn("token-a");
  QCoro::Task<XbDomainSubscription> read = container.read(userProfileProvider.future());
  pump();
  answerSubscription(failed<XbDomainSubscription>(serverError(404)));
  try {
    runUntilComplete(std::move(read));
    ADD_FAILURE() << "the read succeeded";
  } catch (const XbServer& error) {
    EXPECT_EQ(error.statusCode(), 404);
  }
  // Never retried by the container.
  clock.advance(60s);
  EXPECT_EQ(service().subscriptionCalls, 1);
}

// (status of the failure, reads in all): a network recovery while the read runs repeats it once
// when the failure is recoverable; a later recovery after the answer repeats nothing.
struct AccountRecovery : AccountFixture, ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(AccountRecovery, RepeatsOnlyRecoverableFailures) {
  const auto [status, expectedReads] = GetParam();
  signIn("token-a");
  Subscription watch = container.listen(userProfileProvider, [](const container::AsyncValue<XbDomainSubscription>&) {});
  pump();
  ASSERT_EQ(service().subscriptionCalls, 1);
  container.read(networkRecoveryProvider.notifier())->bump();
  pump();
  answerSubscription(failed<XbDomainSubscription>(serverError(status)));
  EXPECT_EQ(service().subscriptionCalls, expectedReads);
  if (!service().subscriptionReads.empty()) answerSubscription(XbSuccess<XbDomainSubscription>{account("a@x.test")});
  container.read(networkRecoveryProvider.notifier())->bump();
  pump();
  EXPECT_EQ(service().subscriptionCalls, expectedReads);
}

INSTANTIATE_TEST_SUITE_P(Statuses, AccountRecovery,
                         ::testing::Values(std::pair{503, 2}, std::pair{404, 1}));

struct AfterFailure {
  const char* name;
  std::function<void(AccountFixture&)> meanwhile;
  bool repeated;
};

TEST_F(AccountFixture, ARecoveryRepeatsAFailedReadOnlyForItsOwnSignIn) {
  const AfterFailure cases[] = {
      {"still signed in", [](AccountFixture&) {}, true},
      {"signing in again", [](AccountFixture& f) { f.session()->beginAttempt(); }, false},
      {"another sign-in", [](AccountFixture& f) { f.signIn("token-b"); }, false},
  };
  for (const AfterFailure& c : cases) {
    SCOPED_TRACE(c.name);
    signIn("token-a");
    container.invalidate(userProfileProvider);
    Subscription watch =
        container.listen(userProfileProvider, [](const container::AsyncValue<XbDomainSubscription>&) {});
    pump();
    const int reads = service().subscriptionCalls;
    answerSubscription(failed<XbDomainSubscription>(serverError(503)));
    c.meanwhile(*this);
    container.read(networkRecoveryProvider.notifier())->bump();
    pump();
    EXPECT_EQ(service().subscriptionCalls, reads + (c.repeated ? 1 : 0));
    if (!service().subscriptionReads.empty())
      answerSubscription(XbSuccess<XbDomainSubscription>{account("a@x.test")});
    watch = {};
    signOut();
  }
}

// A build that stores `storeKeys` in `storeCache`, as a panel read does once it has its answer,
// and leaves its Ref for the reads.
CatalogReadCache* storeCache = nullptr;
std::vector<std::string> storeKeys;
container::Ref storingRef;
const container::Provider<int> cacheStoringProvider("cacheStoringProvider", [](container::Ref ref) {
  for (const std::string& key : storeKeys) storeCache->store<int>({"k", key}, int(key.size()), ref, 10s);
  storingRef = ref;
  return 0;
});

TEST(CatalogReadCache, KeepsSixtyFourEntriesUntilTheirExpiry) {
  korvel::testing::ManualClock clock;
  CatalogReadCache cache(clock);
  container::ProviderContainer c(std::vector<container::Override>{}, nullptr, &clock);
  storeCache = &cache;
  storeKeys.clear();
  for (int i = 0; i < 65; ++i) storeKeys.push_back(std::string(std::size_t(i + 1), 'x'));
  c.read(cacheStoringProvider);
  const container::Ref first = storingRef;
  EXPECT_EQ(cache.size(), 64u);
  EXPECT_FALSE(cache.read<int>({"k", "x"}, first)) << "the oldest went first";
  EXPECT_EQ(cache.read<int>({"k", "xx"}, first), 2);
  EXPECT_FALSE(cache.read<std::string>({"k", "xx"}, first)) << "another type is no hit";
  clock.advance(9s);
  EXPECT_EQ(cache.read<int>({"k", "xx"}, first), 2);
  clock.advance(1s);
  EXPECT_FALSE(cache.read<int>({"k", "xx"}, first)) << "expired at exactly its time to live";
  EXPECT_EQ(cache.size(), 63u) << "a stale entry is removed when read";

  // A build that was replaced stores nothing.
  const container::Ref gone;
  EXPECT_EQ(cache.store<int>({"k", "late"}, 7, gone), 7);
  EXPECT_FALSE(cache.read<int>({"k", "late"}, first));

  // An ordinary rebuild goes to the source and drops the entry; a reload may use it.
  storeKeys = {"fresh"};
  c.invalidate(cacheStoringProvider, true);
  c.read(cacheStoringProvider);
  EXPECT_EQ(cache.read<int>({"k", "fresh"}, storingRef), 5) << "a reload";
  storeKeys.clear();
  c.invalidate(cacheStoringProvider);
  c.read(cacheStoringProvider);
  EXPECT_FALSE(cache.read<int>({"k", "fresh"}, storingRef)) << "a rebuild";
  EXPECT_FALSE(cache.read<int>({"k", "fresh"}, first)) << "dropped";
  // The first build was superseded by the rebuilds: its late answer is handed back, not kept.
  EXPECT_EQ(cache.store<int>({"k", "superseded"}, 8, first), 8);
  EXPECT_FALSE(cache.isFresh({"k", "superseded"}));
  EXPECT_EQ(cache.store<int>({"k", "live"}, 9, storingRef), 9);
  EXPECT_TRUE(cache.isFresh({"k", "live"}));
  storingRef = container::Ref();
  storeCache = nullptr;
}

TEST(ShopPanelScope, IsTheSortedEndpointSetWhateverItsOrderWhenTheCurrentEndpointIsInIt) {
  const std::string a = "https://a.example.org", b = "https://b.example.org", c = "https://c.example.org";
  const std::string all = Json::array({a, b, c}).dump();
  struct Case {
    const char* what;
    std::optional<std::vector<std::string>> raced;
    std::string current;
    std::string expected;
  } cases[] = {
      {"listed b, c, a", std::vector{b, c, a}, a, all},
      {"listed c, a, b", std::vector{c, a, b}, b, all},
      {"the current one elsewhere", std::vector{b, c}, a, Json::array({a}).dump()},
      {"no controller", std::nullopt, c, Json::array({c}).dump()},
      {"no endpoint at all", std::nullopt, "", "[\"\"]"},
  };
  for (const Case& one : cases) {
    container::ProviderContainer container;
    if (one.raced) {
      auto controller = std::make_shared<EndpointRaceController>();
      std::vector<BootstrapEndpoint> endpoints;
      for (const std::string& url : *one.raced) endpoints.push_back(BootstrapEndpoint{.url = url});
      controller->setEndpoints(List<BootstrapEndpoint>(std::move(endpoints)), {});
      container.read(injectedRaceControllerProvider.notifier())->set(controller);
    }
    container.read(apiEndpointProvider.notifier())->set(one.current);
    EXPECT_EQ(container.read(shopPanelScopeProvider), one.expected) << one.what;
  }
}

// ---- invitation and commission ----

XbInviteInfo invite(std::optional<std::string> code) {
  XbInviteInfo info;
  info.code = std::move(code);
  info.registeredCount = 2;
  return info;
}

struct InviteFixture : AccountFixture {
  // One visit of the invitation page: the provider lives while it is watched.
  Subscription visit;
  void open() {
    visit = container.listen(inviteInfoProvider, [](const container::AsyncValue<XbInviteInfo>&) {});
    pump();
  }
  void leave() {
    visit = {};
    pump();
  }
  template <class T>
  void answer(std::deque<async::Completer<XbResult<T>>>& reads, XbResult<T> result) {
    ASSERT_FALSE(reads.empty());
    reads.front().complete(std::move(result));
    reads.pop_front();
    pump();
    pump();
  }
  std::optional<std::string> shownCode() {
    const auto value = container.read(inviteInfoProvider);
    const XbInviteInfo* info = value.valueOrNull();
    return info ? info->code : std::optional<std::string>("<none>");
  }
  std::shared_ptr<CommissionSession> commission() { return container.read(commissionSessionProvider); }
};

TEST_F(InviteFixture, TheCommissionSessionLivesExactlyAsLongAsItsSessionGeneration) {
  signIn("token-a");
  const std::shared_ptr<CommissionSession> first = commission();
  EXPECT_TRUE(first->takeGenerationAllowance());
  container.invalidate(commissionSessionProvider);
  pump();
  EXPECT_EQ(commission(), first) << "a rebuild keeps the session and what it used up";
  EXPECT_FALSE(commission()->generationAllowed());
  EXPECT_EQ(first->generation(), session()->sessionGeneration());

  signOut();
  const std::shared_ptr<CommissionSession> signedOut = commission();
  EXPECT_NE(signedOut, first);
  signIn("token-b");
  const std::shared_ptr<CommissionSession> next = commission();
  EXPECT_NE(next, first);
  EXPECT_NE(next, signedOut);
  EXPECT_TRUE(next->generationAllowed()) << "a new login may generate once again";
  EXPECT_EQ(container.read(commissionReadOwnerProvider), (CommissionReadOwner{next, services.at(0)}));
}

TEST_F(InviteFixture, OnlyTheFirstVisitOfASessionGeneratesAnInviteCode) {
  signIn("token-a");
  open();
  answer(service().inviteReads, XbResult<XbInviteInfo>(XbSuccess<XbInviteInfo>{invite(std::nullopt)}));
  ASSERT_EQ(service().generationCalls, 1);
  answer(service().generations, XbResult<std::string>(XbSuccess<std::string>{"NEW1"}));
  // Read again after the generation.
  answer(service().inviteReads, XbResult<XbInviteInfo>(XbSuccess<XbInviteInfo>{invite("NEW1")}));
  EXPECT_EQ(shownCode(), std::optional<std::string>("NEW1"));
  EXPECT_FALSE(commission()->generationUnconfirmed());
  leave();

  // The code is gone on the panel again: the second visit only reads.
  open();
  answer(service().inviteReads, XbResult<XbInviteInfo>(XbSuccess<XbInviteInfo>{invite(std::nullopt)}));
  EXPECT_EQ(service().generationCalls, 1);
  EXPECT_EQ(shownCode(), std::nullopt);
  leave();
}

TEST_F(InviteFixture, AnUnconfirmedGenerationBlocksTheNextOnesOfTheSession) {
  signIn("token-a");
  open();
  answer(service().inviteReads, XbResult<XbInviteInfo>(XbSuccess<XbInviteInfo>{invite(std::nullopt)}));
  answer(service().generations,
         failed<std::string>(std::make_shared<XbUnconfirmed>("操作结果尚未确认", "generateInviteCode")));
  EXPECT_EQ(shownCode(), std::nullopt) << "the first answer stands";
  EXPECT_TRUE(commission()->generationUnconfirmed());
  // Even an allowance given back cannot generate while the outcome is unknown.
  commission()->giveBackGenerationAllowance();
  EXPECT_FALSE(commission()->takeGenerationAllowance());
  leave();
}

// Leaving the page while the panel answers: the requests lose their validity, the answer goes
// nowhere, and the turn to generate stays for the next visit.
TEST_F(InviteFixture, ADisposedInvitationDropsItsAnswerAndKeepsTheGenerationTurn) {
  signIn("token-a");
  open();
  ASSERT_EQ(service().inviteChecks.size(), 1u);
  const IsActive check = service().inviteChecks.front();
  ASSERT_TRUE(check);
  EXPECT_TRUE(check());
  leave();
  EXPECT_FALSE(check()) << "requests of the gone page are not sent";
  answer(service().inviteReads, XbResult<XbInviteInfo>(XbSuccess<XbInviteInfo>{invite(std::nullopt)}));
  EXPECT_EQ(service().generationCalls, 0);
  EXPECT_TRUE(commission()->generationAllowed());

  open();
  answer(service().inviteReads, XbResult<XbInviteInfo>(XbSuccess<XbInviteInfo>{invite(std::nullopt)}));
  EXPECT_EQ(service().generationCalls, 1);
  leave();
  answer(service().generations, failed<std::string>(sessionEndedError()));
  EXPECT_TRUE(commission()->generationAllowed()) << "a generation cancelled with its page gives the turn back";
}

TEST_F(InviteFixture, NoCodeIsGeneratedBehindACommissionWriteOrItsReview) {
  struct Case {
    const char* what;
    void (*arm)(CommissionSession&);
  };
  const Case cases[] = {
      // Taken while the read runs: reads wait for a write, a write only for the reads' end.
      {"a write that took the slot during the read", [](CommissionSession& s) { ASSERT_TRUE(s.tryBeginWrite()); }},
      {"a write whose outcome is unconfirmed", [](CommissionSession& s) { s.markUnconfirmed("划转", 100); }},
  };
  int session = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    signIn("token-" + std::to_string(++session));
    open();
    c.arm(*commission());
    answer(service().inviteReads, XbResult<XbInviteInfo>(XbSuccess<XbInviteInfo>{invite(std::nullopt)}));
    EXPECT_EQ(service().generationCalls, 0);
    EXPECT_EQ(shownCode(), std::nullopt);
    commission()->endWrite();
    leave();
    signOut();
  }
}

TEST_F(InviteFixture, CommissionReadsWaitForAWriteInFlightAndAreCounted) {
  signIn("token-a");
  ASSERT_TRUE(commission()->tryBeginWrite());
  Subscription records =
      container.listen(commissionRecordsProvider, [](const container::AsyncValue<List<XbCommissionRecord>>&) {});
  pump();
  EXPECT_TRUE(service().recordReads.empty()) << "no read while the write runs";
  commission()->endWrite();
  pump();
  pump();
  ASSERT_EQ(service().recordReads.size(), 1u);
  EXPECT_EQ(commission()->readers(), 1);
  std::optional<QCoro::Task<void>> drained = commission()->readersDrained();
  ASSERT_TRUE(drained);
  answer(service().recordReads, failed<List<XbCommissionRecord>>(serverError(503)));
  EXPECT_EQ(commission()->readers(), 0);
  EXPECT_FALSE(commission()->readersDrained());
  runUntilComplete(std::move(*drained));
  EXPECT_TRUE(container.read(commissionRecordsProvider).hasError()) << "a failed read fails the provider";
}

TEST_F(InviteFixture, AFailedWithdrawMethodReadShowsNoMethods) {
  signIn("token-a");
  for (const auto& methods : {std::optional<List<std::string>>(), std::optional(List<std::string>{"支付宝", "USDT"})}) {
    service().withdrawMethods = methods;
    Subscription watch = container.listen(withdrawConfigProvider, [](const auto&) {});
    container.invalidate(withdrawConfigProvider);
    const List<std::string> shown = runUntilComplete(container.read(withdrawConfigProvider.future()));
    EXPECT_EQ(shown, methods.value_or(List<std::string>()));
  }
}

TEST_F(InviteFixture, SigningOutReloadsTheInvitation) {
  signIn("token-a");
  open();
  answer(service().inviteReads, XbResult<XbInviteInfo>(XbSuccess<XbInviteInfo>{invite("A1")}));
  EXPECT_EQ(shownCode(), std::optional<std::string>("A1"));
  signOut();
  EXPECT_EQ(service().inviteReads.size(), 1u) << "read again for the new session";
  // Answered with a code, so that neither the read nor a generation outlives the test.
  answer(service().inviteReads, XbResult<XbInviteInfo>(XbSuccess<XbInviteInfo>{invite("B2")}));
  leave();
}

TEST_F(InviteFixture, TheShareLinkIsReadOncePerFiveMinutesAndEndpoint) {
  signIn("token-a");
  service().shareLink = XbShareLink{true, "https://a.example/dl", "https://b.example/dl"};
  // Each read is a visit of its own: the page opens, reads and goes, and the provider with it.
  const auto read = [&] {
    std::optional<XbShareLink> link;
    {
      Subscription watch = container.listen(shareLinkProvider, [](const auto&) {});
      link = runUntilComplete(container.read(shareLinkProvider.future()));
    }
    async::drainMicrotasks();
    return *link;
  };
  // Neither the bootstrap nor the library is there yet.
  EXPECT_THROW(read(), ShareServicePreparing);
  EXPECT_EQ(service().shareLinkCalls, 0);

  container.read(bootstrapReadyProvider.notifier())->set(true);
  container.read(apiEndpointProvider.notifier())->set("https://one.example");
  EXPECT_EQ(read(), *service().shareLink);
  clock.advance(299s);
  EXPECT_EQ(read().primaryUrl, "https://a.example/dl");
  EXPECT_EQ(service().shareLinkCalls, 1);
  clock.advance(1s);
  read();
  EXPECT_EQ(service().shareLinkCalls, 2) << "300 s later";
  container.read(apiEndpointProvider.notifier())->set("https://two.example");
  read();
  EXPECT_EQ(service().shareLinkCalls, 3) << "another endpoint";
}

struct NoticeStateFixture : AccountFixture {
  korvel::testing::TempDir temp;
  prefs::PrefsStore prefs{temp.filePath("prefs.json")};
  std::shared_ptr<panelkit::MemoryTokenStorage> tokens = std::make_shared<panelkit::MemoryTokenStorage>();
  container::ProviderContainer& c = container;

  void SetUp() override {
    noticeStore = std::make_shared<const NoticeReadStore>([this] { return &prefs; });
    c.read(injectedTokenStorageProvider.notifier())->set(tokens);
    c.read(bootstrapReadyProvider.notifier())->set(true);
    runUntilComplete(tokens->writeToken("token-a"));
  }
  std::shared_ptr<const XbNoticeState> state() {
    Subscription watch = c.listen(noticeStateProvider, [](const auto&) {});
    c.invalidate(noticeStateProvider);
    return runUntilComplete(c.read(noticeStateProvider.future()));
  }
};

XbNotice panelNotice(std::int64_t id, std::int64_t updatedAt) {
  return XbNotice{id, "t" + std::to_string(id), "c", DateTime::fromSecondsSinceEpoch(1767225600), updatedAt};
}

TEST_F(NoticeStateFixture, EmptyWithoutAReadyPanelOrASignInAndNothingIsAsked) {
  service().notices = List<XbNotice>{panelNotice(1, 10)};
  c.read(bootstrapReadyProvider.notifier())->set(false);
  signIn("token-a");
  for (const bool ready : {false, true}) {
    c.read(bootstrapReadyProvider.notifier())->set(ready);
    if (ready) signOut();
    const auto shown = state();
    EXPECT_TRUE(shown->notices.empty());
    EXPECT_FALSE(shown->hasUnread);
    EXPECT_EQ(shown->owner, QStringLiteral("anon"));
  }
  EXPECT_EQ(service().noticeCalls, 0);
}

// The owner is the digest of the stored token; a mark at the update time reads, a newer edit
// does not; opened notices stay read across fetches and belong to that login only.
TEST_F(NoticeStateFixture, UnreadFollowsTheMarksOfTheSignedInLogin) {
  signIn("token-a");
  service().notices = List<XbNotice>{panelNotice(1, 100), panelNotice(2, 200)};
  const QString owner = QString::fromStdString(userIdHash(std::string("token-a")));
  std::shared_ptr<const XbNoticeState> shown = state();
  EXPECT_EQ(shown->owner, owner);
  EXPECT_EQ(shown->notices.size(), 2u);
  EXPECT_TRUE(shown->hasUnread);

  c.read(noticeReadStoreProvider)->markAllRead(shown->notices, shown->owner);
  const struct {
    std::int64_t updated;
    bool unread;
  } edits[] = {{200, false}, {201, true}};
  for (const auto& edit : edits) {
    service().notices = List<XbNotice>{panelNotice(1, 100), panelNotice(2, edit.updated)};
    EXPECT_EQ(state()->hasUnread, edit.unread) << edit.updated;
  }
  // Another login starts with no marks.
  runUntilComplete(tokens->writeToken("token-b"));
  service().notices = List<XbNotice>{panelNotice(1, 100)};
  shown = state();
  EXPECT_EQ(shown->owner, QString::fromStdString(userIdHash(std::string("token-b"))));
  EXPECT_TRUE(shown->hasUnread);
  // Without a token storage the marks are the anonymous ones.
  c.read(injectedTokenStorageProvider.notifier())->set(nullptr);
  EXPECT_EQ(state()->owner, QStringLiteral("anon"));
}

TEST_F(NoticeStateFixture, AFailedReadFailsWithThePanelErrorAndAnEmptyListIsTheEmptyState) {
  signIn("token-a");
  service().noticeFailure = serverError(503);
  Subscription watch = c.listen(noticeStateProvider, [](const auto&) {});
  c.invalidate(noticeStateProvider);
  try {
    runUntilComplete(c.read(noticeStateProvider.future()));
    ADD_FAILURE() << "the read succeeded";
  } catch (const XbServer& error) {
    EXPECT_EQ(error.statusCode(), 503);
  }
  // Never retried by the container itself.
  const int calls = service().noticeCalls;
  clock.advance(60s);
  EXPECT_EQ(service().noticeCalls, calls);

  service().noticeFailure.reset();
  service().notices = List<XbNotice>{};
  const auto shown = state();
  EXPECT_TRUE(shown->notices.empty());
  EXPECT_EQ(shown->owner, QStringLiteral("anon"));
}

TEST(CompleteOrder, NeedsStatusPeriodAmountAndATradeNumber) {
  OrderSummary full;
  full.tradeNo = "T1";
  full.status = XbOrderStatus::pending;
  full.period = XbPlanPeriod::monthly;
  full.totalAmountYuan = 9.9;
  struct Case {
    const char* name;
    std::function<void(OrderSummary&)> change;
    bool complete;
  };
  const Case cases[] = {
      {"everything", [](OrderSummary&) {}, true},
      {"a free order", [](OrderSummary& o) { o.totalAmountYuan = 0.0; }, true},
      {"no status", [](OrderSummary& o) { o.status.reset(); }, false},
      {"no period", [](OrderSummary& o) { o.period.reset(); }, false},
      {"no amount", [](OrderSummary& o) { o.totalAmountYuan.reset(); }, false},
      {"an empty trade number", [](OrderSummary& o) { o.tradeNo = ""; }, false},
      {"a blank trade number", [](OrderSummary& o) { o.tradeNo = " \t\n"; }, false},
      {"a padded trade number", [](OrderSummary& o) { o.tradeNo = " T1 "; }, true},
  };
  for (const Case& c : cases) {
    OrderSummary order = full;
    c.change(order);
    EXPECT_EQ(!order.isUnverified(), c.complete) << c.name;
  }
}

OrderSummary order(std::string tradeNo, std::optional<XbOrderStatus> status, bool complete = true) {
  OrderSummary summary;
  summary.tradeNo = std::move(tradeNo);
  summary.status = status;
  summary.period = XbPlanPeriod::quarterly;
  if (complete) summary.totalAmountYuan = 30.0;
  return summary;
}

XbResult<XbPagedList<OrderSummary>> page(std::vector<OrderSummary> orders) {
  XbPagedList<OrderSummary> list;
  list.items = List<OrderSummary>(std::move(orders));
  list.page = 1;
  list.pageSize = 20;
  return XbSuccess<XbPagedList<OrderSummary>>{std::move(list)};
}

struct PendingOrderFixture : AccountFixture {
  // Keeps the provider, which is disposed when unwatched, while its read runs.
  Subscription watch;

  // The provider's value once its read is answered with `answer` (no answer: none is asked for).
  QCoro::Task<std::optional<OrderSummary>> readWith(std::optional<XbResult<XbPagedList<OrderSummary>>> answer) {
    watch = container.listen(pendingOrderProvider, [](const container::AsyncValue<std::optional<OrderSummary>>&) {});
    QCoro::Task<std::optional<OrderSummary>> read = container.read(pendingOrderProvider.future());
    pump();
    if (answer) {
      EXPECT_EQ(service().orderCalls, std::vector<std::string>{"1/1/20"});
      if (!service().orderReads.empty()) {
        service().orderReads.front().complete(std::move(*answer));
        service().orderReads.pop_front();
      }
      pump();
    }
    return read;
  }
};

TEST_F(PendingOrderFixture, SignedOutThereIsNoneAndNothingIsAsked) {
  EXPECT_EQ(runUntilComplete(readWith(std::nullopt)), std::nullopt);
  EXPECT_TRUE(service().orderCalls.empty());
}

TEST_F(PendingOrderFixture, OfflineItFailsWithoutAsking) {
  signIn("token-a");
  offline = true;
  container.invalidate(isOfflineProvider);
  try {
    runUntilComplete(readWith(std::nullopt));
    ADD_FAILURE() << "no failure";
  } catch (const XbNetwork& error) {
    EXPECT_EQ(error.message(), "当前离线");
    EXPECT_EQ(error.networkKind(), panelkit::NetworkErrorKind::connectionFailed);
  }
  EXPECT_TRUE(service().orderCalls.empty());
}

TEST_F(PendingOrderFixture, AFailedListFailsWithItsError) {
  signIn("token-a");
  try {
    runUntilComplete(readWith(failed<XbPagedList<OrderSummary>>(serverError(502))));
    ADD_FAILURE() << "no failure";
  } catch (const XbServer& error) {
    EXPECT_EQ(error.statusCode(), 502);
  }
}

TEST_F(PendingOrderFixture, TheFirstCompletePendingOrderIsTheOne) {
  struct Case {
    const char* name;
    std::vector<OrderSummary> orders;
    std::optional<std::string> pending;
  };
  const Case cases[] = {
      {"no orders", {}, std::nullopt},
      {"none pending",
       {order("A", XbOrderStatus::completed), order("B", XbOrderStatus::cancelled)},
       std::nullopt},
      {"the incomplete ones are passed over",
       {order(" ", XbOrderStatus::pending), order("B", XbOrderStatus::pending, false),
        order("C", std::nullopt), order("D", XbOrderStatus::completed), order("E", XbOrderStatus::pending),
        order("F", XbOrderStatus::pending)},
       "E"},
      {"only an incomplete one pending", {order("B", XbOrderStatus::pending, false)}, std::nullopt},
  };
  signIn("token-a");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service().orderCalls.clear();
    container.invalidate(pendingOrderProvider);
    const std::optional<OrderSummary> found = runUntilComplete(readWith(page(c.orders)));
    EXPECT_EQ(found ? std::optional(found->tradeNo) : std::nullopt, c.pending);
  }
}

struct DiskDisplayFixture : AccountFixture {
  korvel::testing::TempDir temp;
  prefs::PrefsStore store{temp.filePath("prefs.json")};
  std::shared_ptr<panelkit::MemoryTokenStorage> tokens = std::make_shared<panelkit::MemoryTokenStorage>();

  void SetUp() override { cache = std::make_shared<PrefsSubscriptionCache>(store); }
  void cacheFor(const std::string& token, XbDomainSubscription subscription) {
    runUntilComplete(cache->save(std::move(subscription), [] { return true; }, token));
  }
  std::optional<AccountDisplay> display() {
    // Disposed when unwatched: kept while it is read.
    Subscription watch =
        container.listen(diskDisplayProvider, [](const container::AsyncValue<std::optional<AccountDisplay>>&) {});
    container.invalidate(diskDisplayProvider);
    return runUntilComplete(container.read(diskDisplayProvider.future()));
  }
};

TEST_F(DiskDisplayFixture, TheCachedAccountOfTheStoredTokenForThisSignIn) {
  struct Case {
    const char* name;
    bool signedIn;
    bool storage;
    std::optional<std::string> stored;
    std::optional<std::string> cachedFor;
    bool shown;
  };
  const Case cases[] = {
      {"cached for the stored token", true, true, "token-a", "token-a", true},
      {"signed out", false, true, "token-a", "token-a", false},
      {"no token storage", true, false, "token-a", "token-a", false},
      {"no token stored", true, true, std::nullopt, "token-a", false},
      {"an empty token", true, true, "", "", false},
      {"cached for another token", true, true, "token-a", "token-b", false},
      {"nothing cached", true, true, "token-a", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* owner : {"token-a", "token-b"}) runUntilComplete(cache->clearOwner(userIdHash(std::string(owner))));
    runUntilComplete(cache->clearOwner(userIdHash(std::string())));
    runUntilComplete(tokens->deleteToken());
    if (c.stored) runUntilComplete(tokens->writeToken(*c.stored));
    if (c.cachedFor) cacheFor(*c.cachedFor, account("someone@example.com"));
    container.read(injectedTokenStorageProvider.notifier())->set(c.storage ? tokens : nullptr);
    if (c.signedIn) signIn("token-a");

    const std::optional<AccountDisplay> shown = display();
    if (c.shown) {
      ASSERT_TRUE(shown);
      EXPECT_EQ(shown->data, maskedSubscription(account("someone@example.com")));
      EXPECT_EQ(shown->revision, session()->sessionGeneration());
      EXPECT_EQ(shown->service, services[0]);
    } else {
      EXPECT_EQ(shown, std::nullopt);
    }
    if (c.signedIn) signOut();
  }
}

TEST_F(DiskDisplayFixture, AFailingServiceGivesNone) {
  container.read(injectedTokenStorageProvider.notifier())->set(tokens);
  runUntilComplete(tokens->writeToken("token-a"));
  cacheFor("token-a", account("someone@example.com"));
  signIn("token-a");
  currentService = 7;  // out of range: the service cannot be built
  container.invalidate(xboardServiceProvider);
  EXPECT_EQ(display(), std::nullopt);
}

struct SuffixCase {
  const char* name;
  std::optional<List<std::string>> answer;
  List<std::string> shown;
  bool failedFlag;
};

TEST_F(AccountFixture, TheSuffixListOrAnEmptyOneWithTheFlag) {
  const SuffixCase cases[] = {
      {"a list", List<std::string>{"example.com", "example.org"}, List<std::string>{"example.com", "example.org"},
       false},
      {"a failure", std::nullopt, List<std::string>{}, true},
      {"an empty list", List<std::string>{}, List<std::string>{}, false},
  };
  for (const SuffixCase& c : cases) {
    SCOPED_TRACE(c.name);
    container.invalidate(emailSuffixesProvider);
    QCoro::Task<List<std::string>> read = container.read(emailSuffixesProvider.future());
    pump();
    ASSERT_EQ(service().suffixReads.size(), 1u);
    service().suffixReads.front().complete(c.answer ? XbResult<List<std::string>>(XbSuccess<List<std::string>>{*c.answer})
                                                    : failed<List<std::string>>(serverError(500)));
    service().suffixReads.pop_front();
    pump();
    EXPECT_EQ(runUntilComplete(std::move(read)), c.shown);
    EXPECT_EQ(container.read(suffixLookupFailedProvider), c.failedFlag);
  }
}

TEST_F(AccountFixture, AFailedSuffixListIsReadAgainWhenTheNetworkComesBack) {
  Subscription watch = container.listen(emailSuffixesProvider, [](const container::AsyncValue<List<std::string>>&) {});
  pump();
  service().suffixReads.front().complete(failed<List<std::string>>(
      std::make_shared<XbNetwork>("offline", panelkit::NetworkErrorKind::connectionFailed)));
  service().suffixReads.pop_front();
  pump();
  EXPECT_TRUE(container.read(suffixLookupFailedProvider));
  container.read(networkRecoveryProvider.notifier())->bump();
  pump();
  ASSERT_EQ(service().suffixReads.size(), 1u);
  service().suffixReads.front().complete(XbSuccess<List<std::string>>{List<std::string>{"example.com"}});
  service().suffixReads.pop_front();
  pump();
  EXPECT_EQ(container.read(emailSuffixesProvider).requireValue(), List<std::string>{"example.com"});
  EXPECT_FALSE(container.read(suffixLookupFailedProvider));
}

}  // namespace
}  // namespace korvel::xboard
