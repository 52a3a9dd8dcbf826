#include "korvel_app/common/old_config.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "korvel_app/models/config.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/state.h"
#include "platform/records/json.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::common {
namespace {

void writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray readOldConfigFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

// An old document with every shape the conversion knows.
Json oldDocument() {
  return Json::parse(R"({
    "isAccessControl": true,
    "accessControl": {"mode": "acceptSelected", "acceptList": ["com.app"]},
    "vpnProps": {"enable": false},
    "dav": {"uri": "https://dav.example/", "user": "me", "fileName": "old.zip"},
    "appSetting": {"recoveryStrategy": "override", "autoLaunch": true},
    "proxiesStyle": {"type": "tab"},
    "scripts": [],
    "scriptProps": {"scripts": [
      {"id": "s1", "label": "first", "content": "function main(c) { return c; }"},
      {"id": "s2", "label": "second", "content": "// two"},
      {"id": "s3", "content": "no label: skipped"}]},
    "rules": [{"id": "r1", "value": "DOMAIN,a.com,DIRECT"}, {"id": "r2"}],
    "profiles": [
      {"id": "100", "label": "Work", "url": "https://sub.example/a", "autoUpdate": true,
       "autoUpdateDuration": 86400000000, "selectedMap": {"G": "hk"}, "lastUpdateDate": "2023-05-01T10:00:00.000",
       "overwrite": {"type": "script", "scriptOverwrite": {"scriptId": "s2"},
                     "standardOverwrite": {"addedRules": [{"id": "r3", "value": "DOMAIN-SUFFIX,b.com,REJECT"}],
                                           "disabledRuleIds": ["r1", "gone"]}}},
      {"id": "200", "label": "Local", "url": "", "extendType": "script"},
      {"id": "../../outside", "label": "Hostile"},
      {"label": "No id"}],
    "currentProfileId": "200"
  })");
}

class OldConfigTest : public ::testing::Test {
 protected:
  korvel::testing::TempDir source;
  korvel::testing::TempDir target;
};

TEST_F(OldConfigTest, AnOldDocumentBecomesRecordsFilesAndTheCurrentKeys) {
  writeFile(source.filePath("profiles/100.yaml"), "proxies: []\n");
  writeFile(source.filePath("profiles/200.yaml"), "rules: []\n");
  writeFile(source.filePath("outside.yaml"), "must stay");
  Json document = oldDocument();
  const models::MigrationData data = migrateOldConfig(document, source.path(), target.path());

  ASSERT_EQ(data.scripts.size(), 2u);
  const models::Script& first = data.scripts[0];
  const models::Script& second = data.scripts[1];
  EXPECT_EQ(first.label, "first");
  EXPECT_EQ(second.label, "second");
  EXPECT_EQ(readOldConfigFile(target.filePath(QStringLiteral("scripts/%1.js").arg(first.id))), "function main(c) { return c; }");
  EXPECT_EQ(readOldConfigFile(target.filePath(QStringLiteral("scripts/%1.js").arg(second.id))), "// two");

  // Every profile with a text id; the one without an id is left out.
  ASSERT_EQ(data.profiles.size(), 3u);
  const models::Profile& work = data.profiles[0];
  const models::Profile& local = data.profiles[1];
  EXPECT_EQ(data.profiles[2].label, "Hostile");
  EXPECT_EQ(work.label, "Work");
  EXPECT_EQ(work.type, models::ProfileType::url);
  EXPECT_EQ(work.extendType, models::ExtendType::script);
  EXPECT_EQ(work.scriptId, second.id);
  EXPECT_TRUE(work.autoUpdate);
  EXPECT_EQ(work.autoUpdateDuration, std::chrono::hours(24));
  EXPECT_EQ(work.selectedMap, (Map<std::string, std::string>{{"G", "hk"}}));
  EXPECT_TRUE(work.lastUpdateDate.has_value());
  EXPECT_EQ(local.type, models::ProfileType::file);
  EXPECT_EQ(local.extendType, models::ExtendType::script) << "no overwrite keeps the extension";
  EXPECT_NE(work.id, local.id);

  // Profile files under their new names; the old ones are gone; nothing left the folder, and
  // the profile whose id is a path has no file.
  EXPECT_EQ(readOldConfigFile(target.filePath(QStringLiteral("profiles/%1.yaml").arg(work.id))), "proxies: []\n");
  EXPECT_EQ(readOldConfigFile(target.filePath(QStringLiteral("profiles/%1.yaml").arg(local.id))), "rules: []\n");
  EXPECT_FALSE(QFileInfo::exists(source.filePath("profiles/100.yaml")));
  EXPECT_EQ(readOldConfigFile(source.filePath("outside.yaml")), "must stay");
  EXPECT_FALSE(QFileInfo::exists(target.filePath(QStringLiteral("profiles/%1.yaml").arg(data.profiles[2].id))));

  // Global rules first, then the profile's; the disabled rule points at the global one.
  ASSERT_EQ(data.rules.size(), 3u);
  EXPECT_EQ(data.rules[0].content, "a.com");
  EXPECT_EQ(data.rules[0].profileId, std::nullopt);
  EXPECT_EQ(data.rules[1].profileId, std::nullopt);
  EXPECT_EQ(data.rules[2].content, "b.com");
  EXPECT_EQ(data.rules[2].profileId, work.id);
  EXPECT_EQ(data.disabledRules, (List<models::DisabledRule>{{.profileId = work.id, .ruleId = data.rules[0].id}}));
  EXPECT_EQ(document["rules"][0]["id"], data.rules[0].id) << "global rule ids are written back";

  // The document now reads as a current configuration.
  ASSERT_TRUE(data.configMap.has_value());
  const models::Config config = models::Config::strictFromJson(document);
  EXPECT_EQ(config.currentProfileId, local.id);
  EXPECT_TRUE(config.vpnProps.accessControlProps.enable);
  EXPECT_EQ(config.vpnProps.accessControlProps.acceptList, List<std::string>{"com.app"});
  ASSERT_TRUE(config.davProps.has_value());
  EXPECT_EQ(config.davProps->fileName, "old.zip");
  EXPECT_EQ(config.appSettingProps.restoreStrategy, models::RestoreStrategy::override);
  EXPECT_TRUE(config.appSettingProps.autoLaunch);
  EXPECT_EQ(config.proxiesStyleProps.type, models::ProxiesType::tab);
}

