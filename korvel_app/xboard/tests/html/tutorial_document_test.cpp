// The tutorial reader's document and its fixed addresses.

#include <gtest/gtest.h>

#include <QJSEngine>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <string>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/xboard/html/html_tree.h"
#include "korvel_app/xboard/html/panel_text.h"
#include "korvel_app/xboard/html/tutorial_document.h"
#include "korvel_app/xboard/html/tutorial_reader_bridge.h"
#include "korvel_app/xboard/html/tutorial_urls.h"

namespace korvel::xboard::html::document_tests {
namespace {

QString u(const char* text) { return QString::fromUtf8(text); }
std::string str(const QString& text) { return text.toStdString(); }

const QUrl kBase(u("https://panel.example/guide/"));

// The built document parsed again, as the reader's engine reads it.
struct Built {
  QString text;
  std::unique_ptr<HtmlNode> tree;
  HtmlNode* html = nullptr;
  HtmlNode* head = nullptr;
  HtmlNode* body = nullptr;

  explicit Built(const QString& article, bool dark = false, const QUrl& base = kBase)
      : text(buildTutorialReaderDocument(article, dark, base)), tree(parseHtmlDocument(text)) {
    html = tree->firstByTag(u("html"));
    head = html->firstByTag(u("head"));
    body = html->firstByTag(u("body"));
  }

  // The body without the bridge script, serialised.
  QString article() const {
    auto copy = parseHtmlDocument(text);
    HtmlNode* b = copy->firstByTag(u("body"));
    for (HtmlNode* script : b->elementsByTag(u("script"))) {
      if (script->attribute(u("data-xb-reader")) == u("bridge")) script->parent()->removeChild(script);
    }
    return serializeChildren(*b);
  }

  QString nonceOfBridge() const { return body->children().back()->attribute(u("nonce")); }

  QString policy() const {
    for (HtmlNode* meta : head->elementsByTag(u("meta"))) {
      if (meta->attribute(u("http-equiv")) == u("Content-Security-Policy")) return meta->attribute(u("content"));
    }
    return {};
  }

