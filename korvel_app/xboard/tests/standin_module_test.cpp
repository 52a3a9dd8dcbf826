// The panel module's asynchronous pass against stand-in mirrors and panels.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/bootstrap_fetcher.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "korvel_app/xboard/services/sentry_reporting_preference.h"
#include "korvel_app/xboard/services/xb_update_service.h"
#include "korvel_app/xboard/tests/sealed_document.h"
#include "korvel_app/xboard/tests/services/recording_transport.h"
#include "korvel_app/xboard/xboard_module.h"
#include "outside/panel/panel_server.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/xboard_sdk.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"
#include "platform/base/log.h"
#include "platform/base/soft_assert.h"
#include "platform/container/container.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using outside::panel::Fault;
using outside::panel::mirrorPath;
using outside::panel::PanelServer;

DocumentKey moduleKey() { return testing::documentKey(0x37); }

std::unique_ptr<PanelServer> mirrorServer() {
  outside::panel::PanelOptions options;
  options.mirrors.key = QByteArray(reinterpret_cast<const char*>(moduleKey().data()), qsizetype(moduleKey().size()));
  auto server = std::make_unique<PanelServer>(options);
  EXPECT_TRUE(server->start());
  return server;
}

struct StandInModule : ::testing::Test {
  korvel::testing::TempDir dir;
  korvel::testing::ManualClock clock;
  prefs::PrefsStore prefs{dir.path() + "/prefs.json"};
  container::ProviderContainer container{{}, nullptr, &clock};
  std::shared_ptr<panelkit::XBoardSDK> sdk = std::make_shared<panelkit::XBoardSDK>();
  XboardModule module{container, prefs, clock, {}};
  std::unique_ptr<PanelServer> server = mirrorServer();
  std::string mirror = server->url(mirrorPath(QStringLiteral("json"))).toString().toStdString();
  std::string base = server->url().toString().toStdString();
  bool checkUpdates = false;

  void SetUp() override { firstPass(); }
  void firstPass() {
    startup::XboardConfig config = startup::XboardConfig::placeholder();
    config.flavorId = "brand_a";
    config.apiBaseUrl = "https://fixed.example.test";
    config.subscriptionBaseUrl = "https://sub-fixed.example.test";
    config.bootstrapKey = moduleKey();
    config.bootstrapUrls = {"  " + mirror + "  ", mirror, ""};
    XboardStartup startup{.sdk = sdk,
                          .tokenStorage = std::make_shared<panelkit::MemoryTokenStorage>(),
                          .assetsDir = dir.path(),
                          .platformLocale = "en_US",
                          .allowLoopbackHttp = true,
                          .checkUpdates = checkUpdates};
    runUntilComplete(module.bootstrap(config, std::move(startup)));
  }
  int mirrorRequests() const {
    int asked = 0;
    for (const auto& request : server->requests())
      asked += request.route() == QStringLiteral("GET ") + mirrorPath(QStringLiteral("json")) ? 1 : 0;
    return asked;
  }
};

TEST_F(StandInModule, TheMirrorsDocumentIsAdoptedAndItsEndpointWinsTheRace) {
  ASSERT_EQ(sdk->httpService().baseUrl(), "https://fixed.example.test");
  runUntilComplete(module.bootstrapAsync());
  EXPECT_EQ(mirrorRequests(), 1);  // the mirror list holds each URL once
  ASSERT_EQ(module.raceController()->endpoints().size(), 1u);
  EXPECT_EQ(module.raceController()->endpoints().front().url, normalizeEndpointUrl(base));
  EXPECT_FALSE(module.asyncGate().failed());
  EXPECT_TRUE(processEventsUntil([&] { return container.read(apiEndpointProvider) != "https://fixed.example.test"; }, 10s));
  EXPECT_EQ(container.read(apiEndpointProvider), normalizeEndpointUrl(base));
  EXPECT_EQ(sdk->httpService().baseUrl(), normalizeEndpointUrl(base));
}

TEST_F(StandInModule, SignOutDuringTheMirrorFetchCancelsIt) {
  server->addFaults(QStringLiteral("GET ") + mirrorPath(QStringLiteral("json")), {Fault::never(), Fault::never()});
  async::detach(module.bootstrapAsync());
  ASSERT_TRUE(processEventsUntil([&] { return mirrorRequests() >= 1; }, 10s));
  module.onAuthStateChanged(AuthState::authenticated, AuthState::unauthenticated);
  ASSERT_TRUE(processEventsUntil([&] { return !module.asyncGate().running(); }, 10s));
  EXPECT_TRUE(module.asyncGate().failed());
  EXPECT_EQ(module.raceController()->endpoints().front().url, normalizeEndpointUrl("https://fixed.example.test"));
  EXPECT_EQ(mirrorRequests(), 1);
}

