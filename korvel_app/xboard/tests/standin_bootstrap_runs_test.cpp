// Whole start-ups of the panel module against a stand-in mirror: what the first pass starts on,
// what the asynchronous pass fetches, keeps and races.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "korvel_app/providers/view_state.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/xb_geo_update_service.h"
#include "korvel_app/xboard/services/xboard_network_observer.h"
#include "korvel_app/xboard/models/bootstrap_payload.h"
#include "korvel_app/xboard/services/bootstrap_fetcher.h"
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

DocumentKey runKey() { return testing::documentKey(0x4B); }

constexpr const char* kFixedApi = "https://fixed.example.test";
constexpr const char* kFixedSubscription = "https://sub-fixed.example.test";

// The race's probe: only the stand-in answers, and nothing is looked up elsewhere.
QCoro::Task<bool> onlyAnswering(std::string url, std::string answering) { co_return url == answering; }

QString routeOf(const char* form) { return QStringLiteral("GET ") + mirrorPath(QString::fromLatin1(form)); }

class TestFlag : public container::Notifier<bool> {
 public:
  bool build() override { return false; }
  void set(bool value) { setState(value); }
};
// Whether the core runs, as the test sets it.
const container::NotifierProvider<TestFlag> coreRunsProvider("coreRunsProvider");

struct BootstrapRun : ::testing::Test {
  korvel::testing::TempDir dir;
  korvel::testing::ManualClock clock;
  prefs::PrefsStore prefs{dir.path() + "/prefs.json"};
  container::ProviderContainer container{
      {providers::isStartProvider.overrideWithBuild([](container::Ref ref) { return ref.watch(coreRunsProvider); }),
       providers::suspendProvider.overrideWithBuild([](container::Ref) { return false; })},
      nullptr,
      &clock};
  std::vector<std::string> geoKinds;
  std::shared_ptr<XbGeoUpdateService> geo = std::make_shared<XbGeoUpdateService>(XbGeoUpdateSettings{
      .clock = &clock,
      .nowMs = [] { return std::int64_t{1'800'000'000'000}; },
      .openPreferences = [this] { return &prefs; },
      .updateGeoData = [this](std::string kind) -> QCoro::Task<void> {
        geoKinds.push_back(kind);
        // Each kind ends at once: the core refuses it.
        throw std::runtime_error("core_unavailable");
        co_return;
      },
      .print = [](const std::string&) {}});
  std::shared_ptr<panelkit::XBoardSDK> sdk = std::make_shared<panelkit::XBoardSDK>();
  XboardModule module{container, prefs, clock, {}};
  std::unique_ptr<PanelServer> server = [] {
    outside::panel::PanelOptions options;
    options.mirrors.key = QByteArray(reinterpret_cast<const char*>(runKey().data()), qsizetype(runKey().size()));
    auto s = std::make_unique<PanelServer>(options);
    EXPECT_TRUE(s->start());
    return s;
  }();
  std::string base = normalizeEndpointUrl(server->url().toString().toStdString());

  std::string mirror(const char* form = "json") const {
    return server->url(mirrorPath(QString::fromLatin1(form))).toString().toStdString();
  }
  int asked(const char* form = "json") const {
    int n = 0;
    for (const auto& request : server->requests()) n += request.route() == routeOf(form) ? 1 : 0;
    return n;
  }
  void writeAsset(const std::string& text) {
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/flavors/brand_a/assets"));
    QFile file(dir.path() + "/flavors/brand_a/assets/fallback.bin");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.data(), qsizetype(text.size()));
  }
  void start() {
    startup::XboardConfig config = startup::XboardConfig::placeholder();
    config.flavorId = "brand_a";
    config.apiBaseUrl = kFixedApi;
    config.subscriptionBaseUrl = kFixedSubscription;
    config.bootstrapKey = runKey();
    config.bootstrapUrls = {mirror()};
    XboardStartup startup{.sdk = sdk,
                          .tokenStorage = std::make_shared<panelkit::MemoryTokenStorage>(),
                          .assetsDir = dir.path(),
                          .platformLocale = "en_US",
                          .allowLoopbackHttp = true,
                          .probe = [this](std::string url, http::CancelToken) {
                            return onlyAnswering(std::move(url), base);
                          },
                          .geoUpdate = geo};
    runUntilComplete(module.bootstrap(config, std::move(startup)));
  }
  std::vector<std::string> urlsOf(const List<BootstrapEndpoint>& endpoints) const {
    std::vector<std::string> urls;
    for (const auto& endpoint : endpoints) urls.push_back(endpoint.url);
    return urls;
  }
  void expectConfiguredLists() const {
    EXPECT_EQ(urlsOf(module.raceController()->endpoints()), std::vector<std::string>{kFixedApi});
    EXPECT_EQ(urlsOf(module.raceController()->subscriptionEndpoints()), std::vector<std::string>{kFixedSubscription});
  }
};

TEST_F(BootstrapRun, WithoutACacheAndWithADamagedAssetTheConfiguredBasesServeAndTheMirrorsAreStillAsked) {
  writeAsset("{\"schema_version\":1,\"encrypted\":\"not sealed at all\"}");
  start();
  EXPECT_EQ(sdk->httpService().baseUrl(), kFixedApi);
  EXPECT_EQ(container.read(subscriptionEndpointProvider), kFixedSubscription);
  expectConfiguredLists();

  runUntilComplete(module.bootstrapAsync());
  EXPECT_EQ(asked(), 1);
  EXPECT_FALSE(module.asyncGate().failed());
  EXPECT_EQ(urlsOf(module.raceController()->endpoints()), std::vector<std::string>{base});
  EXPECT_TRUE(prefs.contains(kBootstrapCacheKey));
  ASSERT_TRUE(processEventsUntil([&] { return container.read(apiEndpointProvider) == base; }, 10s));
}

