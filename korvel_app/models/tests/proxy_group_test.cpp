#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "korvel_app/models/format_error.h"
#include "korvel_app/models/proxy_group.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

ProxyGroup decodeGroup(const char* json) { return ProxyGroup::fromJson(Json::parse(json)); }

TEST(ProxyGroupJson, KeysAndDefaults) {
  const ProxyGroup a = decodeGroup(R"({"name": "G", "type": "select"})");
  const ProxyGroup b = decodeGroup(R"({"name": "G", "type": "select"})");
  EXPECT_NE(a.id, b.id);  // each decoding without "id" takes a new one
  EXPECT_EQ(a.type, GroupType::Selector);
  EXPECT_EQ(a.proxies, std::nullopt);

  const Json written = a.toJson();
  const std::vector<std::string> expectedKeys = {
      "profileId", "id", "name", "type", "proxies", "use", "use-position", "interval", "lazy", "disable-udp",
      "url", "timeout", "max-failed-times", "filter", "exclude-filter", "exclude-type", "expected-status",
      "tolerance", "strategy", "hash-key", "default-selected", "empty-fallback", "include-all-proxies",
      "include-all-providers", "hidden", "icon", "order", "memberLayout"};
  std::vector<std::string> keys;
  int nulls = 0;
  for (const auto& [k, v] : written.items()) {
    keys.push_back(k);
    nulls += v.is_null();
  }
  EXPECT_EQ(keys, expectedKeys);
  EXPECT_EQ(nulls, 25);  // all but id, name and type
  EXPECT_EQ(written.at("type"), "select");
  EXPECT_EQ(ProxyGroup::fromJson(written), a);

  const ProxyGroup full{.profileId = 4,
                        .id = 77,
                        .name = "Auto",
                        .type = GroupType::LoadBalance,
                        .proxies = List<std::string>{"a", "b"},
                        .use = List<std::string>{"p"},
                        .usePosition = Map<std::string, std::int64_t>{{"p", 1}},
                        .disableUDP = true,
                        .strategy = LoadBalanceStrategy::stickySessions,
                        .includeAllProxies = false,
                        .memberLayout = List<std::string>{"provider", "proxy"}};
  const Json j = full.toJson();
  EXPECT_EQ(j.at("disable-udp"), true);
  EXPECT_EQ(j.at("strategy"), "sticky-sessions");
  EXPECT_EQ(j.at("use-position").dump(), R"({"p":1})");
  EXPECT_EQ(ProxyGroup::fromJson(j), full);
}

TEST(ProxyGroupJson, ReadingRules) {
  const ProxyGroup all = decodeGroup(R"({"name":"G","type":"url-test","include-all":true,"include-all-proxies":false})");
  EXPECT_EQ(all.includeAllProxies, true);
  EXPECT_EQ(all.includeAllProviders, true);
  const ProxyGroup own = decodeGroup(R"({"name":"G","type":"url-test","include-all":false,"include-all-providers":true})");
  EXPECT_EQ(own.includeAllProxies, std::nullopt);
  EXPECT_EQ(own.includeAllProviders, true);

  const ProxyGroup numbers = decodeGroup(R"({"name":"G","type":"fallback","id":12.9,"interval":300.7,
                                        "use-position":{"p":2.5},"profileId":3})");
  EXPECT_EQ(numbers.id, 12);
  EXPECT_EQ(numbers.interval, 300);
  EXPECT_EQ(numbers.usePosition, (Map<std::string, std::int64_t>{{"p", 2}}));
  EXPECT_EQ(numbers.profileId, 3);

  struct Failure {
    const char* json;
    const char* message;
  };
  const Failure failures[] = {
      {R"({"name":"G"})", "A value must be provided. Supported values: select, url-test, fallback, load-balance, relay"},
      {R"({"name":"G","type":null})", "A value must be provided. Supported values: select, url-test, fallback, load-balance, relay"},
      {R"({"name":"G","type":"Select"})", "`Select` is not one of the supported values: select, url-test, fallback, load-balance, relay"},
      {R"({"name":"G","type":"smart"})", "`smart` is not one of the supported values: select, url-test, fallback, load-balance, relay"},
      {R"({"name":"G","type":"load-balance","strategy":"random"})",
       "`random` is not one of the supported values: consistent-hashing, round-robin, sticky-sessions"},
      {R"({"name":1,"type":"select"})", nullptr},
      {R"({"name":"G","type":"select","proxies":["a",1]})", nullptr},
      {R"({"name":"G","type":"select","lazy":"yes"})", nullptr},
      {R"({"name":"G","type":"select","use-position":{"p":"1"}})", nullptr},
  };
  for (const auto& f : failures) {
    try {
      (void)decodeGroup(f.json);
      ADD_FAILURE() << "decoded " << f.json;
    } catch (const records::DecodeError& e) {
      if (f.message) {
        EXPECT_STREQ(e.what(), f.message) << f.json;
      }
    }
  }
}

