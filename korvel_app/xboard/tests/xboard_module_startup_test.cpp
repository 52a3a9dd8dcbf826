#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <qpa/qwindowsysteminterface.h>
#include <gtest/gtest.h>

#include "korvel_app/xboard/models/bootstrap_envelope.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/sdk/secure_storage_token_storage.h"
#include "korvel_app/xboard/services/bootstrap_fetcher.h"
#include "korvel_app/xboard/tests/sealed_document.h"
#include "korvel_app/xboard/xboard_module.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/xboard_sdk.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

DocumentKey startKey() { return testing::documentKey(0x42); }

std::string envelopeFor(const std::string& api) {
  const std::string plain = R"({"api_endpoints":[")" + api + R"("],"subscription_endpoints":["https://sub.example.test"]})";
  const std::string sealed = testing::toBase64(testing::sealedBytes(startKey(), kBootstrapContext, plain, "nonce-bytes!"));
  return BootstrapEnvelope{.schemaVersion = 1, .encrypted = sealed}.toJson().dump();
}

struct StartupCase {
  const char* name;
  std::optional<std::string> cache;  // the stored document
  std::optional<std::string> asset;  // the fallback asset
  std::string fixedBase;
  std::string expectedBase;
  std::vector<std::string> expectedEndpoints;
  // By name: printed bytes would read the struct's padding.
  friend void PrintTo(const StartupCase& c, std::ostream* os) { *os << c.name; }
};

class StartupTest : public ::testing::TestWithParam<StartupCase> {
 protected:
  korvel::testing::TempDir dir;
  korvel::testing::ManualClock clock;
  prefs::PrefsStore prefs{dir.path() + "/prefs.json"};
  container::ProviderContainer container{{}, nullptr, &clock};
  std::shared_ptr<panelkit::XBoardSDK> sdk = std::make_shared<panelkit::XBoardSDK>();
  XboardModule module{container, prefs, clock, [](http::CancelToken) -> QCoro::Task<bool> { co_return false; }};

  void writeAsset(const std::string& text) {
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/flavors/brand_a/assets"));
    QFile file(dir.path() + "/flavors/brand_a/assets/fallback.bin");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qsizetype(text.size()));
  }
};

TEST_P(StartupTest, LibraryStartsOnTheFirstUsableSource) {
  const StartupCase& c = GetParam();
  if (c.cache) {
    ASSERT_TRUE(prefs.setString(kBootstrapCacheKey, *c.cache).ok());
  }
  if (c.asset) writeAsset(*c.asset);
  startup::XboardConfig config = startup::XboardConfig::placeholder();
  config.flavorId = "brand_a";
  config.apiBaseUrl = c.fixedBase;
  config.subscriptionBaseUrl = "https://sub-fixed.example.test";
  config.bootstrapKey = startKey();
  XboardStartup startup{.sdk = sdk,
                        .tokenStorage = std::make_shared<panelkit::MemoryTokenStorage>(),
                        .assetsDir = dir.path(),
                        .platformLocale = "en_US"};
  korvel::testing::runUntilComplete(module.bootstrap(config, std::move(startup)));

  EXPECT_TRUE(sdk->isInitialized());
  EXPECT_EQ(sdk->httpService().baseUrl(), c.expectedBase);
  EXPECT_EQ(container.read(apiEndpointProvider), c.expectedBase);
  EXPECT_TRUE(container.read(bootstrapReadyProvider));
  EXPECT_EQ(container.read(xboardSdkProvider), sdk);
  ASSERT_TRUE(module.raceController());
  EXPECT_EQ(container.read(injectedRaceControllerProvider), module.raceController());
  std::vector<std::string> urls;
  for (const BootstrapEndpoint& endpoint : module.raceController()->endpoints()) urls.push_back(endpoint.url);
  EXPECT_EQ(urls, c.expectedEndpoints);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, StartupTest,
    ::testing::Values(
        StartupCase{"cache_first", envelopeFor("https://cache.example.test"), envelopeFor("https://asset.example.test"),
                    "https://fixed.example.test", "https://cache.example.test", {"https://cache.example.test"}},
        StartupCase{"then_asset", std::nullopt, envelopeFor("https://asset.example.test"), "https://fixed.example.test",
                    "https://asset.example.test", {"https://asset.example.test"}},
        StartupCase{"damaged_cache_then_asset", std::string("not a document"), envelopeFor("https://asset.example.test"),
                    "https://fixed.example.test", "https://asset.example.test", {"https://asset.example.test"}},
        StartupCase{"then_fixed_base", std::nullopt, std::nullopt, "https://fixed.example.test",
                    "https://fixed.example.test", {"https://fixed.example.test"}},
        StartupCase{"fixed_base_with_user_information", std::nullopt, std::string("garbage"),
                    "https://user:pw@fixed.example.test", "https://user:pw@fixed.example.test", {}}),
    [](const ::testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });

