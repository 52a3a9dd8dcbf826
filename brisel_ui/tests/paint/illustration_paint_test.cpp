#include "brisel_ui/paint/illustration_paint.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "brisel_ui/icons/glyphs.h"

namespace brisel::illustration {
namespace {

TEST(IllustrationFrame, EveryEntranceEndsOnTheFinishedPicture) {
  for (const Entrance entrance : {Entrance::spin, Entrance::morph, Entrance::orbit}) {
    const Frame f = frameAt(entrance, 1, 4);
    EXPECT_EQ(f.morph, 1);
    EXPECT_NEAR(f.shapeScale, 1, 1e-12);
    EXPECT_NEAR(f.shapeRotation, 0, 1e-12);
    EXPECT_EQ(f.glyphOpacity, 1);
    EXPECT_EQ(f.glyphFill, 1);
    EXPECT_NEAR(f.glyphOffset, 0, 1e-12);
    EXPECT_NEAR(f.glyphScale, 1, 1e-12);
    ASSERT_EQ(f.accents.size(), 4u);
    for (const AccentFrame& a : f.accents) {
      EXPECT_EQ(a.scale, 1);
      EXPECT_EQ(a.radial, 1);
      EXPECT_NEAR(a.angleOffset, 0, 1e-12);
      EXPECT_NEAR(a.rotationOffset, 0, 1e-12);
    }
  }
}

TEST(IllustrationFrame, AccentsComeInTheirOwnOrder) {
  // spin and orbit: first accent first; morph: last accent first.
  const Frame spin = frameAt(Entrance::spin, 0.45, 3);
  EXPECT_GT(spin.accents[0].scale, 0);
  EXPECT_EQ(spin.accents[2].scale, 0);
  const Frame morph = frameAt(Entrance::morph, 0.5, 3);
  EXPECT_EQ(morph.accents[0].scale, 0);
  EXPECT_GT(morph.accents[2].scale, 0);
  EXPECT_LT(frameAt(Entrance::morph, 0.3, 3).morph, 1) << "the blob morphs from the circle";
  EXPECT_EQ(frameAt(Entrance::orbit, 0, 3).glyphScale, 0);
}

TEST(IllustrationData, EightAccentSetsAndFourShapes) {
  ASSERT_EQ(accentSets().size(), 8u);
  EXPECT_EQ(accentSets()[0].size(), 3u);
  EXPECT_EQ(accentSets()[7][3].kind, AccentKind::dash);
  EXPECT_DOUBLE_EQ(accentSets()[7][3].rotation, 1.4);
  EXPECT_EQ(blobShapes().size(), 4u);
}

TEST(IllustrationPainting, EveryShapeAndEntrancePaints) {
  const Glyph& glyph = *glyphs::alert();
  for (int shape = 0; shape < 4; ++shape)
    for (const Entrance entrance : {Entrance::spin, Entrance::morph, Entrance::orbit})
      for (const double t : {0.0, 0.3, 1.0}) {
        QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        paintIllustration(painter, 120, shape, glyph, Color(0xFF3050A0), accentSets()[1], entrance, t);
        painter.end();
        if (t == 1) {
          EXPECT_GT(qAlpha(image.pixel(60, 60)), 0) << shape;
        }
      }
}

}  // namespace
}  // namespace brisel::illustration
