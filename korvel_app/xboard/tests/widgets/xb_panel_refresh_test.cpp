// The account and node refreshes of the panel tabs, against the real sign-in state, the real
// subscription sync over small doubles, and toasts on a shown window.

#include <gtest/gtest.h>

#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>

#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/tests/services/sync_doubles.h"
#include "korvel_app/xboard/widgets/xb_panel_refresh.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/completer.h"
#include "platform/container/container.h"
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
using O = XbSyncOutcome;

XbDomainSubscription refreshAccount(std::optional<DateTime> expiredAt = std::nullopt) {
  XbDomainSubscription s;
  s.email = "alice@example.com";
  s.planId = 3;
  s.totalBytes = 100;
  s.usedBytes = 10;
  s.expiredAt = expiredAt;
  return s;
}

struct RefreshFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  korvel::testing::TempDir temp;
  fs::path root = fs::path(temp.path().toStdString());
  std::shared_ptr<testing::FakeProfileHost> host = std::make_shared<testing::FakeProfileHost>(root / "profiles");
  std::shared_ptr<testing::FakePanel> panel = std::make_shared<testing::FakePanel>();
  std::shared_ptr<MarletProfileSyncPort> port = std::make_shared<MarletProfileSyncPort>(host, clock);
  std::shared_ptr<XboardDatabase> database = std::make_shared<XboardDatabase>([dir = root.string()] { return dir; });
  // What the next download answers.
  EncryptedSubscriptionResult download{.content = "proxies: []\n", .url = "https://sub.test/s/encrypted/t"};
  int downloads = 0;

  // The account read: answered with `profiles` in turn (the last one again), or failing.
  std::vector<XbDomainSubscription> profiles{refreshAccount()};
  bool profileFails = false;
  std::optional<async::Completer<void>> profileGate;
  int profileReads = 0;

  container::ProviderContainer container{
      {userProfileProvider.overrideWithBuild([this](container::Ref) -> QCoro::Task<XbDomainSubscription> {
         const std::size_t index = std::min<std::size_t>(profileReads++, profiles.size() - 1);
         if (profileGate) {
           auto gate = *profileGate;
           co_await gate;
         }
         if (profileFails) throw XbServer("down", 503);
         co_return XbDomainSubscription(profiles[index]);
       }),
       subscriptionServiceProvider.overrideWithBuild(
           [this](container::Ref ref) -> std::shared_ptr<XboardSubscriptionService> { return makeSync(ref); })},
      nullptr,
      &clock};

  QWidget window;
  QWidget* tab = nullptr;

  std::shared_ptr<XboardSubscriptionService> makeSync(const container::Ref& ref) {
    container::ProviderContainer& c = ref.container();
    SubscriptionSyncHooks hooks;
    hooks.revision = [&c]() -> std::uint64_t {
      const auto auth = c.read(injectedAuthStateProvider);
      return auth ? std::uint64_t(auth->sessionGeneration()) : 0;
    };
    hooks.outcomeSink = [&c](O outcome, std::uint64_t at) {
      c.read(subscriptionSyncStatusProvider.notifier())->report(outcome, at);
    };
    hooks.markLoading = [] {};
    hooks.subscriptionEndpoints = [] { return std::vector<BootstrapEndpoint>{}; };
    hooks.regionSplit = [] { return false; };
    hooks.winnerReporter = [](const std::string&) {};
    hooks.listedProfileIds = [this]() -> QCoro::Task<std::vector<std::int64_t>> {
      std::vector<std::int64_t> ids;
      for (const auto& [id, p] : host->rows) ids.push_back(id);
      co_return ids;
    };
    hooks.report = [](std::exception_ptr, std::string) {};
    auto service = XboardSubscriptionService::create(
        panel,
        [this](std::string, http::CancelToken, std::vector<BootstrapEndpoint>,
               bool) -> QCoro::Task<EncryptedSubscriptionResult> {
          ++downloads;
          co_return EncryptedSubscriptionResult(download);  // a copy: co_return moves from an lvalue
        },
        port, database, [this]() -> QCoro::Task<std::optional<std::string>> { co_return std::optional<std::string>(token); }, hooks,
        {.clock = &clock});
    ref.onDispose([service] { service->dispose(); });
    return service;
  }
  std::optional<std::string> token = std::string("token-a");

  void SetUp() override {
    panel->url = XbResult<std::string>(XbSuccess<std::string>{"https://panel.test/s/t"});
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
    window.resize(500, 400);
    tab = new QWidget(&window);
    tab->setGeometry(window.rect());
    window.show();
  }
  void TearDown() override {
    if (QWidget* toast = XbCenterToast::current()) delete toast;
    container.invalidate(subscriptionServiceProvider);
    pump();
    runUntilComplete(database->close());
  }

  void pump() { clock.advance(0ms); }
  std::shared_ptr<AuthStateNotifier> session() { return container.read(authStateProvider.notifier())->session(); }
  void signIn(std::string t) {
    token = t;
    ASSERT_TRUE(runUntilComplete(session()->establish(std::nullopt, t)));
    pump();
  }
  // The text of the toast on screen, "" without one.
  static QString toast() {
    QWidget* shown = XbCenterToast::current();
    return shown ? shown->accessibleName() : QString();
  }
  static void clearToast() {
    if (QWidget* shown = XbCenterToast::current()) delete shown;
  }
  // Runs the loop and the container's clock until `done`.
  bool settle(const std::function<bool()>& done) {
    return processEventsUntil(
        [&] {
          pump();
          return done();
        },
        10s);
  }
  template <class T>
  void finish(QCoro::Task<T> task) {
    TaskProbe probe(std::move(task));
    ASSERT_TRUE(settle([&] { return probe.done(); }));
    probe.get();
  }
  // Loads the account once, as the tab does before any refresh.
  void loadAccount() {
    runUntilComplete(container.read(userProfileProvider.future()));
    pump();
  }
};

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

