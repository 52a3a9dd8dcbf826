#include "korvel_app/xboard/html/html_tree.h"

#include <gumbo.h>

#include <QRegularExpression>
#include <QSet>

#include "platform/base/loaded_library.h"

namespace korvel::xboard::html {

std::unique_ptr<HtmlNode> HtmlNode::element(QString tag, HtmlNamespace ns) {
  std::unique_ptr<HtmlNode> node(new HtmlNode(Kind::element));
  node->_tag = std::move(tag);
  node->_ns = ns;
  return node;
}

std::unique_ptr<HtmlNode> HtmlNode::textNode(QString text) {
  std::unique_ptr<HtmlNode> node(new HtmlNode(Kind::text));
  node->_text = std::move(text);
  return node;
}

std::unique_ptr<HtmlNode> HtmlNode::fragment() { return std::unique_ptr<HtmlNode>(new HtmlNode(Kind::fragment)); }

bool HtmlNode::hasAttribute(const QString& name) const {
  for (const auto& [key, value] : _attributes) {
    if (key == name) return true;
  }
  return false;
}

QString HtmlNode::attribute(const QString& name) const {
  for (const auto& [key, value] : _attributes) {
    if (key == name) return value;
  }
  return {};
}

void HtmlNode::setAttribute(const QString& name, const QString& value) {
  for (auto& [key, old] : _attributes) {
    if (key == name) {
      old = value;
      return;
    }
  }
  _attributes.emplace_back(name, value);
}

void HtmlNode::removeAttribute(const QString& name) {
  std::erase_if(_attributes, [&](const auto& entry) { return entry.first == name; });
}

QStringList HtmlNode::classList() const {
  return attribute(QStringLiteral("class")).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

HtmlNode* HtmlNode::appendChild(std::unique_ptr<HtmlNode> child) {
  child->_parent = this;
  _children.push_back(std::move(child));
  return _children.back().get();
}

HtmlNode* HtmlNode::insertAfter(const HtmlNode* sibling, std::unique_ptr<HtmlNode> child) {
  child->_parent = this;
  for (auto it = _children.begin(); it != _children.end(); ++it) {
    if (it->get() == sibling) return _children.insert(it + 1, std::move(child))->get();
  }
  _children.push_back(std::move(child));
  return _children.back().get();
}

HtmlNode* HtmlNode::insertBefore(const HtmlNode* sibling, std::unique_ptr<HtmlNode> child) {
  child->_parent = this;
  for (auto it = _children.begin(); it != _children.end(); ++it) {
    if (it->get() == sibling) return _children.insert(it, std::move(child))->get();
  }
  _children.push_back(std::move(child));
  return _children.back().get();
}

std::unique_ptr<HtmlNode> HtmlNode::removeChild(const HtmlNode* child) {
  for (auto it = _children.begin(); it != _children.end(); ++it) {
    if (it->get() == child) {
      std::unique_ptr<HtmlNode> taken = std::move(*it);
      _children.erase(it);
      taken->_parent = nullptr;
      return taken;
    }
  }
  return nullptr;
}

QString HtmlNode::textContent() const {
  if (_kind == Kind::text) return _text;
  if (_kind == Kind::comment) return {};
  QString out;
  for (const auto& child : _children) out += child->textContent();
  return out;
}

void HtmlNode::forEachElement(const std::function<void(HtmlNode&)>& visit) {
  for (const auto& child : _children) {
    if (!child->isElement()) continue;
    visit(*child);
    child->forEachElement(visit);
  }
}

std::vector<HtmlNode*> HtmlNode::elementsByTag(const QString& tag) {
  std::vector<HtmlNode*> found;
  forEachElement([&](HtmlNode& node) {
    if (node.tag() == tag) found.push_back(&node);
  });
  return found;
}

HtmlNode* HtmlNode::firstByTag(const QString& tag) {
  for (const auto& child : _children) {
    if (!child->isElement()) continue;
    if (child->tag() == tag) return child.get();
    if (HtmlNode* below = child->firstByTag(tag)) return below;
  }
  return nullptr;
}

namespace {

// The HTML5 parser, opened with the first document to parse: a start shows no HTML, and would
// otherwise load and bind the library for nothing.
struct GumboLibrary {
  decltype(&::gumbo_parse_with_options) parse;
  decltype(&::gumbo_destroy_output) destroyOutput;
  decltype(&::gumbo_normalized_tagname) normalizedTagName;
  decltype(&::gumbo_normalize_svg_tagname) normalizeSvgTagName;
  decltype(&::gumbo_tag_from_original_text) tagFromOriginalText;
  const GumboOptions* defaultOptions;
};

const GumboLibrary& gumbo() {
  static const GumboLibrary api = [] {
    static const LoadedLibrary library(KORVEL_LIBGUMBO_SONAME);
    GumboLibrary g{};
    library.bind("gumbo_parse_with_options", g.parse);
    library.bind("gumbo_destroy_output", g.destroyOutput);
    library.bind("gumbo_normalized_tagname", g.normalizedTagName);
    library.bind("gumbo_normalize_svg_tagname", g.normalizeSvgTagName);
    library.bind("gumbo_tag_from_original_text", g.tagFromOriginalText);
    library.bind("kGumboDefaultOptions", g.defaultOptions);
    return g;
  }();
  return api;
}

QString fromUtf8(const char* text) { return QString::fromUtf8(text); }

QString tagName(const GumboElement& element) {
  if (element.tag_namespace == GUMBO_NAMESPACE_SVG) {
    GumboStringPiece piece = element.original_tag;
    gumbo().tagFromOriginalText(&piece);
    if (const char* svg = gumbo().normalizeSvgTagName(&piece)) return fromUtf8(svg);
    return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
  }
  if (element.tag != GUMBO_TAG_UNKNOWN) return fromUtf8(gumbo().normalizedTagName(element.tag));
  GumboStringPiece piece = element.original_tag;
  gumbo().tagFromOriginalText(&piece);
  return QString::fromUtf8(piece.data, qsizetype(piece.length)).toLower();
}

HtmlNamespace namespaceOf(GumboNamespaceEnum ns) {
  if (ns == GUMBO_NAMESPACE_SVG) return HtmlNamespace::svg;
  if (ns == GUMBO_NAMESPACE_MATHML) return HtmlNamespace::mathml;
  return HtmlNamespace::html;
}

// Deeper elements join the element at this depth as its children, in document order, so that
// every walk over the tree stays within a small stack.
constexpr int kMaxTreeDepth = 256;

// The node without its children; nothing for a comment.
std::unique_ptr<HtmlNode> convertNode(const GumboNode& node) {
  switch (node.type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_WHITESPACE:
    case GUMBO_NODE_CDATA:
      return HtmlNode::textNode(fromUtf8(node.v.text.text));
    case GUMBO_NODE_COMMENT:
      return nullptr;  // comments carry nothing the panel shows
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
      const GumboElement& element = node.v.element;
      auto out = HtmlNode::element(tagName(element), namespaceOf(element.tag_namespace));
      for (unsigned i = 0; i < element.attributes.length; ++i) {
        const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
        out->setAttribute(fromUtf8(attribute->name), fromUtf8(attribute->value));
      }
      return out;
    }
    case GUMBO_NODE_DOCUMENT:
      break;
  }
  return nullptr;
}

// Converts `children` into `into`, which sits at `depth`; iterative, as the input may nest deeply.
void convertChildren(const GumboVector& children, HtmlNode& into, int depth) {
  struct Level {
    const GumboVector* children;
    unsigned next;
    HtmlNode* into;
    int depth;
  };
  std::vector<Level> levels{{&children, 0, &into, depth}};
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next >= level.children->length) {
      levels.pop_back();
      continue;
    }
    const GumboNode& node = *static_cast<const GumboNode*>(level.children->data[level.next++]);
    auto converted = convertNode(node);
    if (!converted) continue;
    HtmlNode* added = level.into->appendChild(std::move(converted));
    if (node.type != GUMBO_NODE_ELEMENT && node.type != GUMBO_NODE_TEMPLATE) continue;
    const bool deeper = level.depth + 1 < kMaxTreeDepth;
    levels.push_back(
        {&node.v.element.children, 0, deeper ? added : level.into, deeper ? level.depth + 1 : level.depth});
  }
}