// A document whose endpoint lists are unusable is no document: it is neither kept nor does it
// steer the next start's mirrors, and the endpoints stay as they were.
TEST_F(BootstrapRun, ADocumentWithUnusableEndpointListsIsNeitherKeptNorFollowed) {
  const std::string plain = R"({"api_endpoints":[")" + base + R"("],"subscription_endpoints":["  ",7],)"
                            R"("next_bootstrap_urls":["https://next.example.test/d"]})";
  server->addFaults(routeOf("json"),
                    {Fault::json(200, QByteArray::fromStdString(testing::toBase64(
                                          testing::sealedBytes(runKey(), kBootstrapContext, plain))))});
  start();
  runUntilComplete(module.bootstrapAsync());
  EXPECT_EQ(asked(), 1);
  EXPECT_TRUE(module.asyncGate().failed());
  EXPECT_FALSE(prefs.contains(kBootstrapCacheKey));
  EXPECT_FALSE(prefs.contains(kNextBootstrapUrlsKey));
  expectConfiguredLists();
  EXPECT_EQ(container.read(apiEndpointProvider), kFixedApi);
}

TEST_F(BootstrapRun, AStoredPlainHttpMirrorIsDroppedOnReadingAndTheOthersAreAskedInOrder) {
  const std::string plain = mirror("jsonp");
  // Read, and refused at once: nothing listens there.
  const std::string secure = "https://127.0.0.1:1/bootstrap/json";
  ASSERT_TRUE(prefs.setString(kNextBootstrapUrlsKey, R"([")" + plain + R"(",")" + secure + R"("])").ok());
  start();
  runUntilComplete(module.bootstrapAsync());
  // The plain one is never asked although it would serve; the build's mirror serves.
  EXPECT_EQ(asked("jsonp"), 0);
  EXPECT_EQ(asked("json"), 1);
  EXPECT_FALSE(module.asyncGate().failed());
  EXPECT_EQ(urlsOf(module.raceController()->endpoints()), std::vector<std::string>{base});
}

TEST_F(BootstrapRun, ASignOutDuringTheFetchLeavesTheListsAndPreferencesAsTheyWereAndFailsThePass) {
  server->addFaults(routeOf("json"), {Fault::never(), Fault::never()});
  start();
  async::detach(module.bootstrapAsync());
  ASSERT_TRUE(processEventsUntil([&] { return asked() == 1; }, 10s));
  module.onAuthStateChanged(AuthState::authenticated, AuthState::unauthenticated);
  ASSERT_TRUE(processEventsUntil([&] { return !module.asyncGate().running(); }, 10s));
  EXPECT_TRUE(module.asyncGate().failed());
  expectConfiguredLists();
  EXPECT_EQ(container.read(apiEndpointProvider), kFixedApi);
  EXPECT_FALSE(prefs.contains(kBootstrapCacheKey));
  EXPECT_FALSE(prefs.contains(kNextBootstrapUrlsKey));
  EXPECT_EQ(asked(), 1);
}

TEST_F(BootstrapRun, EveryAnnouncementCountsARecoveryButOnlyANewNetworkAdvancesTheRouteEpoch) {
  start();
  runUntilComplete(module.bootstrapAsync());
  EndpointRaceController& controller = *module.raceController();
  ASSERT_TRUE(processEventsUntil([&] { return controller.currentApi() == base; }, 10s));
  const auto counts = [&] {
    return std::pair{container.read(networkRecoveryProvider), container.read(verifiedRouteEpochProvider)};
  };
  using Counts = std::pair<std::int64_t, std::int64_t>;
  ASSERT_EQ(counts(), (Counts{0, 0}));

  // The proxy comes up: another network, and its first confirmed answer verifies the route.
  container.read(coreRunsProvider.notifier())->set(true);
  clock.advance(kNetworkSettleDelay);
  ASSERT_TRUE(processEventsUntil([&] { return counts().first == 1; }, 10s));
  EXPECT_EQ(counts(), (Counts{1, 1}));

  // Only another node: the same network, a recovery without a new route.
  controller.confirmedNodeChanged();
  clock.advance(kNodeChangeDelay);
  ASSERT_TRUE(processEventsUntil([&] { return counts().first == 2; }, 10s));
  EXPECT_EQ(counts(), (Counts{2, 1}));

  // Back in the foreground: a recovery again, still on the same network.
  module.didChangeAppLifecycleState(AppLifecycleState::hidden);
  module.didChangeAppLifecycleState(AppLifecycleState::resumed);
  ASSERT_TRUE(processEventsUntil([&] { return counts().first == 3; }, 10s));
  EXPECT_EQ(counts(), (Counts{3, 1}));
}

TEST_F(BootstrapRun, TheProxyOnRefreshesGeoData45sLaterUnlessItWentOffMeanwhile) {
  start();
  const auto proxy = [&](bool on) {
    container.read(coreRunsProvider.notifier())->set(on);
    clock.advance(std::chrono::milliseconds(0));
  };
  proxy(true);
  clock.advance(20s);
  proxy(false);
  clock.advance(kGeoScheduleDelay);
  EXPECT_TRUE(geoKinds.empty());
  EXPECT_FALSE(geo->scheduled());

  proxy(true);
  clock.advance(kGeoScheduleDelay - 1s);
  EXPECT_TRUE(geoKinds.empty());
  clock.advance(1s);
  ASSERT_TRUE(processEventsUntil([&] { return !geo->running() && !geoKinds.empty(); }, 10s));
  EXPECT_EQ(geoKinds.front(), "GEOIP");
}

}  // namespace
}  // namespace korvel::xboard
