// What a script is offered at the caret: configuration keys after `config`, entry fields in
// object literals, known values in comparisons, members of globals, and words; nothing in a
// comment or a string; and never more than the caret line and 200 lines above it read.

#include "korvel_app/screens/editor/script_completion.h"

#include <gtest/gtest.h>

#include <set>

#include "codeloom/controller.h"
#include "codeloom/document.h"
#include "korvel_app/screens/editor/editor_view.h"
#include "korvel_app/screens/editor/yaml_schema.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace screens_script_completion_test {

using namespace korvel::screens;
using korvel::codeloom::CodeLoomCompletion;
using korvel::codeloom::CodeLoomCompletionRequest;
using korvel::codeloom::CodeLoomSuggestion;

// Asks with the caret at the end of `line`, below `above`; the lines read are noted in `read`.
std::optional<CodeLoomCompletion> ask(ScriptCompletionSource& source, const QStringList& above, const QString& line,
                                      const QStringList& words = {}, std::set<std::int64_t>* read = nullptr) {
  CodeLoomCompletionRequest request;
  request.line = above.size();
  request.lineText = line;
  request.column = line.size();
  request.words = words;
  return source.call(request, [&](std::int64_t index) {
    if (read) read->insert(index);
    return above.at(index);
  });
}

QStringList labelsOf(const CodeLoomCompletion& completion) {
  QStringList labels;
  for (const CodeLoomSuggestion& s : completion.suggestions) labels << s.label;
  return labels;
}

const CodeLoomSuggestion* find(const CodeLoomCompletion& completion, const QString& label) {
  for (const CodeLoomSuggestion& s : completion.suggestions)
    if (s.label == label) return &s;
  return nullptr;
}

struct AnswerCase {
  const char* why;
  // Lines above the caret line, split at "\n"; empty for none.
  const char* above;
  // The caret stands at its end.
  const char* line;
  // None: no answer at all.
  std::optional<const char*> prefix;
  // The first suggestion, when it matters.
  std::optional<const char*> first = std::nullopt;
  std::vector<const char*> offered = {};
  std::vector<const char*> notOffered = {};
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.why; }

class ScriptAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ScriptAnswerTest, Answers) {
  const AnswerCase& c = GetParam();
  ScriptCompletionSource source;
  const QString above = QString::fromUtf8(c.above);
  const std::optional<CodeLoomCompletion> answer =
      ask(source, above.isEmpty() ? QStringList() : above.split(u'\n'), QString::fromUtf8(c.line),
          {QStringLiteral("myProxyList"), QStringLiteral("myp")});
  ASSERT_EQ(answer.has_value(), c.prefix.has_value()) << c.line;
  if (!answer) return;
  EXPECT_EQ(answer->prefix, QString::fromUtf8(*c.prefix));
  const QStringList labels = labelsOf(*answer);
  if (c.first) {
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.front(), QString::fromUtf8(*c.first)) << labels.join(u' ').toStdString();
  }
  for (const char* label : c.offered)
    EXPECT_TRUE(labels.contains(QString::fromUtf8(label))) << label << " in " << labels.join(u' ').toStdString();
  for (const char* label : c.notOffered)
    EXPECT_FALSE(labels.contains(QString::fromUtf8(label))) << label << " in " << labels.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptAnswerTest,
    ::testing::Values(
        // Configuration keys after `config`: the answer replaces the dot too.
        AnswerCase{"config dot", "", "  const port = config.mi", ".mi", "mixed-port", {"mixed-port"}, {"mode"}},
        AnswerCase{"config dot, spaced", "", "config. mo", ". mo", "mode", {"mode"}},
        AnswerCase{"a bare dot", "", "config.", std::nullopt},
        AnswerCase{"config bracket", "", "config['log-l", "log-l", "log-level"},
        AnswerCase{"config bracket, double quotes", "", "config [ \"allow", "allow", "allow-lan"},
        AnswerCase{"an entry's bracket", "", "proxy['skip-cert", "skip-cert", "skip-cert-verify", {}, {"mixed-port"}},
        // Static members of a global, then members of anything else.
        AnswerCase{"console", "", "console.l", "l", "log", {"log"}, {"filter", "length"}},
        AnswerCase{"Math", "", "Math.fl", "fl", "floor"},
        AnswerCase{"array and string members", "", "names.fil", "fil", "filter"},
        AnswerCase{"length and entry fields", "", "p.le", "le", "length"},
        AnswerCase{"entry fields after a dot", "", "p.serv", "serv", "server", {"servername"}},
        AnswerCase{"no dashed field after a dot", "", "p.ipv", "ipv", std::nullopt, {}, {"ip-version"}},
        AnswerCase{"after a call", "", "config.proxies.filter((p) => p.udp).ma", "ma", "map"},
        AnswerCase{"after an index", "", "config.proxies[0].na", "na", "name"},
        // Known values after a key and a comparison or a colon.
        AnswerCase{"listener kinds", "", "if (l.type === 'tpr", "tpr", "tproxy"},
        AnswerCase{"proxy kinds", "", "p.type == \"wire", "wire", "wireguard"},
        AnswerCase{"group types", "", "{ type: 'sel", "sel", "select"},
        AnswerCase{"provider types", "", "'type': 'inl", "inl", "inline"},
        AnswerCase{"not equal", "", "p.type !== 'vle", "vle", "vless"},
        AnswerCase{"ciphers of shadowsocks and the tunnel kind, not of vmess", "", "p.cipher === 'a", "a",
                   "aes-128-gcm", {"aes-256-cfb", "AES-128-GCM", "AES-256-CBC"}, {"auto"}},
        AnswerCase{"zero is not a cipher here", "", "cipher = 'ze", "ze", std::nullopt, {}, {"zero"}},
        AnswerCase{"an assignment", "", "config.mode = 'r", "r", "rule"},
        // A literal pushed onto a section, or set under one, takes that section's own values.
        AnswerCase{"a pushed proxy's type", "", "config.proxies.push({ name: 'a', type: 's", "s", "ss",
                   {"ssr", "socks5", "snell", "ssh"}, {"select", "shadowsocks", "socks"}},
        AnswerCase{"a proxy pushed on the line below", "config['proxies'].unshift(\n  {", "    'type': \"s", "s",
                   "ss", {"socks5"}, {"select", "socks"}},
        AnswerCase{"a pushed group's type", "", "config['proxy-groups'].push({ type: 's", "s", "select", {},
                   {"ss", "socks5"}},
        AnswerCase{"a provider set by name", "", "config['proxy-providers'].extra = { type: 'h", "h", "http", {},
                   {"hysteria", "hysteria2"}},
        AnswerCase{"a nested literal of a pushed proxy", "", "config.proxies.push({ 'ws-opts': { type: 'sel", "sel",
                   "select"},
        AnswerCase{"network has no values", "", "p.network === 't", std::nullopt},
        AnswerCase{"an unknown key", "", "p.colour === 're", std::nullopt},
        // Bare words: keywords, globals, then the document's words.
        AnswerCase{"keywords and globals", "", "  con", "con", "const", {"continue", "config", "console"}},
        AnswerCase{"document words", "", "const all = myP", "myP", "myProxyList", {"myp"}},
        // Words in object literals offer entry fields.
        AnswerCase{"after an equals sign", "const proxy = {", "  na", "na", "name"},
        AnswerCase{"after a parenthesis", "config.proxies.push(", "  { na", "na", "name"},
        AnswerCase{"on the brace's line", "", "config.proxies.push({ name: 'a', ty", "ty", "type"},
        AnswerCase{"after return", "function make() {\n  return {\n    name: 'a',", "    serv", "serv", "server",
                   {}, {"const"}},
        AnswerCase{"the opener on a line above a blank one", "const group =\n\n{", "  ty", "ty", "type"},
        AnswerCase{"nested literal", "const p = {\n  ws-opts: { path: '/' },", "  ty", "ty", "type"},
        // Braces of blocks offer keywords.
        AnswerCase{"a function body", "function main(config) {", "  con", "con", "const"},
        AnswerCase{"an if body", "if (p.udp) {", "  con", "con", "const"},
        AnswerCase{"an arrow body", "config.proxies.forEach((p) => {", "  con", "con", "const"},
        AnswerCase{"an else body", "} else {", "  con", "con", "const"},
        AnswerCase{"a try body", "try {", "  con", "con", "const"},
        AnswerCase{"a closed literal", "const p = { name: 'a' };", "con", "con", "const"},
        AnswerCase{"not a property's start", "const p = {", "  name: na", "na", std::nullopt, {}, {"name"}},
        // Nothing in comments, strings or numbers.
        AnswerCase{"a line comment", "", "// con", std::nullopt},
        AnswerCase{"after a statement's comment", "", "const a = 1; // config.mo", std::nullopt},
        AnswerCase{"a slash pair in a string", "", "const u = 'http://x'; con", "con", "const"},
        AnswerCase{"a word in a string", "", "const s = 'con", std::nullopt},
        AnswerCase{"a member in a template string", "", "log(`${a} config.mo", std::nullopt},
        AnswerCase{"a number", "", "const n = 10e", std::nullopt}));