std::unique_ptr<HtmlNode> parse(const QString& html, bool asFragment) {
  const QByteArray utf8 = html.toUtf8();
  const GumboLibrary& g = gumbo();
  GumboOptions options = *g.defaultOptions;
  // Each recorded error copies the stack of open elements: deep input would take memory by the
  // square of its depth. Nothing reads the errors.
  options.max_errors = 0;
  if (asFragment) {
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  }
  GumboOutput* output = g.parse(&options, utf8.constData(), size_t(utf8.size()));
  auto root = HtmlNode::fragment();
  if (asFragment) {
    // A fragment parses into an html element that holds the fragment's nodes.
    convertChildren(output->root->v.element.children, *root, 0);
  } else if (auto htmlElement = convertNode(*output->root)) {
    HtmlNode* converted = root->appendChild(std::move(htmlElement));
    convertChildren(output->root->v.element.children, *converted, 1);
  }
  g.destroyOutput(&options, output);
  return root;
}

const QSet<QString>& voidElements() {
  static const QSet<QString> tags{"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "img",
                                  "input", "keygen", "link", "meta", "param", "source", "track", "wbr"};
  return tags;
}

const QSet<QString>& rawTextElements() {
  static const QSet<QString> tags{"style", "script", "xmp", "iframe", "noembed", "noframes", "plaintext", "noscript"};
  return tags;
}

