#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvel_app/models/profile.h"
#include "platform/records/json.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::models {
namespace {

TEST(RuleProviders, FileNameIsTheMd5OfIdAndUrl) {
  struct Case {
    std::int64_t id;
    const char* url;
    const char* expected;
  };
  // Digests computed independently of this code.
  const Case cases[] = {
      {1, "https://example.com/rules.yaml", "20c9074ca0fb563c152dfe12c69838d4"},
      {1734567890123, "https://rules.example/direct.txt", "ae4954d3ef7e5dd3a42b7ef633f49e46"},
  };
  for (const auto& c : cases) {
    const ClashProvider p{.id = c.id, .label = "x", .url = c.url};
    EXPECT_EQ(p.fileName(), c.expected) << c.url;
  }
  // Whatever the URL holds, the name is 32 hexadecimal digits.
  const ClashProvider odd{.id = -5, .url = "../../etc/passwd"};
  const std::string name = odd.fileName();
  EXPECT_EQ(name.size(), 32u);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(RuleProviders, CoreEntryByBehaviorAndFormat) {
  using B = RuleProviderBehavior;
  using F = RuleProviderFormat;
  struct Case {
    std::optional<B> behavior;
    std::optional<F> format;
    const char* expectedFormat;  // nullptr: fails
  };
  const Case cases[] = {
      {B::domain, F::yaml, "mrs"},   {B::ipcidr, F::text, "mrs"},   {B::classical, F::yaml, "yaml"},
      {B::classical, F::text, "text"}, {B::domain, F::mrs, "mrs"},   {B::classical, F::mrs, "mrs"},
      {std::nullopt, F::yaml, nullptr}, {B::classical, std::nullopt, nullptr}, {B::domain, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    const ClashProvider p{.id = 1, .label = "cn", .url = "u", .behavior = c.behavior, .format = c.format};
    // The core reads the compiled rule set exactly when the entry says "mrs" of another format.
    const bool compiled = c.expectedFormat && std::string(c.expectedFormat) == "mrs" && c.format != F::mrs;
    EXPECT_EQ(p.corePath("/data"), compiled ? compiledRuleSetPath(p.filePath("/data")) : p.filePath("/data"));
    if (!c.expectedFormat) {
      EXPECT_THROW((void)p.toRuleProviderMap("/p"), std::logic_error);
      continue;
    }
    const Json m = p.toRuleProviderMap("/data/providers/rules/abc");
    EXPECT_EQ(m.at("format"), c.expectedFormat);
    EXPECT_EQ(m.at("type"), "file");
    EXPECT_EQ(m.at("path"), "/data/providers/rules/abc");
    EXPECT_EQ(m.at("behavior"), std::string(records::enumName(*c.behavior)));
    EXPECT_EQ(p.storedConverted(), std::string(c.expectedFormat) == "mrs" && *c.format != F::mrs);
  }
}

TEST(RuleProviders, FilesLiveInTheRulesFolderOfTheDataDirectory) {
  const ClashProvider p{.id = 1, .url = "https://example.com/rules.yaml"};
  const std::string file = "/data/providers/rules/20c9074ca0fb563c152dfe12c69838d4";
  EXPECT_EQ(p.filePath("/data"), file);
  EXPECT_EQ(p.filePath("/data/"), file);
  EXPECT_EQ(compiledRuleSetPath(file), file + ".mrs");
}

TEST(Profiles, TheFileIsMadeOnlyWhenAskedAndNeverOverwritten) {
  korvel::testing::TempDir dir;
  const std::string data = dir.path().toStdString();
  Profile profile;
  profile.id = 7;
  const std::string path = data + "/profiles/7.yaml";
  EXPECT_EQ(profile.file(data, false), path);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(profile.file(data), path);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  std::ofstream(path) << "mode: rule\n";
  profile.file(data);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "mode: rule\n");
}

TEST(CustomProxies, NamesJsonAndExtraFields) {
  EXPECT_EQ(CustomProxy{}.name(), "");
  EXPECT_EQ((CustomProxy{.definition = {{"name", AnyValue(Json(12))}}}).name(), "12");
  EXPECT_EQ((CustomProxy{.definition = {{"name", AnyValue()}}}).name(), "");

  const CustomProxy proxy{.id = 3,
                          .definition = {{"name", AnyValue(Json("hk"))}, {"type", AnyValue(Json("vmess"))}},
                          .emptyOptions = {ProxyField::uuid, ProxyField::wsPath}};
  EXPECT_EQ(proxy.type(), "vmess");
  const Json j = proxy.toJson();
  EXPECT_EQ(j.at("emptyOptions"), Json({"uuid", "wsPath"}));
  EXPECT_EQ(j.at("order"), nullptr);
  Json stored = j;
  stored["emptyOptions"] = Json({"uuid", "gone", "wsPath", 3});
  EXPECT_EQ(CustomProxy::fromJson(stored), proxy);

  // A small path table in place of the editor's.
  const std::map<ProxyField, std::vector<std::string>> table = {
      {ProxyField::wsHeaders, {"ws-opts", "headers"}},
      {ProxyField::wsHost, {"ws-opts", "headers", "Host"}},
      {ProxyField::wsPath, {"ws-opts", "path"}},
      {ProxyField::username, {"username"}}};
  const ProxyFieldPaths paths = [&](ProxyField f) {
    auto it = table.find(f);
    return it == table.end() ? std::vector<std::string>{"unmodelled", records::textOf(f)} : it->second;
  };
  EXPECT_EQ(knownFieldKeysAt(ProxyField::wsHeaders, paths), Set<std::string>{"Host"});
  EXPECT_TRUE(knownFieldKeysAt(ProxyField::username, paths).empty());

  const CustomProxy ws{
      .definition = {{"WS-Opts", AnyValue(Json::parse(
                                     R"({"path":"/","Headers":{"host":"a","X-Extra":["1","2"],"Y":null,"Z":3}})"))}}};
  EXPECT_EQ(ws.extraFieldsAt(ProxyField::wsHeaders, paths),
            (Map<std::string, std::string>{{"X-Extra", "1, 2"}, {"Z", "3"}}));
  EXPECT_TRUE(ws.extraFieldsAt(ProxyField::wsPath, paths).empty());    // a text, not a map
  EXPECT_TRUE(ws.extraFieldsAt(ProxyField::username, paths).empty());  // nothing there
}

TEST(DocumentSummary, ReadsTheCoresAnswer) {
  const ClashConfig empty = ClashConfig::fromJson(Json::object());
  EXPECT_EQ(empty, ClashConfig{});

  const Json answer = Json::parse(R"({
    "proxy-groups": [{"name": "Auto", "type": "url-test", "proxies": ["a"]}],
    "rules": ["DOMAIN,a.com,Auto", "MATCH,DIRECT"],
    "proxies": [{"name": "a", "type": "Shadowsocks"}],
    "proxy-providers": {"b": null, "a": {"type": "http"}},
    "rule-providers": {},
    "sub-rules": {"s1": ["MATCH,DIRECT"]}})");
  const ClashConfig c = ClashConfig::fromJson(answer);
  ASSERT_EQ(c.proxyGroups.size(), 1u);
  EXPECT_EQ(c.proxyGroups[0].name, "Auto");
  ASSERT_EQ(c.rules.size(), 2u);
  EXPECT_EQ(c.rules[1].ruleAction, RuleAction::MATCH);
  EXPECT_EQ(c.proxies[0].type, "Shadowsocks");
  EXPECT_EQ(c.proxyProviders, (List<std::string>{"b", "a"}));
  EXPECT_TRUE(c.ruleProviders.empty());
  EXPECT_EQ(c.subRules, List<std::string>{"s1"});
  // Each reading gives the groups new identifiers.
  EXPECT_NE(ClashConfig::fromJson(answer).proxyGroups[0].id, c.proxyGroups[0].id);

  const Json written = c.toJson();
  EXPECT_EQ(written.at("proxy-providers"), Json({"b", "a"}));
  EXPECT_FALSE(written.at("rules")[0].contains("profileId"));
  EXPECT_THROW((void)ClashConfig::fromJson(written), records::DecodeError);

  for (const char* bad : {R"({"rule-providers": []})", R"({"rules": [1]})", R"({"proxy-groups": [{"name": "x"}]})",
                          R"({"proxies": {}})"})
    EXPECT_THROW((void)ClashConfig::fromJson(Json::parse(bad)), records::DecodeError) << bad;
}

TEST(Profiles, ValueOperationsHideTheSecretKey) {
  const Profile a{.id = 1,
                  .type = ProfileType::url,
                  .label = "Sub",
                  .url = "https://sub.example/x",
                  .ageSecretKey = Secret<std::string>("AGE-SECRET-KEY-1ABC"),
                  .selectedMap = {{"g1", "a"}, {"g2", "b"}}};
  const std::string text = a.toString();
  EXPECT_EQ(text.find("AGE-SECRET-KEY"), std::string::npos) << text;
  EXPECT_NE(text.find("ageSecretKey: ***"), std::string::npos) << text;
  EXPECT_NE(text.find("overrides: ProfileOverrides(dns: "), std::string::npos);

  Profile b = a;
  b.selectedMap = {{"g2", "b"}, {"g1", "a"}};
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<Profile>{}(a), std::hash<Profile>{}(b));
  EXPECT_NE(a, a.with(&Profile::ageSecretKey, std::nullopt));
  const Profile edited = a.update(&Profile::overrides, [](const ProfileOverrides& o) {
    return o.with(&ProfileOverrides::ntpOverrideKeys, Set<NtpOverrideKey>{NtpOverrideKey::enable});
  });
  EXPECT_TRUE(a.overrides.isDefault());
  EXPECT_FALSE(edited.overrides.isDefault());

