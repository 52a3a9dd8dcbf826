// The panel module's asynchronous pass against stand-in mirrors and panels.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/xb_update_service.h"
#include "korvel_app/xboard/tests/sealed_document.h"
#include "korvel_app/xboard/xboard_module.h"
#include "outside/panel/panel_server.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/xboard_sdk.h"
#include "platform/async/detach.h"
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

  void SetUp() override {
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

  module.onVpnStateChanged(false, true);
  ASSERT_TRUE(processEventsUntil([&] { return versionRequests() == 2 && !checking(); }, 10s));
  // The stand-in offers nothing for this platform: the published update goes.
  EXPECT_EQ(container.read(availableUpdateProvider).update, nullptr);

  module.onVpnStateChanged(true, false);
  module.onVpnStateChanged(false, true);
  module.didChangeAppLifecycleState(AppLifecycleState::resumed);
  EXPECT_FALSE(checking());
  clock.advance(24h);
  module.didChangeAppLifecycleState(AppLifecycleState::resumed);
  ASSERT_TRUE(processEventsUntil([&] { return versionRequests() == 3 && !checking(); }, 10s));
}

}  // namespace
}  // namespace korvel::xboard