// Old ids were not always numbers: such a profile comes over with its file and added rules.
TEST_F(OldConfigTest, AProfileWhoseOldIdIsNoNumberKeepsItsFileAndRules) {
  writeFile(source.filePath("profiles/k9-work.yaml"), "proxies: []\n");
  Json document = Json::parse(R"({
    "rules": [{"id": "r1", "value": "DOMAIN,a.com,DIRECT"}],
    "profiles": [{"id": "k9-work", "label": "Named",
                  "overwrite": {"standardOverwrite": {"addedRules": [{"id": "r2", "value": "DOMAIN,c.com,REJECT"}],
                                                      "disabledRuleIds": ["r1"]}}}],
    "currentProfileId": "k9-work"
  })");
  const models::MigrationData data = migrateOldConfig(document, source.path(), target.path());
  ASSERT_EQ(data.profiles.size(), 1u);
  const models::Profile& named = data.profiles[0];
  EXPECT_EQ(named.label, "Named");
  EXPECT_EQ(readOldConfigFile(target.filePath(QStringLiteral("profiles/%1.yaml").arg(named.id))), "proxies: []\n");
  ASSERT_EQ(data.rules.size(), 2u);
  EXPECT_EQ(data.rules[1].content, "c.com");
  EXPECT_EQ(data.rules[1].profileId, named.id);
  EXPECT_EQ(data.disabledRules, (List<models::DisabledRule>{{.profileId = named.id, .ruleId = data.rules[0].id}}));
  EXPECT_EQ(document["currentProfileId"], named.id);
}

TEST_F(OldConfigTest, OneOldIdHasOneNewIdPerRunAndANewOneInTheNextRun) {
  const Json input = Json::parse(R"({
    "rules": [{"id": "x", "value": "MATCH,DIRECT"}],
    "profiles": [{"id": "1", "overwrite": {"standardOverwrite": {"disabledRuleIds": ["x"]}}}],
    "currentProfileId": "7"
  })");
  Json once = input;
  const auto first = migrateOldConfig(once, source.path(), target.path());
  Json twice = input;
  const auto second = migrateOldConfig(twice, source.path(), target.path());
  ASSERT_EQ(first.disabledRules.size(), 1u);
  EXPECT_EQ(first.disabledRules[0].ruleId, first.rules[0].id);
  EXPECT_EQ(first.disabledRules[0].profileId, first.profiles[0].id);
  EXPECT_NE(first.rules[0].id, second.rules[0].id);
  EXPECT_NE(first.profiles[0].id, second.profiles[0].id);
  EXPECT_TRUE(once["currentProfileId"].is_null()) << "no such profile";
}

TEST_F(OldConfigTest, AValueOfTheWrongKindFailsTheConversion) {
  const char* cases[] = {
      R"({"rules": [{"id": 5, "value": "MATCH,DIRECT"}]})",
      R"({"rules": {"id": "x"}})",
      R"({"profiles": [{"id": "1", "overwrite": {"standardOverwrite": {"addedRules": "DOMAIN,a,DIRECT"}}}]})",
      R"({"profiles": [{"id": "1", "label": 3}]})",
      R"({"appSetting": []})",
  };
  for (const char* text : cases) {
    Json document = Json::parse(text);
    EXPECT_ANY_THROW(migrateOldConfig(document, source.path(), target.path())) << text;
  }
  Json empty = Json::object();
  const auto data = migrateOldConfig(empty, source.path(), target.path());
  EXPECT_TRUE(data.profiles.empty() && data.rules.empty() && data.scripts.empty());
}

TEST_F(OldConfigTest, MovingAFileReplacesTheTargetAndSkipsAMissingSource) {
  writeFile(source.filePath("a.txt"), "new");
  writeFile(target.filePath("deep/a.txt"), "old");
  moveFile(source.filePath("a.txt"), target.filePath("deep/a.txt"));
  EXPECT_EQ(readOldConfigFile(target.filePath("deep/a.txt")), "new");
  EXPECT_FALSE(QFileInfo::exists(source.filePath("a.txt")));
  moveFile(source.filePath("a.txt"), target.filePath("other/b.txt"));
  EXPECT_FALSE(QFileInfo::exists(target.filePath("other/b.txt")));
}

}  // namespace
}  // namespace korvel::common
