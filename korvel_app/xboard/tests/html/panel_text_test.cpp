// The panel's HTML text helpers: notice content, device help marker, links, emoji spans, display text.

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

TEST(ResolveTutorialLink, KeepsWebMailAndPhoneAddressesAndResolvesRelativeOnes) {
  const struct {
    const char* link;  // nullptr: none
    const char* base;
    const char* result;  // nullptr: none
  } cases[] = {
      {"docs/a.html", "https://panel.example/base/", "https://panel.example/base/docs/a.html"},
      {"/x", "https://panel.example/base/", "https://panel.example/x"},
      {"docs/a.html", nullptr, nullptr},
      {"mailto:a@b.example", nullptr, "mailto:a@b.example"},
      {"tel:+100", nullptr, "tel:+100"},
      {"  https://a.example/p  ", nullptr, "https://a.example/p"},
      {"JavaScript:alert(1)", "https://panel.example/", nullptr},
      {"javascript:x", nullptr, nullptr},
      {"ftp://a.example/f", nullptr, nullptr},
      {"#top", "https://panel.example/", nullptr},
      {"ABOUT:BLANK", "https://panel.example/", nullptr},
      {"", "https://panel.example/", nullptr},
      {nullptr, "https://panel.example/", nullptr},
      {"x", "ftp://panel.example/", nullptr},
  };
  for (const auto& c : cases) {
    const auto link = c.link ? std::optional<QString>(u(c.link)) : std::nullopt;
    const auto base = c.base ? std::optional<QString>(u(c.base)) : std::nullopt;
    const auto result = resolveTutorialLink(link, base);
    if (c.result) {
      ASSERT_TRUE(result) << c.link;
      EXPECT_EQ(result->toString(), u(c.result)) << c.link;
    } else {
      EXPECT_FALSE(result) << (c.link ? c.link : "(none)");
    }
  }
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

TEST(WrapEmojiSpans, WrapsEmojiOutsideTagsOnly) {
  const struct {
    const char* input;
    const char* output;
  } cases[] = {
      {"", ""},
      {"<p>😀 hi 🇯🇵</p>",
       "<p><span class=\"xbemoji\">😀</span> hi <span class=\"xbemoji\">🇯🇵</span></p>"},
      {"<img alt=\"😀\">ok", "<img alt=\"😀\">ok"},
      {"plain 12", "plain 12"},
  };
  for (const auto& c : cases) EXPECT_EQ(wrapEmojiSpans(u(c.input)), u(c.output)) << c.input;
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
  };
  for (const auto& c : cases) EXPECT_EQ(htmlToDisplayText(u(c.input)), u(c.output)) << c.input;
}

}  // namespace
}  // namespace korvel::xboard::html
