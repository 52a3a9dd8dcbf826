// The background tasks of the profile pipeline, run through the worker facility, and the
// global script evaluator.

#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "korvel_app/common/group_yaml.h"
#include "korvel_app/common/task.h"
#include "korvel_app/models/digest.h"
#include "korvel_app/models/format_error.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/state.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/records/json.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::common {
namespace {

using korvel::testing::runUntilComplete;

std::string readTaskFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::int64_t lengthOf(const Json& config, const char* key) {
  auto it = config.find(key);
  return it != config.end() && it->is_array() ? static_cast<std::int64_t>(it->size()) : 0;
}

// Real profiles go through the whole task in the worker; the counts are those of the base
// (nothing replaces its groups, proxies or rules) and the checksum is that of the text.
TEST(MakeRealProfileTask, BuildsRealProfilesInTheBackground) {
  const std::filesystem::path dir = std::filesystem::path(KORVEL_FIXTURES_DIR) / "clash-configs";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no shared fixtures at " << dir;
  korvel::testing::TempDir profiles;
  int built = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".yaml") continue;
    const Json base = models::readYaml(readTaskFile(entry.path()));
    ASSERT_TRUE(base.is_object()) << entry.path();
    std::vector<std::pair<std::string, AnyValue>> raw;
    for (const auto& [key, value] : base.items()) raw.emplace_back(key, AnyValue(value));
    models::MakeRealProfileState state;
    state.profilesPath = profiles.path().toStdString();
    state.profileId = 3;
    state.rawConfig = Map<std::string, AnyValue>(std::move(raw));
    state.defaultUA = "korvel-test";

    const RealProfile result = runUntilComplete(makeRealProfileTask(state));
    EXPECT_EQ(result.counts, (ConfigCounts{.groups = lengthOf(base, "proxy-groups"),
                                           .proxies = lengthOf(base, "proxies"),
                                           .rules = lengthOf(base, "rules")}))
        << entry.path();
    EXPECT_EQ(result.md5, models::md5Hex(result.yaml)) << entry.path();
    EXPECT_EQ(result.md5.size(), 32u);
    // What the writer wrote is the finished map.
    EXPECT_EQ(result.yaml, runUntilComplete(encodeYamlInBackground(detail::buildRealConfig(state))));
    ++built;
  }
  EXPECT_GT(built, 0);
}

TEST(MakeRealProfileTask, AFailureInTheWorkerReachesTheAwaiter) {
  models::MakeRealProfileState state;
  state.rawConfig = {{"profile", AnyValue(Json::array())}};
  EXPECT_THROW((void)runUntilComplete(makeRealProfileTask(state)), models::FormatError);
}

TEST(ReadTextFile, GivesTheTextOrNothing) {
  korvel::testing::TempDir dir;
  const std::string path = dir.filePath("a.yaml").toStdString();
  std::ofstream(path, std::ios::binary) << "mode: rule\n\xe4\xbd\xa0\n";
  EXPECT_EQ(runUntilComplete(readTextFileInBackground(path)), "mode: rule\n\xe4\xbd\xa0\n");
  EXPECT_EQ(runUntilComplete(readTextFileInBackground(dir.filePath("missing").toStdString())), std::nullopt);
  EXPECT_EQ(detail::readTextFile(dir.path().toStdString()), std::nullopt);

  const std::string binary = dir.filePath("b.bin").toStdString();
  std::ofstream(binary, std::ios::binary) << "\xff\xfe\x00";
  EXPECT_THROW((void)runUntilComplete(readTextFileInBackground(binary)), models::FormatError);
}

TEST(BuildClashConfig, DecodesTheSummaryInTheBackground) {
  const Json summary = models::readYaml(R"(
proxies: [{name: a, type: ss}]
proxy-groups: [{name: G, type: select, proxies: [a]}]
rules: ['MATCH,G']
rule-providers: {ads: {}}
)");
  const models::ClashConfig config = runUntilComplete(buildClashConfigInBackground(AnyValue(summary)));
  ASSERT_EQ(config.proxyGroups.size(), 1u);
  EXPECT_EQ(config.proxyGroups[0].name, "G");
  EXPECT_EQ(config.rules.size(), 1u);
  EXPECT_EQ(config.ruleProviders, (List<std::string>{"ads"}));
  EXPECT_ANY_THROW((void)runUntilComplete(buildClashConfigInBackground(AnyValue(Json{{"rules", "MATCH"}}))));
}

TEST(ProxyGroupYaml, ReadsBackAsTheGroupEntry) {
  const models::ProxyGroup group{.name = "Auto",
                                 .type = models::GroupType::URLTest,
                                 .proxies = List<std::string>{"a", "b"},
                                 .url = "https://t.test/204",
                                 .tolerance = 50};
  EXPECT_TRUE(records::jsonDeepEquals(models::readYaml(proxyGroupYaml(group)), group.toConfigMap()));
}

TEST(ScriptEvaluator, CanBeReplacedAndRestored) {
  ASSERT_TRUE(static_cast<bool>(scriptEvaluator()));
  auto previous = setScriptEvaluator([](std::string script, std::string config) -> QCoro::Task<std::string> {
    co_return script + "|" + config;
  });
  EXPECT_EQ(runUntilComplete(scriptEvaluator()("main", "{}")), "main|{}");
  setScriptEvaluator(std::move(previous));
}

}  // namespace
}  // namespace korvel::common