// A monitor that reports the kinds the test sets.
class KindsMonitor final : public ConnectivityMonitor {
 public:
  InterfaceKinds kinds;
  explicit KindsMonitor(InterfaceKinds kinds) : kinds(std::move(kinds)) {}
  InterfaceKinds currentKinds() override { return kinds; }
  async::Stream<InterfaceKinds> changes() override { return _reports.stream(); }
  void report(InterfaceKinds now) {
    kinds = now;
    _reports.add(kinds);
  }

 private:
  async::StreamController<InterfaceKinds> _reports;
};

// The first pass over a token storage and preferences as a start finds them. The machine is
// offline: a sign-in's subscription sync waits instead of reaching out.
struct FirstPassBed {
  korvel::testing::TempDir dir;
  korvel::testing::ManualClock clock;
  prefs::PrefsStore prefs{dir.path() + "/prefs.json"};
  std::shared_ptr<KindsMonitor> monitor = std::make_shared<KindsMonitor>(InterfaceKinds{"none"});
  container::ProviderContainer container{
      {xboardConnectivityClientProvider.overrideWithBuild(
          [this](container::Ref) -> std::shared_ptr<ConnectivityMonitor> { return monitor; })},
      nullptr,
      &clock};
  // Held as the application holds it: the offline state is known before the first pass.
  Subscription connectivity = container.listen(xboardConnectivityProvider, [](const auto&) {});
  std::shared_ptr<panelkit::XBoardSDK> sdk = std::make_shared<panelkit::XBoardSDK>();
  std::shared_ptr<panelkit::MemoryTokenStorage> storage = std::make_shared<panelkit::MemoryTokenStorage>();
  // The panel's fixed base.
  std::string base = "https://fixed.example.test";
  int passes = 0;
  // Set: the remote pass waits for its token to be cancelled and records the reason.
  bool waitForCancel = false;
  std::vector<std::string> cancelReasons;
  std::unique_ptr<XboardModule> module =
      std::make_unique<XboardModule>(container, prefs, clock, [this](http::CancelToken token) -> QCoro::Task<bool> {
        ++passes;
        if (waitForCancel) {
          async::Completer<void> cancelled;
          Subscription watch = token.onCancel([&] { cancelled.complete(); });
          co_await cancelled.future();
          cancelReasons.push_back(token.reason());
        }
        co_return false;
      });

  void start(std::shared_ptr<panelkit::TokenStorage> tokenStorage) {
    startup::XboardConfig config = startup::XboardConfig::placeholder();
    config.apiBaseUrl = base;
    config.subscriptionBaseUrl = base;
    // The races' endpoints never answer, at once.
    XboardStartup startup{.sdk = sdk,
                          .tokenStorage = std::move(tokenStorage),
                          .platformLocale = "en_US",
                          .allowLoopbackHttp = base.starts_with("http://"),
                          .probe = [](std::string, http::CancelToken) -> QCoro::Task<bool> { co_return false; }};
    pump();
    korvel::testing::runUntilComplete(module->bootstrap(config, std::move(startup)));
  }
  void pump() { clock.advance(std::chrono::milliseconds(0)); }
  // A sign-out's state changes at once; its cleanup runs on. A test that ends before the cleanup
  // leaves its tasks suspended, holding the container.
  void finishSignOut() { korvel::testing::runUntilComplete(module->authState()->clearSession(false)); }
  std::optional<std::uint64_t> deferredSync() const { return module->subscriptionTriggers()->deferredRevision(); }
};

struct SessionStart : ::testing::Test, FirstPassBed {};

