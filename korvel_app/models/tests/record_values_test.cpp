#include <gtest/gtest.h>

#include "korvel_app/models/config.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/state.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

TEST(CoreRecords, TextForms) {
  EXPECT_EQ((ChangeProxyParams{.groupName = "Proxy", .proxyName = "node-1"}).toString(),
            "ChangeProxyParams(groupName: Proxy, proxyName: node-1)");
  EXPECT_EQ((SelectValue<List<std::string>>{.value = {"a", "b"}}).toString(), "SelectValue<List<String>>(value: [a, b])");
  EXPECT_EQ(CoreOptions{}.toString(), "CoreOptions(testUrl: , skipCertVerify: false, delayTestTimeout: 0, mitmCapture: false)");
}

TEST(CoreRecords, MapsIgnoreOrderNestedListsDoNot) {
  ProxiesData a{.proxies = {{"a", AnyValue(Json{{"type", "ss"}})}, {"b", AnyValue(Json{{"type", "vmess"}})}},
                .all = {"a", "b"}};
  ProxiesData b{.proxies = {{"b", AnyValue(Json{{"type", "vmess"}})}, {"a", AnyValue(Json{{"type", "ss"}})}},
                .all = {"a", "b"}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<ProxiesData>{}(a), std::hash<ProxiesData>{}(b));

  RouteHit h1{.host = "h1", .proxy = "p", .exit = "e"};
  RouteHit h2{.host = "h2", .proxy = "p", .exit = "e"};
  CheckRoutesParams c1{.routes = {List<RouteHit>{h1, h2}}};
  CheckRoutesParams c2{.routes = {List<RouteHit>{h2, h1}}};
  EXPECT_NE(c1, c2);
}

TEST(CoreRecords, SelectValueComparesFreshCollectionsByContent) {
  auto make = [] { return SelectValue<List<std::string>>{.value = std::vector<std::string>{"x", "y"}}; };
  EXPECT_EQ(make(), make());
  EXPECT_FALSE(make().value.sharesStorageWith(make().value));
}

TEST(ConfigRecords, FilterAndAuthentication) {
  EXPECT_THROW((void)Filter::fromJson(Json::object()), records::DecodeError);
  Filter f{.label = "Hong Kong", .regex = "(?i)hk"};
  EXPECT_EQ(Filter::fromJson(f.toJson()), f);

  AuthenticationProps auth{.enable = true, .username = "me", .password = "secret"};
  EXPECT_EQ(auth.toString(), "AuthenticationProps(enable: true, username: me, password: ***)");
  EXPECT_EQ(AuthenticationProps::fromJson(auth.toJson()), auth);
  EXPECT_EQ(AuthenticationProps::fromJson(Json::object()), AuthenticationProps{});
}

}  // namespace
}  // namespace korvel::models
