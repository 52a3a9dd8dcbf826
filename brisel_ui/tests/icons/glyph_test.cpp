#include "brisel_ui/icons/glyph.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "brisel_ui/icons/glyphs.h"

namespace brisel {
namespace {

constexpr Color kBlack(0xff000000);

QImage paint(const Glyph& glyph, double fill, Color color = kBlack, int size = 96) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paintGlyph(painter, glyph, QSizeF(size, size), fill, color);
  return image;
}

// The box of pixels with any coverage, in grid units.
QRectF inkBounds(const QImage& image, int threshold = 0) {
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > threshold) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  if (right < 0) return {};
  const double unit = image.width() / 24.0;
  return QRectF(left / unit, top / unit, (right + 1 - left) / unit, (bottom + 1 - top) / unit);
}

int alphaAt(const QImage& image, QPointF grid) {
  const double unit = image.width() / 24.0;
  return qAlpha(image.pixel(int(grid.x() * unit), int(grid.y() * unit)));
}

TEST(GlyphPolyline, CornersRoundAtMostHalfOfEachEdge) {
  // The corner at (10, 0) asks for 100 but its edges are 10 and 4 long.
  const QPainterPath open = glyphPolylinePath({{0, 0, 0}, {10, 0, 100}, {10, 4, 0}}, false);
  ASSERT_GE(open.elementCount(), 4);
  EXPECT_EQ(QPointF(open.elementAt(1)), QPointF(5, 0));
  EXPECT_EQ(QPointF(open.elementAt(open.elementCount() - 2)), QPointF(10, 2));
  EXPECT_EQ(open.currentPosition(), QPointF(10, 4));
  // Sharp corners keep the vertex itself; a closed outline starts after vertex 0's corner.
  const QPainterPath closed = glyphPolylinePath({{0, 0, 2}, {10, 0, 0}, {10, 10, 0}}, true);
  EXPECT_EQ(QPointF(closed.elementAt(0)), QPointF(2, 0));
  EXPECT_TRUE(closed.contains(QPointF(9, 1)));
  EXPECT_FALSE(closed.contains(QPointF(0.2, 0.1)));
}

TEST(GlyphPainter, DetailsYieldToTheFillAndComeBackAsHoles) {
  // A box with a filled dot in its middle.
  const GlyphPtr glyph = makeGlyph({GlyphShape(GlyphRole::body, false, GlyphBox{3, 3, 21, 21, 3}),
                                    GlyphShape(GlyphRole::detail, true, GlyphCircle{12, 12, 4})});
  const QPointF centre(12, 12);
  EXPECT_EQ(alphaAt(paint(*glyph, 0), centre), 255);  // the dot drawn
  EXPECT_EQ(alphaAt(paint(*glyph, 0.5), centre), 0);  // half filled from the edge, no dot
  EXPECT_EQ(alphaAt(paint(*glyph, 0.5), QPointF(6, 12)), 255);
  EXPECT_EQ(alphaAt(paint(*glyph, 1), centre), 0);    // a hole in the solid body
  EXPECT_EQ(alphaAt(paint(*glyph, 1), QPointF(6, 12)), 255);

  // At 0.25 a filled detail is drawn at half scale about its centre.
  const GlyphPtr dot = makeGlyph({GlyphShape(GlyphRole::detail, true, GlyphCircle{12, 12, 4})});
  EXPECT_TRUE(inkBounds(paint(*dot, 0.5)).isEmpty());
  const QRectF half = inkBounds(paint(*dot, 0.25), 128);
  EXPECT_NEAR(half.width(), 4, 0.35);
  EXPECT_NEAR(half.center().x(), 12, 0.2);
}

TEST(GlyphPainter, LinesThickenWithTheFill) {
  const GlyphPtr bar = makeGlyph({GlyphShape(GlyphRole::line, false, GlyphPolyline{{{4, 12, 0}, {20, 12, 0}}, false})});
  EXPECT_NEAR(inkBounds(paint(*bar, 0), 128).height(), 1.8, 0.3);
  EXPECT_NEAR(inkBounds(paint(*bar, 1), 128).height(), 2.2, 0.3);
}