TEST_F(SessionStart, AStoredTokenIsRestoredAndWithoutTokenOrConsentItIsTheFirstLaunch) {
  struct Case {
    const char* name;
    std::optional<std::string> token;
    std::optional<bool> consent;
    bool firstLaunch;
    bool signedIn;
  };
  const Case cases[] = {
      {"nothing stored", std::nullopt, std::nullopt, true, false},
      {"consent only", std::nullopt, true, false, false},
      {"consent refused", std::nullopt, false, true, false},
      {"token only", "stored-token", std::nullopt, false, true},
      {"token and consent", "stored-token", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FirstPassBed fresh;
    if (c.token) korvel::testing::runUntilComplete(fresh.storage->writeToken(*c.token));
    if (c.consent) {
      ASSERT_TRUE(fresh.prefs.setBool(kConsentKey, *c.consent).ok());
    }
    fresh.start(fresh.storage);
    EXPECT_EQ(fresh.container.read(firstLaunchProvider), c.firstLaunch);
    const std::shared_ptr<AuthStateNotifier> auth = fresh.container.read(injectedAuthStateProvider);
    ASSERT_TRUE(auth);
    EXPECT_EQ(auth, fresh.module->authState());
    EXPECT_EQ(auth->state(), c.signedIn ? AuthState::authenticated : AuthState::unauthenticated);
    if (c.signedIn) {
      EXPECT_EQ(auth->boundRevision(), fresh.sdk->sessionRevision().revision) << "bound to the library's session";
    }
  }
}

TEST_F(SessionStart, AStorageThatCannotReadRestoresNothingAndTellsNoFirstLaunch) {
  const auto unavailable = std::make_shared<UnavailableTokenStorage>();
  start(unavailable);
  EXPECT_FALSE(container.read(firstLaunchProvider));
  ASSERT_TRUE(module->authState());
  EXPECT_EQ(module->authState()->state(), AuthState::unauthenticated);
  EXPECT_EQ(container.read(injectedTokenStorageProvider), unavailable);
  EXPECT_TRUE(sdk->isInitialized()) << "the library starts all the same";
}

TEST_F(SessionStart, SigningOutOfTheRestoredSessionCancelsTheRunningPassAsEnded) {
  korvel::testing::runUntilComplete(storage->writeToken("stored-token"));
  start(storage);
  ASSERT_EQ(module->authState()->state(), AuthState::authenticated);
  waitForCancel = true;
  async::detach(module->bootstrapAsync());
  pump();
  ASSERT_TRUE(module->asyncGate().running());
  // The library's session ends: the sign-in state follows, and the watch ends the pass.
  korvel::testing::runUntilComplete(sdk->clearSessionIfRevision(sdk->sessionRevision().revision));
  korvel::testing::processEventsUntil([&] { return !module->asyncGate().running(); }, std::chrono::seconds(10));
  EXPECT_EQ(module->authState()->state(), AuthState::unauthenticated);
  EXPECT_EQ(cancelReasons, std::vector<std::string>{std::string(kSessionEndedReason)});
  EXPECT_TRUE(module->asyncGate().failed());
  finishSignOut();
}

TEST_F(SessionStart, ASignInWhileOfflineWaitsForTheNetworkAndASignOutForgetsIt) {
  korvel::testing::runUntilComplete(storage->writeToken("stored-token"));
  start(storage);
  ASSERT_TRUE(container.read(isOfflineProvider));
  const std::shared_ptr<AuthStateNotifier> auth = module->authState();
  ASSERT_EQ(auth->state(), AuthState::authenticated);
  EXPECT_EQ(deferredSync(), std::uint64_t(auth->sessionGeneration())) << "the restored sign-in waits for the network";
  // A confirmed recovery while the network is still away leaves it waiting for this sign-in.
  module->onRecoveryConfirmed(1);
  EXPECT_EQ(deferredSync(), std::uint64_t(auth->sessionGeneration()));
  korvel::testing::runUntilComplete(sdk->clearSessionIfRevision(sdk->sessionRevision().revision));
  korvel::testing::processEventsUntil([&] { return auth->state() == AuthState::unauthenticated; },
                                      std::chrono::seconds(10));
  EXPECT_EQ(deferredSync(), std::nullopt) << "the sign-out forgets it";
  finishSignOut();
}

// A panel on loopback that hangs up on every connection and counts them.
struct HangingUpPanel {
  QTcpServer server;
  int connections = 0;
  HangingUpPanel() {
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = server.nextPendingConnection()) {
        ++connections;
        socket->close();
        socket->deleteLater();
      }
    });
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(server.serverPort()); }
};

