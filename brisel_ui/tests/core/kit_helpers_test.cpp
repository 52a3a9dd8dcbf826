#include "brisel_ui/core/kit_helpers.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/overlays/context_menu_region.h"

namespace brisel {
namespace {

QImage shadowAt(double value) {
  QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  paintZoomFrameShadow(painter, QRectF(50, 50, 100, 80), 16, 8, 6, value);
  return image;
}

TEST(ZoomFrameShadow, ShowsOnlyOutsideTheFrameAndNotAtRest) {
  const QImage none = shadowAt(0);
  EXPECT_EQ(none.pixel(100, 134), qRgb(255, 255, 255));
  const QImage full = shadowAt(1);
  EXPECT_EQ(full.pixel(100, 90), qRgb(255, 255, 255)) << "the frame itself stays clear";
  EXPECT_LT(qRed(full.pixel(100, 134)), 245) << "under the frame's bottom edge";
  EXPECT_LT(qRed(full.pixel(100, 134)), qRed(shadowAt(0.5).pixel(100, 134)));
}

TEST(KitHelpers, CapCentredLabelsAndDecoratedRowCorners) {
  EXPECT_EQ(capCenteredTop(32, 10, 15), 6);
  struct Case {
    std::optional<ItemPosition> position;
    CornerRadii radii;
    bool separator;
  };
  for (const Case& c : {Case{ItemPosition::startAndEnd, CornerRadii::circular(24), false},
                        Case{ItemPosition::start, {24, 24, 0, 0}, true}, Case{ItemPosition::middle, {}, true},
                        Case{ItemPosition::end, {0, 0, 24, 24}, false}, Case{std::nullopt, {}, true}}) {
    EXPECT_EQ(decorationRowRadii(c.position), c.radii);
    EXPECT_EQ(decorationRowShowsSeparator(c.position, false), c.separator);
    EXPECT_FALSE(decorationRowShowsSeparator(c.position, true));
  }
}

TEST(SizeReporter, ReportsOnceAfterTheFrameAndOnlyChanges) {
  test::ManualFrames manual;
  QWidget widget;
  std::vector<QSize> reports;
  new SizeReporter(&widget, [&](QSize size) { reports.push_back(size); });
  test::showOffscreen(widget, {100, 40});
  widget.resize(120, 40);
  EXPECT_TRUE(reports.empty()) << "not before the frame";
  manual.clock.advance(test::ManualFrames::kFrame);
  EXPECT_EQ(reports, std::vector<QSize>{QSize(120, 40)});
  widget.resize(100, 40);
  widget.resize(120, 40);
  manual.clock.advance(test::ManualFrames::kFrame);
  EXPECT_EQ(reports.size(), 1u) << "laid out again at the same size";
}

TEST(ElevatedSurface, TheMarkerCoversItsSubtreeOnly) {
  QWidget root;
  auto* sheet = new QWidget(&root);
  new ElevatedSurfaceScope(sheet);
  auto* inside = new QWidget(sheet);
  auto* outside = new QWidget(&root);
  EXPECT_TRUE(inElevatedSurface(inside));
  EXPECT_FALSE(inElevatedSurface(outside));
}

TEST(AdoptChild, ReplacesDeletesAndKeepsTheSameChild) {
  QWidget owner;
  owner.resize(80, 40);
  QPointer<QWidget> slot;
  QPointer<QWidget> first = new QWidget;
  EXPECT_TRUE(adoptChild(&owner, slot, first, owner.rect()));
  EXPECT_EQ(first->parentWidget(), &owner);
  EXPECT_EQ(first->geometry(), owner.rect());
  EXPECT_FALSE(adoptChild(&owner, slot, first, std::nullopt)) << "the same child again";
  EXPECT_FALSE(first.isNull());
  EXPECT_TRUE(adoptChild(&owner, slot, nullptr, std::nullopt));
  EXPECT_TRUE(first.isNull()) << "the old content is deleted";
}

TEST(AdoptChild, AHolderGivenItsOwnChildAgainKeepsIt) {
  ContextMenuRegion region;
  QPointer<QWidget> child = new QWidget;
  region.setChild(child);
  region.setChild(child);
  EXPECT_FALSE(child.isNull());
  EXPECT_EQ(child->parentWidget(), &region);
}

}  // namespace
}  // namespace brisel
