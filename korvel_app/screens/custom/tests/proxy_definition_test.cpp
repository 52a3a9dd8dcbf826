// Reading and writing a custom proxy's definition by key path, the naming of new proxies, and
// the merge that keeps what a share link cannot carry.

#include "korvel_app/screens/custom/custom_proxies/proxy_definition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/models/custom_profile.h"

namespace korvel::screens::custom {
namespace proxy_definition_test {

using models::CustomProxy;

CustomProxy proxyOf(Json definition) { return CustomProxy{.id = 1, .definition = definitionOf(definition)}; }

TEST(ProxyDefinition, KeyPathsMatchExactlyThenIgnoringCase) {
  const CustomProxy proxy = proxyOf({{"ws-opts", {{"path", "/a"}, {"PATH", "/b"}}}, {"Port", "8080"}});
  EXPECT_EQ(valueAt(proxy, {"ws-opts", "path"}), Json("/a"));
  EXPECT_EQ(valueAt(proxy, {"WS-OPTS", "Path"}), Json("/a"));
  EXPECT_EQ(valueAt(proxy, {"ws-opts", "PATH"}), Json("/b"));
  EXPECT_FALSE(valueAt(proxy, {"ws-opts", "path", "deeper"}));
  EXPECT_FALSE(valueAt(proxy, {"missing"}));

  // The write keeps the stored key's case.
  const CustomProxy written = setKey(proxy, {"WS-OPTS", "Path"}, Json("/c"));
  EXPECT_EQ(definitionJson(written.definition).dump(), R"({"ws-opts":{"path":"/c","PATH":"/b"},"Port":"8080"})");
}

TEST(ProxyDefinition, EmptyValuesRemoveTheirKeyAndTheMapsTheyEmpty) {
  const CustomProxy proxy = proxyOf({{"name", "n"}, {"ws-opts", {{"headers", {{"Host", "h"}}}}}});
  struct Case {
    const char* what;
    std::optional<Json> value;
  };
  for (const Case& c : {Case{"none", std::nullopt}, Case{"empty text", Json("")}, Case{"empty map", Json::object()}})
    EXPECT_EQ(setKey(proxy, {"ws-opts", "headers", "Host"}, c.value).definition, definitionOf({{"name", "n"}}))
        << c.what;
  // A write below a value that is no map replaces it with a map.
  EXPECT_EQ(setKey(proxyOf({{"ws-opts", "x"}}), {"ws-opts", "path"}, Json("/p")).definition,
            definitionOf({{"ws-opts", {{"path", "/p"}}}}));
}

TEST(ProxyDefinition, ServerPortAndValueLists) {
  struct Port {
    Json value;
    std::optional<std::int64_t> expected;
  };
  for (const Port& c : {Port{8080, 8080}, Port{"8080", 8080}, Port{"80a", std::nullopt}, Port{"", std::nullopt}})
    EXPECT_EQ(proxyPort(proxyOf({{"port", c.value}})), c.expected) << c.value.dump();
  EXPECT_FALSE(proxyPort(proxyOf(Json::object())));
  EXPECT_EQ(proxyServer(proxyOf({{"server", "h"}})), "h");

  EXPECT_EQ(valuesAt(proxyOf({{"alpn", {"h2", 3}}}), {"alpn"}), (std::vector<std::string>{"h2", "3"}));
  EXPECT_EQ(valuesAt(proxyOf({{"alpn", "h2"}}), {"alpn"}), (std::vector<std::string>{"h2"}));
  EXPECT_TRUE(valuesAt(proxyOf({{"alpn", ""}}), {"alpn"}).empty());
  EXPECT_TRUE(valuesAt(proxyOf({{"alpn", 5}}), {"alpn"}).empty());
}

TEST(ProxyDefinition, DisplayNamesAndUniqueNames) {
  struct Case {
    Json definition;
    std::string expected;
  };
  for (const Case& c : {Case{{{"name", " a "}, {"server", "s"}}, "a"}, Case{{{"name", ""}, {"server", "s"}}, "s"},
                        Case{{{"name", "-42"}, {"server", "s"}}, "s"}, Case{{{"name", "-x"}, {"server", "s"}}, "-x"},
                        Case{{{"name", "a-1"}}, "a-1"}, Case{{{"type", "ss"}}, "ss"}})
    EXPECT_EQ(models::proxyDisplayName(c.definition), c.expected) << c.definition.dump();

  const std::vector<CustomProxy> existing = {proxyOf({{"name", "B"}}), proxyOf({{"name", "B-01"}})};
  const auto named = uniqueNamedProxies({definitionOf({{"name", "B"}}), definitionOf({{"name", "B"}}),
                                         definitionOf({{"server", "G"}}), definitionOf({{"name", "GLOBAL"}})},
                                        existing, {"G"});
  std::vector<std::string> names;
  for (const auto& proxy : named) {
    names.push_back(proxy.name());
    EXPECT_GT(proxy.id, 0);
    EXPECT_TRUE(proxy.emptyOptions.empty());
  }
  EXPECT_EQ(names, (std::vector<std::string>{"B-02", "B-03", "G-01", "GLOBAL-01"}));
}

TEST(ProxyDefinition, ListsWithoutEmptyOptionsDifferOnlyInWhatIsStored) {
  const auto proxy = [](std::int64_t id, const char* server, const char* order, Set<models::ProxyField> empty) {
    return CustomProxy{.id = id,
                       .definition = definitionOf({{"name", "hk"}, {"server", server}}),
                       .order = std::string(order),
                       .emptyOptions = std::move(empty)};
  };
  const std::vector<CustomProxy> seen{proxy(1, "a.example", "a0", {}), proxy(2, "b.example", "a1", {})};
  struct Case {
    const char* what;
    std::vector<CustomProxy> other;
    bool same;
  };
  const Case cases[] = {
      {"a row kept empty",
       {proxy(1, "a.example", "a0", {models::ProxyField::password}), proxy(2, "b.example", "a1", {})}, true},
      {"another server", {proxy(1, "c.example", "a0", {}), proxy(2, "b.example", "a1", {})}, false},
      {"another order", {proxy(1, "a.example", "a2", {}), proxy(2, "b.example", "a1", {})}, false},
      {"another id", {proxy(3, "a.example", "a0", {}), proxy(2, "b.example", "a1", {})}, false},
      {"one less", {proxy(1, "a.example", "a0", {})}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(withoutEmptyOptions(seen) == withoutEmptyOptions(c.other), c.same) << c.what;
  EXPECT_TRUE(withoutEmptyOptions({proxy(1, "a.example", "a0", {models::ProxyField::password})})[0].emptyOptions.empty());
}

TEST(ProxyDefinition, MergeKeepsWhatTheOldLinkDidNotCarry) {
  struct Case {
    const char* what;
    Json next;
    Json old;
    Json oldDecoded;
    Json expected;
  };
  const std::vector<Case> cases = {
      {"a key the link never carried comes back",
       {{"server", "new"}},
       {{"server", "old"}, {"udp", true}},
       {{"server", "old"}},
       {{"server", "new"}, {"udp", true}}},
      {"a key the link carried and dropped stays dropped",
       {{"server", "new"}},
       {{"server", "old"}, {"sni", "x"}},
       {{"server", "old"}, {"sni", "x"}},
       {{"server", "new"}}},
      {"the new value wins over a retained one", {{"udp", false}}, {{"udp", true}}, Json::object(), {{"udp", false}}},
      {"maps merge inside",
       {{"ws-opts", {{"path", "/n"}}}},
       {{"ws-opts", {{"path", "/o"}, {"max-early-data", 10}}}},
       {{"ws-opts", {{"path", "/o"}}}},
       {{"ws-opts", {{"path", "/n"}, {"max-early-data", 10}}}}},
      {"a map the new link lacks is not brought back",
       Json::object(),
       {{"ws-opts", {{"path", "/o"}, {"max-early-data", 10}}}},
       {{"ws-opts", {{"path", "/o"}}}},
       Json::object()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(mergeRetainedFields(definitionOf(c.next), definitionOf(c.old), definitionOf(c.oldDecoded)),
              definitionOf(c.expected))
        << c.what;
}

}  // namespace proxy_definition_test
}  // namespace korvel::screens::custom
