#include "korvel_app/models/digest.h"
#include "korvel_app/providers/actions/setup_build.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/custom_state.h"
#include "platform/records/json.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::providers {
namespace {

using core::CoreMethod;
using core::testing::FakeCoreHandler;
using korvel::testing::runUntilComplete;
using models::ClashProvider;
using models::ProfileType;
using models::RuleProviderBehavior;
using models::RuleProviderFormat;
using models::SetupState;

Json jsonOf(const Map<std::string, AnyValue>& map) { return records::encodeValue(map); }

std::vector<std::string> warnings(const common::testing::LogCapture& log, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& line : log.lines())
    if (line.level == common::LogLevel::warning && line.text.find(text) != std::string::npos) found.push_back(line.text);
  return found;
}

// A data directory, a fake core, a scripted evaluator and a generator that records its input.
class SetupBuildTest : public ::testing::Test {
 protected:
  SetupBuildEnvironment environment() {
    SetupBuildEnvironment env;
    env.core = core;
    env.dataDir = dataDir;
    env.defaultUA = "ua";
    env.storeRuleProvider = [this](ClashProvider provider) -> QCoro::Task<void> {
      stored.push_back(provider);
      co_return;
    };
    env.evaluateScript = [this](std::string script, std::string config) -> QCoro::Task<std::string> {
      scripts.push_back(script);
      scriptInputs.push_back(Json::parse(config));
      if (scriptFailure) throw std::runtime_error(*scriptFailure);
      co_return std::string(scriptAnswer);  // a copy: the member stays
    };
    env.makeRealProfileTask = [this](models::MakeRealProfileState state) -> QCoro::Task<SetupBuild> {
      generated.push_back(state);
      co_return SetupBuild{.counts = {.groups = 1, .proxies = 2, .rules = 3}, .md5 = "generated", .yaml = "overlay\n"};
    };
    return env;
  }

  SetupBuild build(const SetupState& state) {
    return runUntilComplete(buildRealProfile(environment(), models::PatchClashConfig{}, state));
  }

  void write(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << text;
  }

  void answerBase(const char* digest, const char* matchRules = "[]") {
    core->answer(CoreMethod::profileBase,
                 (std::string(R"({"config": {"mode": "rule", "rule": ["MATCH,DIRECT"]}, "digest": ")") + digest +
                  R"(", "match-rules": )" + matchRules + R"(, "proxies": 10, "proxy-groups": 20, "rules": 30})")
                     .c_str());
  }

  static SetupState standardProfile(std::int64_t id = 7) {
    return SetupState{.profileId = id, .profileType = ProfileType::url};
  }

  static models::ProxyGroup group(std::string name, List<std::string> proxies, List<std::string> use = {}) {
    return models::ProxyGroup{.profileId = 1, .id = 1, .name = std::move(name), .proxies = std::move(proxies),
                              .use = std::move(use)};
  }

  static models::CustomProxy proxy(std::int64_t id, const std::string& name, Json extra = Json::object()) {
    Json definition{{"name", name}, {"type", "ss"}};
    definition.update(extra);
    return models::CustomProxy{.id = id, .definition = records::decodeValue<Map<std::string, AnyValue>>(definition)};
  }

  ClashProvider ruleProvider(std::int64_t id, const std::string& label, RuleProviderBehavior behavior,
                             RuleProviderFormat format, std::string url = "https://rules.example/set") const {
    return ClashProvider{.id = id, .label = label, .url = std::move(url), .behavior = behavior, .format = format};
  }

  korvel::testing::TempDir dir;
  std::string dataDir = dir.path().toStdString();
  std::shared_ptr<FakeCoreHandler> core = std::make_shared<FakeCoreHandler>();
  std::vector<ClashProvider> stored;
  std::vector<std::string> scripts;
  std::vector<Json> scriptInputs;
  std::string scriptAnswer = "{}";
  std::optional<std::string> scriptFailure;
  std::vector<models::MakeRealProfileState> generated;
  common::testing::LogCapture log;
};

