// Panel HTML built into a text document: styles, links, inline objects, boxes and the contrast pass.

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextBlock>

#include "korvel_app/xboard/html/html_document.h"
#include "korvel_app/xboard/html/readable_color.h"

namespace korvel::xboard::html {
namespace {

HtmlStyle colour(QColor c) {
  HtmlStyle style;
  style.color = c;
  return style;
}

TEST(XbHtmlContrastExtension, CorrectsTextAgainstTheMixOfTranslucentBackgrounds) {
  const QColor card(0xF4, 0xF4, 0xF4);
  HtmlStyle tinted;
  tinted.background = QColor(0x20, 0x40, 0xFF, 80);
  tinted.color = QColor(0x90, 0x90, 0xC0);
  auto tree = parseHtmlFragment(QStringLiteral("<p class=tint>a</p><p>b</p><p>c</p>"));
  StyledNode styled = styleTree(*tree, {{".tint", tinted}});
  XbHtmlContrastExtension extension(card, QColor(0xA0, 0xA0, 0xA0));
  extension.apply(styled);

  const StyledNode& paragraph = styled.children[0];
  const QColor mix = compositeOver(*tinted.background, card);
  ASSERT_TRUE(paragraph.style.background);
  EXPECT_EQ(paragraph.style.background->rgba(), mix.rgba());
  EXPECT_EQ(paragraph.style.background->alpha(), 255);
  EXPECT_EQ(paragraph.style.color->rgba(), ensureReadableColor(*tinted.color, mix).rgba());
  EXPECT_NE(paragraph.style.color->rgba(), ensureReadableColor(*tinted.color, card).rgba());

  // The plain paragraphs take the default colour, corrected against the card; the root first.
  EXPECT_EQ(styled.children[1].style.color->rgba(), ensureReadableColor(QColor(0xA0, 0xA0, 0xA0), card).rgba());
  // Root, first paragraph: computed; the two plain paragraphs share the root's pair.
  EXPECT_EQ(extension.cacheMisses(), 2);
  EXPECT_EQ(extension.cacheHits(), 2);
}

TEST(HtmlDocumentBuilder, ReportsLinksWithTheirAddressAndDrawsNothingThatRuns) {
  HtmlRenderOptions options;
  options.styleSheet = {{"body", colour(Qt::black)}, {"a", colour(Qt::blue)}};
  HtmlDocument doc = buildHtmlDocument(
      QStringLiteral("<p>go <a href=\"https://x.example/a\">there</a></p><script>alert(1)</script>"
                     "<form><input value=secret><p onclick=\"evil()\">text</p></form>"),
      options);
  doc.document->setTextWidth(400);
  const QString plain = doc.document->toPlainText();
  EXPECT_FALSE(plain.contains(QStringLiteral("alert")));
  EXPECT_FALSE(plain.contains(QStringLiteral("secret")));
  EXPECT_TRUE(plain.contains(QStringLiteral("text")));

  // Find the link's glyphs and ask for the address there.
  const QTextBlock first = doc.document->firstBlock();
  QTextLine line = first.layout()->lineAt(0);
  const QPointF origin = doc.document->documentLayout()->blockBoundingRect(first).topLeft();
  const int at = first.text().indexOf(QStringLiteral("there"));
  const QPointF inside(origin.x() + line.cursorToX(at + 2), origin.y() + line.y() + line.height() / 2);
  EXPECT_EQ(linkAt(doc, inside), QStringLiteral("https://x.example/a"));
  EXPECT_EQ(linkAt(doc, QPointF(origin.x() + line.cursorToX(0) + 1, inside.y())), QString());
}

TEST(HtmlDocumentBuilder, PlacesInlineObjectsAndFindsThemWhereTheyWerePainted) {
  int activated = 0;
  HtmlRenderOptions options;
  options.replacements["xb-device-help"] = [&](const HtmlNode&) -> std::optional<HtmlInlineObject> {
    HtmlInlineObject object;
    object.size = QSizeF(26, 16);
    object.paint = [](QPainter& p, const QRectF& r) { p.fillRect(r, Qt::red); };
    object.activate = [&] { ++activated; };
    return object;
  };
  HtmlDocument doc = buildHtmlDocument(QStringLiteral("<p>设备 3<xb-device-help></xb-device-help></p>"), options);
  doc.document->setTextWidth(300);
  QImage image(300, 100, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    paintHtmlDocument(doc, painter, QRectF(0, 0, 300, 100));
  }
  ASSERT_EQ(doc.objects->rects.size(), 1u);
  const QRectF rect = doc.objects->rects[0];
  EXPECT_EQ(rect.size(), QSizeF(26, 16));
  EXPECT_EQ(image.pixelColor(rect.center().toPoint()), QColor(Qt::red));
  EXPECT_EQ(objectAt(doc, rect.center()), 0);
  EXPECT_EQ(objectAt(doc, rect.topLeft() - QPointF(5, 5)), -1);
}

TEST(HtmlDocumentBuilder, PaintsQuoteBoxesWithTheirBarAndCodeBoxesBehindTheText) {
  HtmlStyle quote;
  quote.background = QColor(0xEE, 0xEE, 0xFF);
  quote.borderLeftWidth = 3;
  quote.borderLeftColor = QColor(0x00, 0x80, 0x00);
  quote.paddingLeft = 13;
  quote.paddingTop = 7;
  quote.paddingBottom = 7;
  HtmlStyle code;
  code.background = QColor(0xFF, 0xDD, 0xDD);
  HtmlRenderOptions options;
  options.styleSheet = {{"blockquote", quote}, {"code", code}};
  HtmlDocument doc = buildHtmlDocument(
      QStringLiteral("<blockquote><p>quoted</p></blockquote><p>run <code>cmd --x</code> now</p>"), options);
  doc.document->setTextWidth(300);
  QImage image(300, 200, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    paintHtmlDocument(doc, painter, QRectF(0, 0, 300, 200));
  }
  ASSERT_EQ(doc.boxes.size(), 2u);
  const QRectF frame = boxRect(doc, doc.boxes[0]);
  ASSERT_TRUE(QRectF(0, 0, 300, 200).contains(frame)) << frame.x() << " " << frame.y() << " " << frame.width() << " "
                                                      << frame.height();
  EXPECT_EQ(image.pixelColor(QPoint(1, int(frame.center().y()))), QColor(0x00, 0x80, 0x00));
  EXPECT_EQ(image.pixelColor(QPoint(int(frame.right()) - 3, int(frame.top()) + 3)), QColor(0xEE, 0xEE, 0xFF));
  EXPECT_GE(frame.height(), 14);
  // The text sits inside the padding, top and bottom.
  const QTextBlock firstBlock = doc.document->firstBlock();
  const QTextLine firstLine = firstBlock.layout()->lineAt(0);
  const double textTop = firstBlock.layout()->position().y() + firstLine.y();
  EXPECT_NEAR(textTop - frame.top(), 7, 0.5);
  EXPECT_NEAR(frame.bottom() - (textTop + firstLine.height()), 7, 0.5);
  // The quote's text starts inside its padding.
  const QTextBlock quoted = doc.document->findBlock(doc.document->toPlainText().indexOf(QStringLiteral("quoted")));
  EXPECT_GE(doc.document->documentLayout()->blockBoundingRect(quoted).left() + quoted.layout()->lineAt(0).x(), 16);

  bool codeTinted = false;
  for (int y = int(frame.bottom()) + 1; y < 200 && !codeTinted; ++y) {
    for (int x = 0; x < 300; ++x) codeTinted = codeTinted || image.pixelColor(x, y) == QColor(0xFF, 0xDD, 0xDD);
  }
  EXPECT_TRUE(codeTinted);
}

TEST(HtmlDocumentBuilder, AppliesTagAndClassStylesWithInheritance) {
  HtmlStyle body;
  body.fontSize = 15;
  body.color = QColor(0x11, 0x11, 0x11);
  HtmlStyle hint;
  hint.fontSize = 13;
  hint.color = QColor(0x66, 0x66, 0x66);
  HtmlStyle h1;
  h1.fontSize = 21;
  HtmlRenderOptions options;
  options.styleSheet = {{"body", body}, {"h1", h1}, {".hint", hint}};
  HtmlDocument doc = buildHtmlDocument(QStringLiteral("<h1>T</h1><p>a <span class=hint>b</span></p>"), options);
  const auto formatOf = [&](const QString& text) {
    QTextCursor cursor(doc.document.get());
    cursor.setPosition(doc.document->toPlainText().indexOf(text) + 1);
    return cursor.charFormat();
  };
  EXPECT_EQ(formatOf("T").font().pixelSize(), 21);
  EXPECT_EQ(formatOf("T").font().weight(), QFont::Bold);
  EXPECT_EQ(formatOf("a").font().pixelSize(), 15);
  EXPECT_EQ(formatOf("a").foreground().color(), QColor(0x11, 0x11, 0x11));
  EXPECT_EQ(formatOf("b").font().pixelSize(), 13);
  EXPECT_EQ(formatOf("b").foreground().color(), QColor(0x66, 0x66, 0x66));
  EXPECT_EQ(doc.document->blockCount(), 2);

  // White space between blocks, as Markdown writes it, opens no blocks of its own.
  HtmlDocument list = buildHtmlDocument(QStringLiteral("<ul>\n<li>a</li>\n<li>b</li>\n</ul>\n<p>c</p>\n"), options);
  EXPECT_EQ(list.document->blockCount(), 3);
  EXPECT_EQ(list.document->toPlainText(), QStringLiteral("• a\n• b\nc"));
}

}  // namespace
}  // namespace korvel::xboard::html