TEST(ProxyGroupCore, ConfigMapWritesWhatAppliesToTheType) {
  ProxyGroup g{.id = 1,
               .name = "G",
               .type = GroupType::Selector,
               .proxies = List<std::string>{},
               .use = List<std::string>{"p1"},
               .url = "",
               .tolerance = 50,
               .strategy = LoadBalanceStrategy::roundRobin,
               .hashKey = "dst",
               .defaultSelected = "a",
               .emptyFallback = "",
               .includeAllProxies = false,
               .includeAllProviders = true,
               .hidden = false,
               .order = "a0",
               .memberLayout = List<std::string>{"proxy"}};
  EXPECT_EQ(g.toConfigMap().dump(),
            R"({"name":"G","type":"select","use":["p1"],"include-all-providers":true,"hidden":false,)"
            R"("default-selected":"a"})");

  g.type = GroupType::URLTest;
  g.interval = 300;
  g.lazy = false;
  g.url = "https://t.example/";
  EXPECT_EQ(g.toConfigMap().dump(),
            R"({"name":"G","type":"url-test","use":["p1"],"url":"https://t.example/","interval":300,"lazy":false,)"
            R"("include-all-providers":true,"hidden":false,"tolerance":50})");

  g.type = GroupType::LoadBalance;
  const Json lb = g.toConfigMap();
  EXPECT_EQ(lb.at("strategy"), "round-robin");
  EXPECT_FALSE(lb.contains("hash-key"));
  EXPECT_FALSE(lb.contains("tolerance"));
  g.strategy = std::nullopt;
  EXPECT_EQ(g.toConfigMap().at("hash-key"), "dst");
  EXPECT_FALSE(g.toConfigMap().contains("strategy"));
}

TEST(ProxyGroupCore, UsePositionsAreClamped) {
  ProxyGroup g{.name = "G",
               .proxies = List<std::string>{"a", "b", "c"},
               .use = List<std::string>{"p1", "p2", "p3", "p4"},
               .usePosition = Map<std::string, std::int64_t>{{"p1", -1}, {"p2", 1}, {"p3", 3}, {"other", 0}}};
  EXPECT_EQ(g.clampedUsePosition(), (Map<std::string, std::int64_t>{{"p1", 0}, {"p2", 1}}));
  EXPECT_EQ(g.toConfigMap().at("use-position").dump(), R"({"p1":0,"p2":1})");
  g.usePosition = std::nullopt;
  EXPECT_FALSE(g.toConfigMap().contains("use-position"));
  g.usePosition = Map<std::string, std::int64_t>{{"p3", 3}};
  EXPECT_EQ(g.clampedUsePosition(), std::nullopt);
  g.proxies = std::nullopt;
  g.usePosition = Map<std::string, std::int64_t>{{"p1", 0}};
  EXPECT_EQ(g.clampedUsePosition(), std::nullopt);
}

