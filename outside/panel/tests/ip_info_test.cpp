// The stand-in's IP-information routes: one address and country in seven answer shapes.

#include <gtest/gtest.h>

#include "outside/panel/ip_info.h"
#include "outside/panel/panel_server.h"
#include "outside/panel/tests/panel_client.h"

namespace korvel::outside::panel {
namespace {

TEST(PanelIpInfoTest, EachShapeCarriesTheAddressAndCountryUnderItsOwnKeys) {
  PanelServer server;
  ASSERT_TRUE(server.start());
  struct Case {
    const char* path;
    const char* ipKey;
    const char* countryKey;
  };
  const Case cases[] = {
      {"/ip/1/", "ip", "country_code"}, {"/ip/2/", "ip", "cc"},           {"/ip/3/json", "ip", "country_code"},
      {"/ip/4/json", "ip", "cc"},       {"/ip/5/json", "query", "countryCode"}, {"/ip/6/geoip", "ip", "country_code"},
      {"/ip/7/json", "ip", "country"},
  };
  for (const Case& c : cases) {
    const testing::Reply reply = testing::send("GET", server.url(QString::fromLatin1(c.path)));
    EXPECT_EQ(reply.status, 200) << c.path;
    EXPECT_EQ(reply.json().value(QLatin1String(c.ipKey)).toString(), QLatin1String(kStandinExitIp)) << c.path;
    EXPECT_EQ(reply.json().value(QLatin1String(c.countryKey)).toString(), QLatin1String(kStandinExitCountry)) << c.path;
  }
  // Another method of the route is refused, like every route's.
  EXPECT_EQ(testing::send("POST", server.url("/ip/1/")).status, 405);
}

}  // namespace
}  // namespace korvel::outside::panel