// Both passes with crash reporting on, as the application runs them: each step's effect, and
// the stage the reports carry when it happens.
struct StandInStartUp : xboard::testing::ReportingTest {
  korvel::testing::TempDir dir;
  korvel::testing::ManualClock clock;
  prefs::PrefsStore prefs{dir.path() + "/prefs.json"};
  container::ProviderContainer container{{}, nullptr, &clock};
  std::shared_ptr<panelkit::XBoardSDK> sdk = std::make_shared<panelkit::XBoardSDK>();
  std::unique_ptr<PanelServer> server = mirrorServer();
  std::string base = normalizeEndpointUrl(server->url().toString().toStdString());
  std::vector<std::string> steps;
  std::vector<Subscription> watches;

  // Sends a report and notes the step with the stage tag that report carried.
  void note(const std::string& step) {
    SentryBootstrap::captureError(std::make_exception_ptr(std::runtime_error(step)));
    const auto& tags = events->back().at("tags");
    steps.push_back(step + " @" + tags.value("bootstrap.stage", std::string("-")));
  }
  template <typename P>
  void watch(const P& provider, const std::string& step) {
    watches.push_back(container.listen(provider, [this, step](const auto&) { note(step); }));
  }
};

TEST_F(StandInStartUp, StepsRunInOrderAndTheReportsCarryTheirStages) {
  startup::XboardConfig config = this->config();
  config.flavorId = "brand_a";
  config.panelEnabled = true;
  config.apiBaseUrl = "https://fixed.example.test";
  config.subscriptionBaseUrl = "https://sub-fixed.example.test";
  config.bootstrapKey = moduleKey();
  config.bootstrapUrls = {server->url(mirrorPath(QStringLiteral("json"))).toString().toStdString()};
  // The entry's early start, before the panel's passes.
  runUntilComplete(SentryBootstrap::startEarly(config, reader(true), true));
  ASSERT_TRUE(SentryBootstrap::enabled());
  note("entry");
  // Held as the application holds them; the application has initialised.
  watches.push_back(container.listen(providers::patchClashConfigProvider, [](const auto&) {}));
  watches.push_back(container.listen(providers::appSettingProvider, [](const auto&) {}));
  container.read(providers::initProvider.notifier())->setValue(true);
  watch(firstLaunchProvider, "first launch");
  watch(apiEndpointProvider, "api endpoint");
  watch(subscriptionEndpointProvider, "subscription endpoint");
  watch(xboardSdkProvider, "library");
  watch(bootstrapReadyProvider, "ready");
  watch(injectedTokenStorageProvider, "token storage");
  watch(injectedRaceControllerProvider, "race controller");
  watch(providers::patchClashConfigProvider, "ipv6 default");
  watch(providers::appSettingProvider, "panel locale");

  XboardModule module{container, prefs, clock, {}};
  XboardStartup startup{.sdk = sdk,
                        .tokenStorage = std::make_shared<panelkit::MemoryTokenStorage>(),
                        .assetsDir = dir.path(),
                        .platformLocale = "en_US",
                        .allowLoopbackHttp = true};
  runUntilComplete(module.bootstrap(config, std::move(startup)));
  note("first pass done");
  runUntilComplete(module.bootstrapAsync());
  ASSERT_TRUE(processEventsUntil([&] { return container.read(apiEndpointProvider) == base; }, 10s));
  note("second pass done");
  watches.clear();

  const std::vector<std::string> expected{
      "entry @early_startup",
      // Nothing stored and no consent: the first launch, seen before the pass tags its start.
      "first launch @early_startup",
      "api endpoint @sync_start",
      "subscription endpoint @sync_start",
      "library @sync_start",
      "ready @sync_start",
      "token storage @sync_start",
      "race controller @sync_start",
      "ipv6 default @sync_start",
      "panel locale @sync_start",
      "first pass done @sync_done",
      // The mirror's document names the stand-in; its races adopt it.
      "api endpoint @remote_fetched",
      "subscription endpoint @remote_fetched",
      "second pass done @async_done",
  };
  EXPECT_EQ(steps, expected);
  const auto& last = events->back().at("tags");
  EXPECT_EQ(last.at("flavor.id"), "brand_a");
  EXPECT_EQ(last.at("endpoint.current"), base);
  EXPECT_EQ(container.read(providers::appSettingProvider).locale, "zh_CN");
  EXPECT_TRUE(container.read(providers::patchClashConfigProvider).ipv6);
}

