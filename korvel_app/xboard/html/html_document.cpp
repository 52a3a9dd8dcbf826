#include "korvel_app/xboard/html/html_document.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScopeGuard>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextList>

#include "korvel_app/xboard/html/html_object_handler.h"
#include "korvel_app/xboard/html/readable_color.h"

namespace korvel::xboard::html {

namespace {

template <typename T>
void take(std::optional<T>& into, const std::optional<T>& from) {
  if (from) into = from;
}

}  // namespace

void HtmlStyle::merge(const HtmlStyle& o) {
  take(fontSize, o.fontSize);
  take(fontWeight, o.fontWeight);
  take(lineHeight, o.lineHeight);
  take(color, o.color);
  take(fontFamily, o.fontFamily);
  take(underline, o.underline);
  take(background, o.background);
  take(marginTop, o.marginTop);
  take(marginBottom, o.marginBottom);
  take(marginLeft, o.marginLeft);
  take(paddingTop, o.paddingTop);
  take(paddingBottom, o.paddingBottom);
  take(paddingLeft, o.paddingLeft);
  take(paddingRight, o.paddingRight);
  take(borderLeftWidth, o.borderLeftWidth);
  take(borderLeftColor, o.borderLeftColor);
  take(borderTopWidth, o.borderTopWidth);
  take(borderTopColor, o.borderTopColor);
  take(borderWidth, o.borderWidth);
  take(borderColor, o.borderColor);
  take(radius, o.radius);
  take(block, o.block);
  take(italic, o.italic);
  take(preformatted, o.preformatted);
}

void HtmlStyle::inherit(const HtmlStyle& parent) {
  const auto from = [](auto& own, const auto& theirs) {
    if (!own && theirs) own = theirs;
  };
  from(fontSize, parent.fontSize);
  from(fontWeight, parent.fontWeight);
  from(lineHeight, parent.lineHeight);
  from(color, parent.color);
  from(fontFamily, parent.fontFamily);
  from(underline, parent.underline);
  from(italic, parent.italic);
  from(preformatted, parent.preformatted);
}

namespace {

const QSet<QString>& blockTags() {
  static const QSet<QString> tags{"html", "body", "p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "li",
                                  "blockquote", "pre", "section", "article", "header", "footer", "figure",
                                  "figcaption", "table", "thead", "tbody", "tr", "dl", "dt", "dd", "hr", "main",
                                  "aside", "nav", "address", "details", "summary"};
  return tags;
}

// Nothing of these is drawn: scripts, style sheets, forms' controls, frames and embedded objects.
const QSet<QString>& skippedTags() {
  static const QSet<QString> tags{"script", "style", "head", "title", "template", "iframe", "frame", "frameset",
                                  "object", "embed", "noscript", "input", "select", "textarea", "meta", "link",
                                  "svg", "math", "canvas", "audio", "video", "source", "track", "base"};
  return tags;
}

HtmlStyle defaultStyle(const QString& tag) {
  HtmlStyle style;
  if (blockTags().contains(tag)) style.block = true;
  if (tag == QLatin1String("b") || tag == QLatin1String("strong") || tag == QLatin1String("th") ||
      (tag.size() == 2 && tag[0] == QLatin1Char('h') && tag[1].isDigit())) {
    style.fontWeight = 700;
  }
  if (tag == QLatin1String("i") || tag == QLatin1String("em")) style.italic = true;
  if (tag == QLatin1String("u") || tag == QLatin1String("ins")) style.underline = true;
  if (tag == QLatin1String("code") || tag == QLatin1String("pre") || tag == QLatin1String("kbd")) {
    style.fontFamily = QStringLiteral("monospace");
  }
  if (tag == QLatin1String("pre")) style.preformatted = true;
  if (tag == QLatin1String("ul") || tag == QLatin1String("ol")) style.paddingLeft = 20;
  return style;
}

void styleInto(StyledNode& styled, const HtmlStyleSheet& sheet, const HtmlStyle& parent) {
  HtmlNode& node = *styled.node;
  if (node.isElement()) {
    styled.style = defaultStyle(node.tag());
    for (const auto& [selector, style] : sheet) {
      if (selector == node.tag()) styled.style.merge(style);
    }
    const QStringList classes = node.classList();
    for (const auto& [selector, style] : sheet) {
      if (selector.startsWith(QLatin1Char('.')) && classes.contains(selector.mid(1))) styled.style.merge(style);
    }
  }
  styled.style.inherit(parent);
  for (const auto& child : node.children()) {
    if (child->isElement() && skippedTags().contains(child->tag())) continue;
    if (!child->isElement() && !child->isText()) continue;
    StyledNode& out = styled.children.emplace_back();
    out.node = child.get();
    styleInto(out, sheet, styled.style);
  }
}

}  // namespace

StyledNode styleTree(HtmlNode& root, const HtmlStyleSheet& sheet) {
  StyledNode styled;
  styled.node = &root;
  for (const auto& [selector, style] : sheet) {
    if (selector == QLatin1String("html") || selector == QLatin1String("body")) styled.style.merge(style);
  }
  styled.style.block = true;
  for (const auto& child : root.children()) {
    if (child->isElement() && skippedTags().contains(child->tag())) continue;
    if (!child->isElement() && !child->isText()) continue;
    StyledNode& out = styled.children.emplace_back();
    out.node = child.get();
    styleInto(out, sheet, styled.style);
  }
  return styled;
}

void XbHtmlContrastExtension::apply(StyledNode& root) {
  _hits = 0;
  _misses = 0;
  QHash<QPair<QRgb, QRgb>, QColor> cache;
  visit(root, _background, cache);
}

void XbHtmlContrastExtension::visit(StyledNode& node, const QColor& background,
                                    QHash<QPair<QRgb, QRgb>, QColor>& cache) {
  QColor below = background;
  if (node.style.background) {
    below = compositeOver(*node.style.background, background);
    if (node.style.background->alpha() > 0) node.style.background = below;
  }
  if (node.node->isElement() || node.node->kind() == HtmlNode::Kind::fragment) {
    const QColor foreground = node.style.color.value_or(_defaultColor);
    const auto key = qMakePair(foreground.rgba(), below.rgba());
    auto found = cache.find(key);
    if (found == cache.end()) {
      ++_misses;
      found = cache.insert(key, ensureReadableColor(foreground, below));
    } else {
      ++_hits;
    }
    node.style.color = *found;
  }
  for (StyledNode& child : node.children) {
    // Text nodes take their element's colour.
    if (!child.node->isElement()) child.style.color = node.style.color;
    visit(child, below, cache);
  }
}

namespace {

bool hasBox(const HtmlStyle& style) {
  return (style.background && style.background->alpha() > 0) || style.borderLeftWidth || style.borderWidth ||
         style.borderTopWidth;
}

class Builder {
 public:
  Builder(HtmlDocument& out, const HtmlRenderOptions& options)
      : _out(out), _options(options), _cursor(out.document.get()) {}

