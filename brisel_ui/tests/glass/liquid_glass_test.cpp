#include "brisel_ui/glass/liquid_glass.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <stdexcept>

#include "brisel_ui/glass/liquid_glass_layer.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/glass/liquid_glass_scope.h"
#include "brisel_ui/core/ticker_provider.h"

namespace brisel {
namespace {

// Red on the left half, blue on the right.
class SplitBackdrop : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(QRect(0, 0, width() / 2, height()), Qt::red);
    p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), Qt::blue);
  }
};

// A clear pane: no tint, no saturation change, no edges, so its pixels are its backdrop's.
LiquidGlassStyle clearStyle(double blur = 1) {
  LiquidGlassStyle s;
  s.blur = blur;
  s.saturation = 1;
  s.brightness = 1;
  s.highlight = 0;
  s.refraction = 0;
  return s;
}

struct Scene {
  LiquidGlassHost host;
  SplitBackdrop* backdrop = new SplitBackdrop;

  Scene() {
    LiquidGlassHost::setCapturesInBackground(false);
    host.setChild(backdrop);
    host.setAttribute(Qt::WA_DontShowOnScreen);
    host.resize(400, 200);
  }
  ~Scene() { LiquidGlassHost::setCapturesInBackground(true); }

  LiquidGlass* pane(QRect geometry, LiquidGlassStyle style = clearStyle()) {
    auto* p = new LiquidGlass(backdrop);
    p->setStyle(style);
    p->setBorderRadius(CornerRadii{});
    p->setGeometry(geometry);
    return p;
  }

  QImage show() {
    host.show();
    test::settle();
    QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    host.render(&image);
    return image;
  }
};

TEST(LiquidGlassHostCapture, APaneShowsTheBlurredBackdropBehindIt) {
  Scene scene;
  LiquidGlass* pane = scene.pane(QRect(150, 50, 100, 100));
  const QImage image = scene.show();
  ASSERT_TRUE(pane->pane().hasBackdrop());
  EXPECT_EQ(scene.host.captureCount(), 1);
  // Far from the seam the backdrop shows through; at the seam the blur mixes both sides.
  const QColor left = image.pixelColor(160, 100), right = image.pixelColor(240, 100), seam = image.pixelColor(200, 100);
  EXPECT_GT(left.red(), 230);
  EXPECT_LT(left.blue(), 25);
  EXPECT_GT(right.blue(), 230);
  EXPECT_GT(seam.red(), 40);
  EXPECT_GT(seam.blue(), 40);
}

TEST(LiquidGlassHostCapture, ALaterPaneSeesAnEarlierOneUnlessTheyShareAGroup) {
  for (const bool grouped : {false, true}) {
    Scene scene;
    LiquidGlassStyle green = clearStyle();
    green.tint = Color(0xff00ff00);
    LiquidGlass* lower = scene.pane(QRect(20, 20, 100, 100), green);
    LiquidGlass* upper = scene.pane(QRect(60, 60, 100, 100));
    int token = 0;
    if (grouped) {
      // One group above both panes.
      auto* group = new QWidget(scene.backdrop);
      group->setGeometry(scene.backdrop->rect());
      new LiquidGlassGroup(group, &token);
      lower->setParent(group);
      upper->setParent(group);
      lower->show();
      upper->show();
    }
    const QImage image = scene.show();
    // Inside the upper pane where the lower one lies under it, away from both edges.
    const QColor seen = image.pixelColor(100, 100);
    if (grouped)
      EXPECT_LT(seen.green(), 60) << "a pane of the same group is not captured";
    else
      EXPECT_GT(seen.green(), 200) << "the lower pane shows through the upper one";
  }
}

