#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include <QCoreApplication>

#include "codeloom/editor_theme.h"
#include "codeloom/highlight_lexers.h"
#include "codeloom/syntax_highlighter.h"
#include "codeloom/tests/renderer_fixture.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::codeloom {
namespace {

// The classed runs of a line as "text=class" ("text=tag name" for nested classes).
QStringList runs(HighlightLanguage grammar, const QString& line) {
  QStringList out;
  for (const HighlightToken& token : lexLine(grammar, line)) {
    out << line.mid(token.start, token.length) + QLatin1Char('=') + token.classes.join(QLatin1Char(' '));
  }
  return out;
}

struct LexCase {
  HighlightLanguage grammar;
  QString line;
  QStringList expected;
};

TEST(LineLexers, ClassTheRunsOfEachLanguage) {
  const std::vector<LexCase> cases = {
      // YAML: keys, scalars by kind, lists, flow collections, comments, documents.
      {HighlightLanguage::yaml, "mixed-port: 7890", {"mixed-port=attr", "7890=number"}},
      {HighlightLanguage::yaml, "allow-lan: false # keep", {"allow-lan=attr", "false=literal", "# keep=comment"}},
      {HighlightLanguage::yaml, "  - name: \"HK 01\"", {"-=bullet", "name=attr", "\"HK 01\"=string"}},
      {HighlightLanguage::yaml, "  - DOMAIN-SUFFIX,example.com,DIRECT", {"-=bullet", "DOMAIN-SUFFIX,example.com,DIRECT=string"}},
      {HighlightLanguage::yaml, "    - 223.5.5.5", {"-=bullet", "223.5.5.5=string"}},
      {HighlightLanguage::yaml, "url: http://a.example/x#y", {"url=attr", "http://a.example/x#y=string"}},
      {HighlightLanguage::yaml, "flags: [true, 1.5e3, ~, no]", {"flags=attr", "true=literal", "1.5e3=number", "~=literal", "no=literal"}},
      {HighlightLanguage::yaml, "opts: {udp: True, 'tls': 0x1F}", {"opts=attr", "udp=attr", "True=literal", "'tls'=attr", "0x1F=number"}},
      {HighlightLanguage::yaml, "\"quoted key\": 'it''s'", {"\"quoted key\"=attr", "'it''s'=string"}},
      {HighlightLanguage::yaml, "base: &base !!map", {"base=attr", "&base=meta", "!!map=type"}},
      {HighlightLanguage::yaml, "script: |-", {"script=attr", "|-=meta"}},
      {HighlightLanguage::yaml, "  # only a comment", {"# only a comment=comment"}},
      {HighlightLanguage::yaml, "--- # doc", {"---=meta", "# doc=comment"}},
      {HighlightLanguage::yaml, "%YAML 1.2", {"%YAML 1.2=meta"}},
      {HighlightLanguage::yaml, "dns:", {"dns=attr"}},
      // JSON: keys, values, comments.
      {HighlightLanguage::json, R"(  "port": 7890,)", {"\"port\"=attr", "7890=number"}},
      {HighlightLanguage::json, R"({"a": "x\"y", "b": [true, null, -1.5]})",
       {"\"a\"=attr", "\"x\\\"y\"=string", "\"b\"=attr", "true=literal", "null=literal", "-1.5=number"}},
      {HighlightLanguage::json, "// note", {"// note=comment"}},
      // JavaScript: declarations, calls, members, keys, literals and the rest.
      {HighlightLanguage::javaScript, "function main(config) {", {"function=keyword", "main=title.function"}},
      {HighlightLanguage::javaScript, "  const groups = config[\"proxy-groups\"] ?? [];",
       {"const=keyword", "\"proxy-groups\"=string"}},
      {HighlightLanguage::javaScript, "  console.log(`n=${n}`, 0x1F, 10n);",
       {"console=variable.language", "log=title.function", "`n==string", "${n}=subst", "`=string", "0x1F=number",
        "10n=number"}},
      {HighlightLanguage::javaScript, "  return { name: 'x', ok: true };",
       {"return=keyword", "name=attr", "'x'=string", "ok=attr", "true=literal"}},
      {HighlightLanguage::javaScript, "const re = /a\\/[/]b/gi; // tail",
       {"const=keyword", "/a\\/[/]b/gi=regexp", "// tail=comment"}},
      {HighlightLanguage::javaScript, "x = a / b / c", {}},
      {HighlightLanguage::javaScript, "class Rule extends Base {", {"class=keyword", "Rule=title.class", "extends=keyword",
                                                           "Base=title.class.inherited"}},
      {HighlightLanguage::javaScript, "this.items.push(JSON.parse(s));",
       {"this=variable.language", "items=property", "push=title.function", "JSON=built_in", "parse=title.function"}},
      {HighlightLanguage::javaScript, " * @param x /* not code", {"* @param x /* not code=comment"}},
      {HighlightLanguage::javaScript, "a /* b */ c", {"/* b */=comment"}},
      // INI: sections, keys, values, comments.
      {HighlightLanguage::ini, "[General]", {"[General]=section"}},
      {HighlightLanguage::ini, "port = 7890 ; local", {"port=attr", "7890=number", "; local=comment"}},
      {HighlightLanguage::ini, "enabled=yes", {"enabled=attr", "yes=literal"}},
      {HighlightLanguage::ini, "path = \"${HOME}/x\" $dir", {"path=attr", "\"${HOME}/x\"=string", "$dir=variable"}},
      {HighlightLanguage::ini, "# comment", {"# comment=comment"}},
      // XML: declarations, tags with attributes, comments, entities.
      {HighlightLanguage::xml, "<?xml version=\"1.0\"?>", {"<?xml version=\"1.0\"?>=meta"}},
      {HighlightLanguage::xml, "<rule id=\"a\" enabled='1'>x &amp; y</rule>",
       {"<=tag", "rule=tag name", " =tag", "id=tag attr", "==tag", "\"a\"=tag string", " =tag", "enabled=tag attr",
        "==tag", "'1'=tag string", ">=tag", "&amp;=symbol", "</=tag", "rule=tag name", ">=tag"}},
      {HighlightLanguage::xml, "  <br/> <!-- gone -->", {"<=tag", "br=tag name", "/>=tag", "<!-- gone -->=comment"}},
      {HighlightLanguage::xml, "<![CDATA[ a < b ]]>", {"<![CDATA[ a < b ]]>=string"}},
      // Radix prefixes without digits, and lines cut anywhere, still lex to their end.
      {HighlightLanguage::json, "[0x, 0b]", {"0=number", "0=number"}},
      {HighlightLanguage::javaScript, "f(0x) /", {"f=title.function", "0=number"}},
      {HighlightLanguage::yaml, "a: 0o", {"a=attr", "0o=string"}},
      // Plain text has no classes.
      {HighlightLanguage::plainText, "key: 1 // not code", {}},
  };
  for (const LexCase& c : cases) {
    EXPECT_EQ(runs(c.grammar, c.line), c.expected) << c.line.toStdString();
  }
}

