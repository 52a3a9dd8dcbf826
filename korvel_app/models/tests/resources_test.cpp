#include <gtest/gtest.h>

#include <string>

#include "korvel_app/models/resources.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

TEST(Resources, NamesAndLabels) {
  struct Case {
    const char* name;
    const char* stripped;
  };
  const Case cases[] = {{"a.b.png", "a.b"}, {".hidden", ".hidden"}, {"plain", "plain"}, {"x.", "x"}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(stripExtension(c.name), c.stripped) << c.name;

  EXPECT_EQ(iconLabelOf({.name = "apple_tv_plus.png", .url = "u"}), "apple tv plus");
  EXPECT_EQ(iconLabelOf({.name = "", .url = "data:image/png;base64,AA"}), "");

  EXPECT_EQ(IconSet{}.coverIconUrl(), "");
  EXPECT_EQ((IconSet{.icons = {{.name = "a", .url = "first"}, {.name = "b", .url = "second"}}}.coverIconUrl()), "first");
}

TEST(Resources, ScriptLabelsAndKeys) {
  const Script a{.id = 1, .label = "Clean up"};
  const Script b{.id = 2, .label = "Rewrite"};
  const List<Script> scripts{a, b};
  EXPECT_TRUE(scriptLabelTaken(scripts, "Rewrite"));
  EXPECT_FALSE(scriptLabelTaken(scripts, "rewrite"));
  EXPECT_FALSE(scriptLabelTaken(scripts, "Rewrite", b.with(&Script::label, "Renamed")));  // by id
  EXPECT_TRUE(scriptLabelTaken(scripts, "Rewrite", a));
  EXPECT_EQ(b.updatingKey(), "script_2");

  const Script downloaded{.id = 3,
                          .label = "s",
                          .lastUpdateTime = *DateTime::parse("2024-05-06T07:08:09Z"),
                          .url = "https://example.test/s.js",
                          .order = 4};
  EXPECT_EQ(Script::fromJson(downloaded.toJson()), downloaded);
  EXPECT_TRUE(Script{}.toJson()["url"].is_null());
  EXPECT_THROW((void)Script::fromJson(Json::parse(R"({"id": 1, "label": "x"})")), records::DecodeError);

  EXPECT_EQ(IconSetIcon::fromJson(Json::parse(R"({"name": "n", "url": "u"})")), (IconSetIcon{.name = "n", .url = "u"}));
  for (const char* bad : {R"({"name": "n"})", R"({"url": "u"})", R"({"name": 1, "url": "u"})"})
    EXPECT_THROW((void)IconSetIcon::fromJson(Json::parse(bad)), records::DecodeError) << bad;
}

TEST(Resources, InlineModuleResources) {
  const MitmModule local{.resources = {{"https://cdn.test/a.js", "f1"}, {"HTTP://cdn.test/b", "f2"}, {"local/c.js", "f3"},
                                       {"httpsfoo", "f4"}}};
  EXPECT_EQ(local.inlineResources(), (Map<std::string, std::string>{{"local/c.js", "f3"}, {"httpsfoo", "f4"}}));
  EXPECT_TRUE(local.with(&MitmModule::url, "https://example.test/m.sgmodule").inlineResources().empty());
}

TEST(Resources, StoredResourceFileNames) {
  // SHA-256 of "abc".
  const std::string digest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
  struct Case {
    const char* source;
    const char* extension;
  };
  const Case cases[] = {
      {"https://cdn.test/dir/Script.JS?v=2#top", ".js"},
      {"https://cdn.test/dir/archive.tar.gz/", ".gz"},
      {"https://cdn.test/", ""},
      {"https://cdn.test/file.toolongext", ""},
      {"https://cdn.test/.profile", ""},
      {"https://cdn.test/noext", ""},
      {"https://cdn.test/a.j-s", ""},
      {"local/rewrite.conf", ".conf"},
      {"100%.png", ".png"},  // no valid URI: the text itself
  };
  for (const auto& c : cases) EXPECT_EQ(mitmResourceFileName(c.source, "abc"), digest + c.extension) << c.source;
  EXPECT_NE(mitmResourceFileName("a.js", "abd"), mitmResourceFileName("a.js", "abc"));
}

MitmModule moduleOf(std::int64_t id, std::optional<std::int64_t> order) {
  return MitmModule{.id = id, .name = "m" + std::to_string(id), .order = order};
}

std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> idsAndOrders(const List<MitmModule>& modules) {
  std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> out;
  for (const auto& m : modules) out.emplace_back(m.id, m.order);
  return out;
}

TEST(MitmModuleUpsert, PlacesTheModuleAndWritesWhatChanged) {
  using Orders = std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>>;
  const List<MitmModule> three{moduleOf(1, 0), moduleOf(2, 1), moduleOf(3, 2)};

  const MitmModuleUpsert first = upsertMitmModule(three, moduleOf(9, std::nullopt), true);
  EXPECT_EQ(idsAndOrders(first.modules), (Orders{{9, 0}, {1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(first.written, first.modules);

  // Orders that already fit their new position are not written again.
  const List<MitmModule> gap{moduleOf(1, 1), moduleOf(2, 5)};
  EXPECT_EQ(idsAndOrders(upsertMitmModule(gap, moduleOf(9, 3), true).written), (Orders{{9, 0}, {2, 2}}));
  // ...but a new module always is: it has no row yet.
  EXPECT_EQ(idsAndOrders(upsertMitmModule(gap, moduleOf(9, 0), true).written), (Orders{{9, 0}, {2, 2}}));

  const MitmModuleUpsert appended = upsertMitmModule(three, moduleOf(9, 0));
  EXPECT_EQ(idsAndOrders(appended.modules), (Orders{{1, 0}, {2, 1}, {3, 2}, {9, 3}}));
  EXPECT_EQ(idsAndOrders(appended.written), (Orders{{9, 3}}));
  EXPECT_EQ(idsAndOrders(upsertMitmModule({}, moduleOf(9, 7)).modules), (Orders{{9, 0}}));
  // After stored orders with a gap, an appended module takes the count of stored modules.
  const List<MitmModule> spaced{moduleOf(1, 0), moduleOf(2, 5)};
  EXPECT_EQ(idsAndOrders(upsertMitmModule(spaced, moduleOf(9, std::nullopt)).written), (Orders{{9, 2}}));

  // An existing module is replaced where it stands, its own order kept, with or without `first`.
  for (bool atFront : {false, true}) {
    MitmModule renamed = moduleOf(2, 8);
    renamed.name = "renamed";
    const MitmModuleUpsert replaced = upsertMitmModule(three, renamed, atFront);
    EXPECT_EQ(idsAndOrders(replaced.modules), (Orders{{1, 0}, {2, 8}, {3, 2}}));
    EXPECT_EQ(replaced.modules[1].name, "renamed");
    EXPECT_EQ(replaced.written, List<MitmModule>{renamed});
  }
}

TEST(MitmModuleContent, EntriesInListOrderAndEmptiness) {
  const MitmModuleContent content{.insertedHostnames = {"first.example"},
                                  .hostnames = {"a.example", "b.example"},
                                  .urlRewrites = {"u"},
                                  .headerRewrites = {"h"},
                                  .bodyRewrites = {"b"},
                                  .mapLocals = {"m"},
                                  .scripts = {"s = type=http-request"},
                                  .scriptLines = {"declared"},
                                  .rules = {"DOMAIN,x,REJECT"}};
  EXPECT_EQ(content.allEntries(), (List<std::string>{"first.example", "a.example", "b.example", "u", "h", "b", "m",
                                                     "s = type=http-request"}));
  EXPECT_FALSE(content.isEmpty());

  EXPECT_TRUE(MitmModuleContent{}.isEmpty());
  // Arguments, header values and script declarations alone leave a module empty.
  EXPECT_TRUE(
      (MitmModuleContent{.name = "n", .arguments = {MitmModuleArgument{.name = "a"}}, .scriptLines = {"x"}}).isEmpty());
  struct Case {
    const char* what;
    MitmModuleContent content;
  };
  const Case filled[] = {
      {"a host name", {.hostnames = {"h"}}},
      {"a map-local line", {.mapLocals = {"m"}}},
      {"a rule", {.rules = {"r"}}},
      {"a remote file", {.remoteUrls = {"https://x.example/s.js"}}},
      {"a skipped line", {.skips = {MitmModuleSkip{.section = "Script", .entry = "e"}}}},
  };
  for (const auto& c : filled) EXPECT_FALSE(c.content.isEmpty()) << c.what;
}

}  // namespace
}  // namespace korvel::models