TEST(LiquidGlassHostCapture, ACoveringVeilReachesThePaneAsAColour) {
  Scene scene;
  auto* veil = new LiquidGlassVeil(scene.backdrop);
  veil->setGeometry(scene.backdrop->rect());
  veil->setColor(Color(0x80000000));
  LiquidGlass* pane = scene.pane(QRect(20, 50, 100, 100));
  scene.show();
  ASSERT_TRUE(pane->pane().hasBackdrop());
  const int captures = scene.host.captureCount();
  QImage before(scene.host.size(), QImage::Format_ARGB32_Premultiplied);
  scene.host.render(&before);
  veil->setColor(Color(0x00000000));
  test::settle();
  QImage after(scene.host.size(), QImage::Format_ARGB32_Premultiplied);
  scene.host.render(&after);
  EXPECT_EQ(scene.host.captureCount(), captures) << "no new capture for a veil's colour";
  EXPECT_LT(before.pixelColor(70, 100).red(), 160);
  EXPECT_GT(after.pixelColor(70, 100).red(), 230);
}

TEST(LiquidGlassHostCapture, BlursInTheBackgroundWhenShown) {
  Scene scene;
  LiquidGlassHost::setCapturesInBackground(true);
  LiquidGlass* pane = scene.pane(QRect(150, 50, 100, 100));
  scene.host.show();
  QElapsedTimer waited;
  waited.start();
  while (scene.host.captureCount() == 0 && waited.elapsed() < 5000) QTest::qWait(5);
  EXPECT_TRUE(pane->pane().hasBackdrop());
  // Showing again with nothing changed does not capture per frame.
  const int captures = scene.host.captureCount();
  pane->update();
  QTest::qWait(20);
  EXPECT_EQ(scene.host.captureCount(), captures);
}

TEST(LiquidGlassHostCapture, WithoutAHostOrWithItOffThePaneDrawsAlone) {
  Scene scene;
  scene.host.setGlassEnabled(false);
  LiquidGlass* pane = scene.pane(QRect(150, 50, 100, 100));
  const QImage alone = scene.show();
  EXPECT_FALSE(pane->pane().hasBackdrop());
  EXPECT_EQ(scene.host.captureCount(), 0);
  // Its clear tint made 0.2 denser: black at 0.2 over the red behind it.
  EXPECT_NEAR(alone.pixelColor(160, 100).red(), 204, 3);
  // A host inside an enabled one leaves its panes to the outer one.
  LiquidGlassHost outer;
  auto* inner = new LiquidGlassHost(nullptr);
  outer.setChild(inner);
  auto* innerPane = new LiquidGlass(inner);
  innerPane->setGeometry(10, 10, 50, 50);
  outer.setAttribute(Qt::WA_DontShowOnScreen);
  outer.resize(100, 100);
  LiquidGlassHost::setCapturesInBackground(false);
  outer.show();
  test::settle();
  EXPECT_TRUE(innerPane->pane().hasBackdrop());
  EXPECT_EQ(inner->captureCount(), 0);
  EXPECT_EQ(outer.captureCount(), 1);
}

TEST(LiquidGlassHostCapture, ATintChangeKeepsTheCaptureABlurChangeTakesANewOne) {
  Scene scene;
  LiquidGlass* pane = scene.pane(QRect(150, 50, 100, 100));
  scene.show();
  const int captures = scene.host.captureCount();
  LiquidGlassStyle style = pane->style();
  style.tint = Color(0x40ffffff);
  style.saturation = 1.8;
  pane->setStyle(style);
  test::settle();
  EXPECT_EQ(scene.host.captureCount(), captures);
  style.blur = 4;
  pane->setStyle(style);
  test::settle();
  EXPECT_EQ(scene.host.captureCount(), captures + 1);
}

TEST(LiquidGlassHostCapture, OnlyPanesWhoseCaptureNoLongerServesAreTakenAgainWithThePanesThatSeeThem) {
  Scene scene;
  LiquidGlass* apart = scene.pane(QRect(10, 10, 40, 40));
  LiquidGlass* lower = scene.pane(QRect(150, 50, 100, 100));
  LiquidGlass* upper = scene.pane(QRect(200, 80, 40, 40));
  scene.show();
  const auto captures = [&] {
    return std::vector<int>{apart->pane().captureCount(), lower->pane().captureCount(), upper->pane().captureCount()};
  };
  ASSERT_EQ(captures(), (std::vector<int>{1, 1, 1}));
  apart->move(20, 120);
  test::settle();
  EXPECT_EQ(captures(), (std::vector<int>{2, 1, 1})) << "a pane that left its capture, alone";
  lower->move(140, 50);
  test::settle();
  EXPECT_EQ(captures(), (std::vector<int>{2, 2, 2})) << "the pane above sees the lower one anew";
  apart->update();
  test::settle();
  EXPECT_EQ(captures(), (std::vector<int>{2, 2, 2})) << "a repaint in place takes nothing";
  scene.host.invalidateBackdrop();
  test::settle();
  EXPECT_EQ(captures(), (std::vector<int>{3, 3, 3})) << "what lies behind changed: all of them";
}

