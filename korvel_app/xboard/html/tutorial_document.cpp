#include "korvel_app/xboard/html/tutorial_document.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <vector>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/enum_constants.h"
#include "korvel_app/models/secure_random.h"
#include "korvel_app/xboard/html/html_tree.h"
#include "korvel_app/xboard/html/tutorial_css.h"
#include "korvel_app/xboard/html/tutorial_packages.h"
#include "korvel_app/xboard/html/tutorial_reader_bridge.h"
#include "korvel_app/xboard/html/tutorial_urls.h"
#include "platform/http/redacted_url.h"

namespace korvel::xboard::html {

namespace {

QString lit(const char* text) { return QString::fromUtf8(text); }

QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

bool relIs(const HtmlNode& element, QLatin1String rel) { return element.attribute(lit("rel")).toLower() == rel; }

// The article brings its own look: a style sheet, or colours or backgrounds in a style attribute.
// Dark defaults under it could leave its dark text on a dark page.
bool hasOwnStyling(HtmlNode& document) {
  bool own = false;
  document.forEachElement([&](HtmlNode& element) {
    if (own) return;
    own = element.is(lit("style")) || (element.is(lit("link")) && relIs(element, QLatin1String("stylesheet"))) ||
          hasOwnColourStyle(element);
  });
  return own;
}

// A rewritten style sheet stays inside its element: a data address may carry "</style", which would
// end the element early and let what follows be read as markup. "\/" is "/" to CSS.
QString keptInStyleElement(QString css) {
  static const QRegularExpression end(lit("</(?=style)"), QRegularExpression::CaseInsensitiveOption);
  return css.replace(end, lit("<\\/"));
}

void replaceContent(HtmlNode& element, QString text) {
  while (!element.children().empty()) element.removeChild(element.children().back().get());
  element.appendChild(HtmlNode::textNode(std::move(text)));
}

std::unique_ptr<HtmlNode> elementWith(const char* tag,
                                      std::initializer_list<std::pair<const char*, QString>> attributes) {
  auto element = HtmlNode::element(lit(tag));
  for (const auto& [name, value] : attributes) element->setAttribute(lit(name), value);
  return element;
}

bool droppedAttribute(const QString& lowerName) {
  static const QSet<QString> names{"data-original-onclick", "srcdoc", "nonce", "action", "formaction", "ping"};
  return lowerName.startsWith(QLatin1String("on")) || lowerName.startsWith(QLatin1String("data-xb-")) ||
         names.contains(lowerName);
}

// An HTML raw-text element inside SVG or MathML: its text is written out as it stands, and read
// back in a place where the foreign element rules differ (an mglyph below mtext, say) it would be
// parsed as markup.
bool isRawTextInForeignContent(const HtmlNode& element) {
  static const QSet<QString> rawText{"style", "xmp", "noembed", "noframes", "plaintext"};
  if (element.ns() != HtmlNamespace::html || !rawText.contains(element.tag())) return false;
  for (const HtmlNode* up = element.parent(); up; up = up->parent()) {
    if (up->isElement() && up->ns() != HtmlNamespace::html) return true;
  }
  return false;
}

// The elements of `a` and `b` have the same names, namespaces, attributes and nesting; text is not
// compared.
bool sameElements(const HtmlNode& a, const HtmlNode& b) {
  std::vector<std::pair<const HtmlNode*, const HtmlNode*>> pending{{&a, &b}};
  std::vector<const HtmlNode*> left, right;
  while (!pending.empty()) {
    const auto [x, y] = pending.back();
    pending.pop_back();
    if (x->tag() != y->tag() || x->ns() != y->ns() || x->attributes() != y->attributes()) return false;
    left.clear();
    right.clear();
    for (const auto& child : x->children()) {
      if (child->isElement()) left.push_back(child.get());
    }
    for (const auto& child : y->children()) {
      if (child->isElement()) right.push_back(child.get());
    }
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) pending.emplace_back(left[i], right[i]);
  }
  return true;
}

class ElementPass {
 public:
  ElementPass(const QUrl& base, const QUrl& resourceBase) : _base(base), _resourceBase(resourceBase) {}

