#include "korvel_app/screens/editor/config_completion.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "korvel_app/screens/editor/completion_matcher.h"
#include "platform/testsupport/event_loop.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace screens_config_completion_test {

using namespace korvel;
using namespace korvel::screens;
using codeloom::CodeLoomCompletion;
using codeloom::CodeLoomCompletionRequest;
using Names = korvel::screens::detail::DocumentNames;

// Names of every kind, a proxy defined twice, and a flow-mapping entry.
constexpr const char* kNames =
    "log-level: info\n"
    "proxies:\n"
    "  - name: hk\n"
    "    type: ss\n"
    "  - {name: jp, type: vmess}\n"
    "  - name: hk\n"
    "    type: trojan\n"
    "proxy-groups:\n"
    "  - name: auto\n"
    "    type: url-test\n"
    "    proxies:\n"
    "      - hk\n"
    "proxy-providers:\n"
    "  pp1:\n"
    "    type: http\n"
    "rule-providers:\n"
    "  rp1:\n"
    "    type: http\n"
    "sub-rules:\n"
    "  sr1:\n"
    "    - MATCH,DIRECT\n";

// A controller holding a document, asked as the editor asks: the caret at "|".
class ConfigCompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tarn::testing::initTarnLib();
    owned = std::make_unique<codeloom::CodeLoomController>();
  }

  void open(QString text) {
    caret = text.indexOf(u'|');
    if (caret >= 0) text.remove(caret, 1);
    auto document = korvel::testing::runUntilComplete(codeloom::CodeLoomDocument::load(text));
    controller().openDocument(*document);
  }

  // Replaces the text between two offsets, as typing or pasting does.
  void edit(std::int64_t start, std::int64_t end, const QString& text) {
    controller().replaceRange(start, end, text);
    caret = start + text.size();
  }

  CodeLoomCompletionRequest request() {
    CodeLoomCompletionRequest r;
    r.lines = std::make_shared<codeloom::DocumentLines>(controller());
    r.version = controller().version();
    r.changesSince = [this](std::int64_t older) { return controller().lineChangesSince(older); };
    r.line = controller().lineOf(caret);
    r.lineText = controller().getLineText(r.line);
    r.column = caret - controller().lineStart(r.line);
    const QString text = controller().text();
    QRegularExpressionMatchIterator words = QRegularExpression(QStringLiteral("[A-Za-z_]\\w*")).globalMatch(text);
    while (words.hasNext()) r.words << words.next().captured(0);
    r.words.removeDuplicates();
    return r;
  }

  std::optional<CodeLoomCompletion> ask(ClashCompletionSource& source) { return source.call(request()); }

  static QStringList labels(const std::optional<CodeLoomCompletion>& completion) {
    QStringList out;
    if (completion)
      for (const auto& s : completion->suggestions) out << s.label;
    return out;
  }

  std::unique_ptr<codeloom::CodeLoomController> owned;
  codeloom::CodeLoomController& controller() { return *owned; }
  std::int64_t caret = 0;
};

struct CompletionCase {
  EditorSchema schema;
  // Appended to the names for the whole configuration, the whole text otherwise.
  const char* text;
  // The first suggestions, in order.
  QStringList first;
  // Never among the suggestions.
  QStringList absent = {};
  bool answers = true;
};

