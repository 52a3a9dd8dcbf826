#include "brisel_ui/status/line_chart.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace brisel {

namespace detail {

namespace {

constexpr double kLineWidth = 2;
constexpr double kAreaOpacity = 0.14;
// The peak sits this far below the top edge.
constexpr double kPeakGap = 2;

std::vector<double> smooth(const std::vector<double>& raw) {
  const auto& k = LineChartSeries::kernel();
  const int n = int(raw.size());
  std::vector<double> out(raw.size());
  for (int i = 0; i < n; ++i) {
    double sum = 0;
    double weights = 0;
    for (int j = std::max(i - LineChartSeries::kRadius, 0); j <= std::min(i + LineChartSeries::kRadius, n - 1); ++j) {
      const double w = k[std::size_t(std::abs(j - i))];
      sum += w * raw[std::size_t(j)];
      weights += w;
    }
    out[std::size_t(i)] = sum / weights;
  }
  return out;
}

}  // namespace

const std::vector<double>& LineChartSeries::kernel() {
  static const std::vector<double> weights = [] {
    std::vector<double> w;
    for (int i = 0; i <= kRadius; ++i) w.push_back(std::exp(-double(i * i) / 4.5));
    return w;
  }();
  return weights;
}

LineChartSeries::LineChartSeries(std::vector<double> raw) : _raw(std::move(raw)), _smoothed(smooth(_raw)) {}

LineChartSeries LineChartSeries::fromValues(const std::vector<double>& values, std::size_t length) {
  std::vector<double> raw(length, 0);
  const std::size_t m = std::min(values.size(), length);
  std::copy(values.end() - std::ptrdiff_t(m), values.end(), raw.end() - std::ptrdiff_t(m));
  return LineChartSeries(std::move(raw));
}

LineChartSeries LineChartSeries::appended(const std::vector<double>& newValues) const {
  std::vector<double> list = _raw;
  list.insert(list.end(), newValues.begin(), newValues.end());
  return LineChartSeries(std::vector<double>(list.end() - std::ptrdiff_t(_raw.size()), list.end()));
}

LineChartPaths lineChartPaths(const LineChartSeries& series, int capacity, double minPeak, QSizeF size) {
  const std::vector<double>& v = series.smoothed();
  const std::size_t n = v.size();
  LineChartPaths out;
  if (n < 2 || capacity < 2) return out;
  const double w = size.width();
  const double h = size.height();
  // Tangents clamped so that no control point dips below the baseline.
  std::vector<double> m(n, 0);
  for (std::size_t i = 1; i + 1 < n; ++i) m[i] = std::clamp((v[i + 1] - v[i - 1]) / 2, -3 * v[i], 3 * v[i]);
  const double step = w / (capacity - 1);
  const auto x = [&](std::size_t i) { return w - double(n - 1 - i) * step; };
  QPainterPath curve;
  curve.moveTo(x(0), -v[0]);
  for (std::size_t i = 1; i < n; ++i)
    curve.cubicTo(x(i - 1) + step / 3, -v[i - 1] - m[i - 1] / 3, x(i) - step / 3, -v[i] + m[i] / 3, x(i), -v[i]);
  // The control-point bounds, so that a spike's overshoot stays inside.
  out.peak = std::max(-curve.controlPointRect().top(), minPeak);
  QTransform map;
  map.translate(0, h);
  map.scale(1, (h - kPeakGap) / out.peak);
  out.curve = map.map(curve);
  out.area = out.curve;
  out.area.lineTo(x(n - 1), h);
  out.area.lineTo(x(0), h);
  out.area.closeSubpath();
  return out;
}

}  // namespace detail

LineChart::LineChart(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

LineChart::~LineChart() = default;

void LineChart::setData(const std::vector<double>& values, std::int64_t version, int capacity, double minPeak,
                        Color color) {
  capacity = std::max(capacity, 2);
  const std::size_t length = std::size_t(capacity + detail::LineChartSeries::kRadius + 1);
  const auto previous = _series;
  if (!_started || capacity != _capacity) {
    _series = std::make_shared<const detail::LineChartSeries>(detail::LineChartSeries::fromValues(values, length));
  } else {
    const std::int64_t d = version - _version;
    if (d < 0 || d > std::int64_t(values.size())) {
      // The source was recreated, or more arrived than the list holds.
      _series = std::make_shared<const detail::LineChartSeries>(detail::LineChartSeries::fromValues(values, length));
    } else if (d > 0) {
      _series = std::make_shared<const detail::LineChartSeries>(
          _series->appended(std::vector<double>(values.end() - std::ptrdiff_t(d), values.end())));
    }
  }
  const bool changed = _series != previous || capacity != _capacity || !(color == _color);
  _started = true;
  _version = version;
  _capacity = capacity;
  _minPeak = minPeak;
  _color = color;
  if (changed) update();
}

void LineChart::paintEvent(QPaintEvent*) {
  if (!_series) return;
  const detail::LineChartPaths paths = detail::lineChartPaths(*_series, _capacity, _minPeak, size());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setClipRect(rect());
  painter.fillPath(paths.area, _color.withOpacity(_color.alpha() / 255.0 * detail::kAreaOpacity).toQColor());
  painter.strokePath(paths.curve, QPen(_color.toQColor(), detail::kLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

}  // namespace brisel