  EXPECT_EQ(SubscriptionInfo::fromJson(Json::parse(R"({"upload": 1.9, "total": null})")),
            (SubscriptionInfo{.upload = 1}));
}

TEST(Profiles, CreateMakesADailyUpdatedProfileOfTheRightType) {
  const Profile subscription = Profile::create(std::nullopt, "https://sub.example/a");
  EXPECT_EQ(subscription.type, ProfileType::url);
  EXPECT_EQ(subscription.label, "");
  EXPECT_EQ(subscription.url, "https://sub.example/a");
  EXPECT_EQ(subscription.ageSecretKey->reveal(), "");
  EXPECT_EQ(subscription.autoUpdateDuration, std::chrono::seconds(86400));
  EXPECT_TRUE(subscription.autoUpdate);
  EXPECT_EQ(subscription.extendType, ExtendType::standard);
  EXPECT_TRUE(subscription.overrides.isDefault());
  EXPECT_FALSE(subscription.order || subscription.lastUpdateDate || subscription.subscriptionInfo);

  const Profile local = Profile::create("mine");
  EXPECT_EQ(local.type, ProfileType::file);
  EXPECT_EQ(local.label, "mine");
  EXPECT_NE(local.id, subscription.id);
}

TEST(Profiles, DisplayLabelFallsBackToTheHostThenTheId) {
  struct Case {
    const char* label;
    const char* url;
    const char* shown;
  };
  const Case cases[] = {
      {"  Mine  ", "https://sub.example/x", "Mine"},
      {" ", "https://sub.example/x?token=1", "sub.example"},
      {"", "https://user@mail.example:p@ss@sub.example/path", "sub.example"},
      {"", "ftp://files.example/list", "files.example"},
      {"", "ssh://sub.example/x", "42"},
      {"", "sub.example/x", "42"},
      {"", "", "42"},
  };
  for (const auto& c : cases) {
    const Profile p{.id = 42, .label = c.label, .url = c.url};
    EXPECT_EQ(p.displayLabel(), c.shown) << c.label << " / " << c.url;
  }
  EXPECT_EQ((Profile{.id = 42}).updatingKey(), "profile_42");
}

