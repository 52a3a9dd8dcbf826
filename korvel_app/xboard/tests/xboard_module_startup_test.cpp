#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "korvel_app/xboard/models/bootstrap_envelope.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/bootstrap_fetcher.h"
#include "korvel_app/xboard/tests/sealed_document.h"
#include "korvel_app/xboard/xboard_module.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/xboard_sdk.h"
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

}  // namespace
}  // namespace korvel::xboard