class ConfigCompletionCaseTest : public ConfigCompletionTest, public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(ConfigCompletionCaseTest, OffersWhatFitsTheCaret) {
  const CompletionCase& c = GetParam();
  const QString tail = QString::fromUtf8(c.text);
  open(c.schema == EditorSchema::config ? QString::fromUtf8(kNames) + tail : tail);
  ClashCompletionSource source(yamlSchema(c.schema));
  const std::optional<CodeLoomCompletion> completion = ask(source);
  const QStringList got = labels(completion);
  if (!c.answers) {
    EXPECT_TRUE(got.isEmpty()) << c.text << ": " << got.join(u' ').toStdString();
    return;
  }
  ASSERT_GE(got.size(), c.first.size()) << c.text << ": " << got.join(u' ').toStdString();
  EXPECT_EQ(got.mid(0, c.first.size()), c.first) << c.text << ": " << got.join(u' ').toStdString();
  for (const QString& label : c.absent) EXPECT_FALSE(got.contains(label)) << c.text << ": " << label.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigCompletionCaseTest,
    ::testing::Values(
        // Keys: present keys are left out; a typed prefix comes first.
        CompletionCase{EditorSchema::config, "mo|", {"mode"}},
        CompletionCase{EditorSchema::config, "log|", {}, {"log-level"}},
        CompletionCase{EditorSchema::config, "proxies:\n  - name: x\n    type: ss\n    psk|", {}, {"psk"}},
        CompletionCase{EditorSchema::config, "proxies:\n  - name: x\n    psk|", {"psk"}},
        CompletionCase{EditorSchema::config, "proxy-groups:\n  - name: f\n    type: fallback\n    tol|",
                       {"tolerance"}},
        CompletionCase{EditorSchema::config, "proxy-groups:\n  - name: f\n    type: fallback\n    hash|",
                       {"hash-key"}},
        CompletionCase{EditorSchema::dns, "fake|",
                       {"fake-ip-ttl", "fake-ip-range", "fake-ip-range6", "fake-ip-filter", "fake-ip-filter-mode"}},
        // Values of the schema and names of the document.
        CompletionCase{EditorSchema::config, "mode: g|", {"global"}},
        CompletionCase{EditorSchema::config, "proxy-groups:\n  - name: g\n    type: select\n    proxies:\n      - h|",
                       {"hk"}},
        CompletionCase{EditorSchema::config, "proxy-groups:\n  - name: g\n    type: select\n    proxies: [jp, a|",
                       {"auto"}},
        CompletionCase{EditorSchema::config, "proxy-groups:\n  - name: g\n    type: select\n    empty-fallback: G|",
                       {}, {"GLOBAL"}},
        CompletionCase{EditorSchema::config, "proxy-groups:\n  - name: g\n    type: select\n    use:\n      - p|",
                       {"pp1"}},
        CompletionCase{EditorSchema::config, "listeners:\n  - name: l\n    type: mixed\n    rule: s|", {"sr1"}},
        CompletionCase{EditorSchema::config, "tun:\n  route-address-set:\n    - r|", {"rp1"}},
        // Rules.
        CompletionCase{EditorSchema::config, "rules:\n  - dom|", {"DOMAIN", "DOMAIN-REGEX"}},
        CompletionCase{EditorSchema::config, "rules:\n  - GEOIP,c|", {"cloudflare", "CN"}},
        CompletionCase{EditorSchema::config, "rules:\n  - DOMAIN,x,a|", {"auto"}},
        CompletionCase{EditorSchema::config, "rules:\n  - DOMAIN,x,G|", {"GLOBAL"}},
        CompletionCase{EditorSchema::config, "rules:\n  - MATCH,j|", {"jp"}},
        CompletionCase{EditorSchema::config, "rules:\n  - IP-CIDR,10.0.0.0/8,DIRECT,n|", {"no-resolve"}},
        CompletionCase{EditorSchema::config, "rules:\n  - RULE-SET,r|", {"rp1"}},
        CompletionCase{EditorSchema::config, "rules:\n  - AND,((DOMAIN,x),(NET|", {"NETWORK"}},
        CompletionCase{EditorSchema::config, "rules:\n  - AND,((DOMAIN,x),(M|", {}, {"MATCH"}},
        CompletionCase{EditorSchema::config, "rules:\n  - M|", {"MATCH"}},
        CompletionCase{EditorSchema::config, "rules:\n  - SUB-RULE,(NETWORK,tcp),s|", {"sr1"}},
        CompletionCase{EditorSchema::config, "sub-rules:\n  sr2:\n    - DOMAIN,x,a|", {"auto"}},
        CompletionCase{EditorSchema::config, "rule-providers:\n  rp2:\n    payload:\n      - DOMAIN,x,D|", {}, {},
                       false},
        CompletionCase{EditorSchema::config, "rule-providers:\n  rp2:\n    payload:\n      - IP-CIDR,1.1.1.1/32,s|",
                       {"src"}},
        CompletionCase{EditorSchema::config, "rule-providers:\n  rp2:\n    payload:\n      - M|", {}, {"MATCH"}},
        CompletionCase{EditorSchema::rules, "- dom|", {"DOMAIN"}},
        // Words only where the schema knows nothing; nothing in a comment.
        CompletionCase{EditorSchema::shareLinks, "trojan://x\ntro|", {"trojan"}},
        CompletionCase{EditorSchema::config, "mode: rule # g|", {}, {}, false}));