TEST_F(RefreshFixture, AnAccountRefreshCoolsDownForAMinuteUnlessForced) {
  signIn("token-a");
  loadAccount();
  int updateChecks = 0;
  int refreshed = 0;
  XbAccountRefresh refresh(container, tab,
                           {.updateCheck = [&]() -> QCoro::Task<void> {
                              ++updateChecks;
                              co_return;
                            },
                            .refreshed = [&] { ++refreshed; }},
                           clock);
  finish(refresh.reloadAccount(false));
  EXPECT_EQ(toast(), q("个人信息已安全更新"));
  EXPECT_EQ(profileReads, 2);
  EXPECT_EQ(updateChecks, 1);
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(refresh.throttle().secondsLeft(), 60);
  EXPECT_FALSE(refresh.refreshing());

  clock.advance(30s);
  finish(refresh.reloadAccount(false));
  EXPECT_EQ(toast(), q("信息刚刷新过，请稍后再试"));
  EXPECT_EQ(profileReads, 2);
  EXPECT_EQ(refresh.throttle().secondsLeft(), 30);

  // A forced refresh reads through the cool-down, without the update check and without
  // starting a new cool-down.
  finish(refresh.reloadAccount(true));
  EXPECT_EQ(toast(), q("个人信息已安全更新"));
  EXPECT_EQ(profileReads, 3);
  EXPECT_EQ(updateChecks, 1);
  EXPECT_EQ(refreshed, 1);
  EXPECT_EQ(refresh.throttle().secondsLeft(), 30);

  clock.advance(30s);
  EXPECT_FALSE(refresh.throttle().isThrottled());
  finish(refresh.reloadAccount(false));
  EXPECT_EQ(profileReads, 4);

  // A sign-out ends the cool-down.
  EXPECT_TRUE(refresh.throttle().isThrottled());
  runUntilComplete(session()->clearSession(false));
  pump();
  EXPECT_FALSE(refresh.throttle().isThrottled());
  EXPECT_EQ(refresh.throttle().secondsLeft(), 0);
}

