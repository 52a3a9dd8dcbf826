#include "brisel_ui/lists/list_row.h"

#include "brisel_ui/controls/card.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace brisel {
namespace {

ListRowSlot box(double w, double h, std::optional<double> baseline = std::nullopt) {
  ListRowSlot s;
  s.size = [w, h](const BoxConstraints& c) { return c.constrain({std::min(w, c.maxWidth), h}); };
  s.baseline = [baseline](const BoxConstraints&) { return baseline; };
  s.minIntrinsicWidth = [w](double) { return w; };
  s.maxIntrinsicWidth = s.minIntrinsicWidth;
  s.minIntrinsicHeight = [h](double) { return h; };
  return s;
}

const BoxConstraints kWide{0, 400, 0, BoxConstraints::kInfinity};

TEST(ListRowLayout, TitleOnlyRows) {
  struct Case {
    const char* name;
    double titleHeight;
    double height;
    double titleY;
  };
  const Case cases[] = {
      {"centred in the minimum height", 20, 56 + 8, 18 + 4},
      {"a tall title grows the row", 50, 50 + 20 + 8, 10 + 4},
  };
  ListRowParams p;
  p.padding = {16, 4, 16, 4};
  p.minHeight = 56;
  p.minVerticalPadding = 10;
  for (const Case& c : cases) {
    const ListRowGeometry g = layoutListRow(kWide, p, std::nullopt, box(100, c.titleHeight), std::nullopt, std::nullopt);
    EXPECT_EQ(g.size.height(), c.height) << c.name;
    EXPECT_EQ(g.title.y(), c.titleY) << c.name;
    EXPECT_EQ(g.content, QRectF(16, 4, 400 - 32, c.height - 8)) << c.name;
  }
}

TEST(ListRowLayout, LeadingAndTrailingReserveTheirMinimumSpans) {
  ListRowParams p;
  p.minHeight = 56;
  const ListRowGeometry g = layoutListRow(kWide, p, box(10, 10), box(500, 20), std::nullopt, box(8, 8));
  EXPECT_EQ(g.title.x(), 24 + 16) << "a narrow leading still pushes the title to 24 + gap";
  EXPECT_EQ(g.title.width(), 400 - 40 - 32) << "a trailing of 8 with gap 16 reserves 32";
  EXPECT_EQ(*g.trailing, QRectF(392, 24, 8, 8));

  p.rightToLeft = true;
  const ListRowGeometry rtl = layoutListRow(kWide, p, box(10, 10), box(500, 20), std::nullopt, box(8, 8));
  EXPECT_EQ(rtl.leading->x(), 390);
  EXPECT_EQ(rtl.trailing->x(), 0);
  EXPECT_EQ(rtl.title.x(), 32) << "the title starts after the trailing span";
}

TEST(ListRowLayout, SubtitleOnBaselinesOrCompact) {
  ListRowParams p;
  p.minHeight = 72;
  p.minVerticalPadding = 8;
  // Baselines 32 and 52: title 20 high with baseline 16 at y 16; subtitle 18 high, baseline 14, at y 38.
  const ListRowGeometry fits = layoutListRow(kWide, p, std::nullopt, box(100, 20, 16), box(100, 18, 14), std::nullopt);
  EXPECT_EQ(fits.size.height(), 72);
  EXPECT_EQ(fits.title.y(), 16);
  EXPECT_EQ(fits.subtitle->y(), 38);
  EXPECT_EQ(*fits.baseline, 32);

  // A three-line subtitle would cross the bottom padding: stacked, and the row grows.
  const ListRowGeometry compact =
      layoutListRow(kWide, p, std::nullopt, box(100, 20, 16), box(100, 54, 14), std::nullopt);
  EXPECT_EQ(compact.title.y(), 8);
  EXPECT_EQ(compact.subtitle->y(), 28);
  EXPECT_EQ(compact.size.height(), 8 + 20 + 54 + 8);
}

TEST(ListRowLayout, TopAlignmentAndStarvedSpace) {
  ListRowParams p;
  p.minHeight = 100;
  p.minVerticalPadding = 12;
  p.alignment = ListRowAlignment::top;
  const ListRowGeometry g = layoutListRow(kWide, p, box(20, 20), box(50, 20), std::nullopt, box(20, 30));
  EXPECT_EQ(g.leading->y(), 12);
  EXPECT_EQ(g.trailing->y(), 12);

  ListRowParams tight;
  tight.padding = {30, 0, 30, 0};
  const ListRowGeometry starved =
      layoutListRow(BoxConstraints{0, 40, 0, 40}, tight, std::nullopt, box(50, 20), std::nullopt, std::nullopt);
  EXPECT_GE(starved.title.width(), 0) << "no negative constraints after deflation";
  EXPECT_LE(starved.size.width(), 40);
}

TEST(ListRowLayout, IntrinsicSizes) {
  ListRowParams p;
  p.padding = {16, 2, 16, 2};
  p.minHeight = 56;
  p.minVerticalPadding = 10;
  EXPECT_EQ(listRowIntrinsicWidth(60, true, p, box(10, 10), box(120, 20), box(80, 20), box(30, 30)),
            (24 + 16) + 120 + 30 + 32);
  EXPECT_EQ(listRowIntrinsicHeight(300, p, box(100, 20), box(100, 50)), 20 + 50 + 20 + 4);
  EXPECT_EQ(listRowIntrinsicHeight(300, p, box(100, 20), std::nullopt), 56 + 4);
}

TEST(ListRowWidget, HitsOnlyInsideItsContent) {
  ListRow row;
  row.setTitleText("Title");
  row.setPadding({16, 6, 16, 6});
  row.setMinHeight(56);
  row.setAttribute(Qt::WA_DontShowOnScreen);
  row.resize(300, 68);
  row.show();
  EXPECT_TRUE(row.hitsRow({16, 6}));
  EXPECT_FALSE(row.hitsRow({10, 30})) << "the padding strip";
  EXPECT_FALSE(row.hitsRow({row.width() - 16.0, 30})) << "the right edge is out" << row.width();
  EXPECT_TRUE(row.hitsRow({row.width() - 16.5, 30}));
}

// The row's text widgets (the kit's widgets have no meta objects of their own).
std::vector<StyledText*> textsOf(const ListRow& row) {
  std::vector<StyledText*> texts;
  for (QWidget* w : row.findChildren<QWidget*>())
    if (auto* text = dynamic_cast<StyledText*>(w)) texts.push_back(text);
  return texts;
}

TEST(ListRowWidget, ATextTitleGivenAgainKeepsItsWidget) {
  ListRow row;
  row.setTitleText("First");
  const std::vector<StyledText*> first = textsOf(row);
  ASSERT_EQ(first.size(), 1);
  row.setTitleText("Second");
  const std::vector<StyledText*> second = textsOf(row);
  ASSERT_EQ(second.size(), 1) << "no second widget";
  EXPECT_EQ(second.front(), first.front());
  EXPECT_EQ(second.front()->text(), "Second");

  // A title of the caller's own is not turned into text: the next text title replaces it.
  QPointer<StyledText> own = new StyledText("Own");
  row.setTitle(own);
  row.setTitleText("Third");
  const std::vector<StyledText*> third = textsOf(row);
  ASSERT_EQ(third.size(), 1);
  EXPECT_TRUE(own.isNull());
  EXPECT_EQ(third.front()->text(), "Third");
}

}  // namespace
}  // namespace brisel
