#include "brisel_ui/widgets/goo_surface.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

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

}  // namespace
}  // namespace brisel
