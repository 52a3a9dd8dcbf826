#include "korvel_app/providers/actions/mitm_modules.h"

#include <gtest/gtest.h>

#include <set>

#include "korvel_app/models/resources.h"
#include "korvel_app/providers/tests/actions/data_dir_fixture.h"

namespace korvel::providers::testing {
namespace {

class MitmModulesActionTest : public DataDirActionsTest {
 protected:
  std::shared_ptr<MitmModulesAction> action() { return container().read(mitmModulesActionProvider.notifier()); }
  void storeModules(const List<models::MitmModule>& modules) {
    await(db().batch([&](database::Batch& batch) { db().mitmModulesDao().putAll(batch, modules); }));
  }
};

TEST_F(MitmModulesActionTest, TheSweepKeepsWhatAModuleOrAnImportUses) {
  storeModules({models::MitmModule{.id = 12,
                                   .name = "m12",
                                   .enabled = false,
                                   .resources = {{"https://cdn.test/x.js", "used.js"}},
                                   .lastUpdateTime = DateTime::fromSecondsSinceEpoch(1)}});
  for (const char* name :
       {"mitm/modules/12.txt", "mitm/modules/12.txt.4242.tmp", "mitm/modules/13.txt", "mitm/modules/13.txt.77.tmp",
        "mitm/resources/used.js", "mitm/resources/unused.js", "mitm/resources/pending.js", "mitm/resources/12.txt"})
    writeData(QString::fromLatin1(name), "x");
  action()->addPendingName("pending.js");

  await(action()->clean());
  const std::map<QString, QByteArray> expected = {{"modules/12.txt", "x"},
                                                  {"modules/12.txt.4242.tmp", "x"},
                                                  {"resources/used.js", "x"},
                                                  {"resources/pending.js", "x"}};
  EXPECT_EQ(filesBelow(dataDir.filePath("mitm")), expected);

  action()->removePendingName("pending.js");
  await(action()->clean());
  EXPECT_FALSE(hasData("mitm/resources/pending.js"));

  // Nothing to sweep.
  QDir(dataDir.filePath("mitm")).removeRecursively();
  await(action()->cleanQuietly());
  await(action()->clean());
}

TEST_F(MitmModulesActionTest, DownloadsStoreEachContentOnceAndFallBackToTheOlderFile) {
  const std::string one = "https://a.test/one.JS";
  const std::string two = "https://b.test/two.js?v=2";
  const std::string big = "https://c.test/big.js";
  const std::string failing = "https://d.test/fail.js";
  const std::string lost = "https://e.test/lost.js";
  downloads[one] = "same";
  downloads[two] = "same";
  downloads[big] = QByteArray(MitmModulesAction::kMaxResourceBytes + 1, 'b');
  writeData("mitm/resources/old.js", "older");

  auto written = std::make_shared<std::vector<std::string>>();
  const auto stored = await(action()->downloadResources(
      Set<std::string>{one, two, big, failing, lost}, written,
      Map<std::string, std::string>{{big, "old.js"}, {lost, "missing.js"}, {failing, "../escape.js"}}));

  const std::string name = models::mitmResourceFileName(one, "same");
  EXPECT_EQ(stored, (Map<std::string, std::string>{{one, name}, {two, name}, {big, "old.js"}}));
  EXPECT_EQ(filesBelow(dataDir.filePath("mitm/resources")),
            (std::map<QString, QByteArray>{{QString::fromStdString(name), "same"}, {"old.js", "older"}}));
  std::multiset<std::string> names(written->begin(), written->end());
  EXPECT_EQ(names, (std::multiset<std::string>{name, name, "old.js", "missing.js"}));
  EXPECT_TRUE(action()->isPending(name));
  EXPECT_TRUE(action()->isPending("old.js"));
  EXPECT_FALSE(action()->isPending("../escape.js"));
}

}  // namespace
}  // namespace korvel::providers::testing