TEST(LineLexers, AnyLineLexesToItsEndInOrderedRunsInsideIt) {
  // Lines of the characters the lexers treat specially, cut at every length.
  const QString alphabet = QStringLiteral(" \t:-#'\"`/\\*{}[](),;=&!|>%<?$.0xb1eE+nabc_");
  std::uint32_t seed = 12345;
  for (int round = 0; round < 4000; ++round) {
    QString line;
    const int length = static_cast<int>(seed % 24);
    for (int i = 0; i < length; ++i) {
      seed = seed * 1664525u + 1013904223u;
      line += alphabet[static_cast<qsizetype>((seed >> 8) % alphabet.size())];
    }
    seed = seed * 1664525u + 1013904223u;
    for (const auto language : {HighlightLanguage::yaml, HighlightLanguage::javaScript, HighlightLanguage::json,
                                HighlightLanguage::ini, HighlightLanguage::xml}) {
      qsizetype at = 0;
      for (const HighlightToken& token : lexLine(language, line)) {
        ASSERT_GE(token.start, at) << line.toStdString();
        ASSERT_GT(token.length, 0) << line.toStdString();
        at = token.start + token.length;
        ASSERT_LE(at, line.size()) << line.toStdString();
      }
    }
  }
}

TEST(LineLexers, LanguagesByName) {
  EXPECT_EQ(highlightLanguageOf("yaml"), HighlightLanguage::yaml);
  EXPECT_EQ(highlightLanguageOf("javaScript"), HighlightLanguage::javaScript);
  EXPECT_EQ(highlightLanguageOf("JSON"), HighlightLanguage::json);
  EXPECT_EQ(highlightLanguageOf("ini"), HighlightLanguage::ini);
  EXPECT_EQ(highlightLanguageOf("xml"), HighlightLanguage::xml);
  EXPECT_EQ(highlightLanguageOf("plaintext"), HighlightLanguage::plainText);
  EXPECT_EQ(highlightLanguageOf("cobol"), HighlightLanguage::plainText);
}