TEST_F(ConfigCompletionTest, ANameIsOfferedOnceWithItsFirstType) {
  open(QString::fromUtf8(kNames) + QStringLiteral("rules:\n  - DOMAIN,x,h|"));
  ClashCompletionSource source(configSchema());
  const std::optional<CodeLoomCompletion> completion = ask(source);
  ASSERT_TRUE(completion);
  ASSERT_EQ(completion->suggestions.size(), 1u);
  EXPECT_EQ(completion->suggestions[0].label, u"hk");
  EXPECT_EQ(completion->suggestions[0].detail, u"ss");
  EXPECT_EQ(completion->prefix, u"h");
}

TEST_F(ConfigCompletionTest, KeySnippetsOpenTheValueOnlyAtTheLineEnd) {
  struct SnippetCase {
    const char* text;
    const char* label;
    std::optional<QString> body;
  };
  const SnippetCase cases[] = {
      {"log-lev|", "log-level", QStringLiteral("log-level: ")},
      {"dn|", "dns", QStringLiteral("dns:\n\t")},
      {"rul|", "rules", QStringLiteral("rules:\n\t- ")},
      {"dn| x", "dns", std::nullopt},
      // Under a dash the block lines up with the item's content.
      {"proxies:\n  - name: x\n    type: ss\n  - plugin-o|", "plugin-opts", QStringLiteral("plugin-opts:\n  \t")},
  };
  for (const SnippetCase& c : cases) {
    open(QString::fromUtf8(c.text));
    ClashCompletionSource source(configSchema());
    const std::optional<CodeLoomCompletion> completion = ask(source);
    ASSERT_TRUE(completion && !completion->suggestions.empty()) << c.text;
    const auto& first = completion->suggestions[0];
    EXPECT_EQ(first.label, QString::fromUtf8(c.label)) << c.text;
    EXPECT_EQ(first.snippet ? std::optional<QString>(first.snippet->body) : std::nullopt, c.body) << c.text;
  }
}

TEST_F(ConfigCompletionTest, RuleTypesInsertTheirSeparator) {
  open(QStringLiteral("rules:\n  - AN|"));
  ClashCompletionSource source(configSchema());
  const std::optional<CodeLoomCompletion> completion = ask(source);
  ASSERT_TRUE(completion && !completion->suggestions.empty());
  ASSERT_TRUE(completion->suggestions[0].snippet);
  EXPECT_EQ(completion->suggestions[0].snippet->body, u"AND,(($0))");
  open(QStringLiteral("rules:\n  - GEOS|"));
  ClashCompletionSource fresh(configSchema());
  const std::optional<CodeLoomCompletion> plain = ask(fresh);
  ASSERT_TRUE(plain && !plain->suggestions.empty());
  EXPECT_EQ(plain->suggestions[0].snippet->body, u"GEOSITE,");
  EXPECT_EQ(plain->suggestions[0].detail, u"cn");
}

TEST_F(ConfigCompletionTest, ANameAddedByAnEditIsOfferedAtOnce) {
  open(QString::fromUtf8(kNames) + QStringLiteral("rules:\n  - DOMAIN,x,ne|\n"));
  ClashCompletionSource source(configSchema());
  EXPECT_TRUE(labels(ask(source)).isEmpty());
  const std::int64_t ruleCaret = caret;
  // A new proxy under "proxies", above the rule.
  const QString added = QStringLiteral("  - name: new-one\n    type: ss\n");
  const std::int64_t at = QString::fromUtf8(kNames).indexOf(QStringLiteral("  - {name: jp"));
  edit(at, at, added);
  caret = ruleCaret + added.size();
  EXPECT_EQ(labels(ask(source)), QStringList{"new-one"});
  // And it goes again when the line is removed.
  edit(at, at + added.size(), QString());
  caret = ruleCaret;
  EXPECT_TRUE(labels(ask(source)).isEmpty());
}