TEST_F(SetupBuildTest, NoProfileGivesAnEmptyBuildWithoutAnyWork) {
  const SetupBuild result = build(SetupState{});
  EXPECT_FALSE(result.base);
  EXPECT_EQ(result.counts, AppliedConfigCounts{});
  EXPECT_EQ(result.md5, "");
  EXPECT_EQ(result.yaml, "");
  EXPECT_TRUE(core->calls.empty());
  EXPECT_TRUE(generated.empty());
}

TEST_F(SetupBuildTest, ACustomProfileWithoutProvidersStartsFromItsUsedProxiesAlone) {
  SetupState state{.profileId = 1,
                   .profileType = ProfileType::custom,
                   .rules = {models::Rule::parse("DOMAIN,a.com,G")},
                   .proxyGroups = {group("G", {"A", "B"})},
                   .clashProviders = {ruleProvider(5, "unused", RuleProviderBehavior::domain, RuleProviderFormat::yaml)},
                   .profileProviders = Map<std::string, std::int64_t>{{"Other", 9}},
                   .appProxies = {proxy(1, "A", {{"dialer-proxy", "stale"}}), proxy(2, "B"), proxy(3, "unlisted")},
                   .proxyDialers = Map<std::int64_t, std::string>{{2, "A"}, {3, "B"}}};
  const SetupBuild result = build(state);

  EXPECT_TRUE(core->calls.empty());  // no base, no rule-set work
  ASSERT_EQ(generated.size(), 1u);
  const auto& input = generated[0];
  EXPECT_EQ(jsonOf(input.rawConfig), Json::parse(R"({"proxies": [
      {"name": "A", "type": "ss"},
      {"name": "B", "type": "ss", "dialer-proxy": "A"}]})"));
  EXPECT_TRUE(input.injectedProxyProviders.empty());
  EXPECT_TRUE(input.injectedRuleProviders.empty());
  EXPECT_EQ(input.proxyGroups, state.proxyGroups);
  EXPECT_EQ(input.rules, state.rules);
  EXPECT_FALSE(input.keepEmptyDnsOverrides);
  EXPECT_EQ(input.profilesPath, dataDir + "/profiles");
  EXPECT_FALSE(result.base);
  EXPECT_EQ(result.md5, "generated");
  EXPECT_EQ(result.counts, (AppliedConfigCounts{.groups = 1, .proxies = 2, .rules = 3}));
}

TEST_F(SetupBuildTest, ACustomProfileGetsTheProvidersItsGroupsRulesAndOverridesName) {
  const auto used = ruleProvider(5, "ads", RuleProviderBehavior::domain, RuleProviderFormat::yaml);
  const auto overridden = ruleProvider(6, "cn", RuleProviderBehavior::classical, RuleProviderFormat::text);
  write(used.corePath(dataDir), "compiled");
  write(overridden.corePath(dataDir), "plain");
  models::ProfileOverrides overrides;
  overrides.dnsOverrideKeys = {models::DnsOverrideKey::nameserverPolicy};
  overrides.dns.nameserverPolicy = Map<std::string, std::string>{{"rule-set:cn", "1.1.1.1"}};
  overrides.proxyProviders = Map<std::string, models::ProxyProviderOptions>{
      {"Sub", models::ProxyProviderOptions{.filter = std::string("HK")}}};
  SetupState state{.profileId = 1,
                   .profileType = ProfileType::custom,
                   .rules = {models::Rule::parse("RULE-SET,ads,REJECT")},
                   .proxyGroups = {group("G", {}, {"Sub"})},
                   .overrides = overrides,
                   .clashProviders = {used, overridden},
                   .profileProviders = Map<std::string, std::int64_t>{{"Sub", 9}, {"Unused", 10}}};
  build(state);

  EXPECT_TRUE(core->calls.empty());  // both files exist already
  ASSERT_EQ(generated.size(), 1u);
  EXPECT_EQ(jsonOf(generated[0].injectedProxyProviders),
            (Json{{"Sub", {{"type", "file"}, {"path", dataDir + "/profiles/9.yaml"}, {"filter", "HK"}}}}));
  EXPECT_EQ(jsonOf(generated[0].injectedRuleProviders),
            (Json{{"ads", {{"type", "file"}, {"path", used.corePath(dataDir)}, {"behavior", "domain"}, {"format", "mrs"}}},
                  {"cn",
                   {{"type", "file"}, {"path", overridden.corePath(dataDir)}, {"behavior", "classical"}, {"format", "text"}}}}));
}

