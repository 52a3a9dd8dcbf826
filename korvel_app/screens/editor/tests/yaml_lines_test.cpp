#include "korvel_app/screens/editor/yaml_lines.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <random>
#include <set>

#include "codeloom/controller.h"

namespace screens_yaml_lines_test {

using namespace korvel::screens;

struct ParseCase {
  const char* line;
  bool parses;
  int indent = 0;
  bool isItem = false;
  int contentIndent = 0;
  std::optional<const char*> key = std::nullopt;
  std::optional<const char*> value = std::nullopt;
};

class YamlLineParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(YamlLineParseTest, ReadsTheLine) {
  const ParseCase& c = GetParam();
  const std::optional<YamlLine> line = YamlLine::parse(QString::fromUtf8(c.line));
  ASSERT_EQ(line.has_value(), c.parses) << c.line;
  if (!line) return;
  EXPECT_EQ(line->indent, c.indent) << c.line;
  EXPECT_EQ(line->isItem, c.isItem) << c.line;
  EXPECT_EQ(line->contentIndent, c.contentIndent) << c.line;
  const auto text = [](std::optional<const char*> s) {
    return s ? std::optional<QString>(QString::fromUtf8(*s)) : std::nullopt;
  };
  EXPECT_EQ(line->key, text(c.key)) << c.line;
  EXPECT_EQ(line->value, text(c.value)) << c.line;
}

INSTANTIATE_TEST_SUITE_P(
    Table, YamlLineParseTest,
    ::testing::Values(
        // Blank and comment lines give nothing, unless they are list items.
        ParseCase{"", false}, ParseCase{"    ", false}, ParseCase{"  # note", false},
        ParseCase{"-", true, 0, true, 1}, ParseCase{"  -   # note", true, 2, true, 6},
        ParseCase{"  - name: a", true, 2, true, 4, "name", "a"},
        ParseCase{"- DOMAIN,a,DIRECT", true, 0, true, 2},
        // No space after the dash: no item; "-" then a character is a plain key.
        ParseCase{"-foo: 1", true, 0, false, 0, "-foo", "1"}, ParseCase{"-- x", true, 0, false, 0},
        ParseCase{"key:", true, 0, false, 0, "key", ""}, ParseCase{"key:value", true, 0, false, 0},
        // The key ends at the first colon followed by white space; the value keeps its colons.
        ParseCase{"key:b: value", true, 0, false, 0, "key:b", "value"},
        ParseCase{"url: http://x:80/a", true, 0, false, 0, "url", "http://x:80/a"},
        // A tab is content, so it starts no key.
        ParseCase{"\tenable: true", true, 0, false, 0}, ParseCase{"  \tenable: true", true, 2, false, 2},
        // Quotes and notes.
        ParseCase{"'geosite:cn': a", true, 0, false, 0, "geosite:cn", "a"},
        ParseCase{"\"a b\":   \"x\"", true, 0, false, 0, "a b", "x"},
        ParseCase{"name: 'a b'", true, 0, false, 0, "name", "a b"},
        ParseCase{"name: x # note", true, 0, false, 0, "name", "x"},
        ParseCase{"name: x#y", true, 0, false, 0, "name", "x#y"}, ParseCase{"name: # note", true, 0, false, 0, "name", ""},
        ParseCase{"name: 'it''s'", true, 0, false, 0, "name", "it''s"}, ParseCase{"name: '", true, 0, false, 0, "name", "'"},
        // Flow collections and keys with a hash are no key lines.
        ParseCase{"{a: 1}", true}, ParseCase{"[a, b]", true}, ParseCase{"a#b: 1", true},
        ParseCase{"dns: {}", true, 0, false, 0, "dns", "{}"}));

// A document with one "|" marking the caret, read the way a completion request reads it.
struct CaretDocument {
  QStringList lines;
  std::int64_t line = 0;
  int column = 0;
  int indent = 0;
  bool isItem = false;

  explicit CaretDocument(const char* text) {
    lines = QString::fromUtf8(text).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
      const qsizetype at = lines[i].indexOf(u'|');
      if (at < 0) continue;
      line = i;
      const QString before = lines[i].left(at);
      lines[i].remove(at, 1);
      const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^( *)(-(?: +|$))?")).match(before);
      indent = static_cast<int>(m.capturedLength(1));
      isItem = m.hasCaptured(2);
      column = indent + static_cast<int>(m.capturedLength(2));
    }
  }

  std::optional<YamlMappingScope> scope(std::set<std::int64_t>* fetched = nullptr, bool indexed = false) const {
    const auto read = [this](std::int64_t i) { return lines[static_cast<qsizetype>(i)]; };
    const YamlBlockIndex blocks = YamlBlockIndex::build(lines.size(), read);
    YamlDocumentLines doc(
        lines.size(),
        [read, fetched](std::int64_t i) {
          if (fetched) fetched->insert(i);
          return read(i);
        },
        indexed ? &blocks : nullptr);
    return doc.scopeAt(line, column, indent, isItem);
  }
};

