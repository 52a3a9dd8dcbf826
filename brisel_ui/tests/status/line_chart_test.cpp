#include "brisel_ui/status/line_chart.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brisel {
namespace {

using detail::LineChartSeries;

TEST(LineChartSeries, AGaussianWindowWithZerosBeforeTheFirstValues) {
  const std::vector<double> expected{1, 0.8007, 0.4111, 0.1353, 0.0286};
  ASSERT_EQ(LineChartSeries::kernel().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(LineChartSeries::kernel()[i], expected[i], 1e-4);

  std::vector<double> ten(10, 5);
  const LineChartSeries series = LineChartSeries::fromValues(ten, 30 + 4 + 1);
  ASSERT_EQ(series.raw().size(), 35u);
  for (std::size_t i = 0; i < 25; ++i) EXPECT_EQ(series.raw()[i], 0);
  for (std::size_t i = 25; i < 35; ++i) EXPECT_EQ(series.raw()[i], 5);
  // The ends renormalise: a flat run stays flat at the right edge.
  EXPECT_NEAR(series.smoothed().back(), 5, 1e-12);
  EXPECT_LT(series.smoothed()[25], 5);

  const LineChartSeries shifted = series.appended({7, 9});
  EXPECT_EQ(shifted.raw().size(), 35u);
  EXPECT_EQ(shifted.raw()[33], 7);
  EXPECT_EQ(shifted.raw()[34], 9);
  EXPECT_EQ(shifted.raw()[22], 0);
  EXPECT_EQ(shifted.raw()[23], 5);
}

TEST(LineChart, ShiftsByTheValuesThatArrivedAndRebuildsWhenTheSourceWasReplaced) {
  LineChart chart;
  const Color color(0xff3366cc);
  std::vector<double> values{1, 2, 3};
  chart.setData(values, 3, 10, 8192, color);
  const LineChartSeries* first = &chart.series();
  EXPECT_EQ(chart.series().raw().back(), 3);

  // The same version with a new list: nothing changes.
  chart.setData({9, 9, 9}, 3, 10, 8192, color);
  EXPECT_EQ(&chart.series(), first);

  // Two new values: the window moves by two.
  chart.setData({3, 4, 5}, 5, 10, 8192, color);
  const std::vector<double>& raw = chart.series().raw();
  EXPECT_EQ(std::vector<double>(raw.end() - 5, raw.end()), (std::vector<double>{1, 2, 3, 4, 5}));

  // More new values than the list holds, or a version that went back: rebuilt from the list.
  chart.setData({7, 8}, 50, 10, 8192, color);
  EXPECT_EQ(std::vector<double>(chart.series().raw().end() - 3, chart.series().raw().end()),
            (std::vector<double>{0, 7, 8}));
  chart.setData({6}, 1, 10, 8192, color);
  EXPECT_EQ(chart.series().raw().end()[-2], 0);
  EXPECT_EQ(chart.series().raw().back(), 6);
}

TEST(LineChartPaths, SmallValuesStayLowAndSpikesStayInside) {
  const QSizeF size(290, 60);
  const LineChartSeries small = LineChartSeries::fromValues(std::vector<double>(30, 1000), 35);
  const detail::LineChartPaths low = detail::lineChartPaths(small, 30, 8192, size);
  EXPECT_EQ(low.peak, 8192);
  // 1000 of 8192 over a height of 58.
  EXPECT_NEAR(low.curve.currentPosition().y(), 60 - 1000.0 / 8192 * 58, 0.5);
  // The newest value at the right edge, the one capacity − 1 older at the left.
  EXPECT_DOUBLE_EQ(low.curve.currentPosition().x(), 290);

  std::vector<double> spike(30, 0);
  spike[20] = 100000;
  const detail::LineChartPaths high = detail::lineChartPaths(LineChartSeries::fromValues(spike, 35), 30, 8192, size);
  EXPECT_GT(high.peak, 8192);
  EXPECT_GE(high.curve.controlPointRect().top(), 2 - 1e-9);
  EXPECT_LE(high.curve.controlPointRect().bottom(), 60 + 1e-9);
  // Raw index 25 of 35 lies 9 steps of 10 left of the edge.
  EXPECT_TRUE(high.area.contains(QPointF(200, 50)));
}

}  // namespace
}  // namespace brisel
