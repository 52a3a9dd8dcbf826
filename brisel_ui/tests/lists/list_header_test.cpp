#include "brisel_ui/lists/list_header.h"

#include <gtest/gtest.h>

#include "brisel_ui/icons/glyphs.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/controls/press_region.h"

namespace brisel {
namespace {

TEST(ListHeader, InsetsCentreTheHeadlineOnTheButtons) {
  struct Case {
    QMarginsF padding;
    double lineHeight;
    QMarginsF expected;
  };
  const Case cases[] = {
      // d = (36 − 22) / 2 = 7.
      {{16, 24, 16, 8}, 22, {16, 17, 16, 6}},
      // A top inset smaller than d becomes 0; the bottom never goes below 6.
      {{16, 4, 16, 30}, 20, {16, 0, 16, 22}},
      // A line taller than the buttons widens the insets.
      {{16, 24, 16, 8}, 40, {16, 26, 16, 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(listHeaderInsets(c.padding, c.lineHeight, 36), c.expected) << c.lineHeight;
}

TEST(ListHeader, TheFirstTwoActionsGroupAndTheRestStandAlone) {
  EXPECT_EQ(listHeaderArrangement(0), (ListHeaderArrangement{0, 0}));
  EXPECT_EQ(listHeaderArrangement(1), (ListHeaderArrangement{0, 1}));
  EXPECT_EQ(listHeaderArrangement(3), (ListHeaderArrangement{2, 1}));

  int pressed = 0;
  ListHeader header(QStringLiteral("Profiles"), {{glyphs::edit(), [&] { ++pressed; }, QStringLiteral("Edit"), false},
                                                 {glyphs::search(), [&] { ++pressed; }, QStringLiteral("Search"), true},
                                                 {glyphs::check(), nullptr, QStringLiteral("Done"), false}});
  test::showOffscreen(header, QSize(360, header.heightForWidth(360)));
  ASSERT_EQ(header.buttons().size(), 3u);
  EXPECT_TRUE(header.buttons()[0]->hasAction());
  EXPECT_TRUE(header.buttons()[1]->hasAction());  // busy, still pressable
  EXPECT_FALSE(header.buttons()[2]->hasAction());  // nothing to run
  // The group sits flush; the single button follows after the gap, all on the right.
  EXPECT_EQ(header.buttons()[0]->geometry().right() + 1, header.buttons()[1]->x());
  EXPECT_EQ(header.buttons()[1]->geometry().right() + 1 + 4, header.buttons()[2]->x());
  EXPECT_EQ(header.buttons()[2]->geometry().right() + 1, 360 - 16);
  EXPECT_LT(header.titleRect().right(), header.buttons()[0]->x() - 11);
  EXPECT_GE(header.height(), 36 + header.insets().top() + header.insets().bottom());
}

}  // namespace
}  // namespace brisel
