#pragma once

// Panel HTML drawn natively: a style sheet keyed by tag and class is applied to the tree (the
// styled tree), extensions adjust it, and the builder writes it into a QTextDocument through a
// QTextCursor, with links kept as anchors, inline objects (images, buttons, icons) that paint
// themselves, and the boxes of quotes and code that the view paints behind the text. Scripts,
// forms, frames and event attributes are never honoured.

#include <QColor>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTextDocument>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "korvel_app/xboard/html/html_tree.h"

class QPainter;

namespace korvel::xboard::html {

// The properties the panel's style sheets use. Sizes in logical pixels; the line height is a
// multiple of the font size.
struct HtmlStyle {
  std::optional<double> fontSize;
  std::optional<int> fontWeight;
  std::optional<double> lineHeight;
  std::optional<QColor> color;
  std::optional<QString> fontFamily;
  std::optional<bool> underline;
  std::optional<QColor> background;
  std::optional<double> marginTop, marginBottom, marginLeft;
  std::optional<double> paddingTop, paddingBottom, paddingLeft, paddingRight;
  std::optional<double> borderLeftWidth;
  std::optional<QColor> borderLeftColor;
  std::optional<double> borderTopWidth;
  std::optional<QColor> borderTopColor;
  std::optional<double> borderWidth;
  std::optional<QColor> borderColor;
  std::optional<double> radius;
  std::optional<bool> block;
  std::optional<bool> italic;
  std::optional<bool> preformatted;

  // Later values win.
  void merge(const HtmlStyle& other);
  // The inherited text properties of `parent` under this element's own.
  void inherit(const HtmlStyle& parent);
};

// Selectors are a tag name ("p") or a class (".hint"); classes apply after tags, in sheet order.
using HtmlStyleSheet = std::vector<std::pair<QString, HtmlStyle>>;

struct StyledNode {
  HtmlNode* node = nullptr;
  HtmlStyle style;
  std::vector<StyledNode> children;
};

// An element replaced by something that draws itself in the text line.
struct HtmlInlineObject {
  QSizeF size;
  // Centred on the line instead of standing on the baseline.
  bool centred = true;
  std::function<void(QPainter&, const QRectF&)> paint;
  // Runs on a click inside the object; none: the object is inert.
  std::function<void()> activate;
  QString tooltip;
};

struct HtmlRenderOptions {
  HtmlStyleSheet styleSheet;
  // Run once over the styled tree from its root, after styling and before the document is built.
  std::vector<std::function<void(StyledNode&)>> afterStyling;
  // Tag → replacement; nothing answered keeps the element as it is.
  std::map<QString, std::function<std::optional<HtmlInlineObject>(const HtmlNode&)>> replacements;
  // The font family of text without one.
  QString fontFamily;
};

// A box painted behind the text: a block element with a background or a border (a range of block
// numbers), or a code span (a range of character positions).
struct HtmlBox {
  enum class Kind { block, code } kind = Kind::block;
  int first = 0;
  int last = 0;
  HtmlStyle style;
  // Where a block box starts, in document coordinates.
  double left = 0;
};

struct HtmlObjects {
  std::vector<HtmlInlineObject> items;
  // Where each was last painted, in document coordinates.
  std::vector<QRectF> rects;
};

struct HtmlDocument {
  std::unique_ptr<QTextDocument> document;
  std::shared_ptr<HtmlObjects> objects;
  std::vector<HtmlBox> boxes;
};

// The styled tree of `root` (a parsed fragment or document) under `sheet`; the root carries the
// sheet's "html" and "body" styles.
StyledNode styleTree(HtmlNode& root, const HtmlStyleSheet& sheet);

// Parses and builds `html`.
HtmlDocument buildHtmlDocument(const QString& html, const HtmlRenderOptions& options);

// The link address under `point` (document coordinates), or empty.
QString linkAt(const HtmlDocument& document, const QPointF& point);
// The inline object under `point`, or -1.
int objectAt(const HtmlDocument& document, const QPointF& point);
// Where a block box is painted, once the document is laid out.
QRectF boxRect(const HtmlDocument& document, const HtmlBox& box);
// Paints the quote and code boxes of the document, then the document.
void paintHtmlDocument(HtmlDocument& document, QPainter& painter, const QRectF& clip);

// Corrects the text colours of a styled tree so that they stay readable on the backgrounds they
// are drawn on: translucent backgrounds are composited over what lies below them, and every
// (foreground, background) pair is corrected once per document.
class XbHtmlContrastExtension {
 public:
  XbHtmlContrastExtension(QColor background, QColor defaultColor)
      : _background(background), _defaultColor(defaultColor) {}
  void apply(StyledNode& root);
  // Of the last apply: pairs found in the cache, pairs computed.
  int cacheHits() const { return _hits; }
  int cacheMisses() const { return _misses; }

 private:
  void visit(StyledNode& node, const QColor& background, QHash<QPair<QRgb, QRgb>, QColor>& cache);
  QColor _background;
  QColor _defaultColor;
  int _hits = 0;
  int _misses = 0;
};

}  // namespace korvel::xboard::html
