#include "brisel_ui/navigation/navigation_geometry.h"

#include <gtest/gtest.h>

#include "brisel_ui/navigation/scaffold_frame.h"

namespace brisel {
namespace {

struct MetricsCase {
  const char* name;
  double content;
  int count;
  DockMetrics expected;
};

class DockMetricsTest : public ::testing::TestWithParam<MetricsCase> {};

TEST_P(DockMetricsTest, SlotsAndLens) {
  const auto& c = GetParam();
  const DockMetrics m = dockMetrics(c.content, c.count);
  EXPECT_DOUBLE_EQ(m.inset, c.expected.inset);
  EXPECT_DOUBLE_EQ(m.lensWidth, c.expected.lensWidth);
  EXPECT_DOUBLE_EQ(m.pitch, c.expected.pitch);
  if (c.count >= 2) {
    // The lens on the end slots touches the content's edges.
    const QRectF first = dockLensRect(54, 0, m.pitch, 0, 0, m.lensWidth).translated(m.inset, 0);
    const QRectF last = dockLensRect(54, 0, m.pitch, c.count - 1, 0, m.lensWidth).translated(m.inset, 0);
    EXPECT_NEAR(first.left(), 0, 1e-9);
    EXPECT_NEAR(last.right(), c.content, 1e-9);
  }
}

INSTANTIATE_TEST_SUITE_P(Dock, DockMetricsTest,
                         ::testing::Values(MetricsCase{"none", 300, 0, {4, 300, 292}},
                                           MetricsCase{"one_spans_the_row", 300, 1, {4, 300, 292}},
                                           MetricsCase{"four_at_the_widest", 352, 4, {4, 94, 86}},
                                           MetricsCase{"five_narrow_keeps_84", 300, 5, {15, 84, 54}},
                                           MetricsCase{"row_narrower_than_lens", 60, 3, {30, 60, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DockGeometry, PointerToSlotWithRubberBand) {
  const int n = 5;
  const DockMetrics m = dockMetrics(300, n);
  const double w = 308;
  EXPECT_NEAR(dockPositionOf(46, w, false, m, n), 0, 1e-9);
  EXPECT_NEAR(dockPositionOf(154, w, false, m, n), 2, 1e-9);
  EXPECT_NEAR(dockPositionOf(w - 46, w, true, m, n), 0, 1e-9);  // slot 0 at the right end
  // Past the start: pulled back, at most 0.35 slots, still slot 0.
  const double before = dockPositionOf(0, w, false, m, n);
  EXPECT_NEAR(before, -0.35 * (1 - 1 / ((19.0 / 54 + 0.5) * 0.55 / 0.35 + 1)), 1e-9);
  EXPECT_EQ(dockSlotOf(before, n), 0);
  const double far = dockPositionOf(10000, w, false, m, n);
  EXPECT_GT(far, 4.3);
  EXPECT_LT(far, 4.35);
  EXPECT_EQ(dockSlotOf(far, n), 4);
  // Halves round away from zero.
  EXPECT_EQ(dockSlotOf(1.5, n), 2);
  EXPECT_EQ(dockSlotOf(1.49, n), 1);
  EXPECT_EQ(dockSlotOf(2.3, 0), 0);
  // A mouse over a slot draws the resting lens a fifth of the way towards it.
  EXPECT_NEAR(dockLeanToward(2.4, n), 2.08, 1e-9);
  EXPECT_NEAR(dockContentLean(2.4, 2), 0.04, 1e-9);
  EXPECT_EQ(dockContentLean(2.4, 1), 0);
  EXPECT_EQ(dockContentLean(std::nullopt, 1), 0);
}

TEST(DockGeometry, FlingMovesAtMostOneSlot) {
  struct Case {
    double target, velocity;
    bool rtl;
    int drag, expected;
  };
  for (const Case c : {Case{2, 5000, false, 2, 3}, Case{2, -5000, false, 2, 1}, Case{2, 100, false, 2, 2},
                       Case{4, 5000, false, 4, 4}, Case{0, -9000, false, 0, 0}, Case{2, 5000, true, 2, 1},
                       Case{2.4, 400, false, 2, 3}}) {
    EXPECT_EQ(dockFlingSlot(c.target, c.velocity, 54, c.rtl, c.drag, 5), c.expected)
        << c.target << " at " << c.velocity;
  }
}

TEST(DockGeometry, LensRectAndJelly) {
  const QRectF rest = dockLensRect(54, 0, 54, 2, 0, 84);
  EXPECT_EQ(rest, QRectF(135 - 42, 0, 84, 54));
  const QRectF lifted = dockLensRect(54, 1, 54, 2, 0, 84);
  EXPECT_EQ(lifted, QRectF(135 - 50, -8, 100, 70));
  const QRectF fast = dockLensRect(54, 0, 54, 2, 0.2, 84);
  EXPECT_NEAR(fast.width(), 84 * 1.2, 1e-9);
  EXPECT_NEAR(fast.height(), 54 * (1 - 0.28), 1e-9);
  EXPECT_EQ(fast.center(), rest.center());
  EXPECT_EQ(mirroredInWidth(QRectF(10, 0, 20, 5), 100), QRectF(70, 0, 20, 5));
  EXPECT_EQ(dockJellyTarget(0, 0), 0);
  EXPECT_NEAR(dockJellyTarget(1000, 0), 0.2, 1e-6);
  EXPECT_NEAR(dockJellyTarget(1e-9, -1e6), -0.15, 1e-6);
  EXPECT_NEAR(dockJellyTarget(-1e-9, 1e6), -0.15, 1e-6);  // braking while moving back
}

TEST(DockGeometry, PlacementAndLabels) {
  EXPECT_DOUBLE_EQ(dockBarHeight(1), 62);
  EXPECT_DOUBLE_EQ(dockBarHeight(1.3), 65);
  EXPECT_DOUBLE_EQ(dockBottomInset(0), 21);
  EXPECT_DOUBLE_EQ(dockBottomInset(34), 34);
  EXPECT_EQ(dockMaxWidth(4), 360);
  EXPECT_EQ(dockMaxWidth(5), std::nullopt);
  EXPECT_DOUBLE_EQ(dockLabelScale(54, 40), 1);
  EXPECT_NEAR(dockLabelScale(54, 52), 50.0 / 52, 1e-12);
  EXPECT_DOUBLE_EQ(dockLabelScale(54, 80), 0.9);
  EXPECT_TRUE(dockLabelNeedsTooltip(54, 80, 0.9));
  EXPECT_FALSE(dockLabelNeedsTooltip(54, 52, 50.0 / 52));
}

TEST(DockGeometry, HitSlopAtTheBoundary) {
  const QSizeF pill(300, 62);
  EXPECT_EQ(hitSlopTarget(pill, {10, 10}), QPointF(10, 10));
  EXPECT_EQ(hitSlopTarget(pill, {150, -8}), QPointF(150, 31));
  EXPECT_EQ(hitSlopTarget(pill, {150, -9}), std::nullopt);
  EXPECT_EQ(hitSlopTarget(pill, {150, 70}), QPointF(150, 31));
  EXPECT_EQ(hitSlopTarget(pill, {-5, 10}), QPointF(31, 31));   // the centre of the left end
  EXPECT_EQ(hitSlopTarget(pill, {307, 60}), QPointF(269, 31));  // the centre of the right end
  EXPECT_EQ(hitSlopTarget(QSizeF(0, 62), {0, 10}), std::nullopt);
  EXPECT_EQ(hitSlopTarget(QSizeF(300, 0), {10, 0}), std::nullopt);
}

TEST(SidebarGeometry, Widths) {
  EXPECT_EQ(sidebarMetrics(QSizeF(0, 0)), (SidebarMetrics{48, 4, 8, 156}));
  EXPECT_EQ(sidebarMetrics(QSizeF(78, 32)), (SidebarMetrics{78, 12, 15, 133}));
  const SidebarMetrics m = sidebarMetrics({});
  EXPECT_DOUBLE_EQ(sidebarWidth(m, 0), 48);
  EXPECT_DOUBLE_EQ(sidebarWidth(m, 0.5), 134);
  EXPECT_DOUBLE_EQ(sidebarWidth(m, 1), 220);
  EXPECT_DOUBLE_EQ(sidebarLabelOpacity(0.4), 0);
  EXPECT_NEAR(sidebarLabelOpacity(0.7), 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(sidebarLabelOpacity(1), 1);
  EXPECT_DOUBLE_EQ(sidebarButtonHeight(15, 15), 40);
  EXPECT_DOUBLE_EQ(sidebarButtonHeight(18, 15), 43);
}

TEST(SidebarGeometry, PillStretchesThenCatchesUp) {
  const double row = 44;
  const SidebarPill start = sidebarPill(0, 3, row, 0);
  EXPECT_DOUBLE_EQ(start.top, 14);
  EXPECT_DOUBLE_EQ(start.height, 16);
  const SidebarPill down = sidebarPill(0, 3, row, 0.3);
  EXPECT_DOUBLE_EQ(down.top, 14);  // the top waits
  EXPECT_GT(down.height, 16);      // the bottom leads
  const SidebarPill up = sidebarPill(3, 0, row, 0.3);
  EXPECT_LT(up.top, 146);                      // the top leads
  EXPECT_DOUBLE_EQ(up.top + up.height, 162);   // the bottom waits
  const SidebarPill end = sidebarPill(0, 3, row, 1);
  EXPECT_NEAR(end.top, 146, 1e-9);
  EXPECT_NEAR(end.height, 16, 1e-9);
}

TEST(SegmentedGeometry, ThumbAlignment) {
  EXPECT_DOUBLE_EQ(segmentedThumbAlignment(0, 3), -1);
  EXPECT_DOUBLE_EQ(segmentedThumbAlignment(1, 3), 0);
  EXPECT_DOUBLE_EQ(segmentedThumbAlignment(2, 3), 1);
  EXPECT_DOUBLE_EQ(segmentedThumbAlignment(0, 1), 0);
}

TEST(AppBarGeometry, Widths) {
  EXPECT_DOUBLE_EQ(appBarLeadingWidth(40, true), 72);
  EXPECT_DOUBLE_EQ(appBarLeadingWidth(40, false), 80);
  struct Case {
    AppBarActionEdge edge;
    bool mobile, compact, padded;
    double expected;
  };
  for (const Case c : {Case{AppBarActionEdge::container, true, true, false, 4},
                       Case{AppBarActionEdge::container, false, false, false, 8},
                       Case{AppBarActionEdge::container, false, false, true, 4},
                       Case{AppBarActionEdge::container, true, true, true, 0},
                       Case{AppBarActionEdge::screen, false, true, false, 16},
                       Case{AppBarActionEdge::screen, false, false, false, 20}}) {
    EXPECT_DOUBLE_EQ(actionEdgeGap(c.edge, c.mobile, c.compact, c.padded), c.expected);
  }
  EXPECT_TRUE(appBarWantsDarkStatusContent(Color(0xFFFFFFFF)));
  EXPECT_FALSE(appBarWantsDarkStatusContent(Color(0xFF000000)));
}

TEST(ScaffoldGeometry, InsetsWithAndWithoutFloatingBar) {
  for (const bool compact : {false, true}) {
    const ScaffoldFrameLayout frame =
        scaffoldFrameLayout({800, 600}, ViewPadding{.top = 28}, scaffoldBarHeight(compact));
    const ScaffoldInsets plain = scaffoldInsets({.mediaTop = frame.body.top, .enclosingTopInset = 5});
    EXPECT_DOUBLE_EQ(plain.floatingBar, 28 + (compact ? 48 : 72));
    EXPECT_EQ(plain.topInset, 5);
    EXPECT_DOUBLE_EQ(plain.bottomInset, 0);
  }
  const ScaffoldInsets header = scaffoldInsets({.mediaTop = 100, .hasHeader = true, .enclosingTopInset = 5});
  EXPECT_DOUBLE_EQ(header.floatingBar, 0);
  EXPECT_EQ(header.topInset, 0);
  EXPECT_DOUBLE_EQ(header.bodyTopPadding, 0);
  EXPECT_DOUBLE_EQ(header.headerTop, 100);
  for (const bool hidden : {false, true}) {
    const ScaffoldInsets floating = scaffoldInsets(
        {.mediaTop = 100, .hasFloatingBar = true, .floatingBarHidden = hidden, .enclosingBottomInset = 10});
    EXPECT_DOUBLE_EQ(floating.bottomInset, 74);
    EXPECT_EQ(floating.showsFloatingBar, !hidden);
  }
  const ScaffoldInsets sheet = scaffoldInsets({.mediaTop = 300, .inModalSheet = true});
  EXPECT_DOUBLE_EQ(sheet.floatingBar, 68);
  EXPECT_DOUBLE_EQ(scaffoldHeaderExtent(std::nullopt, false, 28), 100);
  EXPECT_DOUBLE_EQ(scaffoldHeaderExtent(std::nullopt, true, 28), 68);
  EXPECT_DOUBLE_EQ(scaffoldHeaderExtent(90, true, 28), 90);
  EXPECT_DOUBLE_EQ(scaffoldContentTop(std::nullopt, std::nullopt, false, 28), 112);
  EXPECT_DOUBLE_EQ(scaffoldContentTop(3, std::nullopt, false, 28), 3);
  EXPECT_DOUBLE_EQ(scaffoldContentTop(std::nullopt, std::nullopt, true, 28), 68);
}

}  // namespace
}  // namespace brisel