  void build(const StyledNode& root) {
    QTextBlockFormat first = blockFormat(root.style, 0);
    _cursor.setBlockFormat(first);
    _cursor.setBlockCharFormat(charFormat(root.style));
    _blockEmpty = true;
    _formats.push_back(first);
    for (const StyledNode& child : root.children) visit(child, 0);
  }

 private:
  QTextCharFormat charFormat(const HtmlStyle& style) const {
    QTextCharFormat format;
    QFont font;
    font.setFamilies({style.fontFamily.value_or(_options.fontFamily)});
    font.setPixelSize(qMax(1, qRound(style.fontSize.value_or(14))));
    font.setWeight(QFont::Weight(style.fontWeight.value_or(400)));
    font.setItalic(style.italic.value_or(false));
    format.setFont(font);
    if (style.color) format.setForeground(*style.color);
    format.setFontUnderline(style.underline.value_or(false));
    if (!_href.isNull()) {
      format.setAnchor(true);
      format.setAnchorHref(_href);
    }
    return format;
  }

  QTextBlockFormat blockFormat(const HtmlStyle& style, double indent) const {
    QTextBlockFormat format;
    format.setLeftMargin(indent);
    format.setLineHeight(style.lineHeight.value_or(1.2) * 100, QTextBlockFormat::ProportionalHeight);
    return format;
  }