TEST_F(SetupBuildTest, AStandardProfileLeavesItsDocumentWithTheCoreAndCombinesTheChecksum) {
  answerBase("digest-1");
  const SetupBuild first = build(standardProfile());
  EXPECT_EQ(core->last(CoreMethod::profileBase)->arguments, (Json{{"path", dataDir + "/profiles/7.yaml"}}));
  EXPECT_FALSE(std::filesystem::exists(dataDir + "/profiles/7.yaml"));  // a missing file is not made up
  ASSERT_TRUE(first.base);
  EXPECT_EQ(first.base->path, dataDir + "/profiles/7.yaml");
  EXPECT_EQ(first.base->overlay, "overlay\n");
  EXPECT_EQ(first.yaml, "overlay\n");
  EXPECT_EQ(first.counts, (AppliedConfigCounts{.groups = 21, .proxies = 12, .rules = 33}));
  EXPECT_EQ(first.md5, models::md5Hex("generateddigest-1"));
  ASSERT_EQ(generated.size(), 1u);
  EXPECT_EQ(jsonOf(generated[0].rawConfig), (Json{{"mode", "rule"}}));  // "rule" stays with the core
  EXPECT_TRUE(generated[0].keepEmptyDnsOverrides);

  answerBase("digest-2");
  const SetupBuild second = build(standardProfile());
  EXPECT_EQ(second.yaml, first.yaml);
  EXPECT_NE(second.md5, first.md5);
}

// The core's reading carries the file's proxies and groups; they reach the overlay, which
// takes their place in the core, so they count once. The file's rules never do.
TEST_F(SetupBuildTest, ListsThatTheOverlayCopiedFromTheFileCountOnce) {
  core->answer(CoreMethod::profileBase, R"({"config": {"proxies": [{"name": "a", "type": "ss"}], "proxy-groups": [],
                                            "rule": ["MATCH,DIRECT"]},
                                            "digest": "d", "proxies": 10, "proxy-groups": 20, "rules": 30})");
  const SetupBuild result = build(standardProfile());
  ASSERT_TRUE(result.base);
  EXPECT_EQ(result.counts, (AppliedConfigCounts{.groups = 1, .proxies = 2, .rules = 33}));
}

TEST_F(SetupBuildTest, TheMatchTargetComesFromTheStateUnlessBlankThenFromTheCoresLastMatchRule) {
  struct Case {
    std::optional<std::string> stateTarget;
    const char* matchRules;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"Proxy", R"(["MATCH,Other"])", "Proxy"},
      {"  ", R"(["MATCH,First", "MATCH,Last", "MATCH"])", "Last"},
      {std::nullopt, R"(["MATCH,Only"])", "Only"},
      {std::nullopt, "[]", std::nullopt},
  };
  for (const auto& c : cases) {
    generated.clear();
    answerBase("d", c.matchRules);
    SetupState state = standardProfile();
    state.matchTarget = c.stateTarget;
    build(state);
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_EQ(generated[0].matchTarget, c.expected) << c.matchRules;
  }

  // Without a base the state's target stands, blank or not.
  generated.clear();
  build(SetupState{.profileId = 1, .profileType = ProfileType::custom, .matchTarget = std::string(" ")});
  EXPECT_EQ(generated[0].matchTarget, std::optional<std::string>(" "));
}

TEST_F(SetupBuildTest, AScriptProfileWithoutScriptTextIsBuiltTheStandardWay) {
  const models::Script script{.id = 3, .label = "s"};
  for (const bool fileExists : {false, true}) {
    if (fileExists) write(script.filePath(dataDir), "");
    answerBase("d");
    SetupState state = standardProfile();
    state.extendType = models::ExtendType::script;
    state.script = script;
    const SetupBuild result = build(state);
    EXPECT_TRUE(result.base) << fileExists;
    EXPECT_TRUE(scripts.empty());
    EXPECT_EQ(core->count(CoreMethod::configRead), 0u);
  }
}