  QString defaults() const {
    for (HtmlNode* style : head->elementsByTag(u("style"))) {
      if (style->attribute(u("data-xb-reader")) == u("defaults")) return style->textContent();
    }
    return {};
  }
};

// Both hosts sit under top-level domains reserved never to resolve, so nothing that escapes the
// reader can reach a real host.
TEST(TutorialFixedAddresses, LieOnReservedHostsThatNeverResolve) {
  const QUrl sentinel(QString(kTutorialDownloadSentinelPrefix) + QStringLiteral("macos-arm64-dmg"));
  EXPECT_TRUE(isHttpUrlWithHost(sentinel));
  EXPECT_EQ(sentinel.scheme(), QStringLiteral("https"));
  EXPECT_TRUE(sentinel.host().endsWith(QStringLiteral(".invalid"))) << sentinel.host().toStdString();
  EXPECT_TRUE(QString(kTutorialDownloadSentinelPrefix).endsWith(QLatin1Char('/')));
  EXPECT_EQ(sentinel.path(), QStringLiteral("/macos-arm64-dmg"));

  const QUrl placeholder{QString(kTutorialPlaceholderResourceBase)};
  EXPECT_TRUE(isHttpUrlWithHost(placeholder));
  EXPECT_EQ(placeholder.scheme(), QStringLiteral("https"));
  EXPECT_TRUE(placeholder.host().endsWith(QStringLiteral(".example"))) << placeholder.host().toStdString();
  // A panel base address: path "/", no query, no fragment.
  EXPECT_EQ(placeholder.path(), QStringLiteral("/"));
  EXPECT_FALSE(placeholder.hasQuery());
  EXPECT_FALSE(placeholder.hasFragment());
  // Relative resources of an article under the placeholder stay on the placeholder host.
  EXPECT_EQ(resolveReaderUrl(QStringLiteral("img/a.png"), placeholder),
            QStringLiteral("https://tutorials.example/img/a.png"));
  // The builder accepts the placeholder as a resource base.
  EXPECT_NO_THROW(buildTutorialReaderDocument(u("<p>x</p>"), false, placeholder));
}

TEST(TutorialReaderDocument, RefusesAResourceBaseThatIsNotAWebAddress) {
  for (const char* base :
       {"", "/guide/", "ftp://panel.example/", "https://user:secret@panel.example/", "https:///x", "about:blank"}) {
    try {
      buildTutorialReaderDocument(u("<p>x</p>"), false, QUrl(u(base)));
      ADD_FAILURE() << "accepted " << base;
    } catch (const models::ArgumentError& error) {
      EXPECT_STREQ(error.what(), "resourceBase must be an HTTP(S) resource source") << base;
      EXPECT_EQ(error.name(), "resourceBase");
      // The refused address never shows its user information.
      EXPECT_EQ(error.invalidValue().find("secret"), std::string::npos) << error.invalidValue();
    }
  }
  EXPECT_NO_THROW(buildTutorialReaderDocument(u("<p>x</p>"), false, QUrl(u("http://127.0.0.1:8080/"))));
}

// Each rule of the element pass: the article's body as it comes out, without the bridge.
TEST(TutorialReaderDocument, ElementPassRewritesTheBody) {
  const struct {
    const char* name;
    const char* article;
    const char* body;
  } cases[] = {
      {"script and event attributes go",
       "<script>alert(1)</script><p onclick=\"steal()\" "
       "onMouseOver=\"x()\">a</p>",
       "<p>a</p>"},
      {"plug-ins, templates and foreign objects go with their content",
       "<object data=\"x.swf\"><embed "
       "src=\"y.swf\"><p>o</p></object><applet>j</applet><template><p>t</p></"
       "template>"
       "<svg><foreignObject><p>f</p></foreignObject></svg>",
       "<svg></svg>"},
      {"a frame becomes a link to its absolute address", "<iframe src=\"video/1.html\" onload=\"x()\"></iframe>",
       "<a href=\"https://panel.example/guide/video/1.html\" rel=\"noopener "
       "noreferrer\">查看嵌入内容</a>"},
      {"a frame without a web address goes",
       "<iframe src=\"javascript:alert(1)\"></iframe><iframe "
       "srcdoc=\"<b>\"></iframe>",
       ""},
      {"a form loses its action, its buttons become plain buttons",
       "<form action=\"https://evil.example/post\"><input "
       "formaction=\"/x\"><button type=\"submit\">s</button></form>",
       "<form><input><button type=\"button\">s</button></form>"},
      {"copy with a hexadecimal escape and an escaped n", "<span onclick=\"copy('\\x41\\n')\">c</span>",
       "<span data-xb-copy=\"A\n\">c</span>"},
      {"copy with an escaped ordinary letter", "<span onclick='return copy(\"\\q\");'>c</span>",
       "<span data-xb-copy=\"q\">c</span>"},
      {"copy with an incomplete escape sets nothing", "<span onclick=\"copy('\\x4')\">c</span>", "<span>c</span>"},
      {"the saved click code wins over onclick",
       "<button data-original-onclick=\"copy('saved')\" "
       "onclick=\"copy('own')\">c</button>",
       "<button data-xb-copy=\"saved\" type=\"button\">c</button>"},
      {"jump 12 points at the site root's article 12", "<button onclick=\"jump(12)\">j</button>",
       "<button data-xb-jump=\"https://panel.example/#/docs/12\" "
       "type=\"button\">j</button>"},
      {"jump 0 and other code set nothing",
       "<b onclick=\"jump(0)\">0</b><b onclick=\"copy(x)\">1</b><b "
       "onclick=\"alert(1)\">2</b>",
       "<b>0</b><b>1</b><b>2</b>"},
      {"the article's own reader marks go",
       "<a data-xb-jump=\"https://evil.example/\" data-XB-copy=\"x\" "
       "href=\"#top\">t</a>",
       "<a href=\"#top\" rel=\"noopener noreferrer\">t</a>"},
      {"srcdoc, nonce and ping go", "<a href=\"n.html\" ping=\"https://t.example/\" nonce=\"n\">n</a>",
       "<a href=\"https://panel.example/guide/n.html\" rel=\"noopener "
       "noreferrer\">n</a>"},
      {"an in-page anchor stays", "<a href=\"#word\" target=\"_blank\">w</a>",
       "<a href=\"#word\" rel=\"noopener noreferrer\">w</a>"},
      {"a panel route becomes an absolute address", "<a href=\"#/docs/3\">3</a>",
       "<a href=\"https://panel.example/guide/#/docs/3\" rel=\"noopener "
       "noreferrer\">3</a>"},
      {"javascript and data links lose their address",
       "<a href=\" JavaScript:alert(1)\">j</a><a "
       "href=\"data:text/html,<b>x</b>\">d</a>",
       "<a rel=\"noopener noreferrer\">j</a><a rel=\"noopener "
       "noreferrer\">d</a>"},
      {"mail and phone links stay",
       "<a href=\"mailto:help@panel.example\">m</a><a "
       "href=\"tel:+8612345\">t</a>",
       "<a href=\"mailto:help@panel.example\" rel=\"noopener noreferrer\">m</a>"
       "<a href=\"tel:+8612345\" rel=\"noopener noreferrer\">t</a>"},
      {"an image map area follows the anchor rule",
       "<map><area href=\"javascript:x()\" target=\"_top\"><area "
       "href=\"/p\"></map>",
       "<map><area rel=\"noopener noreferrer\"><area "
       "href=\"https://panel.example/p\" rel=\"noopener noreferrer\"></map>"},
      {"an SVG link follows the anchor rule", "<svg><a href=\"javascript:alert(1)\"><text>x</text></a></svg>",
       "<svg><a rel=\"noopener noreferrer\"><text>x</text></a></svg>"},
      {"an SVG data image loses its source, a PNG keeps it",
       "<img src=\"data:image/svg+xml;base64,PHN2Zz4=\"><img "
       "src=\"data:image/png;base64,iVBO\">",
       "<img loading=\"lazy\"><img src=\"data:image/png;base64,iVBO\" "
       "loading=\"lazy\">"},
      {"images load lazily unless they say otherwise", "<img src=\"a.png\" loading=\"eager\">",
       "<img src=\"https://panel.example/guide/a.png\" loading=\"eager\">"},
      {"srcset keeps its web candidates, made absolute", "<img srcset=\"small.png 1x, ftp://cdn.example/big.png 2x\">",
       "<img srcset=\"https://panel.example/guide/small.png 1x\" "
       "loading=\"lazy\">"},
      {"an empty srcset goes", "<img srcset=\"javascript:x 1x\">", "<img loading=\"lazy\">"},
      {"poster and background resolve as resources",
       "<video poster=\"p.jpg\" src=\"data:video/mp4,AA\"></video><table "
       "background=\"javascript:x\"></table>",
       "<video poster=\"https://panel.example/guide/p.jpg\" "
       "src=\"data:video/mp4,AA\"></video><table></table>"},
      {"other elements' addresses keep fragments",
       "<svg><use href=\"#icon\"></use><use "
       "href=\"data:image/svg+xml,x\"></use></svg>",
       "<svg><use href=\"#icon\"></use><use></use></svg>"},
      {"a style escape of a digit resolves to the unescaped name", "<p style=\"background:url(\\31 .png)\">s</p>",
       "<p "
       "style=\"background:url(&quot;https://panel.example/guide/"
       "1.png&quot;)\">s</p>"},
      {"macOS installer with its slot",
       "<a data-client-download=\"macos\" "
       "data-download-slot=\"macos-arm64-dmg\" "
       "href=\"https://cdn.example/x.dmg\">d</a>",
       "<a data-client-download=\"macos\" "
       "data-download-slot=\"macos-arm64-dmg\" "
       "href=\"https://tutorial-download.invalid/macos-arm64-dmg\" "
       "rel=\"noopener noreferrer\">d</a>"},
      {"an installer slot no package has",
       "<a data-client-download=\"windows\" "
       "data-download-slot=\"windows-mips-exe\">d</a>",
       "<a data-client-download=\"windows\" "
       "data-download-slot=\"windows-mips-exe\" "
       "href=\"https://tutorial-download.invalid/unavailable\" rel=\"noopener "
       "noreferrer\">d</a>"},
      {"an Android installer named by its APK",
       "<a data-client-download=\"android\" "
       "data-apk-download=\"arm64-v8a\">d</a>",
       "<a data-client-download=\"android\" data-apk-download=\"arm64-v8a\" "
       "href=\"https://tutorial-download.invalid/android-arm64-v8a-apk\" "
       "rel=\"noopener noreferrer\">d</a>"},
      {"an unknown platform is an ordinary link", "<a data-client-download=\"ios\" href=\"x.html\">d</a>",
       "<a data-client-download=\"ios\" "
       "href=\"https://panel.example/guide/x.html\" rel=\"noopener "
       "noreferrer\">d</a>"},
      {"a relative base changes how images resolve", "<base href=\"assets/\"><img src=\"a.png\">",
       "<img src=\"https://panel.example/guide/assets/a.png\" "
       "loading=\"lazy\">"},
      {"a base with user information is ignored, the next usable one counts",
       "<base href=\"https://user:pw@cdn.example/\"><base "
       "href=\"javascript:x\"><base href=\"/root/\"><img src=\"a.png\">",
       "<img src=\"https://panel.example/root/a.png\" loading=\"lazy\">"},
      {"a base with a fragment loses it", "<base href=\"https://cdn.example/b/#x\"><a href=\"#/docs/4\">4</a>",
       "<a href=\"https://cdn.example/b/#/docs/4\" rel=\"noopener "
       "noreferrer\">4</a>"},
      {"unneeded links go, style sheets stay",
       "<p>x</p><link rel=\"preload\" href=\"a.js\"><link rel=\"stylesheet\" "
       "href=\"s.css\">",
       "<p>x</p><link rel=\"stylesheet\" "
       "href=\"https://panel.example/guide/s.css\">"},
      {"a body refresh meta goes, a description stays",
       "<p>x</p><meta http-equiv=\"refresh\" "
       "content=\"0;url=https://evil.example/\"><meta name=\"description\" "
       "content=\"d\">",
       "<p>x</p><meta name=\"description\" content=\"d\">"},
      {"never-shown fallbacks go with their content",
       "<p>k</p><noscript><p title=\"</noscript><img src=x "
       "onerror=alert(1)>\">n</p></noscript>",
       "<p>k</p>"},
  };
  for (const auto& c : cases) {
    const Built built(u(c.article));
    EXPECT_EQ(str(built.article()), c.body) << c.name;
  }
}

TEST(TutorialReaderDocument, HeadHoldsTheReadersOwnMetaDataBeforeTheArticles) {
  const Built built(
      u("<meta charset=\"gbk\"><meta name=\"viewport\" "
        "content=\"width=500\"><meta name=\"Referrer\" "
        "content=\"unsafe-url\"><meta name=\"description\" "
        "content=\"安装教程\"><title>t</title><p>x</p>"));
  ASSERT_TRUE(built.text.startsWith(u("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head>"))) << str(built.text.left(80));
  std::vector<std::string> head;
  for (const auto& child : built.head->children()) {
    if (!child->isElement()) continue;
    const QString first = child->attributes().empty() ? QString() : child->attributes().front().second.left(24);
    head.push_back(str(child->tag() + u(" ") + first));
  }
  const std::vector<std::string> expected{
      "meta utf-8",     "meta viewport",    "meta referrer", "meta Content-Security-Policy",
      "style defaults", "meta description", "title ",
  };
  EXPECT_EQ(head, expected);
  EXPECT_EQ(built.head->children()[1]->attribute(u("content")), u("width=device-width, initial-scale=1.0"));
  EXPECT_EQ(built.head->children()[2]->attribute(u("content")), u("no-referrer"));

  // An article's own language stays.
  EXPECT_TRUE(Built(u("<html lang=\"en\"><p>x</p></html>")).text.startsWith(u("<!DOCTYPE html>\n<html lang=\"en\">")));
  // Even an empty article gets the whole frame.
  const Built empty(u(""));
  EXPECT_EQ(str(empty.article()), "");
  EXPECT_EQ(empty.body->elementsByTag(u("script")).size(), 1u);
  EXPECT_FALSE(empty.policy().isEmpty());
}

TEST(TutorialReaderNonce, IsEighteenSecureBytesInBase64UrlAndNewEachTime) {
  static const QRegularExpression alphabet(u("^[A-Za-z0-9_-]{24}$"));
  QSet<QString> seen;
  for (int i = 0; i < 64; ++i) {
    const QString nonce = tutorialReaderNonce();
    EXPECT_TRUE(alphabet.match(nonce).hasMatch()) << str(nonce);
    EXPECT_EQ(QByteArray::fromBase64(nonce.toLatin1(), QByteArray::Base64UrlEncoding).size(), 18);
    seen.insert(nonce);
  }
  EXPECT_EQ(seen.size(), 64);
}

TEST(TutorialReaderPolicy, LetsOnlyTheBridgeRunAndNothingBeFetchedFromScript) {
  EXPECT_EQ(str(tutorialReaderPolicy(u("AbC-_0123456789abcdefGHIJ"))),
            "default-src 'none'; script-src 'nonce-AbC-_0123456789abcdefGHIJ'; "
            "style-src 'unsafe-inline' http: https:; img-src http: https: "
            "data:; font-src http: https: data:; "
            "media-src http: https: data:; connect-src 'none'; frame-src "
            "'none'; object-src 'none'; "
            "form-action 'none'; base-uri 'none'");

  // Two builds of the same article carry different nonces, each named by its own policy.
  const QString article = u("<p onclick=\"copy('x')\">x</p>");
  const Built first(article);
  const Built second(article);
  EXPECT_EQ(first.nonceOfBridge().size(), 24);
  EXPECT_NE(first.nonceOfBridge(), second.nonceOfBridge());
  for (const Built* built : {&first, &second}) {
    EXPECT_EQ(built->policy(), tutorialReaderPolicy(built->nonceOfBridge()));
    const auto bridge = built->body->children().back().get();
    EXPECT_TRUE(bridge->is(u("script")));
    EXPECT_EQ(bridge->attribute(u("data-xb-reader")), u("bridge"));
    EXPECT_EQ(bridge->textContent(), tutorialReaderBridgeScript());
  }
}

TEST(TutorialReaderDocument, DefaultStylesFollowTheThemeUnlessTheArticleHasItsOwn) {
  const struct {
    const char* article;
    bool dark;
    bool darkDefaults;
  } cases[] = {
      {"<p>plain</p>", true, true},
      {"<p>plain</p>", false, false},
      {"<style>p{color:#333}</style><p>own sheet</p>", true, false},
      {"<link rel=\"StyleSheet\" href=\"s.css\"><p>linked sheet</p>", true, false},
      {"<p style=\"font-weight:bold; COLOR : #333\">own colour</p>", true, false},
      {"<p style=\"background-color:#fff\">own background</p>", true, false},
      {"<p style=\"border-color:#333\">a border only</p>", true, true},
  };
  for (const auto& c : cases) {
    const QString defaults = Built(u(c.article), c.dark).defaults();
    EXPECT_EQ(defaults, tutorialReaderDefaultStyles(c.darkDefaults)) << c.article;
  }
  const QString dark = tutorialReaderDefaultStyles(true);
  const QString light = tutorialReaderDefaultStyles(false);
  for (const char* fact : {"color-scheme:dark", "background:#111318", "color:#e5e7eb", "a{color:#8ab4f8}"}) {
    EXPECT_TRUE(dark.contains(u(fact))) << fact;
  }
  for (const char* fact : {"color-scheme:light", "background:#ffffff", "color:#202124", "a{color:#1967d2}"}) {
    EXPECT_TRUE(light.contains(u(fact))) << fact;
  }
  for (const QString& sheet : {dark, light}) {
    for (const char* fact : {"padding:20px", "font-size:15px", "line-height:1.75", "overflow-wrap:anywhere",
                             "img,video{max-width:100%;height:auto}", "img{cursor:zoom-in}",
                             "table{display:block;max-width:100%;overflow-x:auto}",
                             "button,[data-xb-copy],[data-xb-jump]{cursor:pointer}"}) {
      EXPECT_TRUE(sheet.contains(u(fact))) << fact;
    }
  }
}

TEST(TutorialReaderDocument, StyleSheetsResolveTheirAddressesAndStayInsideTheirElement) {
  const Built built(
      u("<p>x</p><style>@import 'th\\65me.css'; @IMPORT \"javascript:x\";"
        " p{background:url( \"javascript:alert(1)\" )} "
        "q{background:url(data:image/png;base64,AA)}"
        " i{background:url(\"data:image/png,\\3c/style\\3e<script>alert(1)<\\/"
        "script>\")}</style>"));
  const auto styles = built.body->elementsByTag(u("style"));
  ASSERT_EQ(styles.size(), 1u);
  const QString css = styles.front()->textContent();
  EXPECT_TRUE(css.contains(u("@import url(\"https://panel.example/guide/theme.css\");"))) << str(css);
  EXPECT_TRUE(css.contains(u("@import url(\"about:blank\");"))) << str(css);
  EXPECT_TRUE(css.contains(u("p{background:url(\"about:blank\")}"))) << str(css);
  EXPECT_TRUE(css.contains(u("q{background:url(\"data:image/png;base64,AA\")}"))) << str(css);
  // A data address whose escapes spell the end of the element does not end it.
  EXPECT_TRUE(css.contains(u("<\\/style>"))) << str(css);
  EXPECT_EQ(built.tree->firstByTag(u("html"))->elementsByTag(u("script")).size(), 1u);
}

// A hostile article comes out inert: nothing in it can run, navigate by itself, load a frame or
// post a form, and the reader's marks on it are only the ones the builder set.
TEST(TutorialReaderDocument, HostileArticleComesOutInert) {
  const QString hostile =
      u("<base href=\"javascript:alert(1)//\"><meta http-equiv=\"refresh\" "
        "content=\"0;url=javascript:alert(1)\">"
        "<body onload=\"alert(1)\"><h1 onmouseover=alert(1)>Title</h1>"
        "<script "
        "src=\"https://evil.example/x.js\"></script><SCRIPT>alert(2)</SCRIPT>"
        "<img src=x onerror=\"alert(3)\"><img src=\"javascript:alert(4)\" "
        "srcset=\"javascript:alert(5) 2x\">"
        "<svg onload=\"alert(6)\"><a "
        "xlink:href=\"javascript:alert(7)\"><text>t</text></a>"
        "<script>alert(8)</script><foreignObject><iframe "
        "src=\"https://evil.example/\"></iframe></foreignObject></svg>"
        "<iframe srcdoc=\"<script>alert(9)</script>\"></iframe><frameset><frame "
        "src=\"javascript:alert(10)\"></frameset>"
        "<object data=\"evil.swf\"></object><embed src=\"evil.swf\">"
        "<form action=\"https://evil.example/\"><input name=q onfocus=alert(11) "
        "autofocus>"
        "<button formaction=\"javascript:alert(12)\">go</button></form>"
        "<a href=\"jav&#x09;ascript:alert(13)\" "
        "data-xb-jump=\"javascript:alert(14)\" data-xb-copy=\"x\">a</a>"
        "<div data-original-onclick=\"alert(15)\" "
        "onclick=\"copy('fine')\">d</div>"
        "<template><script>alert(16)</script></template>"
        "<p style=\"background:url(javascript:alert(18))\">p</p><link "
        "rel=\"import\" href=\"evil.html\">"
        "</body>");
  const Built built(hostile, true);
  // Cleaned, not reduced to text.
  ASSERT_NE(built.body->firstByTag(u("h1")), nullptr);
  ASSERT_NE(built.body->firstByTag(u("form")), nullptr);
  int scripts = 0;
  built.tree->forEachElement([&](HtmlNode& element) {
    static const QSet<QString> banned{"iframe", "frame", "object", "embed", "applet", "base", "template"};
    EXPECT_FALSE(banned.contains(element.tag())) << str(element.tag());
    if (element.is(u("script"))) {
      ++scripts;
      EXPECT_EQ(element.attribute(u("data-xb-reader")), u("bridge"));
    }
    if (element.is(u("meta")) && element.hasAttribute(u("http-equiv"))) {
      EXPECT_EQ(element.attribute(u("http-equiv")), u("Content-Security-Policy"));
    }
    if (element.is(u("link"))) {
      EXPECT_EQ(element.attribute(u("rel")), u("stylesheet"));
    }
    for (const auto& [name, value] : element.attributes()) {
      EXPECT_FALSE(name.startsWith(u("on"))) << str(element.tag() + u(" ") + name);
      EXPECT_FALSE(name == u("action") || name == u("formaction") || name == u("srcdoc")) << str(name);
      EXPECT_FALSE(value.contains(u("javascript"), Qt::CaseInsensitive)) << str(element.tag() + u(" ") + name);
      EXPECT_FALSE(value.contains(u("evil.example"))) << str(element.tag() + u(" ") + name + u("=") + value);
      // The saved handler alert(15) wins over copy('fine') and is dropped: no mark is left.
      if (name.startsWith(u("data-xb-")) && name != u("data-xb-reader")) {
        ADD_FAILURE() << "unexpected mark " << str(element.tag() + u(" ") + name + u("=") + value);
      }
    }
  });
  EXPECT_EQ(scripts, 1);
}

// The engine reads the document from its text: markup whose elements read back differently from
// what was cleaned is shown as text only; ordinary markup, tables, SVG and preformatted text are
// not.
TEST(TutorialReaderDocument, MarkupThatReadsBackAsOtherElementsIsShownAsText) {
  const struct {
    const char* article;
    bool textOnly;
  } cases[] = {
      {"<p>k</p><math><mtext><table><mglyph><style><img src=x "
       "onerror=alert(17)></style></mglyph></table></mtext></math>",
       true},
      {"<p>k</p><math><mtext><table><mglyph><svg><mtext><style><a "
       "title=\"</style><img src onerror=alert(1)>\">"
       "</style></mtext></svg></mglyph></table></mtext></math>",
       true},
      {"<p>k</p><form id=a><div></form><form "
       "id=b><button>x</button></form></div>",
       true},
      {"<h2>k</h2><pre>\n\nline</pre><table><tr><td>1</td></tr>text</"
       "table><svg viewBox=\"0 0 1 1\"><path d=\"M0\"/>"
       "</svg><math><mi>x</mi></math><textarea>\n\nt</textarea><ul><li>a<li>b</"
       "ul>",
       false},
  };
  for (const auto& c : cases) {
    const Built built(u(c.article));
    int images = 0;
    int styles = 0;
    built.body->forEachElement([&](HtmlNode& element) {
      images += element.is(u("img"));
      styles += element.is(u("style"));
    });
    EXPECT_EQ(images, 0) << c.article;
    EXPECT_EQ(styles, 0) << c.article;
    EXPECT_TRUE(built.body->textContent().contains(u("k"))) << c.article;
    const bool textOnly = built.body->children().size() == 2 && built.body->children().front()->is(u("div")) &&
                          built.body->children().front()->attribute(u("style")) == u("white-space:pre-wrap");
    EXPECT_EQ(textOnly, c.textOnly) << c.article << "\n" << str(built.article());
    EXPECT_FALSE(built.policy().isEmpty());
  }
}

TEST(TutorialReaderDocument, FallbackRendererSeesTheBodyWithItsMarksButNoHeadOrScript) {
  const Built built(
      u("<h2>安装</h2><button "
        "onclick=\"copy('https://sub.example/s')\">复制订阅</button>"
        "<button onclick=\"jump(7)\">下一篇</button>"));
  const QString shown = htmlToDisplayText(built.text);
  EXPECT_FALSE(shown.contains(u("<script"))) << str(shown);
  EXPECT_FALSE(shown.contains(u("__xb_tutorial_ready__")));
  EXPECT_FALSE(shown.contains(u("Content-Security-Policy")));
  EXPECT_FALSE(shown.contains(u("color-scheme")));
  EXPECT_TRUE(shown.contains(u("data-xb-copy=\"https://sub.example/s\""))) << str(shown);
  EXPECT_TRUE(shown.contains(u("data-xb-jump=\"https://panel.example/#/docs/7\""))) << str(shown);
}

TEST(TutorialReaderBridge, IsOneStrictScriptThatCannotEndItsElement) {
  const QString& script = tutorialReaderBridgeScript();
  EXPECT_FALSE(script.contains(u("</script"), Qt::CaseInsensitive));
  EXPECT_TRUE(script.startsWith(u("(function () {\n  'use strict';")));
  for (const char* text : {"'tutorialCopy'", "'tutorialLink'", "'__xb_tutorial_ready__'", "'无法打开链接'", "'已复制'",
                           "'复制失败'", "'缩小图片'", "'放大图片'", "'关闭图片预览'", "'教程图片预览'",
                           "mode: 'closed'", "HOST_WAIT_MS = 2000", "TOAST_MS = 1800"}) {
    EXPECT_TRUE(script.contains(u(text))) << text;
  }
}

// No browser here: a script engine with a stand-in document checks that the bridge parses, sets up
// its listeners on the document in the capture phase and announces itself.
TEST(TutorialReaderBridge, RunsAndRegistersItsCaptureListenersOnTheDocument) {
  QJSEngine engine;
  const QJSValue setUp = engine.evaluate(u(R"js(
    var calls = { listeners: [], info: [] };
    var document = { addEventListener: function (type, fn, capture) { calls.listeners.push(type + ':' + capture); } };
    var window = { addEventListener: function () {}, removeEventListener: function () {} };
    var console = { info: function (message) { calls.info.push(message); } };
    var setTimeout = function () { return 1; }, clearTimeout = function () {};
  )js"));
  ASSERT_FALSE(setUp.isError()) << str(setUp.toString());
  const QJSValue ran = engine.evaluate(tutorialReaderBridgeScript());
  ASSERT_FALSE(ran.isError()) << str(ran.toString()) << " line " << ran.property(u("lineNumber")).toInt();
  EXPECT_EQ(str(engine.evaluate(u("calls.listeners.sort().join(',')")).toString()),
            "click:true,keydown:true,submit:true");
  EXPECT_EQ(str(engine.evaluate(u("calls.info.join(',')")).toString()), "__xb_tutorial_ready__");
}

}  // namespace
}  // namespace korvel::xboard::html::document_tests
