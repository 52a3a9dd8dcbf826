#include "korvel_app/providers/actions/mitm_modules.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/models/resources.h"
#include "korvel_app/providers/tests/actions/data_dir_fixture.h"

namespace korvel::providers::testing {
namespace {

const std::string kMitmHostOnly = "[MITM]\nhostname = a.example\n";
std::string mitmScriptText(const std::string& script) {
  return "[Script]\n" + script + " = type=http-request,pattern=^a,script-path=https://s.example/" + script + ".js\n";
}
std::string mitmScriptUrl(const std::string& script) { return "https://s.example/" + script + ".js"; }

class MitmModulesActionTest : public DataDirActionsTest {
 protected:
  MitmModulesActionTest() { _keepList = container().listen(mitmModulesProvider, [](const auto&) {}); }

  std::shared_ptr<MitmModulesAction> action() { return container().read(mitmModulesActionProvider.notifier()); }
  void storeModules(const List<models::MitmModule>& modules) {
    await(db().batch([&](database::Batch& batch) { db().mitmModulesDao().putAll(batch, modules); }));
  }
  List<models::MitmModule> storedModules() { return await(db().mitmModulesDao().selectAll().get()); }
  // A stored module with its text file.
  models::MitmModule existing(std::int64_t id, const std::string& text, bool enabled, std::int64_t scripts,
                              Map<std::string, std::string> resources = {}) {
    models::MitmModule module{.id = id,
                              .name = "m" + std::to_string(id),
                              .enabled = enabled,
                              .order = 0,
                              .resources = std::move(resources),
                              .scripts = scripts,
                              .lastUpdateTime = DateTime::fromSecondsSinceEpoch(1)};
    storeModules({module});
    // Saving reads the record from the list.
    korvel::testing::processEventsUntil(
        [&] {
          const auto listed = container().read(mitmModulesProvider.notifier())->currentValue();
          return std::any_of(listed.begin(), listed.end(), [&](const auto& m) { return m.id == id; });
        },
        korvel::testing::kSafetyTimeout);
    writeData(QString::fromStdString("mitm/modules/" + module.fileName()), QByteArray::fromStdString(text));
    return module;
  }
  // The message of the MessageException the task fails with.
  template <class T>
  std::string messageOf(QCoro::Task<T> task) {
    try {
      await(std::move(task));
    } catch (const common::MessageException& e) {
      return e.what();
    }
    return "<no message error>";
  }

 private:
  Subscription _keepList;
};

TEST(MitmScriptComparisonTest, OnlyAScriptTheOldTextLacksCountsAsNew) {
  const std::string x = mitmScriptText("x");
  const std::string xy = x + "y = type=http-request,pattern=^b,script-path=https://s.example/y.js\n";
  const Map<std::string, std::string> local{{mitmScriptUrl("x"), "stored.js"}};
  struct Case {
    std::string after, before;
    Map<std::string, std::string> resourcesAfter;
    bool bringsNew;
  };
  for (const Case& c : std::vector<Case>{{x, x, {}, false},
                                         {xy, x, {}, true},
                                         {x, xy, {}, false},
                                         {mitmScriptText("y"), x, {}, true},
                                         // The same declaration now runs a downloaded file.
                                         {x, x, local, true},
                                         {kMitmHostOnly, "", {}, false}}) {
    const providers::detail::ScriptComparison texts{
        .after = c.after, .before = c.before, .resourcesAfter = c.resourcesAfter};
    EXPECT_EQ(providers::detail::bringsNewScripts(texts), c.bringsNew)
        << c.after << " over " << c.before;
  }
}

TEST_F(MitmModulesActionTest, NewScriptsSwitchAModuleOffUntilTheUserAgrees) {
  const std::string x = mitmScriptText("x");
  struct Case {
    std::optional<std::string> before;  // none: a new module
    std::string after;
    bool enabled;
  };
  std::int64_t id = 100;
  for (const Case& c : std::vector<Case>{
           {std::nullopt, x, false},
           {std::nullopt, kMitmHostOnly, true},
           {kMitmHostOnly, kMitmHostOnly + x, false},
           // Same count, other code.
           {x, mitmScriptText("y"), false},
           {x, x + kMitmHostOnly, true},
           {x, kMitmHostOnly, true},
       }) {
    models::MitmModule saved;
    if (c.before) {
      const std::int64_t scripts = c.before->find("[Script]") == std::string::npos ? 0 : 1;
      saved = await(action()->saveModule(existing(++id, *c.before, true, scripts), c.after, {.edited = true}));
    } else {
      saved = await(action()->createModule(c.after));
    }
    EXPECT_EQ(saved.enabled, c.enabled) << c.after;
    const auto stored = storedModules();
    const auto row = std::find_if(stored.begin(), stored.end(), [&](const auto& m) { return m.id == saved.id; });
    ASSERT_NE(row, stored.end());
    EXPECT_EQ(row->enabled, c.enabled) << c.after;
    EXPECT_EQ(readData(QString::fromStdString("mitm/modules/" + saved.fileName())), QByteArray::fromStdString(c.after));
  }
}

TEST_F(MitmModulesActionTest, ACreatedModuleIsANamedRecordAtTheTop) {
  existing(7, kMitmHostOnly, false, 0);
  const models::MitmModule created = await(action()->createModule(kMitmHostOnly));
  EXPECT_NE(created.id, 7);
  EXPECT_EQ(created.name, "Module");
  EXPECT_EQ(created.description, "");
  EXPECT_EQ(created.url, std::nullopt);
  EXPECT_EQ(created.order, 0);
  EXPECT_EQ(created.scripts, 0);
  EXPECT_TRUE(created.arguments.empty());
  EXPECT_TRUE(created.resources.empty());
  EXPECT_GT(created.lastUpdateTime.secondsSinceEpoch(), 1);
  const auto stored = storedModules();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].id, created.id);
  EXPECT_EQ(stored[0].order, 0);
  EXPECT_TRUE(stored[0].enabled);
  EXPECT_EQ(stored[1].id, 7);
  EXPECT_EQ(stored[1].order, 1);