TEST(ScriptCompletion, SuggestionsInsertWhatTheReceiverNeeds) {
  struct Inserts {
    const char* line;
    const char* label;
    const char* body;
    QString detail;
  };
  const YamlSchema& ruleProvider = *configSchema().fields().schemaOf(u"rule-providers")->item();
  const YamlSchema& proxy = *configSchema().fields().schemaOf(u"proxies")->item();
  const std::vector<Inserts> cases{
      // A key with a dash becomes a bracket access.
      {"config.mi", "mixed-port", "['mixed-port']", {}},
      {"config.mo", "mode", ".mode", {}},
      // The caret lands between the parentheses.
      {"console.l", "log", "log($0)", QStringLiteral("console")},
      {"list.fil", "filter", "filter($0)", QStringLiteral("Array")},
      {"name.startsW", "startsWith", "startsWith($0)", QStringLiteral("String")},
      // A field takes its colon; one that is no identifier is quoted; `type` shows the
      // provider types of its latest appearance.
      {"const p = { na", "name", "name: ", {}},
      {"const p = { type", "type", "type: ", schemaDetail(*ruleProvider.fieldsFor().schemaOf(u"type"))},
      // In a pushed proxy it shows the proxy types.
      {"config.proxies.push({ type", "type", "type: ", schemaDetail(*proxy.fieldsFor().schemaOf(u"type"))},
      {"const p = { ipver", "ip-version", "'ip-version': ", {}},
  };
  ScriptCompletionSource source;
  for (const Inserts& c : cases) {
    const std::optional<CodeLoomCompletion> answer = ask(source, {}, QString::fromUtf8(c.line));
    ASSERT_TRUE(answer) << c.line;
    const CodeLoomSuggestion* s = find(*answer, QString::fromUtf8(c.label));
    ASSERT_NE(s, nullptr) << c.label << " after " << c.line;
    ASSERT_TRUE(s->snippet) << c.label;
    EXPECT_EQ(s->snippet->body, QString::fromUtf8(c.body)) << c.label;
    if (!c.detail.isEmpty()) {
      EXPECT_EQ(s->detail, c.detail) << c.label;
    }
  }
  // Labels only where nothing is expanded.
  for (const char* line : {"config['mix", "con", "p.type === 'v"}) {
    const std::optional<CodeLoomCompletion> answer = ask(source, {}, QString::fromUtf8(line));
    ASSERT_TRUE(answer && !answer->suggestions.empty()) << line;
    for (const CodeLoomSuggestion& s : answer->suggestions) EXPECT_FALSE(s.snippet) << s.label.toStdString();
  }
  const std::optional<CodeLoomCompletion> length = ask(source, {}, QStringLiteral("p.len"));
  ASSERT_TRUE(length && find(*length, QStringLiteral("length")));
  EXPECT_FALSE(find(*length, QStringLiteral("length"))->snippet);
}

// The 900 lines above a caret on line 900, with the given lines replaced.
QStringList longScript(const std::vector<std::pair<int, const char*>>& replaced = {}) {
  QStringList lines;
  for (int i = 0; i < 900; ++i) lines << QStringLiteral("  x%1 = %1;").arg(i);
  for (const auto& [at, text] : replaced) lines[at] = QString::fromUtf8(text);
  return lines;
}

TEST(ScriptCompletion, AnObjectLiteralIsLookedForWithinTwoHundredLinesAbove) {
  ScriptCompletionSource source;
  const auto offersFields = [&](const QStringList& above, std::set<std::int64_t>& read) {
    const std::optional<CodeLoomCompletion> answer = ask(source, above, QStringLiteral("  ty"), {}, &read);
    return answer && !answer->suggestions.empty() && answer->suggestions.front().label == u"type";
  };
  for (const int braceLine : {700, 850}) {
    std::set<std::int64_t> read;
    EXPECT_TRUE(offersFields(longScript({{braceLine, "const p = {"}}), read)) << braceLine;
    EXPECT_EQ(*read.begin(), braceLine) << "the walk stops at the brace";
  }
  // Further up is not read, not even to find what stands before a brace at the window's top.
  for (const auto& [above, why] :
       {std::pair(longScript({{699, "const p = {"}}), "a brace beyond the window"),
        std::pair(longScript(), "no brace at all"),
        std::pair(longScript({{699, "const p ="}, {700, "{"}}), "a brace alone at the window's top")}) {
    std::set<std::int64_t> read;
    EXPECT_FALSE(offersFields(above, read)) << why;
    ASSERT_FALSE(read.empty()) << why;
    EXPECT_GE(*read.begin(), 700) << why;
    EXPECT_LE(*read.rbegin(), 899) << why;
  }
  // Away from object literals only the caret line is read.
  for (const char* line : {"  const x = config.mi", "  x.type === 'v", "  // con", "  10"}) {
    std::set<std::int64_t> read;
    ask(source, longScript({{850, "const p = {"}}), QString::fromUtf8(line), {}, &read);
    EXPECT_TRUE(read.empty()) << line;
  }
}

