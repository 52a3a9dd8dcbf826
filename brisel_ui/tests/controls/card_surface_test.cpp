#include "brisel_ui/controls/card_surface.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace brisel {
namespace {

ChildMeasure fixedChild(QSizeF size) {
  return [size](const BoxConstraints& c) { return c.constrain(size); };
}

TEST(CardSurfaceLayout, ASmallSurfaceIsCentredInItsTapTarget) {
  const CardSurfaceGeometry g{.padding = QMarginsF(4, 4, 4, 4), .minSize = QSizeF(44, 44), .tightChild = false};
  const CardSurfaceLayout layout = layoutCardSurface(BoxConstraints{}, g, fixedChild({12, 12}));
  EXPECT_EQ(layout.size, QSizeF(44, 44));
  EXPECT_EQ(layout.surfaceRect, QRectF(12, 12, 20, 20));
  EXPECT_EQ(layout.childOffset, QPointF(16, 16));
  // Laid out in the box its hint asks for, the margin stays.
  EXPECT_EQ(layoutCardSurfaceIn({44, 44}, g, fixedChild({12, 12})).surfaceRect, QRectF(12, 12, 20, 20));
  // Stretched wider, the surface fills the width and keeps the margin only where it needs one.
  EXPECT_EQ(layoutCardSurfaceIn({100, 44}, g, fixedChild({12, 12})).surfaceRect, QRectF(0, 12, 100, 20));
}

TEST(CardSurfaceLayout, WithoutAChildOnlyThePaddingAndFloorsCount) {
  const CardSurfaceGeometry g{.padding = QMarginsF(8, 2, 8, 2),
                              .sizeConstraints = {30, BoxConstraints::kInfinity, 0, BoxConstraints::kInfinity},
                              .minSize = QSizeF(0, 10)};
  EXPECT_EQ(layoutCardSurface(BoxConstraints{}, g, nullptr).size, QSizeF(30, 10));
  EXPECT_EQ(cardSurfaceIntrinsic(false, 100, g, nullptr), 30);
  EXPECT_EQ(cardSurfaceIntrinsic(true, 100, g, nullptr), 10);
  // With a child: its intrinsic size at the other axis less the padding, plus the padding.
  EXPECT_EQ(cardSurfaceIntrinsic(false, 40, g, [](double h) { return h * 2; }), 2 * 36 + 16);
}

TEST(CardSurfaceLayout, TightAndLooseChildren) {
  const BoxConstraints box = BoxConstraints::tight({100, 40});
  CardSurfaceGeometry g{.padding = QMarginsF(10, 5, 10, 5)};
  EXPECT_EQ(layoutCardSurface(box, g, fixedChild({20, 10})).childSize, QSizeF(80, 30));
  g.tightChild = false;
  const CardSurfaceLayout loose = layoutCardSurface(box, g, fixedChild({20, 10}));
  EXPECT_EQ(loose.childSize, QSizeF(20, 10));
  EXPECT_EQ(loose.childOffset, QPointF(40, 15));
}

TEST(CardSurfacePaint, TheTintFadesLightLayersAndLiftsDarkOnesTowardWhite) {
  QImage layer(2, 1, QImage::Format_ARGB32_Premultiplied);
  layer.setPixel(0, 0, qRgba(100, 0, 200, 255));
  layer.setPixel(1, 0, qRgba(0, 0, 0, 0));
  QImage light = layer.copy();
  EXPECT_NEAR(applyTintEffect(light, Brightness::light, 1), 0.75, 1e-9);
  EXPECT_EQ(light.pixel(0, 0), layer.pixel(0, 0));
  QImage dark = layer.copy();
  EXPECT_EQ(applyTintEffect(dark, Brightness::dark, 1), 1);
  const QRgb lifted = dark.pixel(0, 0);
  EXPECT_NEAR(qRed(lifted), 0.8 * 100 + 51, 1);
  EXPECT_NEAR(qGreen(lifted), 51, 1);
  EXPECT_EQ(qAlpha(lifted), 255);
  EXPECT_EQ(qAlpha(dark.pixel(1, 0)), 0);  // transparent stays transparent
}

TEST(CardSurfacePaint, BorderSidesInterpolateAndVanish) {
  const BorderSide a{Color(0xFF000000), 2, -1};
  EXPECT_EQ(lerpBorderSide(a, std::nullopt, 0), a);
  EXPECT_EQ(lerpBorderSide(a, std::nullopt, 1), std::nullopt);
  const auto half = lerpBorderSide(std::nullopt, a, 0.5);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->width, 1);
  EXPECT_EQ(half->color.alpha(), 128);
}

}  // namespace
}  // namespace brisel
