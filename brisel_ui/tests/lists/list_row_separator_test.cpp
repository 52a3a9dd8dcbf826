#include "brisel_ui/lists/item_position.h"
#include "brisel_ui/lists/list_row_separator.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/core/widget_states.h"

namespace brisel {
namespace {

TEST(RowSeparator, HairlineStaysOnWholeDevicePixels) {
  struct Case {
    double ratio;
    double physical;
  };
  for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 2}})
    EXPECT_DOUBLE_EQ(hairlineThickness(c.ratio) * c.ratio, c.physical) << c.ratio;
  EXPECT_NEAR(*subPixelFraction(10.25, 2), 0.5, 1e-9);
  EXPECT_NEAR(*subPixelFraction(10.4999, 2), -0.0002, 1e-9) << "a hair under a pixel counts as on it";
  EXPECT_FALSE(subPixelFraction(std::nan(""), 2));
}

TEST(RowSeparator, RunsFromTheTitleTo14BeforeTheEnd) {
  const QRectF marker(56, 10, 100, 20);
  EXPECT_EQ(separatorLine({300, 56}, marker, false, 0, 1), QRectF(56, 55, 300 - 14 - 56, 1));
  EXPECT_EQ(separatorLine({300, 56}, marker, true, 0, 1), QRectF(14, 55, 156 - 14, 1));
  EXPECT_EQ(separatorLine({300, 56}, std::nullopt, false, 0.5, 2), QRectF(0, 54.75, 286, 1))
      << "lifted by the fraction";
}

TEST(RowSeparator, RepaintsOnceAfterThePositionHeldForTwoChecks) {
  SeparatorPixels pixels;
  EXPECT_FALSE(pixels.check(0.3).changed) << "never painted";
  pixels.paintedAt(0);
  EXPECT_FALSE(pixels.check(0.005).changed) << "same pixel";
  const auto first = pixels.check(0.5);
  EXPECT_TRUE(first.changed);
  EXPECT_FALSE(first.repaint);
  const auto second = pixels.check(0.5);
  EXPECT_TRUE(second.repaint);
  EXPECT_FALSE(pixels.check(0.5).changed) << "one repaint per settled position";
  pixels.paintedAt(0.5);
  EXPECT_FALSE(pixels.check(0.5).changed);
}

TEST(RowSeparator, HighlightRule) {
  EXPECT_TRUE(separatorHighlighted(true, {}, false));
  EXPECT_TRUE(separatorHighlighted(false, {.pressed = true}, false));
  EXPECT_TRUE(separatorHighlighted(false, {.focused = true}, true));
  EXPECT_FALSE(separatorHighlighted(false, {.focused = true}, false)) << "focus given by a pointer";
  EXPECT_FALSE(separatorHighlighted(false, {.hovered = true}, true));
}

TEST(RowSeparator, FooterAndGapFollowTheDampedTextScale) {
  struct Case {
    double scale;
    QMarginsF footer;
    double gap;
  };
  for (const Case& c : {Case{1, {16, 8, 16, 0}, 24}, Case{0.8, {14.4, 7.2, 14.4, 0}, 21.6},
                        Case{2, {16, 8, 16, 0}, 24}}) {
    const QMarginsF f = listFooterPadding(c.scale);
    EXPECT_NEAR(f.left(), c.footer.left(), 1e-9) << c.scale;
    EXPECT_NEAR(f.top(), c.footer.top(), 1e-9) << c.scale;
    EXPECT_NEAR(listSectionGapHeight(c.scale), c.gap, 1e-9) << c.scale;
  }
}

// Three rows of one group in a column, each under its position.
struct SeparatedGroup {
  QWidget window;
  std::vector<DecorationListItem*> items;
  SeparatedGroup() {
    auto* column = new QVBoxLayout(&window);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
      auto* host = new QWidget;
      new ItemPositionProvider(host, itemPositionOf(std::size_t(i), std::size_t(3)));
      auto* inner = new QVBoxLayout(host);
      inner->setContentsMargins(0, 0, 0, 0);
      auto* item = new DecorationListItem(QString("Row %1").arg(i));
      item->setOnTap([] {});
      inner->addWidget(item);
      column->addWidget(host);
      items.push_back(item);
    }
    column->addStretch();
    test::showOffscreen(window, {320, 300});
  }
  QImage paint() {
    QImage image(window.size(), QImage::Format_ARGB32);
    window.render(&image);
    return image;
  }
};

TEST(DecorationListItem, SeparatorsUnderAllButTheLastAndAsideAPressedRow) {
  SeparatedGroup group;
  group.paint();
  EXPECT_TRUE(group.items[0]->separatorVisible());
  EXPECT_FALSE(group.items[0]->paintedSeparator().isEmpty());
  EXPECT_FALSE(group.items[2]->separatorVisible()) << "the last of its group";
  EXPECT_GT(group.items[0]->paintedSeparator().left(), 0) << "starts at the title";

  QTest::mousePress(&group.items[1]->card(), Qt::LeftButton, {}, QPoint(40, 20));
  group.paint();
  EXPECT_TRUE(group.items[1]->highlighted());
  EXPECT_TRUE(group.items[1]->paintedSeparator().isEmpty());
  EXPECT_TRUE(group.items[0]->paintedSeparator().isEmpty()) << "the row above steps aside too";
  QTest::mouseRelease(&group.items[1]->card(), Qt::LeftButton, {}, QPoint(40, 20));
  group.paint();
  EXPECT_FALSE(group.items[0]->paintedSeparator().isEmpty());
  EXPECT_FALSE(group.items[1]->paintedSeparator().isEmpty());
}

TEST(DecorationListItem, DragProxyDrawsNoSeparator) {
  SeparatedGroup group;
  group.items[0]->setDragProxy(true);
  group.paint();
  EXPECT_TRUE(group.items[0]->paintedSeparator().isEmpty());
}

TEST(SelectedDecorationListItem, TapsSelectInSelectionModeAndTheBoxAlwaysSelects) {
  QWidget window;
  int selects = 0;
  int taps = 0;
  auto* item = new SelectedDecorationListItem("Row", [&] { ++selects; }, &window);
  item->setOnItemTap([&] { ++taps; });
  item->setGeometry(0, 0, 300, 56);
  test::showOffscreen(window, {300, 56});
  const auto tap = [](QWidget* w, QPoint at) {
    QTest::mousePress(w, Qt::LeftButton, {}, at);
    QTest::mouseRelease(w, Qt::LeftButton, {}, at);
  };
  tap(&item->card(), {40, 28});
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(selects, 0);
  item->setSelectionMode(true);
  tap(&item->card(), {40, 28});
  EXPECT_EQ(taps, 1);
  EXPECT_EQ(selects, 1);
  item->setSelectionMode(false);
  QWidget* box = item->checkbox()->childAt(item->checkbox()->rect().center());
  QWidget* target = box ? box : item->checkbox();
  tap(target, target->rect().center());
  EXPECT_EQ(selects, 2);
}

}  // namespace
}  // namespace brisel
