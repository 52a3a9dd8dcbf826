#include "korvel_app/providers/actions/geo_resource.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "korvel_app/core/interface.h"
#include "korvel_app/models/clash_config.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers {
namespace {

using core::CoreHandlerInterface;
using core::CoreMethod;
using core::CoreMethodException;
using core::CoreResult;
using core::coreMethodWireName;
using korvel::testing::runUntilComplete;

class FakeCore : public CoreHandlerInterface {
 public:
  QCoro::Task<CoreResult> invoke(CoreMethod method, AnyValue arguments, std::optional<Duration>) override {
    calls.push_back(std::string(coreMethodWireName(method)) + " " + arguments.text());
    if (failure) throw CoreMethodException(core::CoreErrorCode::coreUnavailable, "Core is not connected");
    co_return CoreResult();
  }
  std::vector<std::string> calls;
  bool failure = false;
};

// The marks, banners and stored configuration the action works on.
class GeoResourceActionTest : public ::testing::Test {
 protected:
  GeoResourceEnvironment environment() {
    return {
        .beginUpdating =
            [this](const std::string& key) {
              marks[key] = ++lastToken;
              return lastToken;
            },
        .endUpdating =
            [this](const std::string& key, int token) {
              if (marks.contains(key) && marks[key] == token) marks.erase(key);
            },
        .showBanner = [this](const std::string& text, bool isError) { banners.push_back((isError ? "error: " : "info: ") + text); },
        .updatePatchClashConfig = [this](const GeoResourceEnvironment::PatchUpdate& build) { config = build(config); },
        .core = &core,
    };
  }

  FakeCore core;
  std::map<std::string, int> marks;
  int lastToken = 0;
  std::vector<std::string> banners;
  models::PatchClashConfig config;
  GeoResourceAction action{environment()};
};

TEST_F(GeoResourceActionTest, StoresOnlyAddressesThatAreUrls) {
  try {
    action.updateUrl(GeoResource::GEOIP, "cdn.example.com/geoip.dat");
    FAIL() << "must refuse";
  } catch (const models::ArgumentError& e) {
    EXPECT_STREQ(e.what(), "Not a valid URL");
    EXPECT_EQ(e.name(), "newUrl");
    EXPECT_EQ(e.invalidValue(), "cdn.example.com/geoip.dat");
  }
  EXPECT_EQ(config, models::PatchClashConfig());

  action.updateUrl(GeoResource::GEOIP, "ftp://mirror.example.com/geoip.dat");
  EXPECT_EQ(config.geoXUrl.at(GeoResource::GEOIP), "ftp://mirror.example.com/geoip.dat");
  EXPECT_EQ(config.geoXUrl.at(GeoResource::ASN), models::defaultGeoUrl(GeoResource::ASN));

  // A map without the entry gets it added.
  config.geoXUrl = {};
  action.updateUrl(GeoResource::MMDB, "https://mirror.example.com/geoip.metadb");
  EXPECT_EQ(config.geoXUrl.size(), 1u);
  EXPECT_EQ(config.geoXUrl.at(GeoResource::MMDB), "https://mirror.example.com/geoip.metadb");
}

TEST_F(GeoResourceActionTest, AnnouncesOnlyTheOutcomesItWasAskedTo) {
  struct Case {
    const char* name;
    bool announce;
    bool skipped;
    std::optional<std::string> error;
    std::vector<std::string> banners;
  };
  const Case cases[] = {
      {"an update from the view", true, false, std::nullopt, {"info: GEOIP updated"}},
      {"an update the core skipped", true, true, std::nullopt, {"info: GEOIP is already up to date"}},
      {"a failed update from the view", true, false, "download failed", {"error: download failed"}},
      {"a scheduled update", false, false, std::nullopt, {}},
      {"a failed scheduled update", false, false, "download failed", {"error: download failed"}},
  };
  for (const auto& c : cases) {
    banners.clear();
    runUntilComplete(action.update(GeoResource::GEOIP, c.announce));
    EXPECT_TRUE(marks.contains("geo_resource_GEOIP")) << c.name;
    action.onGeoUpdate("geoip", false, c.skipped, c.error);
    EXPECT_EQ(banners, c.banners) << c.name;
    EXPECT_TRUE(marks.empty()) << c.name;
  }
  EXPECT_EQ(core.calls.front(), R"(geo.update {"type":"GEOIP"})");
}

TEST_F(GeoResourceActionTest, UpdatesTheCoreStartsItselfShowAsRunningWithoutABanner) {
  action.onGeoUpdate("GeoSite", true, false, std::nullopt);
  EXPECT_TRUE(marks.contains("geo_resource_GEOSITE"));
  action.onGeoUpdate("geo-site", false, false, std::nullopt);
  EXPECT_TRUE(marks.empty());
  EXPECT_TRUE(banners.empty());
  EXPECT_THROW(action.onGeoUpdate("geocity", false, false, std::nullopt), models::ArgumentError);
}

TEST_F(GeoResourceActionTest, AFailedCallRestoresTheEarlierAnnouncementAndItsMark) {
  runUntilComplete(action.update(GeoResource::ASN, false));
  core.failure = true;
  EXPECT_THROW(runUntilComplete(action.update(GeoResource::ASN, true)), CoreMethodException);
  // The first update's mark stays, and so does its wish not to be announced.
  EXPECT_TRUE(marks.contains("geo_resource_ASN"));
  action.onGeoUpdate("asn", false, false, std::nullopt);
  EXPECT_TRUE(banners.empty());

  EXPECT_THROW(runUntilComplete(action.update(GeoResource::MMDB)), CoreMethodException);
  EXPECT_TRUE(marks.empty());
  action.onGeoUpdate("mmdb", false, false, std::nullopt);
  EXPECT_TRUE(banners.empty());
}

TEST_F(GeoResourceActionTest, EndingAnUpdateWithAnotherTokenKeepsTheMark) {
  const int token = action.beginUpdate(GeoResource::GEOIP);
  EXPECT_EQ(action.beginUpdate(GeoResource::GEOIP), token);
  action.endUpdate(GeoResource::GEOIP, token + 1);
  EXPECT_TRUE(marks.contains("geo_resource_GEOIP"));
  action.endUpdate(GeoResource::GEOIP, token);
  EXPECT_TRUE(marks.empty());
}

TEST(GeoResourceFiles, NamesAndKeys) {
  EXPECT_EQ(geoResourceFileName(GeoResource::MMDB), "GEOIP.metadb");
  EXPECT_EQ(geoResourceFileName(GeoResource::ASN), "ASN.mmdb");
  EXPECT_EQ(geoResourceFileName(GeoResource::GEOIP), "GEOIP.dat");
  EXPECT_EQ(geoResourceFileName(GeoResource::GEOSITE), "GEOSITE.dat");
  EXPECT_EQ(geoResourceUpdateKey(GeoResource::GEOIP), "geo_resource_GEOIP");
}

}  // namespace
}  // namespace korvel::providers
