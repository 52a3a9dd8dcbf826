#include "brisel_ui/glass/goo_surface.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "brisel_ui/glass/liquid_glass_layer.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/controls/press_transform.h"

namespace brisel {
namespace {

constexpr Color kFill(0xffff0000);

QImage render(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

struct Row {
  GooSurface surface;
  GooPane* a;
  GooPane* b;
  explicit Row(int gap) {
    surface.resize(200, 60);
    surface.setColor(kFill);
    a = new GooPane(&surface);
    b = new GooPane(&surface);
    a->setGeometry(10, 10, 40, 24);
    b->setGeometry(50 + gap, 10, 40, 24);
  }
};

TEST(GooSurface, NoPanesOrOnlyEmptyOnesDrawNoBackdrop) {
  GooSurface surface;
  surface.resize(100, 40);
  surface.setColor(kFill);
  EXPECT_EQ(qAlpha(render(surface).pixel(50, 20)), 0);
  auto* flat = new GooPane(&surface);
  flat->setGeometry(10, 10, 0, 24);
  EXPECT_TRUE(surface.entries().empty());
  EXPECT_EQ(qAlpha(render(surface).pixel(10, 20)), 0);
  EXPECT_TRUE(surface.lastPath().isEmpty());
}

TEST(GooSurface, PanesRegisterWithTheNearestSurfaceWhileInsideIt) {
  GooSurface surface;
  QWidget holder(&surface);
  GooPane loose;
  EXPECT_EQ(loose.surface(), nullptr);
  loose.setParent(&holder);
  EXPECT_EQ(loose.surface(), &surface);
  EXPECT_EQ(GooSurface::surfaceOf(&loose), &surface);
  loose.setGeometry(0, 0, 40, 24);
  EXPECT_EQ(surface.entries().size(), 1u);
  // Moving the holder moves the pane's rectangle in the surface.
  holder.move(30, 5);
  EXPECT_EQ(surface.entries().front().rect, QRectF(30, 5, 40, 24));
  loose.setParent(nullptr);
  EXPECT_EQ(loose.surface(), nullptr);
  EXPECT_TRUE(surface.entries().empty());
  EXPECT_EQ(GooSurface::surfaceOf(&surface), nullptr);
}

TEST(GooSurface, ALiftedPaneReachesFurther) {
  Row row(6);
  const QPoint gap(53, 22);
  EXPECT_EQ(qAlpha(render(row.surface).pixel(gap)), 0);
  row.b->setLift(1);
  EXPECT_EQ(qAlpha(render(row.surface).pixel(gap)), 255);
  // Panes themselves are filled; their far sides stay clear.
  EXPECT_EQ(render(row.surface).pixel(30, 22), QColor(Qt::red).rgba());
  EXPECT_EQ(qAlpha(render(row.surface).pixel(150, 22)), 0);
}

TEST(GooSurface, RepaintsReuseThePathWhileTheGeometryStands) {
  Row row(3);
  render(row.surface);
  const int builds = row.surface.pathBuilds();
  render(row.surface);
  row.surface.setColor(Color(0xff00ff00));
  render(row.surface);
  EXPECT_EQ(row.surface.pathBuilds(), builds);
  row.b->move(row.b->x() + 1, row.b->y());
  render(row.surface);
  EXPECT_EQ(row.surface.pathBuilds(), builds + 1);
}

TEST(GooSurface, ShadowsNeverFallInsideTheOutline) {
  Row row(3);
  row.surface.setColor(Color(0x00000000));
  row.surface.setShadows({{Color(0xff000000), QPointF(0, 30), 4, 0}, {Color(0xff000000), QPointF(-80, 0), 0, 0}});
  const QImage image = render(row.surface);
  // Inside both pills: nothing, though both shadows cover it.
  EXPECT_EQ(qAlpha(image.pixel(30, 22)), 0);
  EXPECT_EQ(qAlpha(image.pixel(75, 22)), 0);
  // Below the outline the first shadow shows.
  EXPECT_GT(qAlpha(image.pixel(30, 50)), 128);
}

// The shadows are drawn once and kept: a new shadow list or a moved pane draws them again.
TEST(GooSurface, KeptShadowsFollowANewListAndAMovedPane) {
  Row row(3);
  row.surface.setColor(Color(0x00000000));
  row.surface.setShadows({{Color(0xff000000), QPointF(0, 20), 0, 0}});
  EXPECT_GT(qAlpha(render(row.surface).pixel(30, 50)), 128);
  EXPECT_EQ(qAlpha(render(row.surface).pixel(30, 4)), 0);

  row.surface.setShadows({{Color(0xff000000), QPointF(0, -20), 0, 0}});
  QImage image = render(row.surface);
  EXPECT_EQ(qAlpha(image.pixel(30, 50)), 0);
  EXPECT_GT(qAlpha(image.pixel(30, 4)), 128);
  EXPECT_EQ(qAlpha(image.pixel(170, 4)), 0);

  row.b->move(150, row.b->y());
  image = render(row.surface);
  EXPECT_GT(qAlpha(image.pixel(170, 4)), 128) << "under the pane where it went";
  EXPECT_EQ(qAlpha(image.pixel(75, 4)), 0) << "and not where it was";
}

// Green everywhere: glass that shows it sits over it.
class GooGreenBackdrop : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::green); }
};