TEST_F(ConfigCompletionTest, AtMostSixtySuggestions) {
  QString text = QStringLiteral("proxies:\n");
  for (int i = 0; i < 100; ++i) text += QStringLiteral("  - name: p%1\n    type: ss\n").arg(i);
  text += QStringLiteral("rules:\n  - MATCH,p|");
  open(text);
  ClashCompletionSource source(configSchema());
  EXPECT_EQ(labels(ask(source)).size(), static_cast<qsizetype>(kMaxCompletionSuggestions));
}

// The document is read in blocks of 256 lines: names far down and the caret near the end
// are found across blocks.
TEST_F(ConfigCompletionTest, ReadsALongDocumentAcrossLineBlocks) {
  QString text = QStringLiteral("rules:\n");
  for (int i = 0; i < 600; ++i) text += QStringLiteral("  - DOMAIN,d%1.example,DIRECT\n").arg(i);
  text += QStringLiteral("proxies:\n  - name: far-away\n    type: ss\n");
  for (int i = 0; i < 300; ++i) text += QStringLiteral("  - name: q%1\n").arg(i);
  text += QStringLiteral("sub-rules:\n  late:\n    - DOMAIN,x,far|");
  open(text);
  ASSERT_GT(controller().lineCount(), 3 * codeloom::DocumentLines::kBlock);
  ClashCompletionSource source(configSchema());
  EXPECT_EQ(labels(ask(source)), QStringList{"far-away"});
}

QString lineOf(const QStringList& lines, std::int64_t n) { return lines[static_cast<qsizetype>(n)]; }

TEST(DocumentNamesTest, EditsThatCannotChangeANameOnlyShiftTheSections) {
  const QStringList before = QString::fromUtf8(
                                 "dns:\n"
                                 "  enable: true\n"
                                 "proxies:\n"
                                 "  - name: a\n"
                                 "rules:\n"
                                 "  - MATCH,a\n"
                                 "  - MATCH,DIRECT\n")
                                 .split(u'\n');
  const auto reader = [](const QStringList& lines) {
    return [&lines](std::int64_t n) { return lineOf(lines, n); };
  };
  const Names built = Names::build(before.size(), reader(before));
  ASSERT_EQ(built.proxies.size(), 1u);
  const std::vector<Names::Section> sections{{0, false}, {2, true}, {4, false}};
  EXPECT_EQ(built.sections, sections);

  struct UpdateCase {
    const char* what;
    codeloom::DirtyLines change;
    QStringList after;
    bool kept;
    std::vector<std::int64_t> lines = {};
  };
  QStringList dnsLine = before;
  dnsLine.insert(2, QStringLiteral("  ipv6: true"));
  QStringList topKey = before;
  topKey.insert(2, QStringLiteral("mode: rule"));
  QStringList inProxies = before;
  inProxies.insert(4, QStringLiteral("  - name: b"));
  QStringList atEnd = before.mid(0, 7);
  atEnd.append(QStringLiteral("  - MATCH,b"));
  QStringList keyEdited = before;
  keyEdited[4] = QStringLiteral("rule:");
  QStringList inRules = before;
  inRules.insert(6, QStringLiteral("  - DOMAIN,x,a"));
  const UpdateCase cases[] = {
      {"a line in dns", {1, 0, 1}, dnsLine, true, {0, 3, 5}},
      {"a line in rules, not at the end", {5, 0, 1}, inRules, true, {0, 2, 4}},
      {"a new top-level key", {1, 0, 1}, topKey, false},
      {"a line in proxies", {3, 0, 1}, inProxies, false},
      {"a line at the end", {6, 0, 1}, atEnd, false},
      {"a top-level key edited", {4, 0, 0}, keyEdited, false},
  };
  for (const UpdateCase& c : cases) {
    Names names = built;
    EXPECT_EQ(names.update(c.change, c.after.size(), reader(c.after)), c.kept) << c.what;
    if (!c.kept) continue;
    std::vector<std::int64_t> lines;
    for (const auto& s : names.sections) lines.push_back(s.line);
    EXPECT_EQ(lines, c.lines) << c.what;
    // What an update keeps is what a build would find.
    const Names rebuilt = Names::build(c.after.size(), reader(c.after));
    EXPECT_EQ(names.sections, rebuilt.sections) << c.what;
    EXPECT_EQ(names.proxies, rebuilt.proxies) << c.what;
  }
}

}  // namespace screens_config_completion_test