TEST(LiquidGlassHostCapture, AClearPaneDrawsOverWhatLiesUnderItWithoutACapture) {
  Scene scene;
  LiquidGlass* pane = scene.pane(QRect(150, 50, 100, 100), clearStyle(0));
  const QImage image = scene.show();
  EXPECT_TRUE(pane->pane().seesThrough());
  EXPECT_EQ(pane->pane().captureCount(), 0);
  EXPECT_EQ(scene.host.captureCount(), 0);
  // The seam under it shows as sharp as it is.
  EXPECT_EQ(image.pixelColor(199, 100), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(200, 100), QColor(Qt::blue));
  pane->move(100, 60);
  test::settle();
  EXPECT_EQ(scene.host.captureCount(), 0) << "moving takes nothing either";
  // A blur needs what lies behind it: then it is captured.
  pane->setStyle(clearStyle(1));
  test::settle();
  EXPECT_FALSE(pane->pane().seesThrough());
  EXPECT_EQ(pane->pane().captureCount(), 1);
}

TEST(LiquidGlassHostCapture, AnInnerHostCapturesWhenTheOuterOneIsOff) {
  LiquidGlassHost::setCapturesInBackground(false);
  LiquidGlassHost outer(nullptr, false);
  auto* inner = new LiquidGlassHost;
  outer.setChild(inner);
  auto* pane = new LiquidGlass(inner);
  pane->setGeometry(10, 10, 50, 50);
  test::showOffscreen(outer, QSize(100, 100));
  EXPECT_TRUE(pane->pane().hasBackdrop());
  EXPECT_EQ(inner->captureCount(), 1);
  EXPECT_EQ(outer.captureCount(), 0);
  LiquidGlassHost::setCapturesInBackground(true);
}

TEST(LiquidGlassShadows, DarkenAroundThePaneNeverUnderIt) {
  QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  detail::paintGlassShadows(painter, QRectF(50, 50, 100, 100), CornerRadii::circular(10),
                            {BoxShadow{.color = Color(0xff000000), .offset = QPointF(0, 8), .blurRadius = 6, .spreadRadius = 0}});
  painter.end();
  EXPECT_EQ(image.pixelColor(100, 100), QColor(Qt::white)) << "under the pane";
  EXPECT_LT(image.pixelColor(100, 156).red(), 200) << "below the pane";
  EXPECT_EQ(image.pixelColor(100, 10), QColor(Qt::white)) << "far above";
}