  // Treats every element below `root` in document order. An element that goes takes its content
  // with it; an element put in place of a frame is not treated again.
  void run(HtmlNode& root) {
    std::vector<HtmlNode*> pending;
    const auto pushChildren = [&](HtmlNode& node) {
      for (auto it = node.children().rbegin(); it != node.children().rend(); ++it) {
        if ((*it)->isElement()) pending.push_back(it->get());
      }
    };
    pushChildren(root);
    while (!pending.empty()) {
      HtmlNode* element = pending.back();
      pending.pop_back();
      if (treat(*element)) pushChildren(*element);
    }
  }

 private:
  // False when the element is gone.
  bool treat(HtmlNode& element) {
    // A noscript is never shown where scripts run, and its content, parsed here as markup, would be
    // read back as raw text ending at the first "</noscript" inside an attribute.
    static const QSet<QString> removed{"script", "base",     "object",   "embed",
                                       "applet", "template", "noscript", "foreignObject"};
    const QString& tag = element.tag();
    if (removed.contains(tag) || isRawTextInForeignContent(element)) return remove(element);
    if (tag == QLatin1String("iframe") || tag == QLatin1String("frame")) return replaceFrame(element);
    if (tag == QLatin1String("meta")) {
      const QString name = element.attribute(lit("name")).toLower();
      if (element.hasAttribute(lit("http-equiv")) || element.hasAttribute(lit("charset")) ||
          name == QLatin1String("viewport") || name == QLatin1String("referrer")) {
        return remove(element);
      }
    }
    if (tag == QLatin1String("link") && !relIs(element, QLatin1String("stylesheet")) &&
        !relIs(element, QLatin1String("icon"))) {
      return remove(element);
    }
    clean(element);
    return true;
  }

  bool remove(HtmlNode& element) {
    if (HtmlNode* parent = element.parent()) parent->removeChild(&element);
    return false;
  }

  // A frame would load a page of its own; the reader offers its address as a link instead.
  bool replaceFrame(HtmlNode& element) {
    HtmlNode* parent = element.parent();
    if (!parent) return false;
    if (const auto src = resolveReaderUrl(element.attribute(lit("src")), _base)) {
      auto link = elementWith("a", {{"href", *src}, {"rel", lit("noopener noreferrer")}});
      link->appendChild(HtmlNode::textNode(lit("查看嵌入内容")));
      parent->insertAfter(&element, std::move(link));
    }
    parent->removeChild(&element);
    return false;
  }

  void clean(HtmlNode& element) {
    const QString& tag = element.tag();
    const bool anchor = tag == QLatin1String("a") || tag == QLatin1String("area");

    std::optional<QString> clickCode;
    if (element.hasAttribute(lit("data-original-onclick"))) {
      clickCode = element.attribute(lit("data-original-onclick"));
    } else if (element.hasAttribute(lit("onclick"))) {
      clickCode = element.attribute(lit("onclick"));
    }

    QStringList dropped;
    for (const auto& [name, value] : element.attributes()) {
      if (droppedAttribute(name.toLower())) dropped << name;
    }
    for (const QString& name : dropped) element.removeAttribute(name);

    if (clickCode) applyClickHandler(element, *clickCode, _resourceBase);
    if (tag == QLatin1String("button")) element.setAttribute(lit("type"), lit("button"));

    for (const auto& [name, value] : std::vector(element.attributes())) {
      const QString lower = name.toLower();
      if (lower == QLatin1String("href") || lower == QLatin1String("xlink:href")) {
        replaceOrRemove(
            element, name,
            anchor ? sanitizeLinkHref(value, _base) : resolveReaderUrl(value, _base, {.allowFragment = true}));
      } else if (lower == QLatin1String("src") || lower == QLatin1String("poster") ||
                 lower == QLatin1String("background")) {
        replaceOrRemove(element, name, resolveReaderUrl(value, _base, {.allowData = true}));
      } else if (lower == QLatin1String("srcset")) {
        const QString candidates = sanitizeSrcset(value, _base);
        replaceOrRemove(element, name, candidates.isEmpty() ? std::nullopt : std::optional(candidates));
      } else if (lower == QLatin1String("style")) {
        element.setAttribute(name, rewriteCssUrls(value, _base));
      }
    }

    if (tag == QLatin1String("a")) pointAtInstaller(element);
    if (tag == QLatin1String("style")) {
      replaceContent(element, keptInStyleElement(rewriteCssUrls(element.textContent(), _base)));
    }
    if (tag == QLatin1String("img") && !element.hasAttribute(lit("loading"))) {
      element.setAttribute(lit("loading"), lit("lazy"));
    }
    if (anchor) {
      element.setAttribute(lit("rel"), lit("noopener noreferrer"));
      element.removeAttribute(lit("target"));
    }
  }