TEST(ProxyGroupEditing, RenamesAndRawLists) {
  const ProxyGroup g{.name = "G",
                     .proxies = List<std::string>{"a", "c", "a"},
                     .use = List<std::string>{"a"},
                     .defaultSelected = "a",
                     .emptyFallback = "x"};
  const ProxyGroup r = g.renameProxies({{"a", "b"}});
  EXPECT_EQ(r.proxies, (List<std::string>{"b", "c", "b"}));
  EXPECT_EQ(r.defaultSelected, "b");
  EXPECT_EQ(r.emptyFallback, "x");
  EXPECT_EQ(r.use, g.use);
  EXPECT_EQ(ProxyGroup{.name = "G"}.renameProxies({{"a", "b"}}).proxies, std::nullopt);

  EXPECT_EQ(parseUsePosition(Json{{"p1", "2"}, {"3", 1}, {"p2", "x"}, {"p3", "1.5"}, {"p4", "-2"}}),
            (Map<std::string, std::int64_t>{{"p1", 2}, {"3", 1}, {"p4", -2}}));
  EXPECT_EQ(parseUsePosition(Json{{"old", 1}, {"new", 2}}, {{"old", "new"}}),
            (Map<std::string, std::int64_t>{{"new", 2}}));
  EXPECT_EQ(parseUsePosition(Json::array({1})), std::nullopt);

  EXPECT_EQ(renameMemberNames(Json::array({"a", "b", "a", 1}), {{"b", "a"}}), (List<std::string>{"a", "1"}));
  EXPECT_EQ(renameMemberNames(Json("a"), {}), List<std::string>{});

  EXPECT_EQ(detail::emptyFallbackOf(ProxyGroup{.emptyFallback = ""}), "COMPATIBLE");
  EXPECT_EQ(detail::emptyFallbackOf(ProxyGroup{.emptyFallback = "DIRECT"}), "DIRECT");
  EXPECT_EQ(editableGroupTypes(),
            (List<GroupType>{GroupType::Selector, GroupType::URLTest, GroupType::Fallback, GroupType::LoadBalance}));
}

TEST(ProxyGroupEditing, FromYamlKeepsWhatTheTextCannotShow) {
  const ProxyGroup g{.profileId = 8,
                     .id = 42,
                     .name = "G",
                     .type = GroupType::Selector,
                     .proxies = List<std::string>{"a", "b"},
                     .use = List<std::string>{"p"},
                     .url = "https://old.example/",
                     .tolerance = 50,
                     .order = "a5",
                     .memberLayout = List<std::string>{"provider", "proxy"}};
  struct Case {
    const char* yaml;
    std::function<void(const ProxyGroup&)> check;
  };
  const Case cases[] = {
      {"name: G\ntype: select\nproxies: [a, b]\n",
       [](const ProxyGroup& r) {
         EXPECT_EQ(r.url, std::nullopt);  // the url line was deleted
         EXPECT_EQ(r.tolerance, 50);      // not shown for a selector
         EXPECT_EQ(r.use, std::nullopt);
         EXPECT_EQ(r.memberLayout, (List<std::string>{"provider", "proxy"}));
       }},
      {"name: 123\ntype: url-test\nproxies: [a, 2, true, ~]\nid: 999\n",
       [](const ProxyGroup& r) {
         EXPECT_EQ(r.name, "123");
         EXPECT_EQ(r.type, GroupType::URLTest);
         EXPECT_EQ(r.proxies, (List<std::string>{"a", "2", "true", "null"}));
         EXPECT_EQ(r.id, 42);
       }},
      {"name: G\ntype: select\nproxies: [a, b, c]\nuse: [p, q]\nuse-position: {p: 1, q: 9, r: 0, s: x}\n",
       [](const ProxyGroup& r) { EXPECT_EQ(r.usePosition, (Map<std::string, std::int64_t>{{"p", 1}})); }},
      {"name: G\ntype: select\nfilter: 12\nicon: true\nhidden: true\ninclude-all: true\n",
       [](const ProxyGroup& r) {
         EXPECT_EQ(r.filter, "12");
         EXPECT_EQ(r.icon, "true");
         EXPECT_EQ(r.hidden, true);
         EXPECT_EQ(r.includeAllProxies, true);
         EXPECT_EQ(r.includeAllProviders, true);
       }},
  };
  for (const auto& c : cases) {
    const ProxyGroup r = proxyGroupFromYaml(g, c.yaml);
    EXPECT_EQ(r.id, 42) << c.yaml;
    EXPECT_EQ(r.profileId, 8) << c.yaml;
    EXPECT_EQ(r.order, "a5") << c.yaml;
    c.check(r);
  }
  // The group's own YAML text gives the group back.
  const std::string own = "name: G\ntype: select\nproxies: [a, b]\nuse: [p]\nurl: https://old.example/\n";
  EXPECT_EQ(proxyGroupFromYaml(g, own), g);
}

