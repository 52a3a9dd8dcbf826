// Readable text colours over the panel's backgrounds.

#include <gtest/gtest.h>

#include "korvel_app/xboard/html/readable_color.h"

namespace korvel::xboard::html {
namespace {

TEST(ContrastRatioOver, MeasuresTheForegroundAsDrawnOverTheBackground) {
  EXPECT_NEAR(contrastRatioOver(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(contrastRatioOver(Qt::white, Qt::white), 1.0, 1e-9);
  // A fully transparent black over white is white over white.
  EXPECT_NEAR(contrastRatioOver(QColor(0, 0, 0, 0), Qt::white), 1.0, 1e-9);
  EXPECT_NEAR(contrastRatioOver(QColor(0x77, 0x77, 0x77), Qt::white), 4.478, 1e-3);
}

TEST(EnsureReadableColor, KeepsReadableColoursAndMovesOthersTheLeastLightness) {
  EXPECT_EQ(ensureReadableColor(Qt::black, Qt::white), QColor(Qt::black));

  // Mid grey on a slightly lighter grey: a darker grey, the nearest lightness that reaches 4.6.
  const QColor background(0xB0, 0xB0, 0xB0);
  const QColor corrected = ensureReadableColor(QColor(0x90, 0x90, 0x90), background);
  EXPECT_LT(corrected.lightness(), 0x90);
  EXPECT_EQ(corrected.red(), corrected.green());
  EXPECT_EQ(corrected.green(), corrected.blue());
  EXPECT_GE(contrastRatioOver(corrected, background), 4.6);
  EXPECT_LT(contrastRatioOver(QColor(corrected.red() + 1, corrected.red() + 1, corrected.red() + 1), background), 4.6);

  // A blue keeps its hue on a light surface.
  const QColor blue = ensureReadableColor(QColor(0x60, 0x90, 0xFF), Qt::white);
  EXPECT_NEAR(blue.hslHue(), QColor(0x60, 0x90, 0xFF).hslHue(), 2);
  EXPECT_GE(contrastRatioOver(blue, Qt::white), 4.6);
}

TEST(EnsureReadableColor, FallsBackToBlackWhereNoLightnessReaches) {
  // On this mid grey neither end of any hue reaches 4.6, and black reaches 4.5.
  const QColor grey(0x76, 0x75, 0x76);
  ASSERT_LT(contrastRatioOver(Qt::white, grey), 4.6);
  ASSERT_LT(contrastRatioOver(Qt::black, grey), 4.6);
  ASSERT_GE(contrastRatioOver(Qt::black, grey), 4.5);
  for (const QColor& foreground : {QColor(0x80, 0x20, 0x20), QColor(0x70, 0x70, 0x70), QColor(0x20, 0x60, 0xE0)}) {
    EXPECT_EQ(ensureReadableColor(foreground, grey), QColor(Qt::black)) << foreground.name().toStdString();
  }
}

}  // namespace
}  // namespace korvel::xboard::html