TEST(GooSurface, WithAGlassStyleTheOutlineIsGlassOverTheBackdrop) {
  LiquidGlassHost::setCapturesInBackground(false);
  LiquidGlassHost host;
  auto* backdrop = new GooGreenBackdrop;
  host.setChild(backdrop);
  auto* surface = new GooSurface(backdrop);
  surface->setGeometry(0, 0, 200, 60);
  surface->setColor(kFill);
  LiquidGlassStyle glass;
  glass.tint = Color(0x800000ff);
  glass.highlight = 0;
  surface->setGlass(glass);
  auto* a = new GooPane(surface);
  auto* b = new GooPane(surface);
  a->setGeometry(10, 10, 40, 24);
  b->setGeometry(53, 10, 40, 24);
  test::showOffscreen(host, QSize(200, 60));

  const LiquidGlassPane& pane = surface->glassPane();
  ASSERT_TRUE(pane.hasBackdrop()) << "captured before its first paint";
  const detail::LiquidGlassLayer& layer = pane.layer();
  EXPECT_EQ(layer.rect, QRectF(10, 10, 83, 24));
  EXPECT_EQ((*layer.goo)[24], 2) << "two blobs";
  EXPECT_EQ((*layer.goo)[25], 8) << "one bridge at rest";
  EXPECT_EQ(layer.glow.intensity, 0);
  // Inside a pill: the green backdrop under half blue; never the plain fill.
  QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
  host.render(&image);
  const QColor inside = image.pixelColor(30, 22);
  EXPECT_GT(inside.green(), 60);
  EXPECT_GT(inside.blue(), 60);
  EXPECT_LT(inside.red(), 30);
  EXPECT_EQ(image.pixelColor(150, 22), QColor(Qt::green)) << "outside the outline";

  // The glow follows the most lifted pane.
  b->setLift(1);
  EXPECT_EQ(layer.glow.center, QPointF(63, 12));
  EXPECT_DOUBLE_EQ(layer.glow.intensity, 0.16);
  EXPECT_DOUBLE_EQ(layer.glow.radius, 24 / std::sqrt(2.0));

  // Without glass the outline is filled again and the glass lets go of its capture.
  surface->setGlass(std::nullopt);
  EXPECT_FALSE(pane.isConfigured());
  host.render(&image);
  EXPECT_EQ(image.pixelColor(30, 22), QColor(Qt::red));
  LiquidGlassHost::setCapturesInBackground(true);
}

TEST(GooSurface, AnElasticPressAboveAPaneLiftsItAndSwellsItsPill) {
  test::ManualFrames frames;
  QWidget window;
  // A press outside the surface moves everything alike; only the one between counts for the rect.
  auto* outer = new QWidget(&window);
  outer->setGeometry(0, 0, 200, 60);
  new ElasticPress(outer, {});
  auto* surface = new GooSurface(outer);
  surface->setGeometry(outer->rect());
  auto* button = new QWidget(surface);
  button->setGeometry(10, 10, 40, 24);
  auto* press = new ElasticPress(button, {});
  auto* pane = new GooPane(button);
  pane->setGeometry(button->rect());
  auto* other = new GooPane(surface);
  other->setGeometry(56, 10, 40, 24);
  test::showOffscreen(window, {200, 60});
  ASSERT_EQ(surface->entries().size(), 2u);
  EXPECT_EQ(surface->entries()[0], (GooEntry{0, QRectF(10, 10, 40, 24)}));
  EXPECT_EQ(gooReaches(surface->entries()), std::vector<double>{8});

  pane->setLift(1);
  EXPECT_EQ(pane->lift(), 0) << "the press above decides";
  press->pressAt(QPointF(20, 12));
  for (int i = 0; i < 10; ++i) frames.clock.advance(std::chrono::milliseconds(16));
  const std::vector<GooEntry> pressed = surface->entries();
  EXPECT_GT(pressed[0].lift, 0.2);
  EXPECT_GT(pressed[0].rect.width(), 40) << "the pill swells with the press";
  EXPECT_NEAR(pressed[0].rect.center().x(), 30, 1e-6);
  EXPECT_GT(gooReaches(pressed)[0], 8) << "and reaches further";
}

}  // namespace
}  // namespace brisel