  void ensureBlock() {
    if (!_newBlockNeeded) return;
    _newBlockNeeded = false;
    QTextBlockFormat format = _formats.back();
    format.setTopMargin(_pendingTop);
    _pendingTop = 0;
    format.setBottomMargin(0);
    _cursor.insertBlock(format);
    _blockEmpty = true;
    _lastSpace = true;
  }

  void startBlock(const HtmlStyle& style, double indent) {
    QTextBlockFormat format = blockFormat(style, indent);
    const double top = style.marginTop.value_or(0) + _pendingTop;
    _pendingTop = 0;
    if (_blockEmpty && !_newBlockNeeded) {
      format.setTopMargin(qMax(_cursor.blockFormat().topMargin(), top));
      _cursor.setBlockFormat(format);
    } else {
      format.setTopMargin(top);
      _cursor.insertBlock(format);
    }
    _newBlockNeeded = false;
    _blockEmpty = true;
    _lastSpace = true;
    _formats.push_back(format);
  }

  void endBlock(const HtmlStyle& style) {
    QTextBlockFormat format = _cursor.blockFormat();
    format.setBottomMargin(qMax(format.bottomMargin(), style.marginBottom.value_or(0)));
    _cursor.setBlockFormat(format);
    _formats.pop_back();
    _newBlockNeeded = true;
    _lastSpace = true;
  }

  void text(const StyledNode& node) {
    QString text = node.node->text();
    if (!node.style.preformatted.value_or(false)) {
      QString collapsed;
      collapsed.reserve(text.size());
      for (QChar c : text) {
        if (c.isSpace() && c != QChar(0xA0)) {
          if (!_lastSpace) collapsed += QLatin1Char(' ');
          _lastSpace = true;
        } else {
          collapsed += c;
          _lastSpace = false;
        }
      }
      text = collapsed;
      // White space between blocks opens no block of its own.
      if (text.isEmpty() || (text == QLatin1String(" ") && (_newBlockNeeded || _blockEmpty))) return;
    } else {
      text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    }
    ensureBlock();
    _cursor.insertText(text, charFormat(node.style));
    _blockEmpty = false;
  }

  void object(HtmlInlineObject object, const HtmlStyle& style) {
    ensureBlock();
    const int index = int(_out.objects->items.size());
    _out.objects->items.push_back(std::move(object));
    _out.objects->rects.emplace_back();
    QTextCharFormat format = charFormat(style);
    format.setObjectType(kObjectType);
    format.setProperty(kObjectIndex, index);
    if (_out.objects->items.back().centred) format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
    _cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    _blockEmpty = false;
    _lastSpace = false;
  }