// A pane whose size moves a few pixels a frame reuses its blurred shadows, stretched or cut in
// the middle, and they stay within a sixteenth of the shadow's full strength of shadows blurred
// afresh (a few levels for the faint shadows panes cast); further away they are blurred again.
TEST(LiquidGlassShadows, ACachedShadowFollowsASizeChangeCloseToAFreshOne) {
  const BoxShadows shadows{BoxShadow{.color = Color(0xff000000), .offset = QPointF(0, 8), .blurRadius = 12}};
  const auto paint = [&](QSizeF size, detail::GlassShadowCache* cache) {
    QImage image(240, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    detail::paintGlassShadows(painter, QRectF(QPointF(40, 40), size), CornerRadii::circular(size.height() / 2),
                              shadows, cache);
    return image;
  };
  struct Case {
    QSizeF from, to;
    bool blurredAgain;
  };
  for (const Case& c : {Case{{120, 70}, {130, 66}, false}, Case{{120, 70}, {110, 76}, false},
                        Case{{120, 70}, {160, 70}, true}}) {
    detail::GlassShadowCache cache;
    paint(c.from, &cache);
    const QImage reused = paint(c.to, &cache);
    const QImage fresh = paint(c.to, nullptr);
    EXPECT_EQ(cache.size == c.to.toSize(), c.blurredAgain) << c.to.width() << "x" << c.to.height();
    int worst = 0;
    for (int y = 0; y < fresh.height(); ++y) {
      for (int x = 0; x < fresh.width(); ++x) worst = std::max(worst, std::abs(qRed(reused.pixel(x, y)) - qRed(fresh.pixel(x, y))));
    }
    EXPECT_LE(worst, 16) << c.to.width() << "x" << c.to.height();
  }
}

TEST(LiquidGlassPaneWidget, AnEmptyPaneClearsItsLayerAndStillShowsItsChild) {
  LiquidGlass pane;
  auto* child = new QWidget;
  pane.setChild(child);
  test::showOffscreen(pane, QSize(0, 40));
  EXPECT_FALSE(pane.pane().isConfigured());
  EXPECT_EQ(child->parentWidget(), &pane);
  EXPECT_TRUE(child->isVisible());
  pane.resize(40, 40);
  EXPECT_TRUE(pane.pane().isConfigured());
  // No radius set: a capsule.
  EXPECT_EQ(pane.pane().layer().radii, CornerRadii::circular(20));
}

TEST(LiquidGlassPaneWidget, OnlyARealChangeRepaints) {
  LiquidGlass pane;
  test::showOffscreen(pane, QSize(100, 40));
  LiquidGlassStyle style;
  pane.setStyle(style);
  const int repaints = pane.repaintRequests();
  pane.setStyle(LiquidGlassStyle(style));
  pane.setBorderRadius(std::nullopt);
  pane.setShadows({});
  EXPECT_EQ(pane.repaintRequests(), repaints);
  style.paramC = 0.5;
  pane.setStyle(style);
  EXPECT_EQ(pane.repaintRequests(), repaints + 1);
}

TEST(LiquidGlassPaneWidget, CornerRadiiAreClampedToHalfTheShorterSide) {
  LiquidGlass pane;
  pane.setBorderRadius(CornerRadii::circular(30));
  test::showOffscreen(pane, QSize(40, 100));
  EXPECT_EQ(pane.pane().layer().radii, CornerRadii::circular(20));
}

struct CountingClipper final : LiquidGlass::Clipper {
  explicit CountingClipper(double p) : value(p) {}
  QPainterPath pathFor(QSizeF size) const override {
    ++calls;
    QPainterPath path;
    path.addEllipse(QRectF(QPointF(0, 0), size));
    return path;
  }
  std::optional<double> progress() const override { return value; }
  double value;
  mutable int calls = 0;
};

TEST(LiquidGlassPaneWidget, AMorphClipperWithTheSameProgressKeepsTheOutline) {
  LiquidGlass pane;
  test::showOffscreen(pane, QSize(80, 40));
  auto first = std::make_shared<CountingClipper>(0.5);
  pane.setClipper(first);
  ASSERT_EQ(first->calls, 1);
  const auto outline = pane.pane().layer().path;
  pane.setClipper(std::make_shared<CountingClipper>(0.5));
  EXPECT_EQ(pane.pane().layer().path, outline);
  auto moved = std::make_shared<CountingClipper>(0.7);
  pane.setClipper(moved);
  EXPECT_EQ(moved->calls, 1);
  EXPECT_EQ(pane.pane().layer().style, LiquidGlassStyle{});
  EXPECT_EQ(pane.pane().layer().shapeUniforms(LiquidGlassStyle{})[108 - 29], 1) << "an outline pane";
}

TEST(LiquidGlassPaneWidget, APressGlowFollowsThePointerAndWidensAsItFades) {
  test::ManualFrames frames;
  LiquidGlass pane;
  test::showOffscreen(pane, QSize(120, 40));
  pane.setHighlight(1);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 10), QPointF(30, 10), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&pane, &press);
  EXPECT_EQ(pane.currentGlow().center, QPointF(30, 10));
  EXPECT_DOUBLE_EQ(pane.currentGlow().intensity, 0.16);
  // Released (fading): from 40/√2 at full press toward four times that at none.
  EXPECT_DOUBLE_EQ(pane.currentGlow().radius, 40 / std::sqrt(2.0));
  pane.setHighlight(0.5);
  EXPECT_DOUBLE_EQ(pane.currentGlow().radius, 40 / std::sqrt(2.0) * 2.5);
  pane.setHighlight(0);
  EXPECT_EQ(pane.currentGlow().center, QPointF(60, 20)) << "recentred at 0";
  EXPECT_DOUBLE_EQ(pane.currentGlow().radius, 4 * 40 / std::sqrt(2.0));
  EXPECT_EQ(pane.currentGlow().intensity, 0);
  // Held: the radius stays.
  pane.setHighlighted(true);
  frames.clock.advance(std::chrono::milliseconds(200));
  EXPECT_DOUBLE_EQ(pane.highlight(), 1);
  EXPECT_DOUBLE_EQ(pane.currentGlow().radius, 40 / std::sqrt(2.0));
}