// "dns/-/proxies" for the path, "enable=true" for each sibling.
QString pathText(const std::vector<YamlStep>& path) {
  QStringList parts;
  for (const YamlStep& step : path)
    parts << (std::holds_alternative<YamlKeyStep>(step) ? std::get<YamlKeyStep>(step).key : QStringLiteral("-"));
  return parts.join(u'/');
}

QString siblingsText(const std::vector<std::pair<QString, QString>>& siblings) {
  QStringList parts;
  for (const auto& [key, value] : siblings) parts << key + u'=' + value;
  return parts.join(u' ');
}

struct ScopeCase {
  const char* name;
  const char* document;
  // None when there is no scope.
  std::optional<const char*> path;
  const char* siblings = "";
};

class ScopeAtTest : public ::testing::TestWithParam<ScopeCase> {};

TEST_P(ScopeAtTest, FindsTheCaretsMapping) {
  const ScopeCase& c = GetParam();
  const CaretDocument doc(c.document);
  const std::optional<YamlMappingScope> scope = doc.scope();
  // The index only saves reading lines: it never changes the answer.
  EXPECT_EQ(doc.scope(nullptr, true), scope);
  ASSERT_EQ(scope.has_value(), c.path.has_value());
  if (!scope) return;
  EXPECT_EQ(pathText(scope->path), QString::fromUtf8(*c.path));
  EXPECT_EQ(siblingsText(scope->siblings), QString::fromUtf8(c.siblings));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScopeAtTest,
    ::testing::Values(
        ScopeCase{"NestedMap", "dns:\n  enable: true\n  |", "dns", "enable=true"},
        ScopeCase{"DeeperMap", "sniffer:\n  sniff:\n    HTTP:\n      ports: [80]\n      |\n  enable: true",
                  "sniffer/sniff/HTTP", "ports=[80]"},
        // Siblings below come first, then those above nearest first; each key once; the next
        // mapping's keys are not siblings.
        ScopeCase{"SiblingsAboveAndBelow",
                  "dns:\n  enable: true\n\n  ipv6: false\n  |\n\n  listen: x # note\n  ipv6: true\ntun:\n  stack: x",
                  "dns", "listen=x ipv6=true enable=true"},
        ScopeCase{"ListInItem", "proxy-groups:\n  - name: a\n    proxies:\n      - |", "proxy-groups/-/proxies/-"},
        ScopeCase{"DashesAtTheKeysIndent", "proxy-groups:\n- name: a\n  proxies:\n  - |", "proxy-groups/-/proxies/-"},
        // Inside an item: its keys above and below, not those of the other items.
        ScopeCase{"ItemMapping", "proxies:\n  - name: a\n    type: ss\n  - name: b\n    |\n    port: 1\n  - name: c",
                  "proxies/-", "port=1 name=b"},
        ScopeCase{"CaretOnAnItemLine", "proxies:\n  - name: a\n  - |\n    type: ss\n  - name: b", "proxies/-",
                  "type=ss"},
        ScopeCase{"ItemThatIsAKey", "- sniff:\n    |", "-/sniff"},
        ScopeCase{"TopLevelList", "- DOMAIN,a\n- |", "-"},
        ScopeCase{"FlowItemsAndValues",
                  "proxies:\n  - {name: a, type: ss}\n  - name: b\n    proxies: [x, y]\n    |", "proxies/-",
                  "proxies=[x, y] name=b"},
        ScopeCase{"Comments", "dns:\n  # note\n  enable: true   # on\n# top\n  |", "dns", "enable=true"},
        ScopeCase{"QuotedKeys", "\"nameserver-policy\":\n  'geosite:cn': 1\n  |", "nameserver-policy",
                  "geosite:cn=1"},
        ScopeCase{"FirstLine", "|\nmode: rule\ndns:\n  enable: true", "", "mode=rule dns="},
        ScopeCase{"TopLevelCollectsEveryKey", "mode: rule\ndns:\n  enable: true\n|\nrules:\n  - x", "",
                  "rules= dns= mode=rule"},
        // A tab is no indentation: the key under dns is no key at all, and so no parent.
        ScopeCase{"TabIndentedParent", "dns:\n\tenable:\n  |", std::nullopt},
        ScopeCase{"TabIsContent", "dns:\n\t|", "", "dns="},
        // A parent that already has a value, or a plain list item, opens no mapping.
        ScopeCase{"ParentWithAValue", "dns: {}\n  |", std::nullopt},
        ScopeCase{"ScalarItemAbove", "rules:\n  - DOMAIN,a\n      |", std::nullopt},
        ScopeCase{"ItemUnderAValue", "proxies: []\n  - |", std::nullopt},
        ScopeCase{"ItemUnderAScalarItem", "a:\n  - x\n    - |", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(YamlDocumentLinesTest, ReadsOnlyTheLinesOfTheCaretsMapping) {
  // Long sections above and below the caret's: the walk stops at the enclosing key above and
  // at the end of the mapping below.
  QStringList text;
  text << "proxies:";
  for (int i = 0; i < 3000; ++i) text << QStringLiteral("  - name: p%1").arg(i) << "    type: ss";
  const qsizetype dns = text.size();
  text << "dns:" << "  enable: true" << "  nameserver:" << "    - 1.1.1.1" << "    - 8.8.8.8" << "  |"
       << "  ipv6: true" << "  fallback-filter:" << "    geoip: true";
  const qsizetype rules = text.size();
  text << "rules:";
  for (int i = 0; i < 3000; ++i) text << QStringLiteral("  - DOMAIN,d%1.example,DIRECT").arg(i);

  const CaretDocument doc(text.join(u'\n').toUtf8().constData());
  std::set<std::int64_t> fetched;
  const std::optional<YamlMappingScope> scope = doc.scope(&fetched);
  ASSERT_TRUE(scope);
  EXPECT_EQ(pathText(scope->path), "dns");
  EXPECT_EQ(siblingsText(scope->siblings), "ipv6=true fallback-filter= nameserver= enable=true");
  std::set<std::int64_t> expected;
  for (qsizetype i = dns; i <= rules; ++i)
    if (i != doc.line) expected.insert(i);
  EXPECT_EQ(fetched, expected);
}

TEST(YamlDocumentLinesTest, JumpsOverTheItemsOfAnIndexedList) {
  QStringList text;
  text << "mode: rule" << "rules:" << "  # ours first";
  for (int i = 0; i < 3000; ++i) text << QStringLiteral("  - DOMAIN,d%1.example,DIRECT").arg(i);
  const qsizetype caret = text.size();
  text << "  - DOMAIN,|";
  for (int i = 0; i < 3000; ++i) text << QStringLiteral("  - DOMAIN,e%1.example,DIRECT").arg(i);
  text << "dns:" << "  enable: true";

  const CaretDocument doc(text.join(u'\n').toUtf8().constData());
  std::set<std::int64_t> fetched;
  const std::optional<YamlMappingScope> scope = doc.scope(&fetched, true);
  ASSERT_TRUE(scope);
  EXPECT_EQ(pathText(scope->path), "rules/-");
  // The next item ends the mapping below; above, the climb lands on the list's key.
  EXPECT_EQ(fetched, (std::set<std::int64_t>{1, caret + 1}));
}

// Edits drawn from lines of every kind leave the index as reading the edited document anew
// would: keys appearing and going, a list's first item changing kind, edits at both ends.
TEST(YamlBlockIndexTest, AnUpdateMatchesABuildAfterEveryEdit) {
  const QStringList kinds{"rules:", "dns:", "  - DOMAIN,a", "- x", "  key: v", "    nested: 1", "", "  # note",
                          "# top", "\t", "    - deep", "  -", "-foo: 1", "  - name: a", "    type: ss"};
  std::mt19937 random(7);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  QStringList lines;
  for (int i = 0; i < 40; ++i) lines << kinds[pick(static_cast<int>(kinds.size()))];
  const auto reader = [&](std::int64_t n) { return lines[static_cast<qsizetype>(n)]; };
  YamlBlockIndex index = YamlBlockIndex::build(lines.size(), reader);
  for (int step = 0; step < 2000; ++step) {
    const auto line = static_cast<qsizetype>(pick(static_cast<int>(lines.size())));
    const qsizetype removed = std::min<qsizetype>(pick(3), lines.size() - 1 - line);
    // Keeps the document near its size.
    const qsizetype inserted = lines.size() > 60 ? 0 : pick(4);
    QStringList replacement;
    for (qsizetype i = 0; i <= inserted; ++i) replacement << kinds[pick(static_cast<int>(kinds.size()))];
    lines.remove(line, removed + 1);
    for (qsizetype i = 0; i <= inserted; ++i) lines.insert(line + i, replacement[i]);
    index.update(korvel::codeloom::DirtyLines{line, removed, inserted}, lines.size(), reader);
    ASSERT_EQ(index, YamlBlockIndex::build(lines.size(), reader)) << "step " << step << "\n"
                                                                  << lines.join(u'\n').toStdString();
  }
}

}  // namespace screens_yaml_lines_test
