#include "brisel_ui/overlays/popup_menu_model.h"

#include <gtest/gtest.h>

#include "brisel_ui/motion/frame_clock.h"
#include "platform/testsupport/manual_clock.h"

namespace brisel::detail {
namespace {

using namespace std::chrono_literals;

class PopupMenuModelTest : public ::testing::Test {
 protected:
  PopupMenuModelTest() {
    std::vector<PopupMenuItem> more{
        {.label = "Copy", .onTap = [this] { ran.push_back("Copy"); }},
        {.label = "Paste", .onTap = [this] { ran.push_back("Paste"); }},
    };
    entries = {
        {.label = "Open", .onTap = [this] { ran.push_back("Open"); }},
        {.label = "More", .children = more},
        {.label = "Pinned", .onTap = [this] { ran.push_back("Pinned"); }, .checked = false, .keepOpen = true},
        {.label = "Delete", .destructive = true},
    };
  }
  PopupMenuState& make(std::optional<int> visible = {}) {
    PopupMenuState::Hooks hooks{
        .close = [this] { ran.push_back("close"); },
        .runPicked = {},
        .selectionClick = [this] { ++clicks; },
        .rowBox = [](int, int index) { return std::optional(RowBox{8 + 44.0 * index, 44, 120}); },
        .unfolding = {},
    };
    menu = std::make_unique<PopupMenuState>(entries, visible, hooks, frames);
    return *menu;
  }
  void settle() { clock.advance(2s); }

