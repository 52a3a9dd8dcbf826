// Addresses of tutorial articles: links, resources, srcset lists, the document base, click handlers.

#include <gtest/gtest.h>

#include <string>

#include "korvel_app/xboard/html/tutorial_urls.h"

namespace korvel::xboard::html::url_tests {
namespace {

QString u(const char* text) { return QString::fromUtf8(text); }
QString u(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
std::optional<QString> maybe(const char* text) { return text ? std::optional<QString>(u(text)) : std::nullopt; }
std::string shown(const char* text) { return text ? text : "(none)"; }

TEST(StripUrlControls, RemovesControlCharactersAndTrims) {
  EXPECT_EQ(stripUrlControls(u("\t https://a\x01" "b.example/\x7f \n")), u("https://ab.example/"));
  EXPECT_EQ(stripUrlControls(u("\x1f\x00")), QString());
}

TEST(IsHttpUrlWithHost, WantsAWebSchemeAHostAndNoUserInformation) {
  const struct {
    const char* url;
    bool accepted;
  } cases[] = {
      {"https://a.example/x", true},  {"HTTP://a.example", true},     {"https://u@a.example/", false},
      {"https://:p@a.example/", false}, {"ftp://a.example/", false},  {"https:///x", false},
      {"/relative", false},           {"mailto:a@b.example", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isHttpUrlWithHost(QUrl(u(c.url))), c.accepted) << c.url;
}

TEST(SanitizeResourceUrl, ResolvesWebAddressesAndKeepsMediaDataAndFragmentsOnlyWhenAllowed) {
  const QUrl base(u("https://panel.example/docs/page.html?x=1"));
  const ResourceUrlFlags none;
  const ResourceUrlFlags data{.allowData = true};
  const ResourceUrlFlags fragment{.allowFragment = true};
  const struct {
    const char* value;  // nullptr: absent
    ResourceUrlFlags flags;
    const char* result;  // nullptr: nothing
  } cases[] = {
      {nullptr, none, nullptr},
      {" \n ", none, nullptr},
      {"img/a.png", none, "https://panel.example/docs/img/a.png"},
      {"/a b.png", none, "https://panel.example/a%20b.png"},
      {"//cdn.example/x.png", none, "https://cdn.example/x.png"},
      {"https://cdn.example/x.png", none, "https://cdn.example/x.png"},
      {"java\tscript:alert(1)", none, nullptr},
      {"https://u:p@cdn.example/x.png", none, nullptr},
      {"ftp://cdn.example/x.png", none, nullptr},
      {"data:image/png;base64,AAAA", none, nullptr},
      {"data:image/png;base64,AAAA", data, "data:image/png;base64,AAAA"},
      {"DATA:IMAGE/JPEG;base64,AA", data, "DATA:IMAGE/JPEG;base64,AA"},
      {"data:font/woff2;base64,AA", data, "data:font/woff2;base64,AA"},
      {"data:application/x-font-ttf;base64,AA", data, "data:application/x-font-ttf;base64,AA"},
      {"data:video/mp4,AA", data, "data:video/mp4,AA"},
      // SVG can carry script: never as data.
      {"data:image/svg+xml;base64,AA", data, nullptr},
      {"data:text/html,<script>x()</script>", data, nullptr},
      {"#x", none, "https://panel.example/docs/page.html?x=1#x"},
      {"#x", fragment, "#x"},
  };
  for (const auto& c : cases) {
    const auto result = resolveReaderUrl(maybe(c.value), base, c.flags);
    EXPECT_EQ(result, maybe(c.result)) << shown(c.value);
  }
  // Without a web base a relative address resolves to nothing.
  EXPECT_EQ(resolveReaderUrl(u("img/a.png"), QUrl()), std::nullopt);
  EXPECT_EQ(resolveReaderUrl(u("https://cdn.example/x.png"), QUrl()), u("https://cdn.example/x.png"));
}

TEST(SanitizeLinkHref, KeepsAnchorsMailAndPhoneAndResolvesWebLinks) {
  const QUrl base(u("https://panel.example/docs/"));
  const struct {
    const char* value;
    const char* result;  // nullptr: dropped
  } cases[] = {
      {"#intro", "#intro"},
      {"#/docs/3", "https://panel.example/docs/#/docs/3"},
      {"mailto:a@b.example", "mailto:a@b.example"},
      {"tel:+100", "tel:+100"},
      {"page.html", "https://panel.example/docs/page.html"},
      {"/x", "https://panel.example/x"},
      {"  https://a.example/p  ", "https://a.example/p"},
      {"JavaScript:alert(1)", nullptr},
      {"ftp://a.example/f", nullptr},
      {"file:///etc/passwd", nullptr},
      {"data:text/html,x", nullptr},
      {"https://u@a.example/", nullptr},
      {"", nullptr},
      {nullptr, nullptr},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizeLinkHref(maybe(c.value), base), maybe(c.result)) << shown(c.value);
  // A relative link needs a web base.
  EXPECT_EQ(sanitizeLinkHref(u("x"), QUrl(u("ftp://panel.example/"))), std::nullopt);
  EXPECT_EQ(sanitizeLinkHref(u("x"), QUrl()), std::nullopt);
}

TEST(SanitizeSrcset, KeepsAllowedCandidatesWithTheirDescriptors) {
  const QUrl base(u("https://panel.example/a/"));
  const struct {
    const char* value;
    const char* result;
  } cases[] = {
      {"img/a.png 1x,img/b.png 2x", "https://panel.example/a/img/a.png 1x, https://panel.example/a/img/b.png 2x"},
      {"a.png, b.png", "https://panel.example/a/a.png, https://panel.example/a/b.png"},
      {"a.png,,, b.png 2x", "https://panel.example/a/a.png, https://panel.example/a/b.png 2x"},
      {"a.png 100w , javascript:x 2x, data:image/png;base64,AA 3x",
       "https://panel.example/a/a.png 100w, data:image/png;base64,AA 3x"},
      {"data:image/svg+xml;base64,AA 1x", ""},
      {"", ""},
      {" , ,", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitizeSrcset(u(c.value), base), u(c.result)) << c.value;
}

TEST(DocumentBaseUrl, TakesTheFirstUsableBaseElementElseTheResourceBase) {
  const QUrl resource(u("https://panel.example/docs/#top"));
  const struct {
    const char* html;
    const char* result;
  } cases[] = {
      {"<head><base target=\"_blank\"><base href=\"  \"><base href=\"javascript:x\"><base href=\"/root/#f\">"
       "<base href=\"https://other.example/\"></head>",
       "https://panel.example/root/"},
      {"<body><base href=\"https://other.example/x/\"></body>", "https://other.example/x/"},
      {"<p>no base</p>", "https://panel.example/docs/"},
      {"<base href=\"ftp://x.example/\"><base href=\"https://u@x.example/\">", "https://panel.example/docs/"},
  };
  for (const auto& c : cases) {
    const auto document = parseHtmlDocument(u(c.html));
    EXPECT_EQ(documentBaseUrl(*document, resource).toString(), u(c.result)) << c.html;
  }
}

TEST(RewriteClickHandler, TurnsCopyAndJumpCallsIntoDataAttributesOnly) {
  const QUrl base(u("https://panel.example/app/page?x=1#y"));
  const struct {
    const char* attribute;  // nullptr: no handler
    const char* handler;
    const char* copy;  // nullptr: no data-xb-copy
    const char* jump;  // nullptr: no data-xb-jump
  } cases[] = {
      {"onclick", "return copy('a\\nb')", "a\nb", nullptr},
      {"onclick", "copy(\"x\\\"y\");", "x\"y", nullptr},
      {"onclick", "  RETURN  Copy ( 'v2ray://abc' ) ; ", "v2ray://abc", nullptr},
      {"onclick", "copy('')", nullptr, nullptr},
      {"onclick", "copy('a\\x4')", nullptr, nullptr},
      {"onclick", "copy('a'); alert(1)", nullptr, nullptr},
      {"onclick", "copy(secret)", nullptr, nullptr},
      {"onclick", "jump(0)", nullptr, nullptr},
      {"onclick", "jump(12)", nullptr, "https://panel.example/#/docs/12"},
      {"onclick", "return jump( 007 );", nullptr, "https://panel.example/#/docs/7"},
      {"onclick", "jump(-1)", nullptr, nullptr},
      {"onclick", "location='https://evil.example'", nullptr, nullptr},
      {"data-original-onclick", "jump(3)", nullptr, "https://panel.example/#/docs/3"},
      {nullptr, "", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto button = HtmlNode::element(u("button"));
    if (c.attribute) button->setAttribute(u(c.attribute), u(c.handler));
    // The saved handler wins over the element's own.
    if (c.attribute && QByteArray(c.attribute) == "data-original-onclick") button->setAttribute(u("onclick"), u("copy('z')"));
    rewriteClickHandler(*button, base);
    EXPECT_EQ(button->hasAttribute(u("data-xb-copy")), c.copy != nullptr) << c.handler;
    EXPECT_EQ(button->hasAttribute(u("data-xb-jump")), c.jump != nullptr) << c.handler;
    EXPECT_EQ(button->attribute(u("data-xb-copy")), c.copy ? u(c.copy) : QString()) << c.handler;
    EXPECT_EQ(button->attribute(u("data-xb-jump")), c.jump ? u(c.jump) : QString()) << c.handler;
  }
  // A jump needs a web base to find the site root.
  auto button = HtmlNode::element(u("button"));
  button->setAttribute(u("onclick"), u("jump(12)"));
  rewriteClickHandler(*button, QUrl());
  EXPECT_FALSE(button->hasAttribute(u("data-xb-jump")));
}

TEST(UnescapeScriptString, DecodesEscapesAndRefusesBrokenOnes) {
  const struct {
    const char* literal;
    std::optional<std::string> text;
  } cases[] = {
      {"'a\\nb'", "a\nb"},
      {"\"\\r\\t\\b\\f\\v\\0\"", std::string("\r\t\b\f\v\0", 6)},
      {"'\\x41\\u00e9\\u4E2D'", "A\xC3\xA9\xE4\xB8\xAD"},
      {"'\\uD83D\\uDE00'", "\xF0\x9F\x98\x80"},  // two halves make one character
      {"'a\\\nb'", "ab"},                      // line continuations
      {"'a\\\rb'", "ab"},
      {"'\\q\\'\\\\'", "q'\\"},
      {"''", ""},
      {"'abc\\'", std::nullopt},  // a backslash at the very end
      {"'\\x4'", std::nullopt},   // short
      {"'\\u12'", std::nullopt},
      {"'\\xZZ'", std::nullopt},  // not hexadecimal
      {"'\\u12G4'", std::nullopt},
      {"'", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto text = unescapeScriptString(u(c.literal));
    if (c.text) {
      ASSERT_TRUE(text) << c.literal;
      EXPECT_EQ(*text, u(*c.text)) << c.literal;
    } else {
      EXPECT_EQ(text, std::nullopt) << c.literal;
    }
  }
}

}  // namespace
}  // namespace korvel::xboard::html::url_tests
