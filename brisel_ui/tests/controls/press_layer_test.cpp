#include "brisel_ui/controls/press_layer.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>
#include <QWidget>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/controls/press_transform.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;

// Paints itself in one colour and records the presses it takes.
class Swatch : public QWidget {
 public:
  Swatch(QWidget* parent, QColor color) : QWidget(parent), _color(color) {}
  std::vector<QPointF> presses;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), _color); }
  void mousePressEvent(QMouseEvent* event) override { presses.push_back(event->position()); }

 private:
  QColor _color;
};

class PressLayerTest : public ::testing::Test {
 protected:
  PressLayerTest() {
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::white));
    host = new QWidget(&window);
    host->setGeometry(100, 80, 100, 40);
    child = new Swatch(host, Qt::red);
    child->setGeometry(host->rect());
    elastic = new ElasticPress(host, {});
    test::showOffscreen(window, QSize(300, 200));
  }
  void frames(int count) {
    for (int i = 0; i < count; ++i) manual.clock.advance(milliseconds(16));
    test::settle();
  }
  QColor pixel(QPoint at) { return window.grab().toImage().pixelColor(at); }

  test::ManualFrames manual;
  QWidget window;
  QWidget* host;
  Swatch* child;
  ElasticPress* elastic;
};

TEST_F(PressLayerTest, APressedControlIsDrawnSwollenChildrenIncludedThenLetGo) {
  // 6 px left of the control: outside it at rest, inside its outline at full press (+8 px).
  const QPoint beside(94, 100);
  EXPECT_EQ(pixel(beside), QColor(Qt::white));
  elastic->pressAt(QPointF(50, 20));
  frames(40);
  const PressLayer* layer = PressLayer::find(host);
  ASSERT_TRUE(layer);
  EXPECT_TRUE(layer->isActive());
  EXPECT_EQ(pixel(beside), QColor(Qt::red)) << "the child widget is drawn through the press matrix";
  EXPECT_TRUE(child->isVisible()) << "the live child keeps its place, focus and input";
  elastic->release();
  frames(120);
  EXPECT_FALSE(layer->isActive());
  EXPECT_EQ(pixel(beside), QColor(Qt::white));
  EXPECT_EQ(pixel(QPoint(150, 100)), QColor(Qt::red)) << "the child paints itself again";
}

TEST_F(PressLayerTest, ARepaintOfAChildWhilePressedRefreshesThePicture) {
  elastic->pressAt(QPointF(50, 20));
  frames(40);
  window.grab();
  const int before = PressLayer::find(host)->snapshots();
  child->update();
  window.grab();
  EXPECT_GT(PressLayer::find(host)->snapshots(), before);
  elastic->release();
  frames(120);
}

TEST_F(PressLayerTest, APressInsideTheSwollenOutlineReachesTheControlAtItsEdge) {
  struct Case {
    bool hovered;
    QPoint at;
    bool reaches;
  };
  // Hover swells a 100-wide box by 0.4 × 16 %: 3.2 px on each side.
  const Case cases[] = {{false, {98, 100}, false}, {true, {98, 100}, true}, {true, {94, 100}, false}};
  for (const Case& c : cases) {
    child->presses.clear();
    elastic->hover(c.hovered);
    frames(60);
    QTest::mousePress(&window, Qt::LeftButton, {}, c.at);
    // The release goes where the press went.
    QWidget* grabber = QWidget::mouseGrabber();
    EXPECT_EQ(grabber, c.reaches ? child : nullptr);
    QTest::mouseRelease(grabber ? grabber : &window, Qt::LeftButton, {},
                        grabber ? grabber->mapFrom(&window, c.at) : c.at);
    test::settle();
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    ASSERT_EQ(child->presses.size(), c.reaches ? 1u : 0u) << c.at.x() << (c.hovered ? " hovered" : "");
    if (c.reaches) {
      EXPECT_NEAR(child->presses.front().x(), 0, 1e-9);
    }
    elastic->hover(false);
    frames(60);
  }
}

TEST(PressLayer, TheTintCoversTheSurfaceChildWidgets) {
  test::ManualFrames manual;
  QWidget window;
  window.setAutoFillBackground(true);
  window.setPalette(QPalette(Qt::white));
  new Theme(&window, ThemeData::create({.brightness = Brightness::light}));
  auto* surface = new PressSurface(&window);
  surface->setPressLook(PressLook::tint);
  surface->setGeometry(20, 20, 100, 40);
  auto* child = new Swatch(nullptr, Qt::red);
  surface->setChild(child);
  test::showOffscreen(window, QSize(200, 100));
  EXPECT_EQ(window.grab().toImage().pixelColor(70, 40), QColor(Qt::red));
  WidgetStates pressed;
  pressed.pressed = true;
  surface->setShownStates(pressed);
  test::settle();
  // The child at 75 % over white.
  const QColor tinted = window.grab().toImage().pixelColor(70, 40);
  EXPECT_EQ(tinted.red(), 255);
  EXPECT_NEAR(tinted.green(), 64, 2);
  surface->setShownStates({});
  test::settle();
  EXPECT_EQ(window.grab().toImage().pixelColor(70, 40), QColor(Qt::red));
}

}  // namespace
}  // namespace brisel
