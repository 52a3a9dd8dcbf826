#include "brisel_ui/lists/collapsible_section.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QWheelEvent>

#include "brisel_ui/lists/brisel_list.h"
#include "brisel_ui/tests/widget_test_support.h"
#include "brisel_ui/lists/collapsible_header.h"

namespace brisel {
namespace {

using std::chrono::milliseconds;
using SectionRows = std::vector<std::pair<int, int>>;

TEST(CollapsibleRows, HeadersBlocksAndRows) {
  const std::vector<CollapsibleGroup> groups{{.key = "a", .count = 2}, {.key = "b", .count = 3}, {.key = "c", .count = 1}};
  const auto rows = collapsibleRows(
      groups, [](const QString& k) { return k == "a" || k == "b"; }, [](const QString& k) { return k == "b"; });
  EXPECT_EQ(rows, (SectionRows{{0, -1}, {0, 0}, {0, 1}, {1, -1}, {1, -2}, {2, -1}}));
}

struct GroupsFixture {
  test::ManualFrames manual;
  QWidget window;
  CollapsibleGroups* groups;
  GroupsFixture() {
    groups = new CollapsibleGroups(
        [](int g, int row) {
          auto* label = new QLabel(QString("%1.%2").arg(g).arg(row));
          label->setFixedHeight(40);
          return label;
        },
        48, &window);
    groups->setGroups({{.key = "a", .title = "A", .count = 3}, {.key = "b", .title = "B", .count = 40}});
    groups->setGeometry(0, 0, 300, 400);
    test::showOffscreen(window, {300, 400});
  }
  void run(int ms) {
    manual.clock.advance(milliseconds(0));
    manual.clock.advance(milliseconds(ms));
  }
};

TEST(CollapsibleGroups, FoldReversedMidRun) {
  GroupsFixture f;
  EXPECT_EQ(f.groups->rowModel(), (SectionRows{{0, -1}, {1, -1}})) << "collapsible groups start folded";
  f.groups->toggle(0);
  EXPECT_EQ(f.groups->rowModel(), (SectionRows{{0, -1}, {0, -2}, {1, -1}})) << "one block while unfolding";
  f.run(100);
  const double mid = f.groups->expansionOf(0);
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 1);
  f.groups->toggle(0);
  EXPECT_FALSE(f.groups->isUnfolded(0));
  EXPECT_EQ(f.groups->rowModel(), (SectionRows{{0, -1}, {0, -2}, {1, -1}})) << "the block stays until the run rests";
  f.run(48);
  EXPECT_LT(f.groups->expansionOf(0), mid) << "turned around from where it was";
  EXPECT_GT(f.groups->expansionOf(0), 0);
  f.run(300);
  test::settle();
  EXPECT_FALSE(f.groups->isRunning(0));
  EXPECT_EQ(f.groups->rowModel(), (SectionRows{{0, -1}, {1, -1}}));

  f.groups->toggle(0);
  f.run(300);
  test::settle();
  EXPECT_EQ(f.groups->rowModel(), (SectionRows{{0, -1}, {0, 0}, {0, 1}, {0, 2}, {1, -1}}));
}

TEST(CollapsibleGroups, ABigGroupBuildsOnlyWhatFillsTheView) {
  GroupsFixture f;
  f.groups->toggle(1);
  const auto& shown = f.groups->shownRows();
  ASSERT_EQ(shown.size(), 3u);
  // 400 / 48 + 1 rows of 40.
  EXPECT_EQ(shown[2]->findChildren<QLabel*>().size(), 9);
}

TEST(CollapsibleGroups, NotCollapsibleShowsEverythingAndIgnoresTaps) {
  GroupsFixture f;
  f.groups->setCollapsible(false);
  f.run(300);
  test::settle();
  EXPECT_TRUE(f.groups->isUnfolded(0));
  EXPECT_EQ(f.groups->rowModel().size(), 2u + 3 + 40);
  EXPECT_FALSE(f.groups->headerOf(0)->isEnabledHeader());
  f.groups->toggle(0);
  EXPECT_FALSE(f.groups->isRunning(0));

  f.groups->setCollapsible(true);
  EXPECT_TRUE(f.groups->isRunning(0)) << "folds with an animation";
  f.run(300);
  test::settle();
  EXPECT_EQ(f.groups->rowModel(), (SectionRows{{0, -1}, {1, -1}}));
}

TEST(CollapsibleGroups, KeyboardActivationTogglesLikeATap) {
  GroupsFixture f;
  CollapsibleHeader* header = f.groups->headerOf(0);
  header->setFocus();
  QTest::keyClick(header, Qt::Key_Space);
  EXPECT_TRUE(f.groups->isUnfolded(0));
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

TEST(CollapsibleGroups, AFoldOfAGroupListThatGoesLeavesNoFramesBehind) {
  test::ManualFrames manual;
  {
    CollapsibleGroups groups([](int, int) { return new QLabel("row"); }, 48);
    groups.setGroups({{.key = "a", .title = "A", .count = 2}});
    groups.toggle(0);
  }
  manual.clock.advance(milliseconds(16));
  manual.clock.advance(milliseconds(16));
  EXPECT_FALSE(manual.frames.isFrameScheduled());
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

// Opening a group of 2,000 rows with a click on its header builds the rows in view only; the
// rest are built as the wheel brings them into view.
TEST(CollapsibleGroups, RowsAreBuiltAsTheyComeIntoView) {
  test::ManualFrames manual;
  QWidget window;
  int built = 0;
  auto* groups = new CollapsibleGroups(
      [&built](int g, int row) {
        ++built;
        auto* label = new QLabel(QString("%1.%2").arg(g).arg(row));
        label->setFixedHeight(40);
        return label;
      },
      48, &window);
  groups->setGroups({{.key = "big", .title = "Big", .count = 2000}, {.key = "small", .title = "Small", .count = 3}});
  groups->setGeometry(0, 0, 300, 400);
  test::showOffscreen(window, {300, 400});
  CollapsibleHeader* header = groups->headerOf(0);
  ASSERT_TRUE(header);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, header->mapTo(&window, header->rect().center()));
  ASSERT_TRUE(groups->isRunning(0));
  // The fold block holds what fills the view: 400 / 48 + 1 rows.
  EXPECT_EQ(built, 9);
  for (int t = 0; t < 300; t += 16) manual.clock.advance(milliseconds(16));
  test::settle();
  ASSERT_FALSE(groups->isRunning(0));
  // Settled: the rows in view and in the cache area, not the group's 2,000.
  EXPECT_LE(built, 9 + 20);
  EXPECT_EQ(groups->shownRows().size(), groups->list().liveRowCount());

  BriselListView& list = groups->list();
  for (int step = 0; step < 10; ++step) {
    QWheelEvent wheel(QPointF(100, 200), list.viewport()->mapToGlobal(QPointF(100, 200)), {}, QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list.viewport(), &wheel);
    test::settle();
  }
  ASSERT_GT(list.pixels(), 400);
  EXPECT_LE(built, 9 + 20 + int(list.pixels() / 40) + 2) << "one row for each 40 pixels scrolled";
  // The rows in view are the group's, in order.
  const auto live = list.liveItems();
  ASSERT_TRUE(live);
  for (std::size_t i = live->first; i <= live->second; ++i) {
    const auto* label = list.rowOf(i)->findChild<QLabel*>();
    ASSERT_TRUE(label) << i;
    EXPECT_EQ(label->text(), QString("0.%1").arg(i - 1));
  }
}

}  // namespace
}  // namespace brisel
