#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "korvel_app/models/yaml_read.h"
#include "platform/records/json.h"
#include "platform/testsupport/alias_bombs.h"
#include "platform/testsupport/nesting.h"
#include "platform/testsupport/peak_memory.h"

namespace korvel::models {
namespace {

TEST(YamlRead, TypesPlainScalarsByTheCoreSchemaAndKeepsQuotedOnesText) {
  struct Case {
    const char* scalar;
    Json expected;
  };
  const Case cases[] = {
      {"1", 1},
      {"-2", -2},
      {"+3", 3},
      {"0123", 123},
      {"0x1F", 31},
      {"0o17", 15},
      {"1.5", 1.5},
      {"1e3", 1000.0},
      {"-.5", -0.5},
      {"1.", 1.0},
      {"true", true},
      {"False", false},
      {"TRUE", true},
      {"~", nullptr},
      {"null", nullptr},
      {"NULL", nullptr},
      {"", nullptr},
      {"yes", "yes"},  // YAML 1.1 booleans are text in 1.2
      {"off", "off"},
      {"1_000", "1_000"},
      {"12:30", "12:30"},
      {"0b101", "0b101"},
      {"1.2.3", "1.2.3"},
      {"'1'", "1"},
      {"\"true\"", "true"},
      {"'null'", "null"},
      {"!!str 5", "5"},
      {"!!float 2", 2.0},
      {"18446744073709551615", std::uint64_t{18446744073709551615ull}},
  };
  for (const auto& c : cases) {
    const Json doc = readYaml(std::string("v: ") + c.scalar);
    ASSERT_TRUE(doc.is_object()) << c.scalar;
    EXPECT_EQ(doc.at("v"), c.expected) << c.scalar;
    EXPECT_EQ(doc.at("v").type(), c.expected.type()) << c.scalar;
  }
  EXPECT_TRUE(std::isinf(readYaml("v: -.inf").at("v").get<double>()));
  EXPECT_TRUE(std::isnan(readYaml("v: .nan").at("v").get<double>()));
  EXPECT_TRUE(readYaml("v: 99999999999999999999999").at("v").is_number_float());
}

TEST(YamlRead, ReadsTheNextLineAndNoBreakSpaceEscapesAsCharacters) {
  const Json doc = readYaml("a: \"x\\Ny\\_z\\u00e9\\N\"\n\"k\\N\": 1\n");
  EXPECT_EQ(doc.at("a"), "x\u0085y\u00a0z\u00e9\u0085");
  EXPECT_TRUE(doc.contains("k\u0085"));
  EXPECT_NO_THROW((void)doc.dump());
}

TEST(YamlRead, KeepsInsertionOrderAndTurnsKeysIntoText) {
  const Json doc = readYaml("zeta: 1\nalpha: 2\nmid: {b: 1, a: 2}\n1: one\ntrue: yes\n~: nothing\n[a, b]: list\n");
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "mid", "1", "true", "null", "[a, b]"}));
  EXPECT_EQ(doc.at("mid").dump(), R"({"b":1,"a":2})");
  // A repeated key takes the later value at the first place.
  EXPECT_EQ(readYaml("a: 1\nb: 2\na: 3\n").dump(), R"({"a":3,"b":2})");
}

TEST(YamlRead, AppliesMergeKeysWithTheMappingsOwnKeysWinning) {
  const Json doc = readYaml(R"(
base: &base {type: http, interval: 86400, format: text}
other: &other {behavior: domain, interval: 1}
one:
  name: first
  <<: *base
  interval: 600
two:
  <<: [*other, *base]
  path: ./two
quoted:
  "<<": *base
)");
  EXPECT_EQ(doc.at("one").dump(), R"({"name":"first","type":"http","format":"text","interval":600})");
  EXPECT_EQ(doc.at("two").dump(), R"({"behavior":"domain","interval":1,"type":"http","format":"text","path":"./two"})");
  // Only a plain "<<" merges.
  EXPECT_TRUE(doc.at("quoted").at("<<").is_object());

  EXPECT_THROW((void)readYaml("a:\n  <<: 3\n"), YamlError);
  EXPECT_THROW((void)readYaml("a:\n  <<: [1, 2]\n"), YamlError);
}

