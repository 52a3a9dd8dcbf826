// The panel's HTML tree: parsing by the HTML5 rules and serializing back.

#include <gtest/gtest.h>

#include "korvel_app/xboard/html/html_tree.h"

namespace korvel::xboard::html {
namespace {

TEST(HtmlSerializer, WritesFragmentsBackAsTheParserReadsThem) {
  const struct {
    const char* input;
    const char* output;
  } cases[] = {
      // Void elements get no end tag, even when written with one or self-closed.
      {"<p>a<br/>b<img src=x.png></img></p>", "<p>a<br>b<img src=\"x.png\"></p>"},
      // Raw text stays as written; text elsewhere is escaped.
      {"<style>a > b { x: \"&\" }</style><p>1 &lt; 2 &amp; 3 > 0</p>",
       "<style>a > b { x: \"&\" }</style><p>1 &lt; 2 &amp; 3 &gt; 0</p>"},
      // Quotes and ampersands inside attribute values.
      {"<a title='say \"hi\" &amp; go' href=\"?a=1&b=2\">x</a>",
       "<a title=\"say &quot;hi&quot; &amp; go\" href=\"?a=1&amp;b=2\">x</a>"},
      // SVG keeps its own case of attributes and elements.
      {"<svg VIEWBOX=\"0 0 4 4\"><lineargradient id=g></lineargradient><path d=\"M0 0\"/></svg>",
       "<svg viewBox=\"0 0 4 4\"><linearGradient id=\"g\"></linearGradient><path d=\"M0 0\"></path></svg>"},
      // A no-break space is written as its entity; unknown tags pass.
      {"<p>a\u00a0b<xb-device-help></xb-device-help></p>", "<p>a&nbsp;b<xb-device-help></xb-device-help></p>"},
  };
  for (const auto& c : cases) {
    auto tree = parseHtmlFragment(QString::fromUtf8(c.input));
    const QString once = serializeChildren(*tree);
    EXPECT_EQ(once, QString::fromUtf8(c.output)) << c.input;
    // The serialized form reads back to the same tree.
    EXPECT_EQ(serializeChildren(*parseHtmlFragment(once)), once) << c.input;
  }
}

TEST(HtmlTree, FindsElementsAndChangesTheTree) {
  auto tree = parseHtmlFragment(QStringLiteral("<div class=' a  b'><p>one <b>two</b></p><p>three</p></div>"));
  const auto paragraphs = tree->elementsByTag(QStringLiteral("p"));
  ASSERT_EQ(paragraphs.size(), 2u);
  EXPECT_EQ(paragraphs[0]->textContent(), QStringLiteral("one two"));
  EXPECT_EQ(tree->firstByTag(QStringLiteral("div"))->classList(), (QStringList{"a", "b"}));
  EXPECT_EQ(tree->firstByTag(QStringLiteral("b"))->parent(), paragraphs[0]);

  paragraphs[0]->insertAfter(paragraphs[0]->children().front().get(), HtmlNode::element(QStringLiteral("i")));
  paragraphs[1]->setAttribute(QStringLiteral("id"), QStringLiteral("x"));
  tree->firstByTag(QStringLiteral("div"))->removeChild(paragraphs[1]);
  EXPECT_EQ(serializeChildren(*tree), QStringLiteral("<div class=\" a  b\"><p>one <i></i><b>two</b></p></div>"));
}

TEST(HtmlTree, ParsesAWholeDocumentWithItsHeadAndBody) {
  auto tree = parseHtmlDocument(QStringLiteral("<title>t</title><p>x"));
  ASSERT_NE(tree->firstByTag(QStringLiteral("html")), nullptr);
  EXPECT_EQ(tree->firstByTag(QStringLiteral("title"))->textContent(), QStringLiteral("t"));
  EXPECT_EQ(serializeChildren(*tree->firstByTag(QStringLiteral("body"))), QStringLiteral("<p>x</p>"));
}

// Outside input may nest far deeper than any walk's stack allows: below a fixed depth the
// elements follow one another, in document order, inside the deepest element kept.
TEST(HtmlTree, KeepsDeeplyNestedInputWithinABoundedDepth) {
  QString deep;
  for (int i = 0; i < 3000; ++i) deep += QStringLiteral("<div><b>%1</b>").arg(i);
  for (const bool wholeDocument : {false, true}) {
    auto tree = wholeDocument ? parseHtmlDocument(deep) : parseHtmlFragment(deep);
    int deepest = 0;
    int divs = 0;
    std::vector<std::pair<const HtmlNode*, int>> pending{{tree.get(), 0}};
    while (!pending.empty()) {
      const auto [node, depth] = pending.back();
      pending.pop_back();
      deepest = std::max(deepest, depth);
      divs += node->is(QStringLiteral("div"));
      for (const auto& child : node->children()) pending.emplace_back(child.get(), depth + 1);
    }
    EXPECT_LE(deepest, 258) << wholeDocument;
    EXPECT_EQ(divs, 3000) << wholeDocument;
    // Every number, in order.
    QString expected;
    for (int i = 0; i < 3000; ++i) expected += QString::number(i);
    EXPECT_EQ(tree->textContent(), expected) << wholeDocument;
  }
}

}  // namespace
}  // namespace korvel::xboard::html