TEST(ProxyGroupEditing, FromYamlFailures) {
  const ProxyGroup g{.id = 1, .name = "G"};
  for (const char* text : {"- a\n- b\n", "", "name: G\n", "type: select\n", "name: [G]\ntype: select\n",
                           "name: G\ntype: 3\n"}) {
    try {
      (void)proxyGroupFromYaml(g, text);
      ADD_FAILURE() << text;
    } catch (const FormatError& e) {
      EXPECT_STREQ(e.what(), "Not a proxy group mapping") << text;
    }
  }
  EXPECT_THROW((void)proxyGroupFromYaml(g, "name: G\ntype: select\nproxies: [a\n"), YamlError);
  EXPECT_THROW((void)proxyGroupFromYaml(g, "name: G\ntype: smart\n"), records::DecodeError);
  EXPECT_THROW((void)proxyGroupFromYaml(g, "name: G\ntype: select\ninterval: soon\n"), records::DecodeError);
}

TEST(ProxyGroupMembers, OrderedListPlacesProvidersBeforeTheirProxy) {
  using detail::Member;
  using detail::MemberKind;
  const ProxyGroup g{.name = "G",
                     .proxies = List<std::string>{"a", "b", "c"},
                     .use = List<std::string>{"p1", "p2", "p3"},
                     .usePosition = Map<std::string, std::int64_t>{{"p1", 0}, {"p2", 2}, {"p3", 7}}};
  std::vector<std::string> names;
  for (const auto& m : detail::orderedMembers(g)) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"p1", "a", "b", "p2", "c", "p3"}));

  const ProxyGroup back = detail::withOrderedMembers(
      g, {{MemberKind::proxy, "a"}, {MemberKind::provider, "p1"}, {MemberKind::proxy, "b"}});
  EXPECT_EQ(back.proxies, (List<std::string>{"a", "b"}));
  EXPECT_EQ(back.use, (List<std::string>{"p1"}));
  EXPECT_EQ(back.usePosition, (Map<std::string, std::int64_t>{{"p1", 1}}));
  const ProxyGroup last = detail::withOrderedMembers(
      g, {{MemberKind::proxy, "a"}, {MemberKind::proxy, "b"}, {MemberKind::provider, "p1"}});
  EXPECT_EQ(last.usePosition, std::nullopt);
  // A provider without a valid position stands last and keeps no position when written back.
  EXPECT_EQ(detail::withOrderedMembers(g, detail::orderedMembers(g)).usePosition,
            (Map<std::string, std::int64_t>{{"p1", 0}, {"p2", 2}}));
  const ProxyGroup valid = g.with(&ProxyGroup::use, List<std::string>{"p1", "p2"})
                               .with(&ProxyGroup::usePosition, Map<std::string, std::int64_t>{{"p2", 2}, {"p1", 0}});
  EXPECT_EQ(detail::withOrderedMembers(valid, detail::orderedMembers(valid)), valid);

  EXPECT_EQ(detail::membersOf(ProxyGroup{.filter = "HK``JP"}, MemberKind::filter),
            (std::vector<std::string>{"HK", "JP"}));
  const ProxyGroup filtered = detail::withMembers(g, MemberKind::filter, {"HK", "JP"});
  EXPECT_EQ(filtered.filter, "HK`JP");
  EXPECT_EQ(detail::withMembers(filtered, MemberKind::filter, {}).filter, std::nullopt);
  EXPECT_EQ(detail::membersOf(ProxyGroup{.includeAllProxies = true}, MemberKind::allProxies),
            (std::vector<std::string>{"*"}));
  EXPECT_EQ(detail::withMembers(g, MemberKind::allProviders, {"*"}).includeAllProviders, true);
  EXPECT_EQ(detail::withMembers(g, MemberKind::proxy, {}).proxies, std::nullopt);
}

// The groups of real configurations decode and their core entries keep the group's keys.
TEST(ProxyGroupJson, RealConfigurationGroups) {
  const std::filesystem::path dir = std::filesystem::path(KORVEL_FIXTURES_DIR) / "clash-configs";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no shared fixtures at " << dir;
  int groups = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".yaml") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const Json doc = readYaml(text.str());
    if (!doc.contains("proxy-groups")) continue;
    for (const auto& raw : doc.at("proxy-groups")) {
      const ProxyGroup g = ProxyGroup::fromJson(raw);
      EXPECT_EQ(g.name, raw.at("name").get<std::string>());
      EXPECT_EQ(g.toConfigMap().at("type"), raw.at("type"));
      if (raw.contains("proxies") && !raw.at("proxies").empty()) {
        EXPECT_EQ(g.toConfigMap().at("proxies"), raw.at("proxies"));
      }
      ++groups;
    }
  }
  EXPECT_GT(groups, 5);
}

}  // namespace
}  // namespace korvel::models
