#pragma once

// A small mutable HTML tree of our own, parsed by the HTML5 rules (SVG and MathML as foreign
// content), with the few queries the panel needs and the HTML5 fragment serializer. Panel HTML is
// outside input: the tree only holds it, nothing in it runs.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace korvel::xboard::html {

enum class HtmlNamespace { html, svg, mathml };

class HtmlNode {
 public:
  enum class Kind { element, text, comment, fragment };

  static std::unique_ptr<HtmlNode> element(QString tag, HtmlNamespace ns = HtmlNamespace::html);
  static std::unique_ptr<HtmlNode> textNode(QString text);
  static std::unique_ptr<HtmlNode> fragment();

  Kind kind() const { return _kind; }
  bool isElement() const { return _kind == Kind::element; }
  bool isText() const { return _kind == Kind::text; }
  // Lower case for HTML elements; SVG's own case (such as "foreignObject") for SVG ones.
  const QString& tag() const { return _tag; }
  bool is(const QString& tag) const { return isElement() && _tag == tag; }
  HtmlNamespace ns() const { return _ns; }
  // The text of a text or comment node.
  const QString& text() const { return _text; }
  void setText(QString text) { _text = std::move(text); }

  const std::vector<std::pair<QString, QString>>& attributes() const { return _attributes; }
  bool hasAttribute(const QString& name) const;
  // Empty when absent.
  QString attribute(const QString& name) const;
  void setAttribute(const QString& name, const QString& value);
  void removeAttribute(const QString& name);
  QStringList classList() const;

  HtmlNode* parent() const { return _parent; }
  const std::vector<std::unique_ptr<HtmlNode>>& children() const { return _children; }
  HtmlNode* lastChild() const { return _children.empty() ? nullptr : _children.back().get(); }
  HtmlNode* appendChild(std::unique_ptr<HtmlNode> child);
  // Inserts `child` right after `sibling`, one of this node's children.
  HtmlNode* insertAfter(const HtmlNode* sibling, std::unique_ptr<HtmlNode> child);
  // Inserts `child` right before `sibling`, one of this node's children; appends it without one.
  HtmlNode* insertBefore(const HtmlNode* sibling, std::unique_ptr<HtmlNode> child);
  std::unique_ptr<HtmlNode> removeChild(const HtmlNode* child);

  // All text below this node, in document order.
  QString textContent() const;
  // Every element below this node (not itself), depth first in document order.
  void forEachElement(const std::function<void(HtmlNode&)>& visit);
  std::vector<HtmlNode*> elementsByTag(const QString& tag);
  HtmlNode* firstByTag(const QString& tag);

 private:
  HtmlNode(Kind kind) : _kind(kind) {}
  Kind _kind;
  QString _tag;
  HtmlNamespace _ns = HtmlNamespace::html;
  QString _text;
  std::vector<std::pair<QString, QString>> _attributes;
  HtmlNode* _parent = nullptr;
  std::vector<std::unique_ptr<HtmlNode>> _children;
};

// Parses `html` as the content of a body element; the fragment node holds what it parsed to.
std::unique_ptr<HtmlNode> parseHtmlFragment(const QString& html);
// Parses a whole document; the fragment node holds the html element.
std::unique_ptr<HtmlNode> parseHtmlDocument(const QString& html);

// The HTML5 serialisation of a node's children (the fragment serializer).
QString serializeChildren(const HtmlNode& node);
// The node itself and its children.
QString serializeNode(const HtmlNode& node);

// Elements written without content or end tag.
bool isVoidElement(const QString& tag);

}  // namespace korvel::xboard::html