  void visit(const StyledNode& node, double indent) {
    if (node.node->isText()) {
      text(node);
      return;
    }
    const HtmlNode& element = *node.node;
    const QString& tag = element.tag();
    if (auto replacement = _options.replacements.find(tag); replacement != _options.replacements.end()) {
      if (auto made = replacement->second(element)) {
        object(std::move(*made), node.style);
        return;
      }
    }
    if (tag == QLatin1String("br")) {
      ensureBlock();
      _cursor.insertText(QString(QChar::LineSeparator), charFormat(node.style));
      _blockEmpty = false;
      _lastSpace = true;
      return;
    }
    if (tag == QLatin1String("img")) return;  // without a replacement an image shows nothing
    const bool block = node.style.block.value_or(false);
    // A link's address rides on its text; the view reports it when the text is tapped.
    const QString outerHref = _href;
    if (tag == QLatin1String("a") && element.hasAttribute(QStringLiteral("href"))) {
      _href = element.attribute(QStringLiteral("href"));
    }
    const auto restoreHref = qScopeGuard([&] { _href = outerHref; });
    if (!block) {
      const int start = _cursor.position();
      for (const StyledNode& child : node.children) visit(child, indent);
      if (tag == QLatin1String("code") && _cursor.position() > start) {
        _out.boxes.push_back({HtmlBox::Kind::code, start, _cursor.position(), node.style, 0});
      }
      return;
    }

    double inner = indent + node.style.marginLeft.value_or(0);
    const bool boxed = hasBox(node.style);
    const double border = node.style.borderLeftWidth.value_or(node.style.borderWidth.value_or(0));
    HtmlStyle blockStyle = node.style;
    if (boxed) {
      // A box is painted behind its blocks: its padding and border become their margins. Frames
      // would do it too, but the layout walks every frame for every block.
      blockStyle.marginTop = node.style.marginTop.value_or(0) + node.style.paddingTop.value_or(0) +
                             node.style.borderTopWidth.value_or(node.style.borderWidth.value_or(0));
    }
    startBlock(blockStyle, inner + border + node.style.paddingLeft.value_or(0));
    size_t boxIndex = 0;
    if (boxed) {
      QTextBlockFormat format = _cursor.blockFormat();
      format.setRightMargin(node.style.paddingRight.value_or(0) + border);
      _cursor.setBlockFormat(format);
      boxIndex = _out.boxes.size();
      _out.boxes.push_back({HtmlBox::Kind::block, _cursor.block().blockNumber(), 0, node.style, inner});
    }
    if (tag == QLatin1String("li")) {
      const HtmlNode* list = element.parent();
      const bool ordered = list && list->is(QStringLiteral("ol"));
      QString mark = QStringLiteral("• ");
      if (ordered) {
        int number = 1;
        for (const auto& sibling : list->children()) {
          if (sibling.get() == &element) break;
          if (sibling->is(QStringLiteral("li"))) ++number;
        }
        mark = QStringLiteral("%1. ").arg(number);
      }
      QTextBlockFormat format = _cursor.blockFormat();
      format.setTextIndent(-12);
      format.setLeftMargin(format.leftMargin() + 12);
      _cursor.setBlockFormat(format);
      _cursor.insertText(mark, charFormat(node.style));
      _blockEmpty = false;
      _lastSpace = true;
    }
    inner = inner + border + node.style.paddingLeft.value_or(0);
    for (const StyledNode& child : node.children) visit(child, inner);
    if (boxed) {
      QTextBlockFormat last = _cursor.blockFormat();
      last.setBottomMargin(qMax(last.bottomMargin(), node.style.paddingBottom.value_or(0) +
                                                         node.style.borderWidth.value_or(0)));
      _cursor.setBlockFormat(last);
      _out.boxes[boxIndex].last = _cursor.block().blockNumber();
      // What follows stands clear of the box.
      _pendingTop = node.style.marginBottom.value_or(0);
    }
    endBlock(node.style);
  }