// The editor's own path: the page picks the source for scripts, the controller asks it with
// its lines, and accepting expands the snippet.
class ScriptCompletionEditorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { korvel::tarn::testing::initTarnLib(); }

  void open(const QString& text) {
    auto document = korvel::testing::runUntilComplete(korvel::codeloom::CodeLoomDocument::load(text));
    controller.openDocument(*document);
    controller.completionSource = detail::completionSourceFor(Language::javaScript, EditorSchema::config);
    ASSERT_TRUE(dynamic_cast<ScriptCompletionSource*>(controller.completionSource.get()));
  }

  // Types at the end of `line` as the keyboard does and waits out the pause.
  void typeAtEndOf(std::int64_t line, const QString& text) {
    const std::int64_t end = line + 1 < controller.lineCount() ? controller.lineStart(line + 1) - 1 : controller.charCount();
    controller.setSelection(korvel::codeloom::TextSelection::collapsed(end));
    for (const QChar c : text) controller.insertKeyText(QString(c));
    clock.advance(korvel::codeloom::CodeLoomController::kBufferFlushDelay +
                  korvel::codeloom::CodeLoomController::kCompletionDelay);
    korvel::testing::processEventsUntil([&] { return controller.suggestions.value().has_value(); },
                                        std::chrono::seconds(1));
  }

  QStringList offered() const {
    QStringList labels;
    for (const CodeLoomSuggestion& s : controller.suggestions.value().value_or(std::vector<CodeLoomSuggestion>()))
      labels << s.label;
    return labels;
  }

  void accept(const QString& label) {
    const qsizetype at = offered().indexOf(label);
    ASSERT_GE(at, 0) << label.toStdString() << " in " << offered().join(u' ').toStdString();
    controller.acceptSuggestion(static_cast<int>(at));
  }

  korvel::testing::ManualClock clock;
  korvel::codeloom::CodeLoomController controller{clock};
};

TEST_F(ScriptCompletionEditorTest, AcceptingAConfigurationKeyTurnsTheDotIntoABracketAccess) {
  open(QStringLiteral("function main(config) {\n  const port = \n}\n"));
  typeAtEndOf(1, QStringLiteral("config.mi"));
  accept(QStringLiteral("mixed-port"));
  EXPECT_EQ(controller.text(), QStringLiteral("function main(config) {\n  const port = config['mixed-port']\n}\n"));
}

TEST_F(ScriptCompletionEditorTest, AcceptingAMethodLeavesTheCaretBetweenItsParentheses) {
  open(QStringLiteral("function main(config) {\n  \n}\n"));
  typeAtEndOf(1, QStringLiteral("console.l"));
  accept(QStringLiteral("log"));
  EXPECT_EQ(controller.text(), QStringLiteral("function main(config) {\n  console.log()\n}\n"));
  EXPECT_EQ(controller.selection(), korvel::codeloom::TextSelection::collapsed(controller.lineStart(1) + 14));
}

TEST_F(ScriptCompletionEditorTest, AFieldTypedInALiteralOfTheScriptIsOfferedWithItsColon) {
  QStringList lines{QStringLiteral("function main(config) {"), QStringLiteral("  config.proxies.push({")};
  for (int i = 0; i < 300; ++i) lines << QStringLiteral("    // %1").arg(i);
  lines << QStringLiteral("    ") << QStringLiteral("  });") << QStringLiteral("}");
  open(lines.join(u'\n'));
  typeAtEndOf(302, QStringLiteral("ty"));
  EXPECT_TRUE(offered().contains(QStringLiteral("typeof")));
  EXPECT_FALSE(offered().contains(QStringLiteral("type"))) << "the brace is 301 lines up";

  open(QStringLiteral("function main(config) {\n  config.proxies.push({\n    \n  });\n}\n"));
  typeAtEndOf(2, QStringLiteral("ty"));
  accept(QStringLiteral("type"));
  EXPECT_EQ(controller.text(), QStringLiteral("function main(config) {\n  config.proxies.push({\n    type: \n  });\n}\n"));
}

}  // namespace screens_script_completion_test