TEST_F(StandInModule, AControllerReplacedDuringTheFetchEndsThePassSilently) {
  server->addFaults(QStringLiteral("GET ") + mirrorPath(QStringLiteral("json")), {Fault::delayed(1s)});
  async::detach(module.bootstrapAsync());
  ASSERT_TRUE(processEventsUntil([&] { return mirrorRequests() >= 1; }, 10s));
  const std::shared_ptr<EndpointRaceController> first = module.raceController();
  firstPass();
  ASSERT_NE(module.raceController(), first);
  ASSERT_TRUE(processEventsUntil([&] { return !module.asyncGate().running(); }, 10s));
  EXPECT_FALSE(module.asyncGate().failed());
  EXPECT_FALSE(prefs.contains(kBootstrapCacheKey)) << "the document of a superseded pass is not kept";
  EXPECT_FALSE(prefs.contains(kNextBootstrapUrlsKey));
  EXPECT_EQ(module.raceController()->endpoints().front().url, normalizeEndpointUrl("https://fixed.example.test"));
  EXPECT_EQ(container.read(apiEndpointProvider), "https://fixed.example.test");
}

TEST_F(StandInStartUp, AFailedStepIsPrintedAndReportedUnderItsLabel) {
  std::vector<std::string> lines;
  const LogHook previous = setLogHook([&lines](LogSeverity, std::string_view line) {
    if (line.starts_with("[XboardModule]")) lines.emplace_back(line);
  });
  // Before reporting runs the step is only printed.
  XboardModule::reportFailure("loadLocal failed", std::make_exception_ptr(std::runtime_error("unreadable asset")));
  EXPECT_TRUE(events->empty());
  start();
  XboardModule::reportFailure("auth restore failed", std::make_exception_ptr(std::runtime_error("no session")));
  setLogHook(previous);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("[XboardModule] loadLocal failed: ")) << lines[0];
  EXPECT_NE(lines[0].find("unreadable asset"), std::string::npos) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("[XboardModule] auth restore failed: ")) << lines[1];
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ(events->at(0).at("tags").at("swallowed.where"), "auth restore failed");
  EXPECT_EQ(events->at(0).at("exception").at("value"), "no session");
}

TEST_F(StandInStartUp, UncaughtErrorsReachCrashReportingOnceTheApplicationHasInitialised) {
  std::vector<std::string> earlier;
  const UncaughtErrorHook previous = setUncaughtErrorHook([&earlier](const std::exception_ptr& error) {
    earlier.push_back(describeError(error));
  });
  const auto raise = [](const char* text) {
    UncaughtErrorHook hook = setUncaughtErrorHook({});
    setUncaughtErrorHook(hook);
    hook(std::make_exception_ptr(std::runtime_error(text)));
  };
  start();
  XboardModule module{container, prefs, clock, {}};
  XboardStartup startup{.sdk = sdk,
                        .tokenStorage = std::make_shared<panelkit::MemoryTokenStorage>(),
                        .assetsDir = dir.path(),
                        .allowLoopbackHttp = true};
  startup::XboardConfig config = this->config();
  config.apiBaseUrl = base;
  runUntilComplete(module.bootstrap(config, std::move(startup)));
  const std::size_t reported = events->size();
  raise("before init");
  EXPECT_EQ(events->size(), reported) << "not chained before the application has initialised";
  container.read(providers::initProvider.notifier())->setValue(true);
  clock.advance(0ms);
  raise("after init");
  ASSERT_EQ(events->size(), reported + 1);
  EXPECT_EQ(events->back().at("exception").at("value"), "after init");
  EXPECT_EQ(earlier.size(), 2u) << "the hook found before still hears every error";
  SentryBootstrap::resetForTesting();
  setUncaughtErrorHook(previous);
}

TEST_F(StandInStartUp, AStartThatLeavesARestartRequiredIsShownOnTheSwitch) {
  SentryBootstrap::setTransportFactory([](const CrashClientOptions&) -> std::unique_ptr<CrashTransport> {
    throw std::runtime_error("no client");
  });
  startup::XboardConfig config = this->config();
  config.apiBaseUrl = base;
  startup::XboardConfig::setCurrent(config);
  // The switch was read before the start, with nothing required yet.
  ASSERT_FALSE(runUntilComplete(container.read(sentryReportingPreferenceProvider.future())).restartRequired);
  XboardModule module{container, prefs, clock, {}};
  XboardStartup startup{.sdk = sdk,
                        .tokenStorage = std::make_shared<panelkit::MemoryTokenStorage>(),
                        .assetsDir = dir.path(),
                        .allowLoopbackHttp = true};
  runUntilComplete(module.bootstrap(config, std::move(startup)));
  ASSERT_TRUE(SentryBootstrap::restartRequired());
  const SentryReportingPreference shown = runUntilComplete(container.read(sentryReportingPreferenceProvider.future()));
  EXPECT_TRUE(shown.restartRequired);
  EXPECT_TRUE(shown.configured);
}

