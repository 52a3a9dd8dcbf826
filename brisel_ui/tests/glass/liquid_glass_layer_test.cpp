#include "brisel_ui/glass/liquid_glass_layer.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "brisel_ui/glass/liquid_glass_geometry.h"

namespace brisel::detail {
namespace {

// Every number gets its own value, so a slip of one place shows.
LiquidGlassStyle numberedStyle() {
  LiquidGlassStyle s;
  s.tint = Color(0x80336699);
  s.tone = 0.4;
  s.blur = 3;
  s.haze = 0.25;
  s.hazeBlur = 9;
  s.refraction = 61;
  s.bezel = 21;
  s.saturation = 1.7;
  s.brightness = 1.2;
  s.highlight = 0.55;
  s.edgeWidth = 1.4;
  s.paramA = 101;
  s.paramB = 102;
  s.paramC = 103;
  s.paramD = 104;
  s.sampleMargin = 5;
  s.sampleSpread = 6;
  s.shade = 0.7;
  s.shadeEnd = 0.9;
  return s;
}

LiquidGlassLayer numberedLayer() {
  LiquidGlassLayer layer;
  layer.rect = QRectF(12, 7, 160, 48);
  layer.radii = CornerRadii{10, 11, 12, 13};
  layer.style = numberedStyle();
  layer.glow = LiquidGlassGlow{QPointF(31, 32), 33, 0.16, 0.5};
  layer.rim = LiquidGlassRim{0.1, 0.2, 0.3, 0.8};
  return layer;
}

TEST(GlassUniforms, PackTheTwoHundredEightyOneValuesInOrder) {
  const LiquidGlassLayer layer = numberedLayer();
  GlassBackdropBlock backdrop;
  for (std::size_t i = 0; i < backdrop.size(); ++i) backdrop[i] = 1000 + double(i);
  const LiquidGlassStyle& s = layer.style;
  const GlassUniforms u = layer.uniforms(QSize(96, 64), backdrop, s);

  const std::pair<std::size_t, double> values[] = {
      {0, 96},          {1, 64},          {2, -12},          {3, -7},           {4, 1},           {5, 1},
      {31, 21},         {32, 3},          {33, 10},          {34, 11},          {35, 12},         {36, 13},
      {29, 160},        {30, 48},         {85, 61},          {86, 1.7},         {87, 1.2},        {88, 0x33 / 255.0},
      {89, 0x66 / 255.0}, {90, 0x99 / 255.0}, {91, 0x80 / 255.0}, {92, 0.55},   {93, 1.4},        {94, 104},
      {95, 31},         {96, 32},         {97, 0.16},        {98, 0.4},         {99, 33},         {100, 0.5},
      {101, 0.7},       {102, 5},         {103, 6},          {104, 101},        {105, 102},       {106, 103},
      {107, 0.9},       {108, 0}};
  for (const auto& [index, value] : values) EXPECT_DOUBLE_EQ(u[index], value) << "index " << index;
  for (std::size_t i = 0; i < 23; ++i) EXPECT_EQ(u[6 + i], 1000 + double(i)) << "index " << 6 + i;
  const auto corners = cornerUniforms(QSizeF(160, 48), layer.radii);
  for (std::size_t i = 0; i < 48; ++i) EXPECT_EQ(u[37 + i], corners[i]) << "index " << 37 + i;
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(u[109 + i], 0) << "index " << 109 + i;
  const auto shine = rimShineUniforms(*layer.rim, QSizeF(160, 48), 10);
  for (std::size_t i = 0; i < 40; ++i) EXPECT_EQ(u[173 + i], shine[i]) << "index " << 173 + i;
  for (std::size_t i = 0; i < 68; ++i) EXPECT_EQ(u[213 + i], 0) << "index " << 213 + i;
}

TEST(GlassUniforms, ShapeKindProfileAndShineFollowTheLayer) {
  LiquidGlassLayer layer = numberedLayer();
  layer.rim.reset();
  layer.style.shadeEnd.reset();
  auto u = layer.shapeUniforms(layer.style);
  EXPECT_EQ(u[107 - 29], 0.7);  // `shade` in place of an absent end
  for (std::size_t i = 173; i < 213; ++i) EXPECT_EQ(u[i - 29], 0) << i;

  auto path = std::make_shared<QPainterPath>();
  path->addEllipse(QRectF(12, 7, 160, 48));
  layer.path = path;
  auto profile = std::make_shared<GlassProfile>();
  for (std::size_t i = 0; i < 64; ++i) (*profile)[i] = double(i) + 0.5;
  layer.profile = profile;
  u = layer.shapeUniforms(layer.style);
  EXPECT_EQ(u[108 - 29], 1);
  for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(u[109 - 29 + i], double(i) + 0.5);

  // An equal block of zeros that is not the shared one marks goo.
  layer.goo = std::make_shared<GlassGooBlock>();
  EXPECT_EQ(layer.shapeUniforms(layer.style)[108 - 29], 2);

  // The style handed in wins over the layer's own (the host may adjust it).
  LiquidGlassStyle adjusted = layer.style;
  adjusted.blur = 0.75;
  EXPECT_EQ(layer.shapeUniforms(adjusted)[32 - 29], 0.75);
}

TEST(GlassPaint, StandaloneTintIsDenserButCapped) {
  struct Case {
    int alpha;
    int expected;
  };
  for (const Case c : {Case{0x80, 0x80 + 51}, Case{0xff, 0xff}}) {
    LiquidGlassLayer layer;
    layer.rect = QRectF(0, 0, 40, 40);
    layer.style.tint = Color(0x00ff0000).withAlpha(c.alpha);
    layer.style.highlight = 0;
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    layer.paintEdges(painter, false);
    painter.end();
    EXPECT_NEAR(qAlpha(image.pixel(20, 20)), c.expected, 1) << c.alpha;
  }
}

TEST(GlassPaint, SaturationMatrixKeepsGreyAndGainsBrightness) {
  QImage image(2, 1, QImage::Format_ARGB32_Premultiplied);
  image.setPixel(0, 0, qRgba(100, 100, 100, 255));
  image.setPixel(1, 0, qRgba(200, 50, 50, 255));
  const QImage same = saturated(image, 2, 1);
  EXPECT_EQ(same.pixel(0, 0), qRgba(100, 100, 100, 255));
  EXPECT_GT(qRed(same.pixel(1, 0)), 200);
  EXPECT_LT(qGreen(same.pixel(1, 0)), 50);
  EXPECT_EQ(saturated(image, 1, 1.5).pixel(0, 0), qRgba(150, 150, 150, 255));
}

}  // namespace
}  // namespace brisel::detail
