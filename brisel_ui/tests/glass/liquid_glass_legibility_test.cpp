// Glass over busy backdrops: what lies behind a pane reaches it as soft colour, at the blur
// its style asks for, and never so light or dark that the text on the pane stops reading.

#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/tests/gallery/drawn_text.h"
#include "brisel_ui/tests/widget_test_support.h"

namespace brisel {
namespace {

// Black and white columns, each `width` wide.
class Stripes : public QWidget {
 public:
  Stripes(int width, QWidget* parent = nullptr) : QWidget(parent), _width(width) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    for (int x = 0; x < width(); x += 2 * _width) p.fillRect(QRect(x, 0, _width, height()), Qt::black);
  }

 private:
  int _width;
};

// The highest contrast between two pixels of `area`.
double localContrast(const QImage& image, const QRect& area) {
  double darkest = 1, lightest = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const double l = test::relativeLuminance(image.pixel(x, y));
      darkest = std::min(darkest, l);
      lightest = std::max(lightest, l);
    }
  return (lightest + 0.05) / (darkest + 0.05);
}

// One pane over black and white columns `stripe` wide in a host that captures at once.
struct StripedScene {
  LiquidGlassHost host;
  Stripes* stripes;
  LiquidGlass* pane;
  bool inBackground = LiquidGlassHost::setCapturesInBackground(false);

  StripedScene(int stripe, QRect geometry) : stripes(new Stripes(stripe)), pane(new LiquidGlass(stripes)) {
    host.setChild(stripes);
    pane->setGeometry(geometry);
  }
  ~StripedScene() { LiquidGlassHost::setCapturesInBackground(inBackground); }

  QImage show() {
    test::showOffscreen(host, {400, 240});
    QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    host.render(&image);
    return image;
  }
};

struct BlurCase {
  double sigma;
  int stripe;
  // Blurred by the haze capture alone, drawn whole over a sharp one.
  bool haze = false;
};

void PrintTo(const BlurCase& c, std::ostream* os) {
  *os << (c.haze ? "haze " : "blur ") << c.sigma << " over " << c.stripe << " px stripes";
}

class GlassOverStripes : public ::testing::TestWithParam<BlurCase> {};

// Stripes a period of two sigmas wide keep well under 1 % of their swing through a Gaussian.
TEST_P(GlassOverStripes, TurnsSharpStripesUnderThePaneIntoAnEvenGrey) {
  const BlurCase c = GetParam();
  StripedScene scene(c.stripe, QRect(100, 60, 200, 120));
  LiquidGlassStyle style;
  style.blur = c.haze ? 0 : c.sigma;
  style.haze = c.haze ? 1 : 0;
  style.hazeBlur = c.haze ? c.sigma : 0;
  style.saturation = style.brightness = 1;
  style.highlight = style.refraction = 0;
  scene.pane->setStyle(style);
  scene.pane->setBorderRadius(CornerRadii{});
  const QImage image = scene.show();
  ASSERT_TRUE(scene.pane->pane().hasBackdrop());
  EXPECT_GT(localContrast(image, QRect(0, 0, 100, 60)), 15) << "the stripes beside the pane stay sharp";
  const QRect inside = scene.pane->geometry().adjusted(10, 10, -10, -10);
  EXPECT_LT(localContrast(image, inside), 1.1) << "the stripes behind the pane read as grey";
}

INSTANTIATE_TEST_SUITE_P(Styles, GlassOverStripes,
                         ::testing::Values(BlurCase{2.5, 2}, BlurCase{6, 6}, BlurCase{12, 12}, BlurCase{15.6, 16},
                                           BlurCase{15.6, 16, true}),
                         [](const auto& info) {
                           return (info.param.haze ? "Haze" : "Blur") + std::to_string(int(info.param.sigma * 10));
                         });

// A popup pane over wide black and white columns, its text in the faintest colour of a menu.
class LabelledPopup : public ::testing::TestWithParam<Brightness> {};

TEST_P(LabelledPopup, DeepensItsTintUntilItsTextReadsOverBlackAndWhiteAlike) {
  const ColorScheme& scheme = ThemeData::create({.brightness = GetParam()})->colorScheme();
  StripedScene scene(60, QRect(40, 40, 320, 160));
  scene.pane->setStyle(LiquidGlassStyle::popup(scheme));
  scene.pane->setBorderRadius(CornerRadii::circular(24));
  scene.pane->setTextColor(scheme.onSurfaceVariant);
  const QImage image = scene.show();
  ASSERT_TRUE(scene.pane->pane().hasBackdrop());
  double worst = 21;
  const QRect inside = scene.pane->geometry().adjusted(24, 24, -24, -24);
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      worst = std::min(worst, test::contrastRatio(scheme.onSurfaceVariant.argb(), image.pixel(x, y)));
  EXPECT_GE(worst, 4.5) << "the text against the spot of the pane it reads worst on";
}

INSTANTIATE_TEST_SUITE_P(Schemes, LabelledPopup, ::testing::Values(Brightness::light, Brightness::dark),
                         [](const auto& info) { return info.param == Brightness::dark ? "Dark" : "Light"; });

}  // namespace
}  // namespace brisel
