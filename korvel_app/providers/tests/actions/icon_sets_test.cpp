#include "korvel_app/providers/actions/icon_sets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/tests/scripted_http_server.h"
#include "platform/http/http_error.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::providers::testing {
namespace {

using models::IconSet;
using models::IconSetIcon;

// ---- the document ----

struct DocumentCase {
  const char* what;
  const char* text;
  // Empty: rejected.
  std::vector<IconSetIcon> icons;
  std::string name;
};

class IconSetDocumentTable : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(IconSetDocumentTable, TakesUsableIconsOnly) {
  const DocumentCase& c = GetParam();
  if (c.icons.empty()) {
    EXPECT_THROW(parseIconSetDocument(c.text), IconSetFormatError) << c.what;
    return;
  }
  const IconSetDocument document = parseIconSetDocument(c.text);
  EXPECT_EQ(document.icons, List<IconSetIcon>(c.icons)) << c.what;
  EXPECT_EQ(document.name, c.name) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    IconSets, IconSetDocumentTable,
    ::testing::Values(
        DocumentCase{"named set, names trimmed", R"({"name": "  Flags ", "icons": [{"url": "https://i.example/hk.png", "name": " HK "}]})",
                     {{"HK", "https://i.example/hk.png"}}, "Flags"},
        DocumentCase{"no name: the last path segment, extension kept",
                     R"({"icons": [{"url": "http://i.example/set/my_flag.png/"}, {"url": "https://i.example/a/b%20c.svg", "name": "  "}]})",
                     {{"my_flag.png", "http://i.example/set/my_flag.png/"}, {"b c.svg", "https://i.example/a/b%20c.svg"}}, ""},
        DocumentCase{"a path without segments gives an empty name", R"({"icons": [{"url": "https://i.example"}]})",
                     {{"", "https://i.example"}}, ""},
        DocumentCase{"the first of two equal URLs wins",
                     R"({"icons": [{"url": "https://i.example/a.png", "name": "one"}, {"url": "https://i.example/a.png", "name": "two"}]})",
                     {{"one", "https://i.example/a.png"}}, ""},
        DocumentCase{"other schemes, relative URLs, no host and bad entries are skipped",
                     R"({"name": 5, "icons": [{"url": "ftp://i.example/a.png"}, {"url": "/a.png"}, {"url": "https:///a.png"},
                        {"url": 3}, "https://i.example/x.png", {"name": "n"}, {"url": "HTTPS://i.example/ok.png"}]})",
                     {{"ok.png", "HTTPS://i.example/ok.png"}}, ""},
        DocumentCase{"only other schemes", R"({"icons": [{"url": "ftp://i.example/a.png"}, {"url": "data:image/png;base64,AA"}]})", {}, ""},
        DocumentCase{"relative URLs and no host", R"({"icons": [{"url": "a.png"}, {"url": "http://"}]})", {}, ""},
        DocumentCase{"no icons list", R"({"name": "x", "icons": {"url": "https://i.example/a.png"}})", {}, ""},
        DocumentCase{"not an object", R"([{"url": "https://i.example/a.png"}])", {}, ""},
        DocumentCase{"not JSON", "icons: [https://i.example/a.png]", {}, ""},
        DocumentCase{"nested far too deep", "{\"icons\": [], \"x\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}",
                     {}, ""}));

// ---- the action over a database and an HTTP server on loopback ----

class IconSetsActionTest : public ActionsTestOn<database::testing::DbTest> {
 protected:
  using ActionsTestOn::settle;
  void settleDb() { database::testing::DbTest::settle(); }
  std::shared_ptr<IconSetsAction> action() { return container().read(iconSetsActionProvider.notifier()); }

  static QByteArray document(const std::string& name, const std::vector<std::string>& urls) {
    nlohmann::json icons = nlohmann::json::array();
    for (const auto& url : urls) icons.push_back({{"url", url}});
    return QByteArray::fromStdString(nlohmann::json{{"name", name}, {"icons", icons}}.dump());
  }
  void serve(const QString& path, const QByteArray& body) { server.serve(path, {.body = body}); }

  List<IconSet> stored() { return await(db().iconSetsDao().selectAll().get()); }
  void store(const IconSet& set) {
    await(db().batch([&](database::Batch& b) { b.insertOnConflictUpdate(db().iconSets(), database::toCompanion(set)); }));
  }
  // The shown list, once loaded; it stays alive for the test.
  List<IconSet> shown() {
    if (!keep) keep = finish(keepLoaded(container(), iconSetsProvider));
    return *container().read(iconSetsProvider).valueOrNull();
  }
  std::string message(QCoro::Task<IconSet> task) {
    try {
      finish(std::move(task));
    } catch (const common::MessageException& e) {
      return e.what();
    }
    return "no failure";
  }

  // A remote set, stored and shown, whose document the server has.
  IconSet storedRemoteSet() {
    const IconSet set{.id = 1, .name = "remote", .url = server.url("/set"), .order = 0};
    store(set);
    EXPECT_EQ(shown().size(), 1u);
    serve("/set", document("", {"https://i.example/a.png"}));
    return set;
  }
  // The sync of `set`, waiting for its download to be answered.
  korvel::testing::TaskProbe<IconSet> heldSync(const IconSet& set) {
    server.hold();
    korvel::testing::TaskProbe<IconSet> sync(action()->syncIconSet(set));
    settle([&] { return server.inFlight() == 1; });
    return sync;
  }

  korvel::testing::ScriptedHttpServer server;
  std::optional<Subscription> keep;
};

TEST_F(IconSetsActionTest, ImportFromUrlAddsOnceThenSynchronisesTheStoredSet) {
  serve("/flags/world_flags.json", document("", {"https://i.example/a.png"}));
  const std::string url = server.url("/flags/world_flags.json");

  const IconSet added = finish(action()->importFromUrl(url, ""));
  EXPECT_EQ(added.name, "world_flags");  // the path's last segment without its extension
  EXPECT_EQ(added.url, url);
  EXPECT_EQ(added.icons, (List<IconSetIcon>{{"a.png", "https://i.example/a.png"}}));
  EXPECT_TRUE(added.lastUpdateTime.has_value());
  settleDb();

  serve("/flags/world_flags.json", document("World", {"https://i.example/a.png", "https://i.example/b.png"}));
  // Without a label the name stays; with one it is replaced. Never a second set.
  const IconSet again = finish(action()->importFromUrl(url, ""));
  EXPECT_EQ(again.id, added.id);
  EXPECT_EQ(again.name, "world_flags");
  EXPECT_EQ(again.icons.size(), 2u);
  const IconSet renamed = finish(action()->importFromUrl(url, "Mine"));
  EXPECT_EQ(renamed.id, added.id);
  EXPECT_EQ(renamed.name, "Mine");
  settleDb();
  ASSERT_EQ(stored().size(), 1u);
  EXPECT_EQ(stored()[0].name, "Mine");
  EXPECT_EQ(stored()[0].icons.size(), 2u);

  // A new URL: the label, else the document's name.
  serve("/other", document("Other set", {"https://i.example/c.png"}));
  EXPECT_EQ(finish(action()->importFromUrl(server.url("/other"), "")).name, "Other set");
}

TEST_F(IconSetsActionTest, ImportFromFileNamesTheSetAndRejectsWhatIsNoIconSet) {
  const IconSet set = finish(action()->importFromFile("my_icons.json", document(" ", {"https://i.example/x_y.png"}).toStdString()));
  EXPECT_EQ(set.name, "my_icons");
  EXPECT_EQ(set.url, "");
  EXPECT_FALSE(set.order.has_value());
  EXPECT_EQ(models::iconLabelOf(set.icons[0]), "x y");
  EXPECT_EQ(finish(action()->importFromFile(".json", document("", {"https://i.example/a.png"}).toStdString())).name, ".json");
  EXPECT_EQ(finish(action()->importFromFile("  ", document("", {"https://i.example/a.png"}).toStdString())).name, "Icon sets");

  EXPECT_EQ(message(action()->importFromFile("bad.json", "not json")), "Not a valid icon set");
  EXPECT_EQ(message(action()->importFromFile("ftp.json", document("", {"ftp://i.example/a.png"}).toStdString())),
            "Not a valid icon set");
  settleDb();
  EXPECT_EQ(stored().size(), 3u);
}

TEST_F(IconSetsActionTest, AFailedSyncWritesNothing) {
  const IconSet set{.id = 1, .name = "remote", .url = server.url("/gone"), .icons = {{"a", "https://i.example/a.png"}}, .order = 0};
  store(set);
  EXPECT_THROW(finish(action()->syncIconSet(set)), http::HttpClientException);  // 404
  serve("/gone", "{\"icons\": []}");
  EXPECT_EQ(message(action()->syncIconSet(set)), "Not a valid icon set");
  settleDb();
  EXPECT_EQ(stored(), List<IconSet>{set});
}

TEST_F(IconSetsActionTest, ARenamedSetIsSyncedUnderItsNewNameKeepingItsOrder) {
  const IconSet set{.id = 1, .name = "old", .url = server.url("/a"), .order = 3};
  store(set);
  serve("/b", document("ignored", {"https://i.example/b.png"}));
  IconSet repointed = set;
  repointed.name = "new";
  repointed.url = server.url("/b");
  const IconSet synced = finish(action()->syncIconSet(repointed));
  EXPECT_EQ(synced.name, "new");
  EXPECT_EQ(synced.url, server.url("/b"));
  EXPECT_EQ(synced.order, 3);
  EXPECT_EQ(synced.icons.size(), 1u);
  settleDb();
  ASSERT_EQ(stored().size(), 1u);
  IconSet kept = stored()[0];
  EXPECT_TRUE(kept.lastUpdateTime.has_value());
  kept.lastUpdateTime = synced.lastUpdateTime;  // stored to the second
  EXPECT_EQ(kept, synced);
}

TEST_F(IconSetsActionTest, ASetDeletedWhileItsSyncRunsStaysDeleted) {
  const IconSet set = storedRemoteSet();
  korvel::testing::TaskProbe<IconSet> sync = heldSync(set);
  container().read(iconSetsProvider.notifier())->remove(set.id);
  server.release();
  settle([&] { return sync.done(); });
  EXPECT_EQ(sync.get(), set);
  settleDb();
  EXPECT_TRUE(stored().empty());
  EXPECT_TRUE(shown().empty());
}

TEST_F(IconSetsActionTest, ASetRepointedWhileItsSyncRunsKeepsTheNewUrl) {
  const IconSet set = storedRemoteSet();
  korvel::testing::TaskProbe<IconSet> sync = heldSync(set);
  IconSet moved = set;
  moved.url = "https://elsewhere.example/set.json";
  container().read(iconSetsProvider.notifier())->put(moved);
  server.release();
  settle([&] { return sync.done(); });
  EXPECT_EQ(sync.get(), moved);
  settleDb();
  EXPECT_EQ(stored(), List<IconSet>{moved});
  EXPECT_TRUE(stored()[0].icons.empty());
}

}  // namespace
}  // namespace korvel::providers::testing
