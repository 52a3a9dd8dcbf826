#include "korvel_app/providers/actions/scripts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/request.h"
#include "korvel_app/common/tests/scripted_http_server.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"

namespace korvel::providers::testing {
namespace {

using models::Script;

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<none>";
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The action over a database, a loopback server for the scripts' URLs and the current
// profile 1, which runs script 7.
class ScriptsActionTest : public ActionsTestOn<database::testing::DbTest> {
 protected:
  void SetUp() override {
    models::Profile runner = profile(1, models::ProfileType::url);
    runner.extendType = models::ExtendType::script;
    runner.scriptId = 7;
    await(db().insertOnConflictUpdate(db().profiles(), database::toCompanion(runner)));
    keepProfiles = container().listen(profilesProvider, [](const auto&) {});
    keepScripts = container().listen(scriptsProvider, [](const auto&) {});
    settle([&] { return container().read(profilesProvider).size() == 1; });
    container().read(currentProfileIdProvider.notifier())->setValue(1);
    server.serve(QStringLiteral("/rewrite.js"), {.body = "const main = (c) => c;\n"});
    editableEnvironment->request = &requests;
    await(db().insertOnConflictUpdate(db().scripts(), database::toCompanion(remote)));
    settle([&] { return stored().size() == 1; });
  }

  std::shared_ptr<ScriptsAction> action() { return container().read(scriptsActionProvider.notifier()); }
  std::string pathOf(const Script& script) const { return script.filePath(dataDir.path().toStdString()); }
  void writeFile(const Script& script, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(pathOf(script)).parent_path());
    std::ofstream(pathOf(script), std::ios::binary) << text;
  }
  List<Script> stored() {
    const auto read = container().read(scriptsProvider);
    const auto* value = read.valueOrNull();
    return value ? *value : List<Script>();
  }
  bool updating(const Script& script) { return container().read(updatingKeysProvider).contains(script.updatingKey()); }
  // Whether a new apply of the profile waits in the debouncer; it is taken back, so that no
  // apply outlives the test.
  bool reapplied() {
    const std::size_t before = clock.pendingTimerCount();
    debouncer.cancel(models::FunctionTag::applyProfile);
    return clock.pendingTimerCount() < before;
  }

  korvel::testing::ScriptedHttpServer server;
  common::Request requests;
  Script remote{.id = 7, .label = "rewrite", .lastUpdateTime = DateTime::fromSecondsSinceEpoch(1'700'000'000),
                .url = server.url(QStringLiteral("/rewrite.js")), .order = 0};
  std::vector<ScriptChange> asked;
  Subscription keepProfiles;
  Subscription keepScripts;
};

TEST_F(ScriptsActionTest, AFirstSyncWritesTheFileUnderTheKeyAndAppliesTheProfileThatRunsIt) {
  editableEnvironment->confirmScriptChange = [this](ScriptChange change) -> QCoro::Task<bool> {
    asked.push_back(change);
    co_return true;
  };
  auto syncing = action()->syncScript(remote);
  EXPECT_TRUE(updating(remote));
  EXPECT_TRUE(finish(std::move(syncing)));
  EXPECT_FALSE(updating(remote));
  EXPECT_TRUE(asked.empty());  // nothing was replaced
  EXPECT_EQ(fileText(pathOf(remote)), "const main = (c) => c;\n");
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_GT(stored()[0].lastUpdateTime.millisecondsSinceEpoch(), remote.lastUpdateTime.millisecondsSinceEpoch());
  EXPECT_TRUE(reapplied());
}

TEST_F(ScriptsActionTest, AChangedTextIsShownAndReplacedOnlyWhenAccepted) {
  writeFile(remote, "const main = (c) => {\n  c.mode = 'rule';\n  return c;\n}");
  for (const bool accept : {false, true}) {
    asked.clear();
    editableEnvironment->confirmScriptChange = [this, accept](ScriptChange change) -> QCoro::Task<bool> {
      asked.push_back(change);
      co_return accept;
    };
    EXPECT_EQ(finish(action()->syncScript(remote)), accept);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].label, "rewrite");
    EXPECT_EQ(asked[0].before, "const main = (c) => {\n  c.mode = 'rule';\n  return c;\n}");
    EXPECT_EQ(asked[0].after, "const main = (c) => c;\n");
    EXPECT_FALSE(updating(remote));
    EXPECT_EQ(fileText(pathOf(remote)), accept ? "const main = (c) => c;\n" : asked[0].before) << accept;
  }
}