TEST(GlyphPainter, ATranslucentColourBlendsOnceWithoutDarkerOverlaps) {
  const GlyphPtr cross = makeGlyph({GlyphShape(GlyphRole::line, false, GlyphPolyline{{{4, 12, 0}, {20, 12, 0}}, false}),
                                    GlyphShape(GlyphRole::line, false, GlyphPolyline{{{12, 4, 0}, {12, 20, 0}}, false})});
  const QImage opaque = paint(*cross, 0);
  const QImage half = paint(*cross, 0, kBlack.withAlpha(128));
  int worst = 0;
  for (int y = 0; y < opaque.height(); ++y)
    for (int x = 0; x < opaque.width(); ++x)
      worst = std::max(worst, std::abs(qAlpha(half.pixel(x, y)) - qAlpha(opaque.pixel(x, y)) * 128 / 255));
  EXPECT_LE(worst, 2);
  EXPECT_LE(alphaAt(half, QPointF(12, 12)), 129);
}

TEST(StartToggleGlyph, ATriangleAtRestAndTwoBarsOnTheWayToPause) {
  EXPECT_EQ(startToggleGlyph(0)->shapes.size(), 1u);
  EXPECT_EQ(startToggleGlyph(1e-6)->shapes.size(), 2u);
  // At 1 the bars stand upright, one each side of the middle.
  const GlyphPtr pause = startToggleGlyph(1);
  const QRectF first = pause->shapes[0].outline().boundingRect();
  const QRectF second = pause->shapes[1].outline().boundingRect();
  EXPECT_LT(first.width(), first.height());
  EXPECT_NEAR(first.width(), 2.2, 0.01);
  EXPECT_NEAR(first.center().y(), 12, 0.01);
  EXPECT_NEAR(first.center().x() + second.center().x(), 24, 0.01);
  EXPECT_FALSE(pause->matchTextDirection);
}

TEST(KitGlyphs, AsTheKitDefinesThem) {
  EXPECT_TRUE(glyphs::chevron()->matchTextDirection);
  EXPECT_TRUE(glyphs::sidebarToggle(0)->matchTextDirection);
  EXPECT_FALSE(glyphs::check()->matchTextDirection);
  EXPECT_FALSE(glyphs::search()->matchTextDirection);
  struct Case {
    double t, divider, lineEnd;
  };
  for (const Case c : {Case{0, 8.5, 6.0}, Case{1, 11.5, 9.0}}) {
    const GlyphPtr glyph = glyphs::sidebarToggle(c.t);
    ASSERT_EQ(glyph->shapes.size(), 5u);
    EXPECT_DOUBLE_EQ(glyph->shapes[1].outline().boundingRect().left(), c.divider);
    for (std::size_t i = 2; i < 5; ++i) EXPECT_DOUBLE_EQ(glyph->shapes[i].outline().boundingRect().right(), c.lineEnd);
  }
  EXPECT_EQ(glyphs::kindGlyph(7), glyphs::kindGlyph(9));
  EXPECT_EQ(glyphs::kindGlyph(18), glyphs::kindGlyph(400));
  EXPECT_NE(glyphs::kindGlyph(8), glyphs::kindGlyph(9));
  // Every kind glyph has something to draw, its paths included.
  for (std::size_t i = 0; i < glyphs::kKindGlyphCount; ++i)
    for (const GlyphShape& shape : glyphs::kindGlyph(i)->shapes) EXPECT_FALSE(shape.outline().isEmpty()) << i;
  // Malformed path data draws nothing rather than failing.
  EXPECT_TRUE(GlyphShape(GlyphRole::line, false, GlyphPath{"M1 2 L"}).outline().isEmpty());
}

}  // namespace
}  // namespace brisel