  const models::MitmModule named = await(action()->createModule("#!name=Mine\n#!desc=Two hosts\n" + kMitmHostOnly));
  EXPECT_EQ(named.name, "Mine");
  EXPECT_EQ(named.description, "Two hosts");
}

TEST_F(MitmModulesActionTest, ATextThatGivesNothingIsRefusedUnlessEdited) {
  action()->addPendingName("keep.js");
  const models::MitmModule fresh{.id = 5, .name = "new", .enabled = true};
  for (const std::string text : {"", "#!name=Only a name\n"}) {
    EXPECT_EQ(messageOf(action()->saveModule(fresh, text, {.added = true})),
              "This is not a Surge module, a Loon plugin, a Quantumult X snippet or a Stash override");
  }
  EXPECT_FALSE(QFileInfo::exists(dataDir.filePath("mitm")));
  EXPECT_TRUE(storedModules().empty());
  EXPECT_TRUE(action()->isPending("keep.js"));
  EXPECT_FALSE(action()->isPending(fresh.fileName()));

  // The user may empty a module of their own.
  const models::MitmModule module = existing(6, kMitmHostOnly, true, 0);
  const models::MitmModule saved = await(action()->saveModule(module, "", {.edited = true}));
  EXPECT_TRUE(saved.enabled);
  EXPECT_EQ(readData("mitm/modules/6.txt"), "");
  EXPECT_EQ(storedModules()[0].lastUpdateTime.secondsSinceEpoch(), saved.lastUpdateTime.secondsSinceEpoch());
}

TEST_F(MitmModulesActionTest, ASaveKeepsTheFilesItUsesAndSweepsTheRest) {
  const std::string fetchedUrl = mitmScriptUrl("x");
  const std::string failingUrl = mitmScriptUrl("y");
  downloads[fetchedUrl] = "fetched";
  const std::string fetchedName = models::mitmResourceFileName(fetchedUrl, "fetched");
  const std::string text = mitmScriptText("x") + "y = type=http-response,pattern=^b,script-path=" + failingUrl + "\n";
  const models::MitmModule module =
      existing(3, "", false, 0, {{failingUrl, "earlier.js"}, {"attached.json", "attached-stored.json"}});
  for (const char* name : {"mitm/modules/99.txt", "mitm/modules/3.txt.12.tmp", "mitm/resources/orphan.js",
                           "mitm/resources/orphan.js.4242.tmp", "mitm/resources/pending.js.77.tmp",
                           "mitm/resources/earlier.js", "mitm/resources/attached-stored.json"})
    writeData(QString::fromLatin1(name), "x");
  action()->addPendingName("pending.js");

  const models::MitmModule saved = await(action()->saveModule(module, text));
  EXPECT_EQ(saved.resources, (Map<std::string, std::string>{{"attached.json", "attached-stored.json"},
                                                            {fetchedUrl, fetchedName},
                                                            {failingUrl, "earlier.js"}}));
  EXPECT_EQ(saved.scripts, 2);
  const std::map<QString, QByteArray> files = {{"modules/3.txt", QByteArray::fromStdString(text)},
                                               {"modules/3.txt.12.tmp", "x"},
                                               {"resources/pending.js.77.tmp", "x"},
                                               {"resources/earlier.js", "x"},
                                               {"resources/attached-stored.json", "x"},
                                               {"resources/" + QString::fromStdString(fetchedName), "fetched"}};
  EXPECT_EQ(filesBelow(dataDir.filePath("mitm")), files);
  EXPECT_TRUE(action()->isPending("pending.js"));
  for (const std::string& name : {module.fileName(), fetchedName, std::string("earlier.js")})
    EXPECT_FALSE(action()->isPending(name)) << name;
}