  HtmlDocument& _out;
  const HtmlRenderOptions& _options;
  QTextCursor _cursor;
  std::vector<QTextBlockFormat> _formats;
  bool _blockEmpty = true;
  bool _newBlockNeeded = false;
  bool _lastSpace = true;
  double _pendingTop = 0;
  QString _href;
};

}  // namespace

HtmlDocument buildHtmlDocument(const QString& html, const HtmlRenderOptions& options) {
  HtmlDocument out;
  out.document = std::make_unique<QTextDocument>();
  out.document->setDocumentMargin(0);
  out.document->setUndoRedoEnabled(false);
  out.objects = std::make_shared<HtmlObjects>();
  out.document->documentLayout()->registerHandler(kObjectType, new HtmlObjectHandler(out.objects, out.document.get()));
  auto tree = parseHtmlFragment(html);
  StyledNode styled = styleTree(*tree, options.styleSheet);
  for (const auto& extension : options.afterStyling) extension(styled);
  QFont font;
  font.setFamilies({styled.style.fontFamily.value_or(options.fontFamily)});
  font.setPixelSize(qMax(1, qRound(styled.style.fontSize.value_or(14))));
  out.document->setDefaultFont(font);
  Builder(out, options).build(styled);
  // The layout drops the top margin of the document's first block: the root frame keeps it.
  QTextCursor start(out.document.get());
  QTextBlockFormat first = start.blockFormat();
  if (first.topMargin() > 0) {
    QTextFrameFormat root = out.document->rootFrame()->frameFormat();
    root.setTopMargin(first.topMargin());
    out.document->rootFrame()->setFrameFormat(root);
    first.setTopMargin(0);
    start.setBlockFormat(first);
  }
  return out;
}

QString linkAt(const HtmlDocument& document, const QPointF& point) {
  return document.document->documentLayout()->anchorAt(point);
}

int objectAt(const HtmlDocument& document, const QPointF& point) {
  for (size_t i = 0; i < document.objects->rects.size(); ++i) {
    if (document.objects->rects[i].contains(point)) return int(i);
  }
  return -1;
}

QRectF boxRect(const HtmlDocument& document, const HtmlBox& box) {
  const QTextBlock first = document.document->findBlockByNumber(box.first);
  const QTextBlock last = document.document->findBlockByNumber(box.last);
  if (!first.isValid() || !last.isValid()) return {};
  QAbstractTextDocumentLayout* layout = document.document->documentLayout();
  const double border = box.style.borderWidth.value_or(0);
  // A block's rectangle is its lines': the box's padding lies in the margins around them.
  const double top =
      layout->blockBoundingRect(first).top() - box.style.paddingTop.value_or(0) - box.style.borderTopWidth.value_or(border);
  const double bottom = layout->blockBoundingRect(last).bottom() + box.style.paddingBottom.value_or(0) + border;
  return QRectF(box.left, top, document.document->textWidth() - box.left, bottom - top);
}

void paintHtmlDocument(HtmlDocument& document, QPainter& painter, const QRectF& clip) {
  QAbstractTextDocumentLayout* layout = document.document->documentLayout();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  for (const HtmlBox& box : document.boxes) {
    if (box.kind == HtmlBox::Kind::block) {
      const QRectF rect = boxRect(document, box);
      if (!rect.intersects(clip)) continue;
      const double radius = box.style.radius.value_or(0);
      QPainterPath path;
      path.addRoundedRect(rect, radius, radius);
      if (box.style.borderLeftWidth) {
        // A bar on the left: square corners there.
        QPainterPath square;
        square.addRect(QRectF(rect.left(), rect.top(), qMin(radius + 1, rect.width()), rect.height()));
        path = path.united(square);
      }
      if (box.style.background && box.style.background->alpha() > 0) painter.fillPath(path, *box.style.background);
      if (box.style.borderWidth && box.style.borderColor) {
        painter.setPen(QPen(*box.style.borderColor, *box.style.borderWidth));
        painter.setBrush(Qt::NoBrush);
        const double half = *box.style.borderWidth / 2;
        painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
      }
      if (box.style.borderLeftWidth) {
        painter.fillRect(QRectF(rect.left(), rect.top(), *box.style.borderLeftWidth, rect.height()),
                         box.style.borderLeftColor.value_or(Qt::gray));
      }
      if (box.style.borderTopWidth) {
        painter.fillRect(QRectF(rect.left(), rect.top(), rect.width(), *box.style.borderTopWidth),
                         box.style.borderTopColor.value_or(Qt::gray));
      }
      continue;
    }
    // A code span: a rounded box behind each line piece of its range.
    QTextBlock block = document.document->findBlock(box.first);
    while (block.isValid() && block.position() < box.last) {
      QTextLayout* text = block.layout();
      const QPointF origin = layout->blockBoundingRect(block).topLeft();
      for (int i = 0; i < text->lineCount(); ++i) {
        const QTextLine line = text->lineAt(i);
        const int from = qMax(box.first - block.position(), line.textStart());
        const int to = qMin(box.last - block.position(), line.textStart() + line.textLength());
        if (from >= to) continue;
        const double x1 = line.cursorToX(from);
        const double x2 = line.cursorToX(to);
        const QRectF rect(origin.x() + qMin(x1, x2) - 6, origin.y() + line.y() + (line.height() - line.ascent() - line.descent()) / 2 - 1,
                          qAbs(x2 - x1) + 12, line.ascent() + line.descent() + 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(box.style.background.value_or(QColor(0, 0, 0, 20)));
        painter.drawRoundedRect(rect, 5, 5);
      }
      block = block.next();
    }
  }
  painter.restore();
  QAbstractTextDocumentLayout::PaintContext context;
  context.clip = clip;
  context.palette.setColor(QPalette::Text, Qt::black);
  layout->draw(&painter, context);
}

}  // namespace korvel::xboard::html
