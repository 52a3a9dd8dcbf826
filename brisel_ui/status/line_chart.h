#pragma once

#include <QPainterPath>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "brisel_ui/colour/color.h"

namespace brisel {

namespace detail {

// The window a line chart draws: capacity + radius + 1 values, oldest first (the extra ones
// lie left of the visible area so that the smoothing is continuous at the edge), and their
// Gaussian smoothing (σ = 1.5, cut off and renormalised at the ends).
class LineChartSeries {
 public:
  static constexpr int kRadius = 4;
  static const std::vector<double>& kernel();

  // The last values of `values` at the end of a window of `length`, zeros before them.
  static LineChartSeries fromValues(const std::vector<double>& values, std::size_t length);
  // The window shifted left by the new values, which enter at its end.
  LineChartSeries appended(const std::vector<double>& newValues) const;

  const std::vector<double>& raw() const { return _raw; }
  const std::vector<double>& smoothed() const { return _smoothed; }

 private:
  explicit LineChartSeries(std::vector<double> raw);

  std::vector<double> _raw;
  std::vector<double> _smoothed;
};

// The curve (a Hermite spline through the smoothed values, newest at the right edge, baseline
// on the bottom edge, the peak 2 below the top) and the area under it, for a chart of `size`.
struct LineChartPaths {
  QPainterPath curve;
  QPainterPath area;
  // The value the top of the chart stands for.
  double peak = 0;
};
LineChartPaths lineChartPaths(const LineChartSeries& series, int capacity, double minPeak, QSizeF size);

}  // namespace detail

// A live sparkline of a growing series: the most recent `capacity` values, newest at the right
// edge, as a smoothed line over a translucent area. The source counts every value it ever
// appended (`version`), so the chart shifts by exactly the values that arrived and the curve
// scrolls instead of jumping. Values are never negative.
class LineChart : public QWidget {
 public:
  explicit LineChart(QWidget* parent = nullptr);
  ~LineChart() override;

  // All at once, as one update of the component.
  void setData(const std::vector<double>& values, std::int64_t version, int capacity, double minPeak, Color color);

  const detail::LineChartSeries& series() const { return *_series; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<const detail::LineChartSeries> _series;
  std::int64_t _version = 0;
  int _capacity = 0;
  double _minPeak = 0;
  Color _color;
  bool _started = false;
};

}  // namespace brisel