TEST(EditorTheme, RemapsTheClassesOurLexersEmit) {
  const QColor onSurface(0x11, 0x22, 0x33);
  const QColor surface(0xEE, 0xEE, 0xEE);
  for (const bool dark : {false, true}) {
    const SyntaxTheme theme = editorThemeMap(dark, false, onSurface, surface);
    const auto style = [&](const char* name) { return theme.at(QString::fromLatin1(name)); };
    EXPECT_EQ(style("attr"), style("name"));
    EXPECT_EQ(style("property"), style("name"));
    EXPECT_EQ(style("title.function"), style("title"));
    EXPECT_EQ(style("title.class"), style("title.class_"));
    EXPECT_EQ(style("title.class.inherited"), style("title.class_"));
    EXPECT_EQ(style("variable.language"), style("built_in"));
    EXPECT_NE(style("keyword"), style("literal"));
    EXPECT_EQ(style("root").color, onSurface);
    EXPECT_EQ(style("root").backgroundColor, surface);
    EXPECT_EQ(style("comment").italic, true);
  }
  EXPECT_EQ(editorThemeMap(true, true).at("keyword"), editorThemeMap(true, true).at("literal"));
  // The two themes differ, and without scheme colours keep their own root.
  EXPECT_NE(editorThemeMap(true, false).at("string").color, editorThemeMap(false, false).at("string").color);
  EXPECT_EQ(editorThemeMap(true, false).at("root").backgroundColor, QColor(0x28, 0x2C, 0x34));
}

// A lexer that counts its calls (from any thread) and fails on "boom".
struct CountingLexer {
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
  LexerSyntaxHighlighter::Lexer lexer() const {
    return [calls = calls](QStringView line) {
      ++*calls;
      if (line == QLatin1String("boom")) throw std::runtime_error("lexer failed");
      return lexLine(HighlightLanguage::yaml, line);
    };
  }
};

SyntaxTheme smallTheme() {
  TextStyle attr;
  attr.color = QColor(Qt::red);
  TextStyle number;
  number.color = QColor(Qt::blue);
  TextStyle selectorTag;
  selectorTag.color = QColor(Qt::green);
  TextStyle name;
  name.color = QColor(Qt::magenta);
  return {{"attr", attr}, {"number", number}, {"selector-tag", selectorTag}, {"name", name}};
}

TEST(LexerSyntaxHighlighter, StylesRunsByClassAndLeavesAFailedLinePlain) {
  CountingLexer counting;
  LexerSyntaxHighlighter highlighter({}, smallTheme(), "yaml", counting.lexer());
  const auto spans = highlighter.spansFor("port: 7890");
  ASSERT_TRUE(spans);
  ASSERT_EQ(spans->size(), 2u);
  EXPECT_EQ((*spans)[0].start, 0);
  EXPECT_EQ((*spans)[0].length, 4);
  EXPECT_EQ((*spans)[0].style.color, QColor(Qt::red));
  EXPECT_EQ((*spans)[1].start, 6);
  EXPECT_EQ((*spans)[1].style.color, QColor(Qt::blue));
  // A failure is that line's alone.
  const auto failed = highlighter.spansFor("boom");
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->empty());
  EXPECT_EQ(highlighter.spansFor("b: 1")->size(), 2u);
  // Cached by text: asking again lexes nothing.
  const int before = *counting.calls;
  EXPECT_EQ(highlighter.spansFor("port: 7890"), spans);
  EXPECT_EQ(*counting.calls, before);
}

TEST(LexerSyntaxHighlighter, TagsTakeTheSelectorTagStyleElseTheNameStyle) {
  SyntaxTheme theme = smallTheme();
  EXPECT_EQ(LexerSyntaxHighlighter({}, theme, "xml", {}).preparedTheme().at("tag").color, QColor(Qt::green));
  theme.erase("selector-tag");
  EXPECT_EQ(LexerSyntaxHighlighter({}, theme, "xml", {}).preparedTheme().at("tag").color, QColor(Qt::magenta));
  TextStyle tag;
  tag.color = QColor(Qt::cyan);
  theme["tag"] = tag;
  EXPECT_EQ(LexerSyntaxHighlighter({}, theme, "xml", {}).preparedTheme().at("tag").color, QColor(Qt::cyan));
}

TEST(LexerSyntaxHighlighter, TheCacheIsEmptiedWhenFull) {
  LexerSyntaxHighlighter highlighter({}, smallTheme(), "yaml", CountingLexer().lexer());
  for (std::size_t i = 0; i < LexerSyntaxHighlighter::kCacheLimit; ++i) highlighter.spansFor(QString::number(i));
  EXPECT_EQ(highlighter.cacheSize(), LexerSyntaxHighlighter::kCacheLimit);
  EXPECT_TRUE(highlighter.isReady("0"));
  highlighter.spansFor("one more");
  EXPECT_EQ(highlighter.cacheSize(), 1u);
  EXPECT_FALSE(highlighter.isReady("0"));
  EXPECT_TRUE(highlighter.isReady("one more"));
  highlighter.dispose();
  EXPECT_EQ(highlighter.cacheSize(), 0u);
}