TEST(YamlRead, ExpandsAliasesOnlyWithinTheirAllowance) {
  const Json doc = readYaml("common: &c [a, b]\nx: *c\ny: *c\n");
  EXPECT_EQ(doc.at("y"), Json({"a", "b"}));
  // A redefined anchor name refers to its latest node; an unknown name is an error at the alias.
  EXPECT_EQ(readYaml("a: &x 1\nb: &x 2\nc: *x\n").at("c"), 2);
  try {
    (void)readYaml("a: &x 1\nb: *y\n");
    FAIL() << "read";
  } catch (const YamlError& e) {
    EXPECT_EQ(e.line(), 2);
  }

  // Nine levels of ten aliases each would be a billion nodes.
  std::string laughs = "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
  for (char level = 'b'; level <= 'i'; ++level) {
    const char prev = static_cast<char>(level - 1);
    laughs += std::string(1, level) + ": &" + level + " [";
    for (int i = 0; i < 10; ++i) laughs += std::string(i ? "," : "") + "*" + prev;
    laughs += "]\n";
  }
  try {
    (void)readYaml(laughs);
    FAIL() << "expanded";
  } catch (const YamlError& e) {
    EXPECT_NE(std::string(e.what()).find("anchors and aliases expand beyond"), std::string::npos) << e.what();
  }
  // The same shape stays readable while it fits the allowance.
  YamlReadLimits generous;
  generous.aliasByteAllowance = std::size_t{1} << 30;
  EXPECT_NO_THROW((void)readYaml(laughs.substr(0, laughs.find("\nf:") + 1), generous));
  // Anchors used as templates, the way configurations use them, stay well within it.
  std::string templates = "base: &base {type: select, proxies: [";
  for (int i = 0; i < 200; ++i) templates += (i ? ", p" : "p") + std::to_string(i);
  templates += "]}\nproxy-groups:\n";
  for (int i = 0; i < 50; ++i) templates += "  - {<<: *base, name: g" + std::to_string(i) + "}\n";
  EXPECT_EQ(readYaml(templates).at("proxy-groups").at(49).at("proxies").size(), 200u);
}

// An alias costs what its copy takes, not one node: a large scalar aliased a few thousand
// times, mappings of aliases chained, or anchors nested around a large scalar are refused at
// their line, having taken no more memory than reading the same text without them does, at
// most twice (each in a child process, whose peak memory is its own).
TEST(YamlRead, RefusesAliasBombsAtBoundedMemory) {
  using testing::runMeasured;
  const auto read = [](const std::string& text) {
    return [&text]() -> std::string {
      try {
        (void)readYaml(text);
        return "read";
      } catch (const YamlLimitError& e) {
        return std::string("limit: ") + e.what();
      }
    };
  };
  for (const auto& bomb : {testing::largeScalarBomb(), testing::chainedMappingBomb(), testing::nestedAnchorsBomb()}) {
    SCOPED_TRACE(bomb.name);
    const auto refused = runMeasured(read(bomb.text));
    const auto plain = runMeasured(read(bomb.plainTwin));
    ASSERT_TRUE(refused && plain);
    const std::string at = bomb.line ? "line " + std::to_string(bomb.line) + ", " : "line ";
    EXPECT_EQ(refused->answer.rfind("limit: " + at, 0), 0u) << refused->answer;
    EXPECT_NE(refused->answer.find("anchors and aliases expand beyond"), std::string::npos) << refused->answer;
    EXPECT_EQ(plain->answer, "read");
    if (!testing::kPeakMemoryMeasurable) continue;
    EXPECT_LE(refused->peakBytes, 2 * plain->peakBytes)
        << "grew by " << refused->grownBytes() << " bytes, without aliases by " << plain->grownBytes();
  }
}

TEST(YamlRead, RejectsWhatIsOverACapOrNotYaml) {
  YamlReadLimits small;
  small.maxBytes = 10;
  EXPECT_THROW((void)readYaml("key: a longer value", small), YamlError);

  YamlReadLimits shallow;
  shallow.maxDepth = 3;
  EXPECT_NO_THROW((void)readYaml("a: {b: [c]}", shallow));
  EXPECT_THROW((void)readYaml("a: {b: [[c]]}", shallow), YamlError);

  try {
    (void)readYaml("a: 1\nb: [1, 2\n");
    FAIL() << "read";
  } catch (const YamlError& e) {
    ASSERT_TRUE(e.line().has_value());
    EXPECT_GE(*e.line(), 2);
    EXPECT_EQ(std::string(e.what()).rfind("line ", 0), 0u) << e.what();
  }
}

