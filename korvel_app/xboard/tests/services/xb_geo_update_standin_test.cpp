// The geo update against the stand-in core: its "geo.update" and its geo-update events, with
// the databases served on loopback.

#include <QTemporaryDir>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/core/tests/desktop/standin_fixture.h"
#include "korvel_app/models/core.h"
#include "korvel_app/xboard/services/xb_geo_update_service.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/loopback_http.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::runUntilComplete;

struct GeoStandInTest : core::testing::StandInCoreFixture {
  QTemporaryDir dir;
  prefs::PrefsStore store{dir.filePath("preferences.json")};
  korvel::testing::ManualClock clock;
  korvel::testing::LoopbackHttpServer server;
  std::vector<std::string> lines;
  XbGeoUpdateService service{XbGeoUpdateSettings{
      .clock = &clock,
      .openPreferences = [this] { return &store; },
      .updateGeoData = [this](std::string kind) { return handler.updateGeoData(kind); },
      .events = &events,
      .print = [this](const std::string& line) { lines.push_back(line); }}};

  void SetUp() override {
    StandInCoreFixture::SetUp();
    start();
    init();
    writeFile("config.yaml", "");
    runUntilComplete(handler.setup(models::SetupParams{}));
  }
  void serve(bool withAsn) {
    server.routes["/geoip.dat"] = {.body = "geoip database"};
    server.routes["/geosite.dat"] = {.body = "geosite database"};
    server.routes["/country.mmdb"] = {.body = QByteArray("mmdb \xab\xcd\xefMaxMind.com")};
    server.routes["/asn.mmdb"] = {.body = QByteArray("asn \xab\xcd\xefMaxMind.com")};
    std::vector<std::pair<std::string, std::string>> urls{{"geoip", server.url("/geoip.dat").toStdString()},
                                                          {"geosite", server.url("/geosite.dat").toStdString()},
                                                          {"mmdb", server.url("/country.mmdb").toStdString()}};
    if (withAsn) urls.emplace_back("asn", server.url("/asn.mmdb").toStdString());
    runUntilComplete(handler.updateConfig(models::UpdateParams{.geoXUrl = Map<std::string, std::string>(urls)}));
  }
};

TEST_F(GeoStandInTest, UpdatesEachDatabaseAndStampsOnlyAFullRun) {
  serve(false);
  runUntilComplete(service.runIfDue());
  // The core knows no address for ASN: its call fails, the others are updated.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].starts_with("[XbGeoUpdate] ASN 更新异常: ")) << lines[0];
  EXPECT_FALSE(store.contains(kGeoLastUpdateKey));
  EXPECT_EQ(QFile(home.filePath("GEOSITE.dat")).size(), 16);

  serve(true);
  lines.clear();
  clock.advance(kGeoRunSpacing);
  runUntilComplete(service.runIfDue());
  // Unchanged databases are skipped by the core, which counts as updated.
  EXPECT_EQ(lines, std::vector<std::string>{"[XbGeoUpdate] 4 个 geo 库已更新"});
  EXPECT_TRUE(store.contains(kGeoLastUpdateKey));
  EXPECT_TRUE(QFile::exists(home.filePath("ASN.mmdb")));
}

}  // namespace
}  // namespace korvel::xboard