  static void replaceOrRemove(HtmlNode& element, const QString& name, const std::optional<QString>& value) {
    if (value) {
      element.setAttribute(name, *value);
    } else {
      element.removeAttribute(name);
    }
  }

  // An installer link names its platform and package; the reader's link handler turns the sentinel
  // address into the download dialog.
  static void pointAtInstaller(HtmlNode& element) {
    static const QSet<QString> platforms{"windows", "android", "linux", "macos"};
    const QString platform = element.attribute(lit("data-client-download"));
    if (!element.hasAttribute(lit("data-client-download")) || !platforms.contains(platform)) return;
    std::optional<QString> slot;
    if (element.hasAttribute(lit("data-download-slot"))) slot = element.attribute(lit("data-download-slot"));
    const auto package = tutorialPackageForLink(platform, slot, element.attribute(lit("data-apk-download")));
    const QString id = package ? fromView(models::tutorialPackageInfo(*package).slotId) : lit("unavailable");
    element.setAttribute(lit("href"), QString(kTutorialDownloadSentinelPrefix) + id);
  }

  QUrl _base;
  QUrl _resourceBase;
};

// The text below `node` in document order, without style sheets.
QString readableText(const HtmlNode& node) {
  QString out;
  std::vector<const HtmlNode*> pending{&node};
  while (!pending.empty()) {
    const HtmlNode* at = pending.back();
    pending.pop_back();
    if (at->isText()) out += at->text();
    if (at->is(lit("style"))) continue;
    for (auto it = at->children().rbegin(); it != at->children().rend(); ++it) pending.push_back(it->get());
  }
  return out;
}

// The article reduced to its text, in a fresh html element that keeps the article's language.
HtmlNode* showTextOnly(HtmlNode& document, HtmlNode& html) {
  auto plain = HtmlNode::element(lit("html"));
  if (html.hasAttribute(lit("lang"))) plain->setAttribute(lit("lang"), html.attribute(lit("lang")));
  plain->appendChild(HtmlNode::element(lit("head")));
  HtmlNode* body = plain->appendChild(HtmlNode::element(lit("body")));
  HtmlNode* oldBody = html.firstByTag(lit("body"));
  auto text = HtmlNode::element(lit("div"));
  text->setAttribute(lit("style"), lit("white-space:pre-wrap"));
  text->appendChild(HtmlNode::textNode(oldBody ? readableText(*oldBody) : QString()));
  body->appendChild(std::move(text));
  document.removeChild(&html);
  return document.appendChild(std::move(plain));
}

void addHead(HtmlNode& html, bool dark, const QString& nonce) {
  HtmlNode* head = html.firstByTag(lit("head"));
  if (!head)
    head = html.insertBefore(html.children().empty() ? nullptr : html.children().front().get(),
                             HtmlNode::element(lit("head")));
  HtmlNode* first = head->children().empty() ? nullptr : head->children().front().get();
  head->insertBefore(first, elementWith("meta", {{"charset", lit("utf-8")}}));
  head->insertBefore(first, elementWith("meta", {{"name", lit("viewport")},
                                                 {"content", lit("width=device-width, initial-scale=1.0")}}));
  head->insertBefore(first, elementWith("meta", {{"name", lit("referrer")}, {"content", lit("no-referrer")}}));
  head->insertBefore(first, elementWith("meta", {{"http-equiv", lit("Content-Security-Policy")},
                                                 {"content", tutorialReaderPolicy(nonce)}}));
  auto defaults = elementWith("style", {{"data-xb-reader", lit("defaults")}});
  defaults->appendChild(HtmlNode::textNode(tutorialReaderDefaultStyles(dark)));
  head->insertBefore(first, std::move(defaults));
}

void addBridge(HtmlNode& html, const QString& nonce) {
  HtmlNode* body = html.firstByTag(lit("body"));
  if (!body) body = html.appendChild(HtmlNode::element(lit("body")));
  auto script = elementWith("script", {{"nonce", nonce}, {"data-xb-reader", lit("bridge")}});
  script->appendChild(HtmlNode::textNode(tutorialReaderBridgeScript()));
  body->appendChild(std::move(script));
}

}  // namespace

