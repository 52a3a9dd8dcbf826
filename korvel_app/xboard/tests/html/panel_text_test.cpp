// The panel's HTML text helpers: notice content, device help marker, emoji marks, display text.

#include <gtest/gtest.h>

#include "korvel_app/xboard/html/panel_text.h"

namespace korvel::xboard::html {
namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

TEST(NoticeContentToHtml, TellsHtmlMarkdownAndPlainTextApart) {
  const struct {
    const char* content;
    const char* html;
  } cases[] = {
      {"", ""},
      {"  \n ", ""},
      // One plain word is one paragraph.
      {"hello", "<p>hello</p>\n"},
      // Bare paragraphs of plain words: the cleaned HTML itself.
      {"<p>one</p><p>two</p>", "<p>one</p><p>two</p>"},
      // A bare paragraph holding Markdown marks is flattened and converted.
      {"<p>**word**</p>", "<p><strong>word</strong></p>\n"},
      // An attribute makes the content rich.
      {"<p class=\"x\">**word**</p>", "<p class=\"x\">**word**</p>"},
      // A tag inside an inline code span is no HTML.
      {"use `<b>` here", "<p>use <code>&lt;b&gt;</code> here</p>\n"},
      // Nor inside a fenced block.
      {"```\n<p>x</p>\n```", "<pre><code>&lt;p&gt;x&lt;/p&gt;\n</code></pre>\n"},
      // Scripts and comments of HTML content are cleaned away.
      {"<div><b>a</b><script>x()</script><!-- c --></div>", "<div><b>a</b></div>"},
      // Markdown lists and tables.
      {"- a\n- b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n"},
      {"|a|b|\n|---|---|\n|1|2|", "<table>\n<thead>\n<tr>\n<th>a</th>\n<th>b</th>\n</tr>\n</thead>\n<tbody>\n<tr>\n<td>1</td>\n"
                              "<td>2</td>\n</tr>\n</tbody>\n</table>\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(noticeContentToHtml(u(c.content)), u(c.html)) << c.content;
}

TEST(InsertDeviceHelpMarker, MarksTheFirstDeviceLineOnly) {
  const struct {
    const char* input;
    const char* output;
  } cases[] = {
      // No device word: unchanged, byte for byte.
      {"<p>流量 100G</p><p >x</p>", "<p>流量 100G</p><p >x</p>"},
      // A label line hands over to its next line.
      {"<p>设备数量：</p><p>3 台</p>", "<p>设备数量：</p><p>3 台<xb-device-help></xb-device-help></p>"},
      // A line with its value keeps the marker in its own paragraph.
      {"<p>💻 设备限制: 5</p>", "<p>💻 设备限制: 5<xb-device-help></xb-device-help></p>"},
      // The span is the paragraph's last child: the marker climbs out of it.
      {"<p><b>设备</b>：<span>2</span></p>", "<p><b>设备</b>：<span>2</span><xb-device-help></xb-device-help></p>"},
      // Two device lines: one marker, on the first.
      {"<p>设备 3</p><p>设备 4</p>", "<p>设备 3<xb-device-help></xb-device-help></p><p>设备 4</p>"},
      // Lines split by br, and a label whose next line does not speak of devices keeps the marker.
      {"<div>套餐<br>设备：<br>不限速</div>", "<div>套餐<br>设备：<xb-device-help></xb-device-help><br>不限速</div>"},
      // A device word that does not start its line is no device line.
      {"<p>支持多设备</p>", "<p>支持多设备</p>"},
      // Style sheets are not lines.
      {"<style>设备{}</style><p>x</p>", "<style>设备{}</style><p>x</p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(insertDeviceHelpMarker(u(c.input)), u(c.output)) << c.input;
}

TEST(XbEmojiPattern, MatchesWholeEmojiSequencesAndNoTextCharacters) {
  EXPECT_TRUE(xbEmojiPatternSource().startsWith(QStringLiteral("[#*0-9]")));
  const struct {
    const char* text;
    const char* match;  // nullptr: no match
  } cases[] = {
      {"1\xEF\xB8\x8F\xE2\x83\xA3", "1\xEF\xB8\x8F\xE2\x83\xA3"},  // keycap with the selector
      {"#\xE2\x83\xA3", "#\xE2\x83\xA3"},                          // keycap without it
      {"1", nullptr},                                             // a digit alone
      {"a", nullptr},
      {"x🇨🇳y", "🇨🇳"},  // a flag
      {"👨‍👩‍👧‍👦", "👨‍👩‍👧‍👦"},  // a joined family, whole
      {"👍🏽", "👍🏽"},  // skin tone
      {"☺", "☺"},        // a pictograph without its selector
      {"☺️", "☺️"},      // and with it
      {"🏴󠁧󠁢󠁳󠁣󠁴󠁿", "🏴󠁧󠁢󠁳󠁣󠁴󠁿"},  // a subdivision flag
  };
  for (const auto& c : cases) {
    const auto match = xbEmojiPattern().match(u(c.text));
    if (c.match) {
      ASSERT_TRUE(match.hasMatch()) << c.text;
      EXPECT_EQ(match.captured(), u(c.match)) << c.text;
    } else {
      EXPECT_FALSE(match.hasMatch()) << c.text;
    }
  }
}

TEST(MarkEmoji, WrapsMatchesOfTheCallersPatternOutsideTagsOnly) {
  const struct {
    const char* input;
    const char* output;
  } cases[] = {
      {"", ""},
      {"<p>😀 hi 🇯🇵</p>",
       "<p><span class=\"xbemoji\">😀</span> hi <span class=\"xbemoji\">🇯🇵</span></p>"},
      {"<img alt=\"😀\">ok", "<img alt=\"😀\">ok"},
      {"plain 12", "plain 12"},
      // A lone "<" opens no tag: what follows is text.
      {"1 < 2 😀", "1 < 2 <span class=\"xbemoji\">😀</span>"},
  };
  for (const auto& c : cases) EXPECT_EQ(markEmoji(u(c.input), xbEmojiPattern()), u(c.output)) << c.input;
  // The pattern is the caller's: here one that marks a letter, and never inside the tag.
  EXPECT_EQ(markEmoji(u("<b class=\"x\">x</b>"), QRegularExpression(QStringLiteral("x"))),
            u("<b class=\"x\"><span class=\"xbemoji\">x</span></b>"));
}

TEST(HtmlToDisplayText, KeepsTheBodyAndDropsWhatIsNotShown) {
  const struct {
    const char* input;
    const char* output;
  } cases[] = {
      {"", ""},
      {"<html><head><title>t</title></head><body> <p>x</p> </body></html>", "<p>x</p>"},
      {"<p style=\"color: red; font-weight: 700\">a</p>", "<p style=\" font-weight: 700\">a</p>"},
      {"<p style=\"color:red\">a</p>", "<p >a</p>"},
      {"<p style=\"background: #fff; color: red\">a</p>", "<p style=\"background: #fff; color: red\">a</p>"},
      {"a<!-- note -->b{{ user }}c", "abc"},
      {"<p style=\"margin: 0; --x: var(--y);\">a</p>", "<p style=\"margin: 0\">a</p>"},
      // Any case, blanks around the equals sign and before the colon.
      {"<p STYLE = \"COLOR : red;font-weight:bold\">a</p>", "<p style=\"font-weight:bold\">a</p>"},
      {"<p style=\"Background-Color: #eee; color: red\">a</p>", "<p style=\"Background-Color: #eee; color: red\">a</p>"},
      // Only the body, without its style sheets and scripts.
      {"<p>out</p><BODY class=\"b\"><style>p{}</style>in<script>x()</script></body>", "in"},
      {"<p>{{a}}<!--\nb\n-->c</p>", "<p>c</p>"},
  };
  for (const auto& c : cases) EXPECT_EQ(htmlToDisplayText(u(c.input)), u(c.output)) << c.input;
}

}  // namespace
}  // namespace korvel::xboard::html