TEST(StandInLanguage, PanelRequestsSpeakChineseInThePanelBuildElseThePlatformsLanguage) {
  struct Case {
    bool panelEnabled;
    const char* platformLocale;
    const char* expected;
  };
  const Case cases[] = {{true, "ru_RU", "zh-CN"},  {true, "en_US", "zh-CN"},  {false, "zh_TW", "zh-CN"},
                        {false, "ru-RU", "ru-RU"}, {false, "de_DE", "en-US"}, {false, "", "en-US"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.platformLocale) + (c.panelEnabled ? " in the panel build" : ""));
    korvel::testing::TempDir dir;
    korvel::testing::ManualClock clock;
    prefs::PrefsStore prefs{dir.path() + "/prefs.json"};
    container::ProviderContainer container{{}, nullptr, &clock};
    auto sdk = std::make_shared<panelkit::XBoardSDK>();
    XboardModule module{container, prefs, clock, {}};
    std::unique_ptr<PanelServer> server = mirrorServer();
    startup::XboardConfig config = startup::XboardConfig::placeholder();
    config.panelEnabled = c.panelEnabled;
    config.apiBaseUrl = server->url().toString().toStdString();
    config.subscriptionBaseUrl = config.apiBaseUrl;
    XboardStartup startup{.sdk = sdk,
                          .tokenStorage = std::make_shared<panelkit::MemoryTokenStorage>(),
                          .assetsDir = dir.path(),
                          .platformLocale = c.platformLocale,
                          .allowLoopbackHttp = true};
    runUntilComplete(module.bootstrap(config, std::move(startup)));
    runUntilComplete(sdk->httpService().getRequest("/api/v1/guest/comm/config"));
    ASSERT_FALSE(server->requests().empty());
    EXPECT_EQ(server->requests().back().header("Content-Language"), QByteArray(c.expected));
  }
}

struct StandInModuleUpdate : StandInModule {
  static constexpr const char* kVersionRoute = "GET /api/v1/guest/app/version";
  void SetUp() override {
    XbUpdateService::reset();
    XbUpdateService::configure({.processor = []() -> QCoro::Task<std::string> { co_return "x64"; }, .clock = &clock});
    checkUpdates = true;
    StandInModule::SetUp();
  }
  void TearDown() override {
    XbUpdateService::reset();
    XbUpdateService::configure({});
  }
  int versionRequests() const {
    int asked = 0;
    for (const auto& request : server->requests()) asked += request.route() == QLatin1String(kVersionRoute) ? 1 : 0;
    return asked;
  }
  bool checking() const { return XbUpdateService::isChecking(module.raceController()); }
};

TEST_F(StandInModuleUpdate, TheWinnerIsAskedThenOnceADayWhenTheProxyComesUpOrTheAppResumes) {
  server->addFaults(kVersionRoute, {Fault::json(200, R"({"status":"success","message":"ok","data":{"version_code":58}})")});
  // The pass's own check finds no endpoint yet; the winner's arrival runs it again.
  runUntilComplete(module.bootstrapAsync());
  ASSERT_TRUE(processEventsUntil([&] { return container.read(availableUpdateProvider).update != nullptr; }, 10s));
  EXPECT_EQ(container.read(availableUpdateProvider).update->versionCode, 58);
  EXPECT_EQ(versionRequests(), 1);

  // The proxy coming up: the start-up's answer stands in for this first daily check.
  module.onVpnStateChanged(false, true);
  ASSERT_TRUE(processEventsUntil([&] { return !checking(); }, 10s));
  EXPECT_EQ(versionRequests(), 1);
  ASSERT_NE(container.read(availableUpdateProvider).update, nullptr);

  // Within the day nothing is asked; a day later the panel is, and its answer replaces the
  // start-up's.
  module.onVpnStateChanged(true, false);
  module.onVpnStateChanged(false, true);
  module.didChangeAppLifecycleState(AppLifecycleState::resumed);
  EXPECT_FALSE(checking());
  EXPECT_EQ(versionRequests(), 1);
  clock.advance(24h);
  module.didChangeAppLifecycleState(AppLifecycleState::resumed);
  ASSERT_TRUE(processEventsUntil([&] { return versionRequests() == 2 && !checking(); }, 10s));
  // The stand-in offers nothing for this platform: the published update goes.
  EXPECT_EQ(container.read(availableUpdateProvider).update, nullptr);

  // And the day after that it is asked again: the answer is not kept to stand in for it.
  clock.advance(24h);
  module.onVpnStateChanged(true, false);
  module.onVpnStateChanged(false, true);
  ASSERT_TRUE(processEventsUntil([&] { return versionRequests() == 3 && !checking(); }, 10s));
}

}  // namespace
}  // namespace korvel::xboard