TEST(YamlRead, RefusesDocumentsNestedDeeperThanTheLimit) {
  using korvel::testing::nestedLists;
  constexpr std::size_t kLimit = kMaxYamlNestingDepth;
  std::string blockLists;
  for (std::size_t i = 0; i < 100'000; ++i) blockLists += "- ";
  // An anchor from half the limit deep, brought in half the limit deep again.
  const std::string half = nestedLists(kLimit / 2, "x");
  struct Case {
    const char* name;
    std::string text;
    bool reads;
  };
  const Case cases[] = {
      {"lists at the limit", nestedLists(kLimit, "x"), true},
      {"lists one over", nestedLists(kLimit + 1, "x"), false},
      {"a map around lists at the limit", "k: " + nestedLists(kLimit, "x"), false},
      {"far over", nestedLists(100'000, "x"), false},
      {"far over and never closed", std::string(100'000, '['), false},
      {"far over in block lists", blockLists + "x", false},
      {"an alias that lands at the limit", "a: &a " + nestedLists(kLimit - 2, "x") + "\nb: [*a]", true},
      {"an alias that lands over it", "a: &a " + half + "\nb: " + nestedLists(kLimit / 2, "*a"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      (void)readYaml(c.text);
      EXPECT_TRUE(c.reads);
    } catch (const YamlError& e) {
      EXPECT_FALSE(c.reads) << e.what();
      EXPECT_NE(std::string(e.what()).find("nested deeper than 256 levels"), std::string::npos) << e.what();
    }
  }
}

TEST(YamlRead, DocumentsWithoutAMapping) {
  EXPECT_TRUE(readYaml("").is_null());
  EXPECT_TRUE(readYaml("# only a comment\n").is_null());
  EXPECT_EQ(readYaml("'DOMAIN,a: b' # note"), Json("DOMAIN,a: b"));
  EXPECT_EQ(readYaml("- a\n- 2\n"), Json({"a", 2}));
  // Only the first document is read.
  EXPECT_EQ(readYaml("a: 1\n---\nb: 2\n").dump(), R"({"a":1})");
}

TEST(YamlRead, PlainTextOfValues) {
  EXPECT_EQ(plainText(Json("x")), "x");
  EXPECT_EQ(plainText(Json()), "null");
  EXPECT_EQ(plainText(Json(3)), "3");
  EXPECT_EQ(plainText(Json(2.0)), "2.0");
  EXPECT_EQ(plainText(Json(true)), "true");
  EXPECT_EQ(plainText(Json({"a", 1})), "[a, 1]");
  EXPECT_EQ(plainText(Json{{"k", Json{{"n", nullptr}}}}), "{k: {n: null}}");
}

// The real configurations read completely; anchors merged into rule providers arrive.
TEST(YamlRead, ReadsRealConfigurations) {
  const std::filesystem::path dir = std::filesystem::path(KORVEL_FIXTURES_DIR) / "clash-configs";
  if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no shared fixtures at " << dir;
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".yaml") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const Json doc = readYaml(text.str());
    ASSERT_TRUE(doc.is_object()) << entry.path();
    EXPECT_TRUE(doc.contains("proxy-groups") || doc.contains("proxies")) << entry.path();
    ++read;
  }
  EXPECT_GT(read, 0);

  const auto example = dir / "metacubex-docs-example-text.yaml";
  if (!std::filesystem::exists(example)) return;
  std::ifstream in(example, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const Json doc = readYaml(text.str());
  for (const auto& [name, provider] : doc.at("rule-providers").items()) {
    EXPECT_FALSE(provider.contains("<<")) << name;
    EXPECT_TRUE(provider.contains("type")) << name;
    EXPECT_TRUE(provider.contains("url")) << name;
  }
}

TEST(YamlRead, TopLevelGivesTheKindOfEachValueWithoutTheValues) {
  using K = YamlNodeKind;
  using Entries = std::vector<std::pair<std::optional<std::string>, K>>;
  struct Case {
    const char* name;
    std::string text;
    std::optional<K> root;
    Entries entries;
  };
  const Case cases[] = {
      {"empty", "", std::nullopt, {}},
      {"a list", "- a\n- {b: 1}\n", K::list, {}},
      {"a scalar", "text", K::scalar, {}},
      {"keys in order, nested values not listed",
       "proxies:\n  - {name: a, type: ss}\nproxy-providers: {p: {x: [1]}}\nmode: rule\n'quoted': ~\n",
       K::map,
       {{"proxies", K::list}, {"proxy-providers", K::map}, {"mode", K::scalar}, {"quoted", K::scalar}}},
      {"a repeated key appears twice", "proxies: []\nproxies: null\n", K::map,
       {{"proxies", K::list}, {"proxies", K::scalar}}},
      {"an alias takes its anchor's kind", "x: &a [1]\nproxies: *a\n", K::map,
       {{"x", K::list}, {"proxies", K::list}}},
      {"a key that is not a scalar has none", "? [a]\n: 1\n", K::map, {{std::nullopt, K::scalar}}},
      {"only the first document", "a: 1\n---\nb: 2\n", K::map, {{"a", K::scalar}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto top = readYamlTopLevel(c.text);
    ASSERT_EQ(top.has_value(), c.root.has_value());
    if (!top) continue;
    EXPECT_EQ(top->kind, *c.root);
    EXPECT_EQ(top->entries, c.entries);
  }
}

TEST(YamlRead, TopLevelStopsOnceEnoughIsRead) {
  int asked = 0;
  const auto atProxies = [&](const YamlTopLevel& top) {
    ++asked;
    return top.entries.back().first == "proxies";
  };
  // Asked once per complete value; a list is complete at its end, so an error inside it counts.
  const auto top = readYamlTopLevel("a: 1\nproxies: [x, {y: 1}]\nrest: [\n", {}, atProxies);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->entries.size(), 2u);
  EXPECT_EQ(asked, 2);
  EXPECT_THROW((void)readYamlTopLevel("proxies: [x, {y: 1}\n", {}, atProxies), YamlError);
  EXPECT_THROW((void)readYamlTopLevel("a: [\n", {}, atProxies), YamlError);
}

TEST(YamlRead, TopLevelRefusesWhatTheFullReadRefuses) {
  YamlReadLimits small;
  small.maxBytes = 10;
  YamlReadLimits shallow;
  shallow.maxDepth = 3;
  struct Case {
    const char* name;
    std::string text;
    YamlReadLimits limits;
  };
  const Case cases[] = {
      {"over the size cap", "key: a longer value", small},
      {"over the depth cap below the top", "a: {b: [[c]]}", shallow},
      {"not YAML after the top level", "proxies: []\nb: [1, 2\n", {}},
      {"an undefined alias", "proxies: *nothing\n", {}},
      {"an alias inside its own node", "a: &x [*x]\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW((void)readYaml(c.text, c.limits), YamlError);
    EXPECT_THROW((void)readYamlTopLevel(c.text, c.limits), YamlError);
  }
  EXPECT_NO_THROW((void)readYamlTopLevel("a: {b: [c]}", shallow));
}

TEST(YamlRead, HandsOutTheItemsOfATopLevelListInTheirTextFormAndKeepsTheRest) {
  std::vector<std::string> items;
  const std::function<void(std::string_view)> item = [&items](std::string_view text) { items.emplace_back(text); };
  const std::string text =
      "a: 1\nrules: [x, 'y', 1, 1.50, ~, true, [p, q], {k: v}, &s z, *s, !!str 2]\nb: {rules: [w]}\nc: *s\n";
  const auto read = readYamlHandingOut(text, "rules", item);
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->handedOut);
  EXPECT_EQ(items, (std::vector<std::string>{"x", "y", "1", "1.5", "", "true", "[p, q]", "{k: v}", "z", "z", "2"}));
  EXPECT_EQ(read->document, readYaml("a: 1\nrules: []\nb: {rules: [w]}\nc: z\n"));

  // What is not a list of its own, or may be copied, stays in the document.
  for (const char* kept : {"rules: &r [x]\nc: *r\n", "rules: x\n", "rules: {x: 1}\n", "other: [x]\n", "- rules\n"}) {
    SCOPED_TRACE(kept);
    items.clear();
    const auto whole = readYamlHandingOut(kept, "rules", item);
    ASSERT_TRUE(whole);
    EXPECT_FALSE(whole->handedOut);
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(whole->document, readYaml(kept));
  }
  // Where a later key could stand for the list, nothing is answered: the full read holds.
  for (const char* unsure : {"rules: [x]\nrules: [y]\n", "rules: [x]\n'rules': [y]\n", "<<: {rules: [y]}\nrules: [x]\n",
                             "rules: [x]\n<<: {a: 1}\n"}) {
    SCOPED_TRACE(unsure);
    EXPECT_FALSE(readYamlHandingOut(unsure, "rules", item));
  }
  // What the full read refuses, this refuses alike.
  EXPECT_THROW((void)readYamlHandingOut("rules: [x, y\n", "rules", item), YamlError);
  YamlReadLimits shallow;
  shallow.maxDepth = 2;
  EXPECT_THROW((void)readYamlHandingOut("rules: [[x]]\n", "rules", item, shallow), YamlLimitError);
}

}  // namespace
}  // namespace korvel::models