TEST(WaitingSync, RunsWhenTheSubscriptionIsAdoptedTheAppResumesOrARecoveryIsConfirmedOnline) {
  const std::pair<const char*, void (*)(XboardModule&)> events[] = {
      {"subscription endpoint adopted", [](XboardModule& module) { module.onSubscriptionAdopted(); }},
      {"resumed", [](XboardModule& module) { module.didChangeAppLifecycleState(AppLifecycleState::resumed); }},
      {"recovery confirmed", [](XboardModule& module) { module.onRecoveryConfirmed(1); }},
  };
  for (const auto& [name, event] : events) {
    SCOPED_TRACE(name);
    HangingUpPanel panel;
    ASSERT_TRUE(panel.server.isListening());
    FirstPassBed bed;
    bed.base = panel.base();
    korvel::testing::runUntilComplete(bed.storage->writeToken("stored-token"));
    bed.start(bed.storage);
    const auto generation = std::uint64_t(bed.module->authState()->sessionGeneration());
    ASSERT_EQ(bed.deferredSync(), generation);
    event(*bed.module);
    EXPECT_EQ(bed.deferredSync(), generation) << "offline, it waits on";

    bed.monitor->report({"wifi"});
    ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !bed.container.read(isOfflineProvider); },
                                                    std::chrono::seconds(10)));
    EXPECT_EQ(bed.deferredSync(), generation) << "the interface alone runs nothing";
    event(*bed.module);
    EXPECT_EQ(bed.deferredSync(), std::nullopt);
    // The sync reaches the panel; waiting for it keeps its pass inside the test.
    korvel::testing::runUntilComplete(bed.container.read(subscriptionServiceProvider)->sync());
    EXPECT_GE(panel.connections, 1);
  }
}

TEST_F(SessionStart, WithoutAStoredTokenNoSyncWaits) {
  start(storage);
  EXPECT_EQ(module->authState()->state(), AuthState::unauthenticated);
  EXPECT_EQ(deferredSync(), std::nullopt);
}

void becomeApplicationState(Qt::ApplicationState state) {
  QWindowSystemInterface::handleApplicationStateChanged(state, true);
  QWindowSystemInterface::flushWindowSystemEvents();
  QCoreApplication::processEvents();
}

TEST_F(SessionStart, TheApplicationsStateChangesReachTheModule) {
  becomeApplicationState(Qt::ApplicationInactive);
  start(storage);
  async::detach(module->bootstrapAsync());
  pump();
  ASSERT_EQ(passes, 1);
  ASSERT_TRUE(module->asyncGate().failed());
  // Each step: the state the application takes, the clock moved before it, the passes so far.
  struct Step {
    Qt::ApplicationState state;
    std::chrono::seconds before;
    int passes;
  };
  const Step steps[] = {
      {Qt::ApplicationActive, std::chrono::seconds(0), 2},     // to the foreground: a failed pass again
      {Qt::ApplicationHidden, std::chrono::seconds(11), 2},    // hidden: nothing
      {Qt::ApplicationActive, std::chrono::seconds(0), 3},     // back, more than 10 s after the last
      {Qt::ApplicationSuspended, std::chrono::seconds(5), 3},  // suspended: nothing
      {Qt::ApplicationActive, std::chrono::seconds(0), 3},     // back within 10 s: not yet
      {Qt::ApplicationInactive, std::chrono::seconds(11), 3},
      {Qt::ApplicationActive, std::chrono::seconds(0), 4},     // the third and last retry
      {Qt::ApplicationInactive, std::chrono::seconds(11), 4},
      {Qt::ApplicationActive, std::chrono::seconds(0), 4},     // no fourth
  };
  for (const Step& step : steps) {
    clock.advance(step.before);
    becomeApplicationState(step.state);
    pump();
    EXPECT_EQ(passes, step.passes) << "after state " << int(step.state);
  }
  EXPECT_EQ(module->asyncGate().retries(), 3);
}

TEST(LifecycleState, EachApplicationStateHasItsLifecycleState) {
  const std::pair<Qt::ApplicationState, AppLifecycleState> cases[] = {
      {Qt::ApplicationActive, AppLifecycleState::resumed},
      {Qt::ApplicationInactive, AppLifecycleState::inactive},
      {Qt::ApplicationHidden, AppLifecycleState::hidden},
      {Qt::ApplicationSuspended, AppLifecycleState::paused},
  };
  for (const auto& [state, lifecycle] : cases) EXPECT_EQ(lifecycleStateOf(state), lifecycle) << int(state);
}

}  // namespace
}  // namespace korvel::xboard
