#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel_app/models/changelog.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

using Bullets = std::vector<std::string>;

TEST(ChangelogBullets, FromTheBlockOrTheWholeText) {
  struct Case {
    const char* notes;
    Bullets bullets;
  };
  const Case cases[] = {
      {"Intro\n- one\n-two\n- \n  -   three  \n\t- four\n* five", {"one", "three", "four"}},
      {"- before\n<!-- korvel:changelog:begin -->\n- inside\n<!-- korvel:changelog:end -->\n- after", {"inside"}},
      {"- before\n<!-- korvel:changelog:begin -->\r\n- a\r- b", {"a", "b"}},
      {"<!-- korvel:changelog:end -->\n- x", {"x"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(changelogBullets(std::string_view(c.notes)), c.bullets) << c.notes;
  EXPECT_TRUE(changelogBullets(std::nullopt).empty());
  EXPECT_EQ(changelogBlock("a<!-- korvel:changelog:begin -->b<!-- korvel:changelog:end -->c"), "b");
}

struct Warnings {
  std::vector<std::string> lines;
  std::function<void(std::string_view)> sink() {
    return [this](std::string_view line) { lines.emplace_back(line); };
  }
};

std::string notesWith(const std::string& json) {
  return "Release\n<!-- korvel:changelog:json\n" + json + "\n-->\n- fallback\n";
}

TEST(ChangelogFromReleaseNotes, ReadsSchemaTwo) {
  Warnings warnings;
  const auto version = changelogFromReleaseNotes(notesWith(R"({"schemaVersion": 2, "versions": [
      {"version": "1.4.0", "tag": "v1.4.0", "groups": [
        {"type": "feat", "entries": [{"id": "a1", "text": "Faster start"}, {"id": "a2", "scope": "ui"}]},
        {"type": "chore", "entries": [{"id": "b1"}]},
        {"type": "fix", "entries": []}]},
      {"version": "1.3.0", "tag": "v1.3.0"}]})"),
                                                 warnings.sink());
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->tag, "v1.4.0");
  EXPECT_EQ(version->date, "");
  EXPECT_FALSE(version->prerelease);
  ASSERT_EQ(version->groups.size(), 3u);
  const auto& feat = version->groups[0];
  EXPECT_TRUE(feat.isKnown() && feat.hasEntries());
  EXPECT_EQ(feat.entries[0].scope, std::nullopt);
  EXPECT_EQ(feat.entries[1].text, "");
  EXPECT_EQ(version->groups[1].type, ChangelogType::unknown);
  EXPECT_FALSE(version->groups[1].isKnown());
  EXPECT_FALSE(version->groups[2].hasEntries());
  EXPECT_TRUE(warnings.lines.empty());

  const Json written = version->toJson();
  EXPECT_TRUE(written["groups"][0]["entries"][0]["scope"].is_null());
  EXPECT_EQ(written["groups"][1]["type"], "unknown");
  EXPECT_EQ(ChangelogVersion::fromJson(written), *version);
}

TEST(ChangelogFromReleaseNotes, YieldsNothingOtherwise) {
  struct Case {
    std::optional<std::string> notes;
    const char* warning;  // nullptr: nothing logged
  };
  const Case cases[] = {
      {std::nullopt, nullptr},
      {"no marker", nullptr},
      {"<!-- korvel:changelog:json {\"schemaVersion\": 2}", nullptr},  // never closed
      {notesWith(R"({"schemaVersion": 2, "versions": []})"), nullptr},
      {notesWith(R"({"schemaVersion": 1, "versions": [{"version": "1", "tag": "v1"}]})"),
       "changelog schema 1 is not supported"},
      {notesWith(R"({"versions": [{"version": "1", "tag": "v1"}]})"), "changelog schema 0 is not supported"},
      {notesWith(R"({"schemaVersion": 2, "versions": [{"version": "1", "tag": "v1", "groups": [
          {"type": "fix", "entries": [{"text": "no id"}]}]}]})"),
       "changelog decode failed "},
      {notesWith(R"({"schemaVersion": 2, "versions": [{"version": 1, "tag": "v1"}]})"), "changelog decode failed "},
      {notesWith("not json"), "changelog decode failed "},
      {notesWith("[1, 2]"), "changelog decode failed "},
  };
  for (const auto& c : cases) {
    Warnings warnings;
    std::optional<std::string_view> notes;
    if (c.notes) notes = *c.notes;
    EXPECT_FALSE(changelogFromReleaseNotes(notes, warnings.sink()).has_value()) << c.notes.value_or("<none>");
    if (!c.warning) {
      EXPECT_TRUE(warnings.lines.empty()) << c.notes.value_or("<none>");
      continue;
    }
    ASSERT_EQ(warnings.lines.size(), 1u) << *c.notes;
    EXPECT_EQ(warnings.lines[0].rfind(c.warning, 0), 0u) << warnings.lines[0];
  }
}

TEST(ChangelogFromReleaseNotes, OnlyTheFirstCommentCounts) {
  const std::string notes = notesWith(R"({"schemaVersion": 2, "versions": [{"version": "2", "tag": "v2"}]})") +
                            notesWith(R"({"schemaVersion": 2, "versions": [{"version": "3", "tag": "v3"}]})");
  EXPECT_EQ(changelogFromReleaseNotes(notes, {})->tag, "v2");
}

}  // namespace
}  // namespace korvel::models
