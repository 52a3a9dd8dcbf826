// The dashboard's arithmetic: density by size, the desktop grid's rows and columns, the scope
// that hands density and scale down, the cards a platform is offered, and the count format.

#include <gtest/gtest.h>

#include <QWidget>
#include <limits>

#include "brisel_ui/core/scope.h"
#include "korvel_app/screens/dashboard/dashboard_layout.h"

namespace korvel::screens {
namespace dashboard_layout_test {

using models::DashboardWidget;

TEST(DashboardDensity, FollowsWidthThenHeight) {
  struct Case {
    double width, height;
    DashboardDensity density;
    int columns;
  };
  const Case cases[] = {
      {639, 2000, DashboardDensity::mobile, 2},     {640, 824, DashboardDensity::standard, 2},
      {640, 823, DashboardDensity::compact, 2},     {859, 824, DashboardDensity::standard, 2},
      {860, 2000, DashboardDensity::compact, 4},    {1039, 2000, DashboardDensity::compact, 4},
      {1040, 824, DashboardDensity::standard, 4},   {1040, 823, DashboardDensity::compact, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(densityOfSize(c.width, c.height), c.density) << c.width << " x " << c.height;
    if (c.density != DashboardDensity::mobile) {
      EXPECT_EQ(dashboardColumnsFor(c.width), c.columns) << c.width;
    }
  }
  // Large text: 1000 wide at 1.25 counts as 800, two columns, and the heights grow with it.
  const double scale = dashboardScaleOf(1.25);
  EXPECT_EQ(dashboardColumnsFor(1000 / scale), 2);
  EXPECT_DOUBLE_EQ(DesktopDashboardMetrics::of(DashboardDensity::standard, scale).outboundRow, 208 * 1.25);
  EXPECT_EQ(dashboardScaleOf(0.8), 1) << "small text does not shrink the grid";
}

TEST(DesktopDashboardMetrics, RowHeightsAndTheTableMinimumScale) {
  const DesktopDashboardMetrics standard = DesktopDashboardMetrics::of(DashboardDensity::standard, 1.5);
  EXPECT_DOUBLE_EQ(standard.outboundRow, 312);
  EXPECT_DOUBLE_EQ(standard.tableMinimum, 281);
  const DesktopDashboardMetrics compact = DesktopDashboardMetrics::of(DashboardDensity::compact, 1);
  EXPECT_DOUBLE_EQ(compact.outboundRow, 176);
  EXPECT_DOUBLE_EQ(compact.modeRow, 56);
  EXPECT_DOUBLE_EQ(compact.infoRow, 152);
  EXPECT_DOUBLE_EQ(compact.statsRow, 112);
  EXPECT_DOUBLE_EQ(compact.tableMinimum, 188);
  // Outside a scope a card counts as mobile; the grid then takes the standard heights.
  EXPECT_DOUBLE_EQ(DesktopDashboardMetrics::of(DashboardDensity::mobile, 1).outboundRow, 208);
}

TEST(DesktopDashboardColumns, ShareTheWidthUpToTheCapAndCentreWhatIsLeft) {
  // 1000 wide, 4 columns, gap 16: (1000 − 40 − 48) / 4 = 228 each, no extra padding.
  const DesktopDashboardColumns narrow = DesktopDashboardColumns::of(1000, 4, 16, 1);
  EXPECT_DOUBLE_EQ(narrow.columnWidth, 228);
  EXPECT_DOUBLE_EQ(narrow.paddingStart, 16);
  EXPECT_DOUBLE_EQ(narrow.paddingEnd, 24);
  EXPECT_DOUBLE_EQ(narrow.spanWidth(2), 472);
  // 3000 wide: capped at 440, the rest split in halves.
  const DesktopDashboardColumns wide = DesktopDashboardColumns::of(3000, 4, 16, 1);
  EXPECT_DOUBLE_EQ(wide.columnWidth, 440);
  const double leftOver = 3000 - 40 - 48 - 4 * 440;
  EXPECT_DOUBLE_EQ(wide.paddingStart, 16 + leftOver / 2);
  EXPECT_DOUBLE_EQ(wide.paddingEnd, 24 + leftOver / 2);
  EXPECT_DOUBLE_EQ(wide.paddingStart + wide.spanWidth(4) + wide.paddingEnd, 3000);
  EXPECT_DOUBLE_EQ(DesktopDashboardColumns::of(3000, 2, 16, 1.5).columnWidth, 660) << "the cap grows with the scale";
}

TEST(DesktopDashboardColumns, TheLastRowFollowsTheHeightLeft) {
  const DesktopDashboardMetrics metrics = DesktopDashboardMetrics::of(DashboardDensity::standard, 1);
  const double used = 500;
  EXPECT_EQ(desktopFillingRowFor(used + metrics.tableMinimum, used, metrics), DesktopFillingRow::table);
  EXPECT_EQ(desktopFillingRowFor(used + metrics.tableMinimum - 1, used, metrics), DesktopFillingRow::stretchedStats);
  EXPECT_EQ(desktopFillingRowFor(used + metrics.statsRow, used, metrics), DesktopFillingRow::stretchedStats);
  EXPECT_EQ(desktopFillingRowFor(used + metrics.statsRow - 1, used, metrics), DesktopFillingRow::fixedStats);
}

TEST(DashboardDensityScope, HandsDownDensityAndScaleAndNotifiesOnChange) {
  QWidget page;
  auto* card = new QWidget(&page);
  DashboardDensity density{};
  double scale = 0;
  brisel::ScopeWatcher* watcher = nullptr;
  watcher = new brisel::ScopeWatcher(card, [&] {
    density = DashboardDensityScope::densityOf(*watcher);
    scale = DashboardDensityScope::scaleOf(*watcher);
  });
  watcher->refreshNow();
  EXPECT_EQ(density, DashboardDensity::mobile);
  EXPECT_EQ(scale, 1);
  auto* scope = new DashboardDensityScope(&page, {DashboardDensity::compact, 1.25});
  watcher->refreshNow();
  EXPECT_EQ(density, DashboardDensity::compact);
  EXPECT_EQ(scale, 1.25);
  scope->setValue({DashboardDensity::compact, 1.25});
  EXPECT_FALSE(watcher->isRefreshScheduled()) << "the same values again";
  scope->setValue({DashboardDensity::standard, 1.25});
  EXPECT_TRUE(watcher->isRefreshScheduled());
  watcher->refreshNow();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  scope->setValue({DashboardDensity::standard, nan});
  watcher->refreshNow();
  scope->setValue({DashboardDensity::standard, nan});
  EXPECT_TRUE(watcher->isRefreshScheduled()) << "a NaN scale always counts as changed";
}

TEST(DashboardWidgetRegistry, ShowsTheStoredOrderWithoutCardsOfOtherPlatforms) {
  const List<DashboardWidget> stored{DashboardWidget::vpnButton, DashboardWidget::networkSpeed,
                                     DashboardWidget::networkTakeover, DashboardWidget::currentOutbound};
  const List<DashboardWidget> expected{DashboardWidget::networkSpeed, DashboardWidget::networkTakeover,
                                       DashboardWidget::currentOutbound};
  for (models::SupportPlatform platform :
       {models::SupportPlatform::MacOS, models::SupportPlatform::Linux, models::SupportPlatform::Windows})
    EXPECT_EQ(visibleDashboardWidgets(stored, platform), expected);
  EXPECT_EQ(dashboardWidgetLabel(DashboardWidget::vpnButton), QStringLiteral("VPN"));
  EXPECT_EQ(dashboardWidgetLabel(DashboardWidget::currentOutbound), QStringLiteral("Status"));
  EXPECT_EQ(dashboardWidgetLabel(DashboardWidget::networkTakeover), QStringLiteral("Traffic takeover"));
}

TEST(FormatDashboardCount, GroupsUpTo99999AndIsCompactAbove) {
  const std::pair<std::int64_t, const char*> counts[] = {
      {0, "0"}, {12'345, "12,345"}, {99'999, "99,999"}, {100'000, "100K"}, {1'200'000, "1.2M"}};
  for (const auto& [value, text] : counts) EXPECT_EQ(formatDashboardCount(value).toStdString(), text) << value;
  const std::pair<std::int64_t, const char*> compact[] = {
      {999, "999"}, {1'234, "1.23K"}, {100'000, "100K"}, {1'200'000, "1.2M"}, {999'999, "1M"}};
  for (const auto& [value, text] : compact) EXPECT_EQ(formatCompactNumber(value).toStdString(), text) << value;
}

}  // namespace dashboard_layout_test
}  // namespace korvel::screens