TEST(LiquidGlassSuppression, PanesDrawNothingWhileItRunsEvenWhenItThrows) {
  Scene scene;
  LiquidGlassStyle green = clearStyle();
  green.tint = Color(0xff00ff00);
  scene.pane(QRect(20, 20, 100, 100), green);
  scene.show();
  const auto drawHost = [&scene] {
    QImage image(scene.host.size(), QImage::Format_ARGB32_Premultiplied);
    scene.host.render(&image);
    return image;
  };
  EXPECT_GT(drawHost().pixelColor(70, 70).green(), 200);
  const QImage under = suppressLiquidGlass(drawHost);
  EXPECT_LT(under.pixelColor(70, 70).green(), 30);
  EXPECT_THROW(suppressLiquidGlass([]() -> int { throw std::runtime_error("boom"); }), std::runtime_error);
  EXPECT_FALSE(isLiquidGlassSuppressed());
  EXPECT_GT(drawHost().pixelColor(70, 70).green(), 200);
}

// A solid colour over its whole area, by painting or by filling its background.
class FadedSwatch : public QWidget {
 public:
  enum class Kind { painted, filled, opaque };
  FadedSwatch(QColor color, Kind kind, QWidget* parent) : QWidget(parent), color(color), _kind(kind) {
    if (kind == Kind::filled) {
      setAutoFillBackground(true);
      QPalette p = palette();
      p.setColor(QPalette::Window, color);
      setPalette(p);
    }
    if (kind == Kind::opaque) setAttribute(Qt::WA_OpaquePaintEvent);
  }
  QColor color;

 protected:
  void paintEvent(QPaintEvent*) override {
    if (_kind != Kind::filled) QPainter(this).fillRect(rect(), color);
  }

 private:
  Kind _kind;
};

// A real window over white: its pixels come from the window's own repaints, as on screen.
struct FadeWindow {
  QWidget window;
  LiquidGlassFade* fade = new LiquidGlassFade(&window);
  QWidget* content = new QWidget;
  FadedSwatch* painted = new FadedSwatch(Qt::red, FadedSwatch::Kind::painted, content);
  FadedSwatch* filled = new FadedSwatch(Qt::blue, FadedSwatch::Kind::filled, content);
  FadedSwatch* opaque = new FadedSwatch(Qt::green, FadedSwatch::Kind::opaque, content);

  FadeWindow() {
    window.setAutoFillBackground(true);
    QPalette p = window.palette();
    p.setColor(QPalette::Window, Qt::white);
    window.setPalette(p);
    window.resize(150, 40);
    fade->setGeometry(window.rect());
    fade->setChild(content);
    painted->setGeometry(0, 0, 50, 40);
    filled->setGeometry(50, 0, 50, 40);
    opaque->setGeometry(100, 0, 50, 40);
    window.show();
  }
  QImage screen() {
    QTest::qWait(30);
    return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
  }
};