TEST_F(RefreshFixture, OfflineOnlyTheOfflineToastAndNoRequest) {
  signIn("token-a");
  loadAccount();
  container.read(interfaceUnavailableProvider.notifier())->set(true);
  XbAccountRefresh account(container, tab, {}, clock);
  finish(account.reloadAccount(false));
  EXPECT_EQ(toast(), q(kRefreshOfflineText));
  EXPECT_EQ(profileReads, 1);
  clearToast();
  XbNodeRefresh nodes(container, tab, {}, clock);
  finish(nodes.refreshNodes());
  EXPECT_EQ(toast(), q(kRefreshOfflineText));
  EXPECT_EQ(panel->urlReads, 0);
  EXPECT_FALSE(account.throttle().isThrottled());
  EXPECT_FALSE(nodes.throttle().isThrottled());
}

TEST_F(RefreshFixture, NothingRunsSignedOut) {
  XbAccountRefresh account(container, tab, {}, clock);
  XbNodeRefresh nodes(container, tab, {}, clock);
  finish(account.reloadAccount(true));
  finish(nodes.refreshNodes());
  EXPECT_EQ(toast(), QString());
  EXPECT_EQ(profileReads, 0);
  EXPECT_EQ(panel->urlReads, 0);
}

TEST_F(RefreshFixture, AFailedAccountReadShowsItsToastOnlyOnTheActiveTab) {
  signIn("token-a");
  loadAccount();
  bool active = false;
  XbAccountRefresh refresh(container, tab, {.isActiveTab = [&] { return active; }}, clock);
  profileFails = true;
  finish(refresh.reloadAccount(false));
  EXPECT_EQ(toast(), QString());
  EXPECT_FALSE(refresh.throttle().isThrottled());
  active = true;
  finish(refresh.reloadAccount(false));
  EXPECT_EQ(toast(), q("个人信息刷新失败，请稍后重试"));
  EXPECT_FALSE(refresh.refreshing());
}

