#include "brisel_ui/glass/liquid_glass_capture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brisel {
namespace {

GlassCaptureRequest request(QRectF device, double blur, double dpr = 1) {
  GlassCaptureRequest r;
  r.style.blur = blur;
  r.style.refraction = 0;
  r.device = device;
  r.hostRect = QRectF(0, 0, 4000, 4000);
  r.devicePixelRatio = dpr;
  return r;
}

TEST(GlassCapturePlan, DownsamplesByHalfTheBlurAndCompensatesTheSigma) {
  const auto planned = planGlassCapture(request(QRectF(100, 100, 200, 100), 2, 2));
  ASSERT_TRUE(planned);
  EXPECT_EQ(planned->plan.pixelScale, 1);
  EXPECT_DOUBLE_EQ(planned->plan.sigma, std::sqrt(4 - 0.25));
  EXPECT_EQ(planned->plan.captureBlur, 2);
  // m = 2, l = 0: sampled 5 around the pane, captured 3 m + 2 = 8 around it.
  EXPECT_EQ(planned->sampleRect, QRectF(95, 95, 210, 110));
  EXPECT_EQ(planned->plan.captureRect, QRectF(92, 92, 216, 116));
  EXPECT_EQ(planned->plan.pixelSize, QSize(216, 116));
}

TEST(GlassCapturePlan, NoCaptureIsLongerThan2048Pixels) {
  const auto planned = planGlassCapture(request(QRectF(2, 2, 2996, 10), 0, 1.5));
  ASSERT_TRUE(planned);
  // 3000 logical pixels at 1.5: downsampled 3 times.
  EXPECT_EQ(planned->plan.pixelScale, 0.5);
  EXPECT_EQ(planned->plan.pixelSize.width(), 1500);
  EXPECT_EQ(planned->plan.sigma, 0);
  EXPECT_EQ(planned->plan.captureBlur, 0.5);
}

TEST(GlassCapturePlan, RefractionAndMarginsWidenTheCapture) {
  GlassCaptureRequest r = request(QRectF(500, 500, 100, 100), 0);
  r.style.refraction = -10;
  r.style.sampleMargin = 4;
  r.style.sampleSpread = 2;
  const auto planned = planGlassCapture(r);
  ASSERT_TRUE(planned);
  // l = 14, m = 2: sampled 19 around, captured 22 around.
  EXPECT_EQ(planned->sampleRect, QRectF(481, 481, 138, 138));
  EXPECT_EQ(planned->plan.captureRect, QRectF(478, 478, 144, 144));
  // The host cuts what lies outside it.
  r.device = QRectF(-50, 10, 100, 100);
  EXPECT_EQ(planGlassCapture(r)->plan.captureRect.left(), 0);
}

TEST(GlassCapturePlan, FailsForPanesOffTheHostEmptyOrScaledAway) {
  EXPECT_FALSE(planGlassCapture(request(QRectF(4000, 0, 10, 10), 2)));
  EXPECT_FALSE(planGlassCapture(request(QRectF(10, 10, 0, 40), 2)));
  GlassCaptureRequest scaled = request(QRectF(10, 10, 40, 40), 2);
  scaled.scale = 0;
  EXPECT_FALSE(planGlassCapture(scaled));
}

TEST(GlassCapturePlan, AHeldPaneKeepsItsPlanWhileItFits) {
  GlassCaptureRequest r = request(QRectF(100, 100, 50, 50), 9);
  r.hold = QRectF(0, 0, 400, 400);
  const auto first = planGlassCapture(r);
  ASSERT_TRUE(first);
  // Blur down by less than 10 % at the same pixel scale, still inside the capture.
  r.style.blur = 8.5;
  EXPECT_EQ(planGlassCapture(r, first->plan)->plan, first->plan);
  // Down by more than 10 %: a new plan.
  r.style.blur = 8.1;
  EXPECT_NE(planGlassCapture(r, first->plan)->plan, first->plan);
  // Moved past the captured area: a new plan.
  r.style.blur = 8.5;
  r.device = QRectF(180, 100, 50, 50);
  EXPECT_NE(planGlassCapture(r, first->plan)->plan, first->plan);
  // Captured over its whole hold, the pane keeps its plan anywhere in it.
  r.wholeHold = true;
  r.device = QRectF(100, 100, 50, 50);
  const auto whole = planGlassCapture(r);
  ASSERT_TRUE(whole);
  EXPECT_TRUE(whole->plan.captureRect.contains(QRectF(0, 0, 400, 400)));
  for (const QRectF device : {QRectF(0, 0, 50, 50), QRectF(350, 350, 50, 50), QRectF(180, 300, 60, 40)}) {
    r.device = device;
    EXPECT_EQ(planGlassCapture(r, whole->plan)->plan, whole->plan) << device.x() << "," << device.y();
  }
  // Without a hold the previous plan is never reused.
  GlassCaptureRequest free = request(QRectF(100, 100, 50, 50), 7.6);
  const GlassCapturePlan other{.sigma = 100, .captureBlur = 1, .captureRect = QRectF(0, 0, 4000, 4000),
                               .pixelSize = QSize(1, 1), .pixelScale = planGlassCapture(free)->plan.pixelScale};
  EXPECT_NE(planGlassCapture(free, other)->plan, other);
}

TEST(GlassCaptureStyle, StandardQualityDropsHazeAndSteadyFrostUndoesTheScale) {
  LiquidGlassStyle s;
  s.blur = 10;
  s.haze = 0.5;
  s.hazeBlur = 24;
  s.sampleMargin = 3;
  const LiquidGlassStyle standard = styleForCapture(s, LiquidGlassQuality::standard, false, 1);
  EXPECT_EQ(standard.blur, 24);
  EXPECT_EQ(standard.haze, 0);
  EXPECT_EQ(standard.hazeBlur, 0);
  EXPECT_EQ(standard.sampleMargin, 0);
  EXPECT_EQ(styleForCapture(s, LiquidGlassQuality::ultra, false, 2), s);
  const LiquidGlassStyle steady = styleForCapture(s, LiquidGlassQuality::ultra, true, 2);
  EXPECT_EQ(steady.blur, 5);
  EXPECT_EQ(steady.hazeBlur, 12);
}

TEST(GlassLevels, OverlappingPanesStackUnlessTheyShareAGroup) {
  const QRectF a(0, 0, 100, 100), b(50, 50, 100, 100), far(500, 500, 10, 10);
  int token = 0;
  struct Case {
    const char* name;
    std::vector<GlassLevelInput> panes;
    std::vector<int> levels;
  };
  const Case cases[] = {
      {"apart", {{a, a, nullptr}, {far, far, nullptr}}, {0, 0}},
      {"later sees earlier", {{a, a, nullptr}, {b, b, nullptr}}, {0, 1}},
      {"one group", {{a, a, &token}, {b, b, &token}}, {0, 0}},
      {"chain", {{a, a, nullptr}, {b, b, nullptr}, {b, b, nullptr}}, {0, 1, 2}},
      // Touching edges do not overlap.
      {"touching", {{a, a, nullptr}, {QRectF(100, 0, 10, 10), QRectF(100, 0, 10, 10), nullptr}}, {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(glassLevels(c.panes), c.levels) << c.name;
}

TEST(GlassAtlas, CapturesShareABandPerSigmaAndBandsRoundUpTo32) {
  const auto plan = [](double sigma, int w, int h) {
    return GlassCapturePlan{.sigma = sigma, .captureBlur = 0, .captureRect = {}, .pixelSize = QSize(w, h), .pixelScale = 1};
  };
  const GlassAtlasLayout layout = layoutGlassAtlas({plan(2, 50, 20), plan(0, 10, 10), plan(2, 70, 30), plan(0, 5, 5)});
  ASSERT_EQ(layout.bands.size(), 3u);
  EXPECT_EQ(layout.bands[0].captures, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(layout.bands[0].rect, QRect(0, 0, 96, 64));
  EXPECT_EQ(layout.bands[1].rect, QRect(0, 64, 32, 32));
  EXPECT_EQ(layout.bands[2].rect, QRect(0, 96, 32, 32));
  EXPECT_EQ(layout.slotRects[0], QRect(0, 0, 50, 20));
  EXPECT_EQ(layout.slotRects[2], QRect(0, 20, 70, 30));
  EXPECT_EQ(layout.slotRects[3], QRect(0, 96, 5, 5));
  EXPECT_EQ(layout.size, QSize(96, 128));
}

TEST(GlassSlot, MapsCapturePixelsOntoThePane) {
  const GlassCapturePlan plan{.sigma = 1, .captureBlur = 1, .captureRect = QRectF(90, 40, 120, 80),
                              .pixelSize = QSize(60, 40), .pixelScale = 0.5};
  const auto slot = glassSlotOf(1, 1, 100, 50, QRectF(0, 0, 100, 60), plan, QRect(0, 32, 60, 40));
  // The pane's top-left lies 10 right and 10 below the capture's: 5 pixels in, at row 32.
  EXPECT_DOUBLE_EQ(slot[0], -(5 + 0.0) / 0.5);
  EXPECT_DOUBLE_EQ(slot[1], -(5 + 32.0) / 0.5);
  EXPECT_DOUBLE_EQ(slot[2], 2);
  EXPECT_DOUBLE_EQ(slot[3], 2);
  const double clamp[] = {0.5, 32.5, 59.5, 71.5};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(slot[4 + i], clamp[i]);
  // Pixel u = 5 (the pane's left edge) lands at pane x = 0.
  EXPECT_DOUBLE_EQ(5 * slot[2] + slot[0], 0);

  const auto block = glassBackdropBlock(slot, 2, 1, 1.5, std::nullopt, 0.7, Color(0x40ff0000));
  EXPECT_EQ(block[8], 0.5);
  EXPECT_EQ(block[9], 1.5);
  const double noHaze[] = {0, 0, 1, 1, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < 9; ++i) EXPECT_EQ(block[10 + i], noHaze[i]) << i;
  EXPECT_EQ(block[19], 1);
  EXPECT_EQ(block[22], 0x40 / 255.0);
  EXPECT_EQ(glassBackdropBlock(slot, 1, 1, 1, slot, 0.7, Color())[18], 0.7);
}

TEST(GlassBlur, SpreadsWithinItsRegionOnly) {
  QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  image.setPixel(10, 10, qRgba(255, 255, 255, 255));
  gaussianBlur(image, QRect(0, 0, 20, 20), 2);
  EXPECT_LT(qAlpha(image.pixel(10, 10)), 255);
  EXPECT_GT(qAlpha(image.pixel(12, 10)), 0);
  EXPECT_EQ(qAlpha(image.pixel(25, 10)), 0);
  // Its total is kept (within rounding).
  int total = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) total += qAlpha(image.pixel(x, y));
  EXPECT_NEAR(total, 255, 30);
}

TEST(GlassBlur, ABlackMaskBlursItsAlphaAsAnyColourWould) {
  // A shadow's mask is black: its alpha alone is summed, and must come out as the alpha of
  // the same mask in white, which goes through every channel.
  QImage black(37, 23, QImage::Format_ARGB32_Premultiplied);
  QImage white(black.size(), black.format());
  for (int y = 0; y < black.height(); ++y)
    for (int x = 0; x < black.width(); ++x) {
      const int a = (x * 37 + y * 101) % 256 * int(x > 8 && y > 5);
      black.setPixel(x, y, qRgba(0, 0, 0, a));
      white.setPixel(x, y, qRgba(a, a, a, a));
    }
  for (const double sigma : {0.6, 3.4}) {
    QImage b = black, w = white;
    gaussianBlur(b, QRect(2, 1, 33, 21), sigma);
    gaussianBlur(w, QRect(2, 1, 33, 21), sigma);
    for (int y = 0; y < b.height(); ++y)
      for (int x = 0; x < b.width(); ++x) {
        ASSERT_EQ(qAlpha(b.pixel(x, y)), qAlpha(w.pixel(x, y))) << sigma << " at " << x << "," << y;
        ASSERT_EQ(b.pixel(x, y) & 0xffffffu, 0u);
      }
  }
}

}  // namespace
}  // namespace brisel