// Channels of `c` at alpha a over white.
QColor overWhite(QColor c, double a) {
  const auto mix = [a](int v) { return int(std::lround(v * a + 255 * (1 - a))); };
  return QColor(mix(c.red()), mix(c.green()), mix(c.blue()));
}

void expectChannelsNear(QColor seen, QColor expected, const char* what) {
  EXPECT_NEAR(seen.red(), expected.red(), 3) << what;
  EXPECT_NEAR(seen.green(), expected.green(), 3) << what;
  EXPECT_NEAR(seen.blue(), expected.blue(), 3) << what;
}

TEST(LiquidGlassFade, DrawsItsLiveContentAtItsAlphaWhateverTheContentPaints) {
  FadeWindow f;
  f.fade->setOpacity(0.5);
  const double a = 128 / 255.0;
  QImage shown = f.screen();
  expectChannelsNear(shown.pixelColor(25, 20), overWhite(Qt::red, a), "painted");
  expectChannelsNear(shown.pixelColor(75, 20), overWhite(Qt::blue, a), "filled background");
  expectChannelsNear(shown.pixelColor(125, 20), overWhite(Qt::green, a), "opaque");
  // Still live: a change of the content shows at once, at the same alpha.
  f.painted->color = Qt::black;
  f.painted->update();
  expectChannelsNear(f.screen().pixelColor(25, 20), overWhite(Qt::black, a), "changed content");
  // A picture of the whole window sees the same.
  expectChannelsNear(f.window.grab().toImage().pixelColor(75, 20), overWhite(Qt::blue, a), "grabbed");

  f.fade->setOpacity(1);
  shown = f.screen();
  EXPECT_EQ(shown.pixelColor(75, 20), QColor(Qt::blue));
  EXPECT_EQ(shown.pixelColor(125, 20), QColor(Qt::green));
  EXPECT_TRUE(f.filled->autoFillBackground()) << "the content's own settings are back";
  EXPECT_TRUE(f.opaque->testAttribute(Qt::WA_OpaquePaintEvent));
}

// Composing takes over the paints of the whole application: a fade on a hidden page must not.
TEST(LiquidGlassFade, OnlyAShownFadeComposesItsContent) {
  FadeWindow f;
  f.window.hide();
  f.fade->setOpacity(0.5);
  EXPECT_TRUE(f.filled->autoFillBackground()) << "a hidden fade leaves its content as it is";
  f.window.show();
  EXPECT_FALSE(f.filled->autoFillBackground());
  expectChannelsNear(f.screen().pixelColor(75, 20), overWhite(Qt::blue, 128 / 255.0), "composed once shown");
  f.window.hide();
  EXPECT_TRUE(f.filled->autoFillBackground());
}

TEST(LiquidGlassFade, FadesInsideFadesMultiply) {
  FadeWindow f;
  auto* inner = new LiquidGlassFade(f.content);
  inner->setGeometry(0, 0, 50, 40);
  inner->show();
  f.painted->setParent(nullptr);
  inner->setChild(f.painted);
  inner->setOpacity(0.5);
  f.fade->setOpacity(0.5);
  const double a = 128 / 255.0;
  const QImage shown = f.screen();
  expectChannelsNear(shown.pixelColor(25, 20), overWhite(Qt::red, a * a), "both fades");
  expectChannelsNear(shown.pixelColor(75, 20), overWhite(Qt::blue, a), "the outer fade only");
  f.fade->setOpacity(1);
  expectChannelsNear(f.screen().pixelColor(25, 20), overWhite(Qt::red, a), "the inner fade only");
}