void escapeInto(QString& out, const QString& text, bool attributeMode) {
  for (QChar c : text) {
    switch (c.unicode()) {
      case '&': out += QLatin1String("&amp;"); break;
      case 0xA0: out += QLatin1String("&nbsp;"); break;
      case '"':
        if (attributeMode) out += QLatin1String("&quot;");
        else out += c;
        break;
      case '<':
        if (attributeMode) out += c;
        else out += QLatin1String("&lt;");
        break;
      case '>':
        if (attributeMode) out += c;
        else out += QLatin1String("&gt;");
        break;
      default: out += c;
    }
  }
}

void serializeInto(QString& out, const HtmlNode& node);

void serializeChildrenInto(QString& out, const HtmlNode& node) {
  const bool raw = node.isElement() && node.ns() == HtmlNamespace::html && rawTextElements().contains(node.tag());
  for (const auto& child : node.children()) {
    if (child->isText()) {
      if (raw) out += child->text();
      else escapeInto(out, child->text(), false);
    } else {
      serializeInto(out, *child);
    }
  }
}

void serializeInto(QString& out, const HtmlNode& node) {
  if (node.kind() == HtmlNode::Kind::fragment) {
    serializeChildrenInto(out, node);
    return;
  }
  if (node.isText()) {
    escapeInto(out, node.text(), false);
    return;
  }
  if (!node.isElement()) return;
  out += QLatin1Char('<');
  out += node.tag();
  for (const auto& [name, value] : node.attributes()) {
    out += QLatin1Char(' ');
    out += name;
    out += QLatin1String("=\"");
    escapeInto(out, value, true);
    out += QLatin1Char('"');
  }
  out += QLatin1Char('>');
  if (node.ns() == HtmlNamespace::html && voidElements().contains(node.tag())) return;
  serializeChildrenInto(out, node);
  out += QLatin1String("</");
  out += node.tag();
  out += QLatin1Char('>');
}

}  // namespace

std::unique_ptr<HtmlNode> parseHtmlFragment(const QString& html) { return parse(html, true); }
std::unique_ptr<HtmlNode> parseHtmlDocument(const QString& html) { return parse(html, false); }

QString serializeChildren(const HtmlNode& node) {
  QString out;
  serializeChildrenInto(out, node);
  return out;
}

QString serializeNode(const HtmlNode& node) {
  QString out;
  serializeInto(out, node);
  return out;
}

bool isVoidElement(const QString& tag) { return voidElements().contains(tag); }

}  // namespace korvel::xboard::html