TEST(Profiles, JsonFormNeverCarriesTheKey) {
  Profile p = Profile::create("Sub", "https://sub.example/x");
  p.ageSecretKey = Secret<std::string>("AGE-SECRET-KEY-1XYZ");
  p.selectedMap = {{"g", "a"}};
  p.lastUpdateDate = DateTime::fromSecondsSinceEpoch(1'700'000'000, true);
  const Json json = p.toJson();
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "type", "label", "currentGroupName", "url", "ageSecretKey",
                                            "lastUpdateDate", "autoUpdateDuration", "subscriptionInfo", "autoUpdate",
                                            "selectedMap", "unfoldSet", "extendType", "scriptId", "matchTarget",
                                            "order", "overrides"}));
  EXPECT_EQ(json.at("ageSecretKey"), "");
  EXPECT_EQ(json.at("autoUpdateDuration"), 86'400'000'000LL);
  EXPECT_EQ(json.dump().find("AGE-SECRET"), std::string::npos);
  // Inside other records too.
  EXPECT_EQ(records::encodeValue(List<Profile>{p}).dump().find("AGE-SECRET"), std::string::npos);

  Profile back = Profile::fromJson(json);
  EXPECT_EQ(back.ageSecretKey->reveal(), "");
  back.ageSecretKey = p.ageSecretKey;
  EXPECT_EQ(back, p);
}

TEST(Profiles, ReplaceOrInsertFirst) {
  const List<int> list{1, 2, 3, 2};
  const auto isTwo = [](int v) { return v == 2; };
  EXPECT_EQ(replaceOrInsertFirst(list, isTwo, 7), (List<int>{1, 7, 3, 2}));
  EXPECT_EQ(replaceOrInsertFirst(list, [](int v) { return v == 9; }, 7), (List<int>{7, 1, 2, 3, 2}));
  EXPECT_EQ(list, (List<int>{1, 2, 3, 2}));
}

}  // namespace
}  // namespace korvel::models