QString tutorialReaderNonce() {
  const std::vector<unsigned char> bytes = models::detail::secureRandomBytes(18);
  return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()))
                                 .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString tutorialReaderPolicy(const QString& nonce) {
  return QStringList{
      lit("default-src 'none'"),
      lit("script-src 'nonce-") + nonce + QLatin1Char('\''),
      lit("style-src 'unsafe-inline' http: https:"),
      lit("img-src http: https: data:"),
      lit("font-src http: https: data:"),
      lit("media-src http: https: data:"),
      lit("connect-src 'none'"),
      lit("frame-src 'none'"),
      lit("object-src 'none'"),
      lit("form-action 'none'"),
      lit("base-uri 'none'"),
  }
      .join(QLatin1String("; "));
}

QString tutorialReaderDefaultStyles(bool dark) {
  const char* scheme = dark ? "dark" : "light";
  const char* background = dark ? "#111318" : "#ffffff";
  const char* text = dark ? "#e5e7eb" : "#202124";
  const char* link = dark ? "#8ab4f8" : "#1967d2";
  return lit("html{color-scheme:%1}"
             "body{margin:0;padding:20px;box-sizing:border-box;"
             "font-family:system-ui,-apple-system,\"Segoe "
             "UI\",sans-serif;font-size:15px;line-height:1.75;"
             "overflow-wrap:anywhere;background:%2;color:%3}"
             "img,video{max-width:100%;height:auto}"
             "img{cursor:zoom-in}"
             "pre{overflow-x:auto;overflow-wrap:normal}"
             "table{display:block;max-width:100%;overflow-x:auto}"
             "a{color:%4}"
             "button,[data-xb-copy],[data-xb-jump]{cursor:pointer}")
      .arg(lit(scheme), lit(background), lit(text), lit(link));
}

QString buildTutorialReaderDocument(const QString& articleHtml, bool dark, const QUrl& resourceBase) {
  if (!isHttpUrlWithHost(resourceBase)) {
    throw models::ArgumentError("resourceBase", "resourceBase must be an HTTP(S) resource source",
                                http::redactedUrl(resourceBase));
  }
  const auto document = parseHtmlDocument(articleHtml);
  HtmlNode* html = document->firstByTag(lit("html"));
  if (!html) html = document->appendChild(HtmlNode::element(lit("html")));

  const QUrl base = documentBaseUrl(*document, resourceBase);
  const bool ownStyling = hasOwnStyling(*document);
  ElementPass(base, resourceBase).run(*document);
  // The engine reads the cleaned article from its text. Markup that reads back as other elements
  // (mis-nested forms, foreign-content tricks) is not what was cleaned: then only its text is
  // shown.
  if (const auto reread = parseHtmlDocument(serializeNode(*html));
      !sameElements(*html, *reread->firstByTag(lit("html")))) {
    html = showTextOnly(*document, *html);
  }

  const QString nonce = tutorialReaderNonce();
  addHead(*html, dark && !ownStyling, nonce);
  addBridge(*html, nonce);
  if (!html->hasAttribute(lit("lang"))) html->setAttribute(lit("lang"), lit("zh-CN"));
  return lit("<!DOCTYPE html>\n") + serializeNode(*html);
}

}  // namespace korvel::xboard::html