TEST_F(MitmModulesActionTest, AFailedSaveReleasesItsNamesAndCleansUp) {
  const std::string url = mitmScriptUrl("x");
  downloads[url] = "fetched";
  const models::MitmModule module = existing(4, kMitmHostOnly, true, 0);
  // A file where the modules folder goes: the text cannot be written.
  QDir(dataDir.filePath("mitm/modules")).removeRecursively();
  writeData("mitm/modules", "x");
  EXPECT_ANY_THROW(await(action()->saveModule(module, mitmScriptText("x"))));
  EXPECT_FALSE(action()->isPending(module.fileName()));
  EXPECT_FALSE(action()->isPending(models::mitmResourceFileName(url, "fetched")));
  // The fetched file no module names went with the clean-up.
  EXPECT_TRUE(filesBelow(dataDir.filePath("mitm/resources")).empty());
  EXPECT_EQ(storedModules(), List<models::MitmModule>{module});

  // A resource that cannot be written is not left pending either.
  QDir(dataDir.filePath("mitm/resources")).removeRecursively();
  writeData("mitm/resources", "x");
  EXPECT_ANY_THROW(await(action()->storeResource("a.js", "bytes")));
  EXPECT_FALSE(action()->isPending(models::mitmResourceFileName("a.js", "bytes")));
}

TEST_F(MitmModulesActionTest, SixteenMebibytesIsTheLargestFetchedOrAttachedFile) {
  const models::MitmModule module = await(action()->createModule(kMitmHostOnly));
  const std::string url = mitmScriptUrl("x");
  for (const std::int64_t size : {MitmModulesAction::kMaxResourceBytes, MitmModulesAction::kMaxResourceBytes + 1}) {
    const bool fits = size == MitmModulesAction::kMaxResourceBytes;
    const QByteArray bytes(size, fits ? 'a' : 'b');
    const std::string name = models::mitmResourceFileName("big.bin", std::string_view(bytes.data(), bytes.size()));
    const QString path = dataDir.filePath("mitm/resources/" + QString::fromStdString(name));
    if (fits) {
      const models::MitmModule attached = await(action()->attachFiles(module, {{"big.bin", bytes}}));
      EXPECT_EQ(attached.resources, (Map<std::string, std::string>{{"big.bin", name}}));
      EXPECT_EQ(storedModules()[0].resources, attached.resources);
      EXPECT_EQ(QFileInfo(path).size(), size);
      EXPECT_FALSE(action()->isPending(name));
    } else {
      EXPECT_EQ(messageOf(action()->attachFiles(module, {{"big.bin", bytes}})), "The file is larger than 16 MB");
      EXPECT_FALSE(QFileInfo::exists(path));
    }

    downloads[url] = bytes;
    const models::MitmModule saved = await(action()->saveModule(module, kMitmHostOnly + mitmScriptText("x")));
    EXPECT_EQ(saved.resources.contains(url), fits) << size;
  }
}

TEST_F(MitmModulesActionTest, OnlyWebAddressesAreFetched) {
  const std::vector<std::string> refused = {"file:///etc/passwd", "FILE:///etc/hosts", "ftp://f.test/a.js",
                                            "data:text/plain,x", "qrc:/a.js", "/etc/passwd", "https:///x.js"};
  for (const std::string& url : refused) downloads[url] = "local";
  downloads["HTTPS://ok.test/a.js"] = "web";
  downloads["http://ok.test/b.js"] = "web";
  std::vector<std::string> urls = refused;
  urls.insert(urls.end(), {"HTTPS://ok.test/a.js", "http://ok.test/b.js"});

  const auto stored = await(action()->downloadResources(Set<std::string>(urls),
                                                        std::make_shared<std::vector<std::string>>(), {}));
  EXPECT_EQ(requested, (std::vector<std::string>{"HTTPS://ok.test/a.js", "http://ok.test/b.js"}));
  EXPECT_EQ(stored.size(), 2u);
}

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