  korvel::testing::ManualClock clock;
  FrameClock frames{clock, 16ms};
  std::vector<PopupMenuItem> entries;
  std::vector<std::string> ran;
  int clicks = 0;
  std::unique_ptr<PopupMenuState> menu;
};

TEST_F(PopupMenuModelTest, DwellOpensASubmenuAndAReleaseRightAfterPicksNothing) {
  PopupMenuState& m = make();
  ASSERT_TRUE(m.startPress(m.row(0, 1)));
  EXPECT_EQ(m.highlighted(), 1);
  clock.advance(399ms);
  EXPECT_EQ(m.levels().size(), 1u);
  clock.advance(1ms);
  ASSERT_EQ(m.levels().size(), 2u);
  EXPECT_EQ(m.highlighted(), PopupMenuState::kHeaderRow);
  EXPECT_EQ(clicks, 1);
  // The submenu starts from the row that opened it, 8 above it, at least the root's width.
  const MenuLevel sub = m.levels()[1];
  EXPECT_DOUBLE_EQ(sub.top, 44);
  EXPECT_DOUBLE_EQ(sub.startWidth, 160);
  EXPECT_DOUBLE_EQ(sub.minWidth, 160 * 1.12);

  m.endPress(m.row(0, 1));
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(m.highlighted(), std::nullopt);

  // Sliding on to another row first, then releasing, runs that row and closes the menu.
  settle();
  m.startPress(m.row(1, 0));
  m.slidePress(m.row(1, 1));
  EXPECT_EQ(clicks, 2);
  m.endPress(m.row(1, 1));
  EXPECT_EQ(ran, (std::vector<std::string>{"close", "Paste"}));
}

TEST_F(PopupMenuModelTest, DwellOnTheHeaderFoldsAndTheHighlightReturnsToTheOpeningRow) {
  PopupMenuState& m = make();
  m.row(0, 1).action();
  settle();
  EXPECT_DOUBLE_EQ(m.unfold(), 1);

  m.startPress(m.row(1, -1));
  EXPECT_EQ(m.highlighted(), PopupMenuState::kHeaderRow);
  clock.advance(400ms);
  EXPECT_TRUE(m.folding());
  settle();
  EXPECT_FALSE(m.folding());
  EXPECT_EQ(m.levels().size(), 1u);
  EXPECT_EQ(m.highlighted(), 1);
  EXPECT_DOUBLE_EQ(m.unfold(), 1);
}

TEST_F(PopupMenuModelTest, BackFoldsTheSubmenuBeforeTheMenuCloses) {
  PopupMenuState& m = make();
  EXPECT_FALSE(m.handleBack());
  m.row(0, 1).action();
  settle();
  EXPECT_TRUE(m.handleBack());
  EXPECT_TRUE(m.handleBack());  // a second request while folding changes nothing
  settle();
  EXPECT_EQ(m.levels().size(), 1u);
  EXPECT_FALSE(m.handleBack());

  // Tapping the header while it folds takes the fold back.
  m.row(0, 1).action();
  settle();
  m.pop();
  clock.advance(48ms);
  m.row(1, -1).action();
  EXPECT_FALSE(m.folding());
  settle();
  EXPECT_EQ(m.levels().size(), 2u);
  EXPECT_DOUBLE_EQ(m.unfold(), 1);
}

TEST_F(PopupMenuModelTest, KeepOpenFlipsTheCheckMarkAndDisabledRowsTakeNoHighlight) {
  PopupMenuState& m = make();
  const PopupMenuItem& pinned = m.entries()[2];
  m.row(0, 2).action();
  EXPECT_TRUE(m.isShownChecked(pinned));
  m.row(0, 2).action();
  EXPECT_FALSE(m.isShownChecked(pinned));
  EXPECT_EQ(ran, (std::vector<std::string>{"Pinned", "Pinned"}));
  EXPECT_EQ(pinned.checked, false);

  m.startPress(m.row(0, 0));
  m.slidePress(m.row(0, 3));  // "Delete" has no action
  EXPECT_EQ(m.highlighted(), std::nullopt);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(m.row(0, 3).action);
}

TEST_F(PopupMenuModelTest, KeyboardMovesOverEnabledRowsAndWrapsWithoutDwelling) {
  using Step = PopupMenuState::Step;
  PopupMenuState& m = make();
  struct Case {
    Step step;
    std::optional<int> expected;
  };
  // "Delete" (3) has no action and is skipped; the ends wrap.
  const std::vector<Case> cases{{Step::next, 0},     {Step::next, 1},  {Step::next, 2},     {Step::next, 0},
                                {Step::previous, 2}, {Step::last, 2},  {Step::first, 0},    {Step::previous, 2}};
  for (const Case& c : cases) {
    m.moveHighlight(c.step);
    EXPECT_EQ(m.highlighted(), c.expected);
  }
  m.moveHighlight(Step::previous);
  ASSERT_EQ(m.highlighted(), 1);
  clock.advance(1s);  // resting on a submenu row with the keyboard opens nothing
  EXPECT_EQ(m.levels().size(), 1u);

  EXPECT_FALSE(m.foldTop());
  ASSERT_TRUE(m.openHighlighted());
  ASSERT_EQ(m.levels().size(), 2u);
  EXPECT_EQ(m.highlighted(), 0);  // "Copy", below the header row
  settle();
  m.moveHighlight(Step::first);
  EXPECT_EQ(m.highlighted(), PopupMenuState::kHeaderRow);
  m.moveHighlight(Step::last);
  EXPECT_EQ(m.highlighted(), 1);

  // Folding from a row of the submenu brings the highlight back to the row that opened it.
  EXPECT_TRUE(m.foldTop());
  EXPECT_FALSE(m.openHighlighted());
  m.moveHighlight(Step::next);  // nothing moves on a folding card
  settle();
  EXPECT_EQ(m.levels().size(), 1u);
  EXPECT_EQ(m.highlighted(), 1);
}

TEST_F(PopupMenuModelTest, ActivatingTheHighlightedRowRunsItLikeAClick) {
  using Step = PopupMenuState::Step;
  PopupMenuState& m = make();
  EXPECT_FALSE(m.activateHighlighted());
  EXPECT_FALSE(m.activate(3));  // disabled
  m.moveHighlight(Step::last);
  ASSERT_TRUE(m.activateHighlighted());  // "Pinned" stays open and highlighted
  EXPECT_TRUE(m.isShownChecked(m.entries()[2]));
  EXPECT_EQ(m.highlighted(), 2);

  // The header row folds its submenu.
  ASSERT_TRUE(m.activate(1));
  settle();
  m.moveHighlight(Step::first);
  ASSERT_TRUE(m.activateHighlighted());
  EXPECT_TRUE(m.folding());
  settle();
  EXPECT_EQ(m.highlighted(), 1);

  // Back with a row of the submenu highlighted: the highlight goes to the row that opened
  // it, not to the row of the same index below.
  m.row(0, 1).action();
  settle();
  m.startPress(m.row(1, 0));
  m.handleBack();
  settle();
  EXPECT_EQ(m.highlighted(), 1);

  m.moveHighlight(Step::first);
  ASSERT_TRUE(m.activateHighlighted());
  EXPECT_EQ(ran, (std::vector<std::string>{"Pinned", "close", "Open"}));
}

TEST_F(PopupMenuModelTest, CardsBelowAnOpenSubmenuShrinkDimAndKeepTheirShadow) {
  PopupMenuState& m = make();
  m.row(0, 1).action();
  EXPECT_DOUBLE_EQ(m.cardLook(1, false).progress, 0);
  EXPECT_DOUBLE_EQ(m.cardLook(1, false).minWidth, 160);  // widens as it unfolds
  EXPECT_DOUBLE_EQ(m.cardLook(1, false).glassStrength, 0);  // its glass grows in with it
  EXPECT_DOUBLE_EQ(m.cardLook(0, false).glassStrength, 1);
  settle();
  const MenuCardLook covered = m.cardLook(0, false);
  EXPECT_DOUBLE_EQ(covered.scale, 0.95);
  EXPECT_DOUBLE_EQ(covered.veilOpacity, 0.2);
  EXPECT_DOUBLE_EQ(covered.elevation, 2.0 / 3);
  EXPECT_DOUBLE_EQ(m.cardLook(0, true).opacity, 0);
  const MenuCardLook top = m.cardLook(1, false);
  EXPECT_DOUBLE_EQ(top.progress, 1);
  EXPECT_EQ(top.clipRows, std::pair(44.0, 8.0));
  EXPECT_DOUBLE_EQ(top.maxWidth, 280);
  EXPECT_DOUBLE_EQ(top.glassStrength, 1);
}

TEST(CompactListTest, StartsWithTheCheckedEntryFourthFromTheTop) {
  struct Case {
    const char* name;
    int checked;  // -1: none
    double offset;
  };
  // 12 rows of 40: 7.5 visible (300), at most 480 − 300 = 180 down.
  const Case cases[] = {{"middle", 5, 80}, {"among the first three", 2, 0}, {"near the end", 11, 180}, {"none", -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PopupMenuItem> entries(12);
    for (int i = 0; i < 12; ++i) entries[i].label = QString(i + 1, QChar('x'));
    if (c.checked >= 0) entries[c.checked].checked = true;
    const CompactListGeometry g = compactListGeometry(entries, 40, [](const QString& s) { return 10.0 * s.size(); });
    EXPECT_DOUBLE_EQ(g.height, 300);
    EXPECT_DOUBLE_EQ(g.initialOffset, c.offset);
  }
  // The width pass stops at the first row that reaches 264.
  std::vector<PopupMenuItem> wide{{.label = "a"}, {.label = "bbbbbbbbbbbbbbbbbbbbbbbbb"}, {.label = "ccccccccccccccccccccccccccccc"}};
  EXPECT_DOUBLE_EQ(compactListGeometry(wide, 40, [](const QString& s) { return 10.0 * s.size(); }).width, 274);
}

}  // namespace
}  // namespace brisel::detail