TEST_F(RefreshFixture, ASignInChangeDuringTheAccountReadShowsNothing) {
  const struct {
    const char* name;
    bool fails;
    std::function<void(RefreshFixture&)> meanwhile;
  } cases[] = {{"a sign-out, the read answering", false, [](RefreshFixture& f) {
                  runUntilComplete(f.session()->clearSession(false));
                }},
               {"a new sign-in, the read failing", true, [](RefreshFixture& f) { f.signIn("token-b"); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    signIn("token-a");
    loadAccount();
    XbAccountRefresh refresh(container, tab, {}, clock);
    profileGate = async::Completer<void>();
    TaskProbe probe(refresh.reloadAccount(false));
    pump();
    EXPECT_TRUE(refresh.refreshing());
    c.meanwhile(*this);
    profileFails = c.fails;
    profileGate->complete();
    profileGate.reset();
    ASSERT_TRUE(settle([&] { return probe.done(); }));
    EXPECT_EQ(toast(), QString());
    EXPECT_FALSE(refresh.throttle().isThrottled());
    // The change of the sign-in freed the tab for the next refresh.
    EXPECT_FALSE(refresh.refreshing());
    EXPECT_FALSE(refresh.forced());
    profileFails = false;
    runUntilComplete(session()->clearSession(false));
    pump();
  }
}

TEST_F(RefreshFixture, ANodeRefreshSyncsThenCoolsDown) {
  signIn("token-a");
  loadAccount();
  int repaints = 0;
  XbNodeRefresh refresh(container, tab, [&] { ++repaints; }, clock);
  finish(refresh.refreshNodes());
  EXPECT_EQ(toast(), q("节点信息已安全更新"));
  EXPECT_EQ(downloads, 1);
  // Its start and its end; then each second of the countdown.
  EXPECT_EQ(repaints, 2);
  clock.advance(1s);
  EXPECT_EQ(repaints, 3);
  EXPECT_EQ(refresh.throttle().secondsLeft(), 59);
  EXPECT_EQ(container.read(subscriptionSyncStatusProvider)->outcome, O::ok);
  EXPECT_TRUE(refresh.throttle().isThrottled());
  EXPECT_FALSE(refresh.refreshing());
  // The account was fine: no second read.
  EXPECT_EQ(profileReads, 1);

  clock.advance(58s);
  finish(refresh.refreshNodes());
  EXPECT_EQ(toast(), q("节点刚刷新过，请稍后再试"));
  EXPECT_EQ(downloads, 1);
  clock.advance(1s);
  finish(refresh.refreshNodes());
  EXPECT_EQ(downloads, 2);
}

TEST_F(RefreshFixture, ANodeRefreshShowsTheSyncOutcomeAndDoesNotCoolDown) {
  using F = EncryptedSubscriptionFailure;
  const struct {
    F failure;
    const char* text;
  } cases[] = {{F::trafficExhausted, "本周期流量已用尽，请重置流量或更改套餐"},
               {F::subscriptionExpired, "套餐已过期，请前往续费 / 购买"},
               {F::noActivePlan, "当前套餐无可用线路，请购买套餐"},
               {F::unauthorized, "登录已过期，请重新登录"}};
  signIn("token-a");
  loadAccount();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    clearToast();
    download = {.failure = c.failure};
    XbNodeRefresh refresh(container, tab, {}, clock);
    finish(refresh.refreshNodes());
    EXPECT_EQ(toast(), q(c.text));
    EXPECT_FALSE(refresh.throttle().isThrottled());
    EXPECT_FALSE(refresh.refreshing());
  }
  // A failed sync, with the panel unreachable.
  clearToast();
  panel->url = XbResult<std::string>(testing::networkFailure());
  panel->subscription = XbResult<XbDomainSubscription>(testing::networkFailure());
  XbNodeRefresh refresh(container, tab, {}, clock);
  finish(refresh.refreshNodes());
  EXPECT_EQ(toast(), q("节点信息刷新失败，请稍后重试"));
}

TEST_F(RefreshFixture, ANodeRefreshOfAnExpiredAccountReadsItOnceMore) {
  signIn("token-a");
  profiles = {refreshAccount(DateTime::now()), refreshAccount()};
  loadAccount();
  XbNodeRefresh refresh(container, tab, {}, clock);
  const DateTime expiredAt = profiles[0].expiredAt.value();
  finish(refresh.refreshNodes());
  EXPECT_EQ(profileReads, 2);
  // The expired account is held for this sign-in while it is read again.
  const HeldSubscription held = container.read(nodeProfileHoldProvider);
  ASSERT_TRUE(held.subscription);
  EXPECT_EQ(held.subscription->expiredAt, expiredAt);
  EXPECT_EQ(held.revision, std::uint64_t(session()->sessionGeneration()));
  EXPECT_EQ(toast(), q("节点信息已安全更新"));
  EXPECT_TRUE(refresh.throttle().isThrottled());

  // The re-read failing: its own toast, and no cool-down.
  clock.advance(60s);
  profiles = {refreshAccount(DateTime::now())};
  container.invalidate(userProfileProvider);
  loadAccount();
  profileFails = true;
  finish(refresh.refreshNodes());
  EXPECT_EQ(toast(), q("账号资料未能更新，请稍后重试"));
  EXPECT_FALSE(refresh.throttle().isThrottled());
}

TEST_F(RefreshFixture, ANodeRefreshOvertakenByANewSignInWritesAndShowsNothing) {
  signIn("token-a");
  loadAccount();
  XbNodeRefresh refresh(container, tab, {}, clock);
  panel->urlGate = async::Completer<void>();
  TaskProbe probe(refresh.refreshNodes());
  ASSERT_TRUE(settle([&] { return panel->urlReads == 1; }));
  EXPECT_TRUE(refresh.refreshing());
  // A second tap while it runs does nothing.
  finish(refresh.refreshNodes());
  EXPECT_EQ(panel->urlReads, 1);

  signIn("token-b");
  panel->urlGate->complete();
  ASSERT_TRUE(settle([&] { return probe.done(); }));
  EXPECT_EQ(toast(), QString());
  EXPECT_FALSE(refresh.throttle().isThrottled());
  EXPECT_EQ(container.read(subscriptionSyncStatusProvider), std::nullopt);
  EXPECT_FALSE(refresh.refreshing());
  EXPECT_EQ(downloads, 0);
}

}  // namespace
}  // namespace korvel::xboard