TEST_F(ScriptsActionTest, WithoutAWayToAskOrWithAFailedDownloadNothingIsWritten) {
  writeFile(remote, "keep me");
  EXPECT_THROW(finish(action()->syncScript(remote)), common::MessageException);
  Script missing = remote;
  missing.url = server.url(QStringLiteral("/gone.js"));
  editableEnvironment->confirmScriptChange = [](ScriptChange) -> QCoro::Task<bool> { co_return true; };
  EXPECT_ANY_THROW(finish(action()->syncScript(missing)));
  EXPECT_FALSE(updating(remote));
  EXPECT_EQ(fileText(pathOf(remote)), "keep me");
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0].lastUpdateTime.millisecondsSinceEpoch(), remote.lastUpdateTime.millisecondsSinceEpoch());
  EXPECT_FALSE(reapplied());
}

TEST_F(ScriptsActionTest, AScriptDeletedWhileItDownloadsIsNotBroughtBack) {
  server.hold();
  auto syncing = action()->syncScript(remote);
  settle([&] { return server.inFlight() == 1; });
  action()->deleteScript(remote);
  server.release();
  EXPECT_FALSE(finish(std::move(syncing)));
  settle([&] { return stored().empty(); });
  EXPECT_EQ(fileText(pathOf(remote)), "<none>");
  EXPECT_FALSE(updating(remote));
}

TEST_F(ScriptsActionTest, OnlyTheScriptOfTheCurrentProfileAppliesAgain) {
  Script other = remote;
  other.id = 8;
  action()->putScript(other);
  EXPECT_FALSE(reapplied());
  action()->putScript(remote);
  EXPECT_TRUE(reapplied());
}

TEST(ImportedScriptLabel, CountsUpAndCutsTheFileName) {
  const auto scripts = [](std::vector<std::string> labels) {
    std::vector<Script> out;
    for (std::size_t i = 0; i < labels.size(); ++i) out.push_back(Script{.id = std::int64_t(i), .label = labels[i]});
    return List<Script>(std::move(out));
  };
  struct Case {
    std::string name, file;
    std::vector<std::string> taken;
    std::string expected;
  };
  const std::string longName(70, 'n');
  for (const Case& c : std::vector<Case>{
           {"free", "rules.js", {}, "rules"},
           {"second", "rules.js", {"rules"}, "rules(1)"},
           {"counter continues", "rules(1).js", {"rules", "rules(1)"}, "rules(2)"},
           {"cut", longName + ".js", {}, std::string(64, 'n')},
           {"cut with counter", longName + ".js", {std::string(64, 'n')}, std::string(61, 'n') + "(1)"},
           {"no name", "", {}, "Script"},
           {"no name twice", "", {"Script"}, "Script(1)"},
           {"case differs", "Rules.js", {"rules"}, "Rules"},
       }) {
    EXPECT_EQ(importedScriptLabel(c.file, "Script", scripts(c.taken)), c.expected) << c.name;
  }
}

TEST(ScriptChangeLines, ShowsTheBlockBetweenTheCommonLines) {
  using L = ScriptChangeLine;
  EXPECT_EQ(scriptChangeLines("a\nb\nc", "a\nB\nc"), (std::vector<L>{{'-', "b"}, {'+', "B"}}));
  EXPECT_EQ(scriptChangeLines("a\nc", "a\nb\nc"), (std::vector<L>{{'+', "b"}}));
  EXPECT_EQ(scriptChangeLines("a\nb", "a"), (std::vector<L>{{'-', "b"}}));
  EXPECT_EQ(scriptChangeLines("same", "same"), std::vector<L>{});
  // Repeated lines are not counted twice as common.
  EXPECT_EQ(scriptChangeLines("x\nx", "x"), (std::vector<L>{{'-', "x"}}));
}

}  // namespace
}  // namespace korvel::providers::testing