TEST_F(SetupBuildTest, AScriptProfileRunsItsScriptOverTheCoresReadingOfTheFile) {
  const models::Script script{.id = 3, .label = "s"};
  write(script.filePath(dataDir), "function main(config) { return config; }");
  core->answer(CoreMethod::configRead, R"({"mode": "rule", "rule": ["MATCH,DIRECT"]})");
  scriptAnswer = R"({"mode": "global", "rules": []})";
  SetupState state = standardProfile();
  state.extendType = models::ExtendType::script;
  state.script = script;
  const SetupBuild result = build(state);

  EXPECT_EQ(core->count(CoreMethod::profileBase), 0u);
  EXPECT_EQ(scripts, std::vector<std::string>{"function main(config) { return config; }"});
  ASSERT_EQ(scriptInputs.size(), 1u);
  EXPECT_EQ(scriptInputs[0], Json::parse(R"({"mode": "rule", "rules": ["MATCH,DIRECT"], "proxy-providers": {}})"));
  EXPECT_EQ(jsonOf(generated[0].rawConfig), Json::parse(scriptAnswer));
  EXPECT_FALSE(result.base);
  EXPECT_EQ(result.md5, "generated");
}

TEST_F(SetupBuildTest, AScriptThatReturnsNoObjectOrFailsFailsWithAMessage) {
  struct Case {
    std::string answer;
    std::optional<std::string> failure;
    std::string message;
  };
  const Case cases[] = {
      {"[1, 2]", std::nullopt, "script did not return a configuration object"},
      {"42", std::nullopt, "script did not return a configuration object"},
      {"not json", std::nullopt, "script did not return a configuration object"},
      {"", std::string("main is not defined"), "main is not defined"},
  };
  for (const auto& c : cases) {
    scriptAnswer = c.answer;
    scriptFailure = c.failure;
    try {
      runUntilComplete(runOverrideScript(environment().evaluateScript, "s", {}));
      ADD_FAILURE() << c.answer;
    } catch (const common::MessageException& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST_F(SetupBuildTest, TheRawConfigurationCarriesItsRulesUnderRules) {
  core->answer(CoreMethod::configRead, R"({"rule": ["MATCH,DIRECT"], "mode": "rule"})");
  EXPECT_EQ(jsonOf(runUntilComplete(readRawConfig(environment(), 7))),
            Json::parse(R"({"mode": "rule", "rules": ["MATCH,DIRECT"]})"));

  core->answer(CoreMethod::configRead, R"({"mode": "rule"})");
  const auto withoutRules = runUntilComplete(readRawConfig(environment(), 7));
  ASSERT_TRUE(withoutRules.contains("rules"));
  EXPECT_TRUE(withoutRules.at("rules").isNull());
  EXPECT_EQ(core->last(CoreMethod::configRead)->arguments, (Json{{"path", dataDir + "/profiles/7.yaml"}}));
}

TEST_F(SetupBuildTest, AMissingRuleSetIsCompiledAndItsNewFormStored) {
  struct Case {
    RuleProviderBehavior storedBehavior;
    RuleProviderFormat storedFormat;
    bool plainFileExists;
    const char* answer;
    std::string expectedUrl;
    bool expectMrs;
  };
  const Case cases[] = {
      // Found to be a domain set: compiled, so the core reads the ".mrs".
      {RuleProviderBehavior::classical, RuleProviderFormat::yaml, false, R"({"behavior": "domain", "format": "yaml"})",
       "https://rules.example/set", true},
      // Classical rules are never compiled: a stale ".mrs" goes.
      {RuleProviderBehavior::classical, RuleProviderFormat::text, false,
       R"({"behavior": "classical", "format": "yaml"})", "https://rules.example/set", false},
      // The plain file is there: the core compiles it without fetching.
      {RuleProviderBehavior::domain, RuleProviderFormat::yaml, true, R"({"behavior": "domain", "format": "text"})", "",
       true},
  };
  for (const auto& c : cases) {
    stored.clear();
    korvel::testing::TempDir caseDir;
    dataDir = caseDir.path().toStdString();
    const auto provider = ruleProvider(5, "ads", c.storedBehavior, c.storedFormat);
    const std::string compiled = models::compiledRuleSetPath(provider.filePath(dataDir));
    if (c.plainFileExists) write(provider.filePath(dataDir), "payload: []");
    if (!c.expectMrs) write(compiled, "stale");
    core->answer(CoreMethod::ruleSetCompile, c.answer);

    const ClashProvider ready = runUntilComplete(ensureRuleSetReady(environment(), provider));
    EXPECT_EQ(core->last(CoreMethod::ruleSetCompile)->arguments,
              (Json{{"name", provider.fileName()}, {"url", c.expectedUrl}}));
    EXPECT_EQ(ready.storedConverted(), c.expectMrs) << c.answer;
    EXPECT_EQ(ready.corePath(dataDir), c.expectMrs ? compiled : provider.filePath(dataDir));
    EXPECT_FALSE(std::filesystem::exists(compiled));  // a stale one is gone (the fake core writes none)
    EXPECT_EQ(stored, std::vector<ClashProvider>{ready});
  }
}

TEST_F(SetupBuildTest, AFailedRuleSetCompileIsLoggedAndTheProviderKept) {
  const auto provider = ruleProvider(5, "ads", RuleProviderBehavior::domain, RuleProviderFormat::yaml);
  core->fail(CoreMethod::ruleSetCompile, std::make_exception_ptr(core::CoreMethodException(
                                             core::CoreErrorCode::ruleSetEmpty, "the rule set has no entries")));
  SetupState state{.profileId = 1,
                   .profileType = ProfileType::custom,
                   .rules = {models::Rule::parse("RULE-SET,ads,REJECT")},
                   .clashProviders = {provider}};
  const SetupBuild result = build(state);

  EXPECT_EQ(result.md5, "generated");
  EXPECT_EQ(warnings(log, "prepare rule set ads: ").size(), 1u);
  EXPECT_TRUE(stored.empty());
  ASSERT_EQ(generated.size(), 1u);
  EXPECT_EQ(jsonOf(generated[0].injectedRuleProviders),
            (Json{{"ads", {{"type", "file"}, {"path", provider.corePath(dataDir)}, {"behavior", "domain"}, {"format", "mrs"}}}}));
}

TEST_F(SetupBuildTest, ABuildWithoutAGeneratorFails) {
  auto env = environment();
  env.makeRealProfileTask = {};
  EXPECT_THROW(runUntilComplete(buildRealProfile(env, {}, SetupState{.profileId = 1, .profileType = ProfileType::custom})),
               std::logic_error);
}

// ---- the custom proxies handed to the core ----

TEST(BreakDialerLoops, DialersThatLeadBackAreDroppedWithAWarning) {
  common::testing::LogCapture log;
  const List<models::ProxyGroup> groups{
      models::ProxyGroup{.id = 1, .name = "G", .proxies = List<std::string>{"A", "B", "C"}},
      models::ProxyGroup{.id = 2, .name = "Open", .includeAllProxies = true}};
  auto proxy = [](std::int64_t id, const std::string& name) {
    return models::CustomProxy{.id = id, .definition = Map<std::string, AnyValue>{{"name", AnyValue(Json(name))}}};
  };
  // A dials through G, which lists A; B dials through C; C and the second C share a name.
  const auto result = breakDialerLoops({proxy(1, "A"), proxy(2, "B"), proxy(3, "C"), proxy(4, "C"), proxy(5, "D")},
                                       Map<std::int64_t, std::string>{{1, "G"}, {2, "C"}, {3, "X"}, {5, "B"}},
                                       groups);
  EXPECT_EQ(records::encodeValue(result), Json::parse(R"([
      {"name": "A"},
      {"name": "B", "dialer-proxy": "C"},
      {"name": "C", "dialer-proxy": "X"},
      {"name": "C", "dialer-proxy": "X"}])"));
  const auto dropped = warnings(log, "Dropped the dialer of ");
  EXPECT_EQ(dropped, std::vector<std::string>{"[APP] Dropped the dialer of A: G leads back to it"});

  EXPECT_TRUE(breakDialerLoops({proxy(1, "A")}, {}, {}).empty());
}

}  // namespace
}  // namespace korvel::providers