TEST(LexerSyntaxHighlighter, SmallBatchesAtOnceLargeOnesInTheBackgroundOneRunAtATime) {
  CountingLexer counting;
  LexerSyntaxHighlighter highlighter({}, smallTheme(), "yaml", counting.lexer());
  const QString longest(LexerSyntaxHighlighter::kMaxHighlightLength + 1, QLatin1Char('a'));
  const QString longer(LexerSyntaxHighlighter::kMaxHighlightLength, QLatin1Char('b'));
  // Under 2000 characters, duplicates once, the over-long line never: done at once.
  int small = 0;
  highlighter.highlightLines({"a: 1", "a: 1", "b: 2", longest}, [&] { ++small; });
  EXPECT_EQ(small, 1);
  EXPECT_EQ(*counting.calls, 2);
  EXPECT_TRUE(highlighter.isReady("b: 2"));
  EXPECT_TRUE(highlighter.isReady(longest));
  EXPECT_FALSE(highlighter.spansFor(longest));
  // A line of 4096 characters is highlighted, in the background.
  int first = 0;
  highlighter.highlightLines({longer, "c: 3"}, [&] { ++first; });
  EXPECT_TRUE(highlighter.runInFlight());
  EXPECT_FALSE(highlighter.isReady(longer));
  // A request during the run joins it and starts nothing.
  int joined = 0;
  const QString other(3000, QLatin1Char('c'));
  highlighter.highlightLines({other}, [&] { ++joined; });
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return first == 1 && joined == 1; },
                                                  korvel::testing::kSafetyTimeout));
  EXPECT_FALSE(highlighter.runInFlight());
  EXPECT_TRUE(highlighter.isReady(longer));
  EXPECT_TRUE(highlighter.isReady("c: 3"));
  EXPECT_FALSE(highlighter.isReady(other));
  EXPECT_EQ(*counting.calls, 4);
}

TEST(LexerSyntaxHighlighter, ARunOutlivingItsHighlighterIsDropped) {
  CountingLexer counting;
  bool called = false;
  {
    LexerSyntaxHighlighter highlighter({}, smallTheme(), "yaml", counting.lexer());
    highlighter.highlightLines({QString(2500, QLatin1Char('x'))}, [&] { called = true; });
  }
  korvel::testing::processEventsUntil([&] { return *counting.calls == 1; }, korvel::testing::kSafetyTimeout);
  for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

TEST(GrammarHighlighterFactory, PicksTheLexerByLanguage) {
  const SyntaxHighlighterFactory factory = grammarHighlighterFactory();
  const SyntaxTheme theme = editorThemeMap(false, false);
  const auto yaml = factory({}, theme, "yaml");
  EXPECT_EQ(yaml->spansFor("a: 1")->size(), 2u);
  const auto plain = factory({}, theme, "plaintext");
  EXPECT_TRUE(plain->spansFor("a: 1")->empty());
  EXPECT_EQ(factory({}, theme, "json")->spansFor("{\"a\": true}")->size(), 2u);
}

// The code field with its default highlighter.
class HighlightedFieldTest : public testing::RendererFixture {};

bool hasColour(const QImage& image, QRect area, QColor colour) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - colour.red()) < 40 && std::abs(pixel.green() - colour.green()) < 40 &&
          std::abs(pixel.blue() - colour.blue()) < 40) {
        return true;
      }
    }
  }
  return false;
}

TEST_F(HighlightedFieldTest, VisibleLinesAreDrawnInTheirClassesColours) {
  CodeFieldConfig config;
  config.language = "yaml";
  TextStyle root;
  root.color = QColor(Qt::black);
  root.backgroundColor = QColor(Qt::white);
  config.theme = smallTheme();
  config.theme["root"] = root;
  // Over 2000 characters in view: lexed by the worker, drawn in colour once it is done.
  QStringList lines;
  for (int i = 0; i < 40; ++i) lines << QStringLiteral("key%1: %2").arg(i, 3, 10, QLatin1Char('0')).arg(QString(90, 'v'));
  show(lines.join('\n'), config);
  CodeFieldRendererProbe probe(*renderer);
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] {
        paint();
        return probe.highlighted(0) && renderer->highlighter().isReady(lines[0]);
      },
      korvel::testing::kSafetyTimeout));
  const QImage image = paint();
  const QRectF row = renderer->offsetRect(controller.lineStart(0));
  const QRect key(qRound(row.left()), qRound(row.top()), qRound(renderer->offsetRect(5).left() - row.left()),
                  qRound(row.height()));
  EXPECT_TRUE(hasColour(image, key, Qt::red));
  EXPECT_FALSE(hasColour(image, key, Qt::blue));
}

}  // namespace
}  // namespace korvel::codeloom