TEST(LiquidGlassFade, AtAlphaZeroDrawsNothingAndHidesItsContent) {
  FadeWindow f;
  // 0.001 rounds to alpha 0.
  f.fade->setOpacity(0.001);
  EXPECT_EQ(f.fade->alpha(), 0);
  EXPECT_FALSE(f.content->isVisible()) << "hidden from input and assistive technology";
  const QImage shown = f.screen();
  for (const int x : {25, 75, 125}) EXPECT_EQ(shown.pixelColor(x, 20), QColor(Qt::white)) << x;
  // Driven by an animation: back at full strength.
  test::ManualFrames frames;
  WidgetTickerProvider tickers(&f.window);
  AnimationController controller(tickers, std::chrono::milliseconds(100));
  f.fade->setOpacityAnimation(&controller);
  controller.forward();
  frames.clock.advance(std::chrono::milliseconds(200));
  EXPECT_EQ(f.fade->alpha(), 255);
  EXPECT_TRUE(f.content->isVisible());
  EXPECT_EQ(f.screen().pixelColor(25, 20), QColor(Qt::red));
}

TEST(LiquidGlassFade, PanesInsideKeepTheirLiveBackdrop) {
  Scene scene;
  auto* fade = new LiquidGlassFade(scene.backdrop);
  fade->setGeometry(scene.backdrop->rect());
  auto* content = new QWidget;
  fade->setChild(content);
  auto* pane = new LiquidGlass(content);
  pane->setStyle(clearStyle());
  pane->setBorderRadius(CornerRadii{});
  pane->setGeometry(20, 50, 100, 100);
  fade->setOpacity(0.5);
  scene.show();
  ASSERT_TRUE(pane->pane().hasBackdrop());
  // Over red the pane shows red, and at half strength red over red stays red.
  const QImage half = scene.show();
  EXPECT_GT(half.pixelColor(70, 100).red(), 230);
  // What lies behind changes: the faded pane is captured again and shows it.
  const int captures = scene.host.captureCount();
  auto* cover = new FadedSwatch(QColor(0, 255, 0), FadedSwatch::Kind::painted, nullptr);
  cover->setParent(scene.backdrop);
  cover->setGeometry(0, 0, 200, 200);
  cover->stackUnder(fade);
  cover->show();
  scene.host.invalidateBackdrop();
  test::settle();
  EXPECT_GT(scene.host.captureCount(), captures);
  const QImage after = scene.show();
  EXPECT_GT(after.pixelColor(70, 100).green(), 230);
  EXPECT_LT(after.pixelColor(70, 100).red(), 25);
}

TEST(LiquidGlassFade, PushedFadesPaintOneLayer) {
  const auto paintAt = [](int alpha) {
    QImage image(60, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    pushGlassFade(painter, QPointF(10, 0), alpha, [](QPainter& p) {
      // Two squares overlapping in the middle.
      p.fillRect(QRectF(0, 0, 30, 20), Qt::black);
      p.fillRect(QRectF(20, 0, 30, 20), Qt::black);
    });
    return image;
  };
  const QImage half = paintAt(128);
  EXPECT_EQ(half.pixelColor(5, 10), QColor(Qt::white)) << "moved by the offset";
  EXPECT_NEAR(half.pixelColor(15, 10).red(), 127, 2);
  EXPECT_EQ(half.pixelColor(35, 10), half.pixelColor(15, 10)) << "overlaps blend once, as one layer";
  EXPECT_EQ(paintAt(0).pixelColor(35, 10), QColor(Qt::white));
  EXPECT_EQ(paintAt(255).pixelColor(35, 10), QColor(Qt::black));

  // A widget that fades what it paints, drawn where it lies inside its parent.
  struct Fading : QWidget {
    using QWidget::QWidget;
    void paintEvent(QPaintEvent*) override {
      QPainter painter(this);
      pushGlassFade(painter, QPointF(5, 0), 128, [](QPainter& p) { p.fillRect(QRectF(0, 0, 10, 10), Qt::black); });
    }
  };
  QWidget parent;
  parent.resize(60, 30);
  auto* fading = new Fading(&parent);
  fading->setGeometry(20, 10, 30, 10);
  QImage image(parent.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  parent.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  EXPECT_NEAR(image.pixelColor(30, 15).red(), 127, 2) << "inside, moved by the offset";
  EXPECT_EQ(image.pixelColor(22, 15), QColor(Qt::white)) << "before the offset";
  EXPECT_EQ(image.pixelColor(36, 15), QColor(Qt::white)) << "past the square";
}

}  // namespace
}  // namespace brisel
