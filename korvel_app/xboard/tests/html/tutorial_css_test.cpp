// Styles of tutorial articles: CSS escapes, url() and @import rewriting, own colours.

#include <gtest/gtest.h>

#include "korvel_app/xboard/html/tutorial_css.h"

namespace korvel::xboard::html::css_tests {
namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

TEST(DecodeCssEscapes, DecodesCodePointsAndEscapedCharacters) {
  const struct {
    const char* css;
    const char* text;
  } cases[] = {
      {"\\110000 ", "\xEF\xBF\xBD"},  // above U+10FFFF
      {"\\41 B", "AB"},               // the one blank after the digits ends the escape
      {"\\41\tB", "AB"},
      {"\\41  B", "A B"},
      {"\\0 ", "\xEF\xBF\xBD"},
      {"\\D800", "\xEF\xBF\xBD"},  // a surrogate
      {"\\10FFFF", "\xF4\x8F\xBF\xBF"},
      {"\\1234567", "\xEF\xBF\xBD" "7"},  // six digits at most
      {"\\4E2D", "\xE4\xB8\xAD"},
      {"a\\:b\\\"", "a:b\""},
      {"\\75 rl", "url"},
      {"x\\\ny", "x\\\ny"},  // an escaped line break stays
      {"plain", "plain"},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeCssEscapes(u(c.css)), u(c.text)) << c.css;
}

TEST(EscapeCssString, EscapesBackslashesAndDoubleQuotes) {
  EXPECT_EQ(escapeCssString(u("a\\b\"c'd")), u("a\\\\b\\\"c'd"));
  EXPECT_EQ(escapeCssString(QString()), QString());
}

TEST(RewriteCssUrls, PutsEveryAddressThroughTheResourceRules) {
  const QUrl base(u("https://panel.example/css/"));
  const struct {
    const char* css;
    const char* result;
  } cases[] = {
      {"a{background:url(img/a.png)}", "a{background:url(\"https://panel.example/css/img/a.png\")}"},
      {"url( 'img/b.png' )", "url(\"https://panel.example/css/img/b.png\")"},
      {"URL(\"/c.png\")", "url(\"https://panel.example/c.png\")"},
      {"url(data:image/png;base64,AA)", "url(\"data:image/png;base64,AA\")"},
      {"url(\"data:image/svg+xml;utf8,<svg onload=x>\")", "url(\"about:blank\")"},
      {"url(#clip)", "url(\"#clip\")"},
      {"url(\"a\\\"b.png\")", "url(\"https://panel.example/css/a%22b.png\")"},
      // Escapes are read as a browser reads them: in the address and in the function's name.
      {"url(\\6a avascript:x)", "url(\"about:blank\")"},
      {"\\75 rl(javascript:x)", "url(\"about:blank\")"},
      {"xurl(a.png)", "xurl(a.png)"},
      {"image-set(url(a.png) 1x)", "image-set(url(\"https://panel.example/css/a.png\") 1x)"},
      // The end of the text closes an open string and an open url( as it does for a browser.
      {"url('https://x.example/a.png", "url(\"https://x.example/a.png\")"},
      {"url(https://x.example/a.png", "url(\"https://x.example/a.png\")"},
      {"@import 'theme.css';", "@import url(\"https://panel.example/css/theme.css\");"},
      {"@IMPORT \"javascript:x\" screen;", "@import url(\"about:blank\") screen;"},
      {"@import url(t.css);", "@import url(\"https://panel.example/css/t.css\");"},
      {"@import\"t.css\";", "@import url(\"https://panel.example/css/t.css\");"},
      {"@import 'data:image/png;base64,AA';", "@import url(\"about:blank\");"},
      {"@\\69mport 'x.css';", "@import url(\"https://panel.example/css/x.css\");"},
      {"@media screen{p{color:red}}", "@media screen{p{color:red}}"},
  };
  for (const auto& c : cases) EXPECT_EQ(rewriteCssUrls(u(c.css), base), u(c.result)) << c.css;
}

TEST(HasOwnColourStyle, SeesTextColoursAndBackgroundsOnly) {
  const struct {
    const char* style;  // nullptr: no style attribute
    bool own;
  } cases[] = {
      {"color: red", true},
      {"font-weight:bold; Background : #fff", true},
      {"background-color:#fff", true},
      {"x;COLOR:red", true},
      {"border-color: red", false},
      {"--color: red", false},
      {"background-image:url(x.png)", false},
      {"font-weight:700", false},
      {nullptr, false},
  };
  for (const auto& c : cases) {
    auto element = HtmlNode::element(u("p"));
    if (c.style) element->setAttribute(u("style"), u(c.style));
    EXPECT_EQ(hasOwnColourStyle(*element), c.own) << (c.style ? c.style : "(none)");
  }
}

}  // namespace
}  // namespace korvel::xboard::html::css_tests
