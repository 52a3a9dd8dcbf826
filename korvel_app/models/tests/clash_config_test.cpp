#include <gtest/gtest.h>

#include "korvel_app/models/clash_config.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

TEST(GroupRecords, ReadsTheCoreTypeNamesAfterLowerCasing) {
  struct Case {
    const char* reported;
    GroupType expected;
  };
  const Case cases[] = {
      {"Selector", GroupType::Selector},    {"select", GroupType::Selector},
      {"URLTest", GroupType::URLTest},      {"url-test", GroupType::URLTest},
      {"Fallback", GroupType::Fallback},    {"LoadBalance", GroupType::LoadBalance},
      {"load-balance", GroupType::LoadBalance}, {"Relay", GroupType::Relay},
  };
  for (const auto& c : cases) {
    Group g = Group::fromJson(Json{{"name", "G"}, {"type", c.reported}});
    EXPECT_EQ(g.type, c.expected) << c.reported;
    // Written under the configuration's name, it reads back the same.
    EXPECT_EQ(Group::fromJson(g.toJson()), g) << c.reported;
  }
  for (const char* other : {"Direct", "Reject", "url_test", ""}) {
    EXPECT_THROW((void)Group::fromJson(Json{{"name", "G"}, {"type", other}}), records::DecodeError) << other;
  }
  EXPECT_THROW((void)Group::fromJson(Json{{"name", "G"}}), records::DecodeError);
  EXPECT_THROW((void)Group::fromJson(Json{{"name", "G"}, {"type", 3}}), records::DecodeError);
}

TEST(GroupRecords, DefaultsAndMemberDecoding) {
  Json core = {{"name", "Proxy"},
               {"type", "Selector"},
               {"now", "hk"},
               {"hidden", false},
               {"udp", true},  // keys the record does not know are ignored
               {"all",
                Json::array({Json{{"name", "hk"}, {"type", "Shadowsocks"}, {"provider-name", "sub"}},
                             Json{{"name", "Auto"}, {"type", "URLTest"}, {"now", "jp"}}})}};
  Group g = Group::fromJson(core);
  ASSERT_EQ(g.all.size(), 2u);
  EXPECT_EQ(g.all[0], (Proxy{.name = "hk", .type = "Shadowsocks", .providerName = "sub"}));
  EXPECT_EQ(g.all[1], (Proxy{.name = "Auto", .type = "URLTest", .now = "jp"}));
  EXPECT_EQ(g.icon, "");
  EXPECT_EQ(g.testUrl, std::nullopt);

  Group bare = Group::fromJson(Json{{"name", "G"}, {"type", "Relay"}});
  EXPECT_TRUE(bare.all.empty());

  // A member entry that is not an object fails the whole group.
  EXPECT_THROW((void)Group::fromJson(Json{{"name", "G"}, {"type", "Relay"}, {"all", Json::array({"hk"})}}),
               records::DecodeError);
}

TEST(GroupRecords, WrittenForms) {
  Group g{.type = GroupType::URLTest,
          .all = {Proxy{.name = "a", .type = "Vmess"}},
          .testUrl = "https://t.example/",
          .name = "Auto"};
  EXPECT_EQ(g.toJson().dump(),
            R"({"type":"url-test","all":[{"name":"a","type":"Vmess","now":null,"provider-name":null}],)"
            R"("now":null,"hidden":null,"testUrl":"https://t.example/","icon":"","name":"Auto"})");
  EXPECT_EQ(g.toString(),
            "Group(type: GroupType.URLTest, all: [Proxy(name: a, type: Vmess, now: null, providerName: null)], "
            "now: null, hidden: null, testUrl: https://t.example/, icon: , name: Auto)");
  EXPECT_EQ((Proxy{.name = "Auto", .type = "URLTest", .now = "hk 01", .providerName = "sub"}).toString(),
            "Proxy(name: Auto, type: URLTest, now: hk 01, providerName: sub)");
}

}  // namespace
}  // namespace korvel::models
