#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "brisel_ui/lists/layout_pass.h"
#include "brisel_ui/lists/render_object.h"

namespace brisel {
namespace {

// Items whose real extents are known only to the test; the list sees them when it lays them out.
class FakeItems : public SliverChildManager {
 public:
  std::size_t count = 0;
  std::function<double(std::size_t index, double cross)> real = [](std::size_t, double) { return 64.0; };
  std::set<std::size_t> live;
  int built = 0;

  std::size_t itemCount() const override { return count; }
  std::optional<double> layoutItem(std::size_t index, double cross) override {
    if (live.insert(index).second) ++built;
    return real(index, cross);
  }
  void releaseItem(std::size_t index) override { live.erase(index); }
};

class ListLayout : public ::testing::Test {
 protected:
  FakeItems items;
  RenderSuperSliverList list{items, [](std::optional<std::size_t>, double) { return 64.0; }};
  SliverViewport viewport;

  void SetUp() override {
    viewport.setExtent(600, 400);
    viewport.addSliver(list);
  }

  // Where an item is on screen, or none when it is not a child.
  std::optional<double> screenY(std::size_t index) const {
    for (const auto& child : list.children()) {
      if (child.index == index && child.offset)
        return viewport.paintOffsetOf(list) + *child.offset - list.constraints()->scrollOffset;
    }
    return std::nullopt;
  }
};

TEST_F(ListLayout, AnEmptyListPaintsNothingAndUnderflows) {
  viewport.layout();
  EXPECT_EQ(list.geometry().scrollExtent, 0);
  EXPECT_FALSE(list.geometry().visible);
  EXPECT_TRUE(list.didUnderflow());
  EXPECT_TRUE(list.children().empty());
}

TEST_F(ListLayout, OnlyTheViewportAndCacheAreBuiltWhateverTheLength) {
  items.count = 50'000;
  items.real = [](std::size_t, double) { return 50.0; };
  viewport.layout();
  // 600 visible + 250 cache below, at 50 each.
  EXPECT_EQ(items.live.size(), 17u);
  EXPECT_EQ(list.geometry().scrollExtent, 17 * 50 + (50'000 - 17) * 64.0);
  EXPECT_EQ(list.geometry().paintExtent, 600);
  EXPECT_EQ(list.geometry().cacheExtent, 850);
  EXPECT_FALSE(viewport.needsLayout());
}

TEST_F(ListLayout, ACacheAreaPastTheEndKeepsNoChildren) {
  items.count = 3;
  viewport.layout();
  SliverConstraints c;
  c.scrollOffset = 1000;
  c.remainingPaintExtent = 600;
  c.viewportMainAxisExtent = 600;
  c.cacheOrigin = -250;
  c.remainingCacheExtent = 1100;
  c.crossAxisExtent = 400;
  list.layout(c);
  EXPECT_TRUE(list.children().empty());
  EXPECT_EQ(list.geometry().scrollExtent, 192);
  EXPECT_EQ(list.geometry().maxPaintExtent, 192);
  EXPECT_FALSE(list.geometry().visible);
}

TEST_F(ListLayout, ItemsTallerThanEstimatedAboveTheViewportDoNotMoveWhatIsVisible) {
  items.count = 1000;
  items.real = [](std::size_t index, double) { return index == 5 ? 300.0 : 84.0; };
  viewport.jumpTo(6400);  // item 100 by the estimates
  viewport.layout();
  const double inserted = double(list.children().front().index < 100 ? 100 - list.children().front().index : 0);
  EXPECT_GT(inserted, 0);
  EXPECT_DOUBLE_EQ(viewport.pixels(), 6400 + 20 * inserted);
  EXPECT_DOUBLE_EQ(*screenY(100), 0);

  // Scrolling up moves every visible item by exactly the scrolled distance, also when item 0
  // turns out not to start at 0 and everything is shifted back.
  while (viewport.pixels() > 0) {
    const double step = std::min(200.0, viewport.pixels());
    std::map<std::size_t, double> before;
    for (const auto& child : list.children()) {
      if (auto y = screenY(child.index); y && *y >= 0 && *y < 600) before[child.index] = *y;
    }
    viewport.jumpTo(viewport.pixels() - step);
    viewport.layout();
    for (const auto& [index, y] : before) {
      if (auto after = screenY(index)) {
        EXPECT_NEAR(*after, y + step, 1e-6) << index;
      }
    }
  }
  EXPECT_EQ(list.children().front().index, 0u);
  EXPECT_EQ(*list.children().front().offset, 0);
  EXPECT_NEAR(list.extentManager().offsetOf(6), 84 * 5 + 300, 1e-9);
}

TEST_F(ListLayout, AWidthChangeKeepsTheFirstVisibleItemInPlace) {
  items.count = 1000;
  items.real = [](std::size_t index, double cross) { return (index % 3 + 1) * 24000.0 / cross; };
  viewport.jumpTo(3000);
  viewport.layout();
  viewport.layout();
  const double scrollOffset = list.constraints()->scrollOffset;
  std::optional<std::size_t> anchor;
  for (const auto& child : list.children()) {
    if (*child.offset >= scrollOffset) {
      anchor = child.index;
      break;
    }
  }
  ASSERT_TRUE(anchor);
  const double y = *screenY(*anchor);
  viewport.setExtent(600, 300);
  viewport.layout();
  EXPECT_NEAR(*screenY(*anchor), y, 1e-6);
}

TEST_F(ListLayout, AListAtItsEndKeepsItsEndWhenItemsGrow) {
  items.count = 40;
  viewport.layout();
  for (int i = 0; i < 5 && !viewport.atEnd(); ++i) {
    viewport.jumpTo(viewport.maxScrollExtent());
    viewport.layout();
  }
  ASSERT_TRUE(viewport.atEnd());
  items.real = [](std::size_t, double cross) { return 64.0 * 400 / cross; };
  viewport.setExtent(600, 320);
  viewport.layout();
  EXPECT_DOUBLE_EQ(viewport.maxScrollExtent(), list.geometry().scrollExtent - 600);
  EXPECT_NEAR(viewport.pixels(), viewport.maxScrollExtent(), 1e-6);
  EXPECT_NEAR(*screenY(39) + 80, 600, 1e-6);
}

TEST_F(ListLayout, AFarJumpBuildsTheVisibleItemsFirstAndTheCacheAreaNextFrame) {
  items.count = 50'000;
  viewport.layout();
  viewport.jumpTo(40'000 * 64.0);
  viewport.layout();
  EXPECT_EQ(list.children().front().index, 40'000u);
  EXPECT_EQ(items.live.size(), 10u);  // 600 / 64, rounded up
  EXPECT_EQ(list.geometry().cacheExtent, list.constraints()->remainingCacheExtent);
  ASSERT_TRUE(viewport.needsLayout());
  viewport.layout();
  EXPECT_EQ(list.children().front().index, 40'000u - 4);
  EXPECT_EQ(items.live.size(), 10u + 4 + 4);
  EXPECT_FALSE(viewport.needsLayout());
}

class ListReveal : public ListLayout {
 protected:
  ListController controller;

  void SetUp() override {
    ListLayout::SetUp();
    list.setListController(&controller);
    items.count = 1000;
    items.real = [](std::size_t index, double) { return index == 9 ? 84.0 : index == 10 ? 100.0 : 64.0; };
    viewport.jumpTo(20'000);
    viewport.layout();
  }
};

TEST_F(ListReveal, AnUnbuiltItemIsCentredFromEstimatesAndThenExactly) {
  ASSERT_TRUE(controller.isAttached());
  controller.centreOnItem(10, viewport);
  EXPECT_EQ(viewport.pixels(), 640 - (600 - 64) * 0.5);
  EXPECT_EQ(list.pendingRevealedOffset(), 372);
  viewport.layout();
  EXPECT_EQ(viewport.pixels(), 410);
  EXPECT_EQ(*screenY(10) + 50, 300);
  EXPECT_FALSE(list.hasPendingEstimation());
}

TEST_F(ListReveal, ScrollingAwayFirstAbandonsTheReveal) {
  controller.centreOnItem(10, viewport);
  viewport.jumpTo(374);
  viewport.layout();
  EXPECT_EQ(viewport.pixels(), 374);
  EXPECT_FALSE(list.hasPendingEstimation());
}

TEST_F(ListReveal, ARevealPastTheMaximumRecordsNoOffset) {
  controller.centreOnItem(999, viewport);
  EXPECT_TRUE(list.hasPendingEstimation());
  EXPECT_EQ(list.pendingRevealedOffset(), std::nullopt);
}

TEST_F(ListReveal, JumpsAlreadyAtTheirLimitDoNothing) {
  viewport.jumpTo(0);
  viewport.layout();
  controller.centreOnItem(0, viewport);
  EXPECT_EQ(viewport.pixels(), 0);
  viewport.jumpTo(40'000);
  viewport.layout();
  EXPECT_LT(items.live.size(), 20u);
  viewport.jumpTo(viewport.maxScrollExtent());
  viewport.layout();
  const double max = viewport.maxScrollExtent();
  ASSERT_EQ(viewport.pixels(), max);
  controller.centreOnItem(999, viewport);
  EXPECT_EQ(viewport.pixels(), max);
  EXPECT_FALSE(list.hasPendingEstimation());
  // A jump that did not move leaves no reveal behind to build towards.
  controller.centreOnItem(999, viewport);
  viewport.jumpTo(0);
  viewport.layout();
  EXPECT_LT(items.live.size(), 20u);
}

TEST_F(ListReveal, ControllersAttachToTheListThatHasThemLast) {
  FakeItems otherItems;
  RenderSuperSliverList other{otherItems, [](std::optional<std::size_t>, double) { return 1.0; }};
  other.setListController(&controller);
  list.setListController(nullptr);  // no longer points here: stays with the other list
  EXPECT_EQ(controller.extentManager(), &other.extentManager());
  other.setListController(nullptr);
  EXPECT_FALSE(controller.isAttached());
  EXPECT_THROW(controller.centreOnItem(1, viewport), std::logic_error);
  // An item past the end is a caller's error too, not a read past the extents.
  list.setListController(&controller);
  EXPECT_THROW(controller.centreOnItem(1000, viewport), std::out_of_range);
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

// Two lists share a viewport: a reveal into the second one accounts for the first one's
// extents and drops a pending reveal of the first.
TEST(TwoListsInAViewport, ARevealIntoTheSecondListCentresItsItem) {
  FakeItems aItems;
  aItems.count = 100;
  aItems.real = [](std::size_t, double) { return 80.0; };
  FakeItems bItems;
  bItems.count = 1000;
  bItems.real = [](std::size_t index, double) { return index == 10 ? 100.0 : 70.0; };
  auto estimate = [](std::optional<std::size_t>, double) { return 64.0; };
  RenderSuperSliverList a{aItems, estimate};
  RenderSuperSliverList b{bItems, estimate};
  SliverViewport viewport;
  viewport.setExtent(600, 400);
  viewport.addSliver(a);
  viewport.addSliver(b);
  viewport.layout();
  ListController controller;
  b.setListController(&controller);
  controller.centreOnItem(10, viewport);
  EXPECT_TRUE(b.hasPendingEstimation());
  for (int frame = 0; frame < 3; ++frame) {
    viewport.layout();
    }
  EXPECT_FALSE(b.hasPendingEstimation());
  const auto& children = b.children();
  const auto item = std::find_if(children.begin(), children.end(), [](const auto& c) { return c.index == 10; });
  ASSERT_NE(item, children.end());
  const double top = viewport.paintOffsetOf(b) + *item->offset - b.constraints()->scrollOffset;
  EXPECT_NEAR(top + item->extent / 2, 300, 1e-6);

  // A reveal into the second list drops a pending one of the first; one into the first
  // leaves the second's alone.
  ListController first;
  a.setListController(&first);
  first.centreOnItem(50, viewport);
  ASSERT_TRUE(a.hasPendingEstimation());
  controller.centreOnItem(500, viewport);
  EXPECT_FALSE(a.hasPendingEstimation());
  EXPECT_TRUE(b.hasPendingEstimation());
  first.centreOnItem(60, viewport);
  EXPECT_TRUE(a.hasPendingEstimation());
  EXPECT_TRUE(b.hasPendingEstimation());
}

}  // namespace
}  // namespace brisel

namespace brisel {
namespace {

TEST_F(ListLayout, ALayoutWhoseCorrectionsNeverSettleKeepsThePositionItHad) {
  items.count = 1000;
  viewport.layout();
  // Rows that never measure the same twice: held at the end, each try corrects again.
  int measures = 0;
  items.real = [&measures](std::size_t, double) { return ++measures % 2 == 0 ? 40.0 : 90.0; };
  const double end = viewport.maxScrollExtent();
  viewport.jumpTo(end);
  viewport.layout();
  EXPECT_EQ(viewport.pixels(), end);
  EXPECT_GT(viewport.maxScrollExtent(), 0) << "the list kept its extent";
  ASSERT_FALSE(list.children().empty());
  EXPECT_GT(list.geometry().paintExtent, 0);
}

}  // namespace
}  // namespace brisel
