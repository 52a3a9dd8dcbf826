#pragma once

// The traffic speed cards: one direction per card on the desktop grid (current speed, peak and
// total over a chart of the last samples), or both directions as two tiles in one card in the
// list. They follow the traffic buffer and the totals; the chart appends the new samples.

#include <QMarginsF>
#include <QImage>
#include <QPainterPath>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/status/line_chart.h"
#include "brisel_ui/theme/text_style.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/screens/dashboard/dashboard_readings.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_card.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"

namespace brisel {
class GlyphIcon;
class ScopeWatcher;
class StyledText;
}  // namespace brisel
namespace korvel::container {
class ProviderContainer;
class WidgetWatcher;
}  // namespace korvel::container

namespace korvel::screens {

struct TrafficSpeedCardStyle {
  // A quiet link stays low: the chart's top never stands for less than this many bytes/s.
  double chartFloor = 8192;
  double chartOverhang = 3;
  double chartHeight = 88;
  double compactChartHeight = 62;
  // As the kit's chart draws its line and area.
  double chartLineWidth = 2;
  double chartAreaOpacity = 0.14;
  int chartSamplesPerSegment = 6;
  double rowHeight = 24;
  double rowSpacing = 8;
  double glyphSize = 18;
  double figureGap = 10;
  double compactFigureGap = 6;
  double totalGap = 2;
  // The mobile card's tiles.
  double headerGap = 12;
  double tileSpacing = 10;
  double tileRadius = 22;
  double tileAspect = 1.45;
  double tileChartOverhang = 2;
  double tileChartTop = 18;
  QMarginsF tilePadding{16, 14, 16, 12};
  double tileGlyphSize = 16;
  double tileRowSpacing = 4;
  double tileFigureGap = 4;
  // The figure's value is drawn tighter by this share of its size.
  double figureLetterSpacing = -0.02;
};
inline constexpr TrafficSpeedCardStyle kTrafficSpeedCardStyle{};

// The glyph and accent of a direction: an arrow up in the secondary colour, an arrow down in
// the primary colour.
const brisel::GlyphPtr& trafficDirectionGlyph(TrafficDirection direction);
QString trafficDirectionLabel(TrafficDirection direction);

namespace detail {

// The history chart: the kit's line chart, clipped (anti-aliased) to the rounded shape of the
// surface it lies on.
class SpeedChart final : public brisel::LineChart {
 public:
  explicit SpeedChart(QWidget* parent = nullptr);
  // The direction's values of `samples`, oldest first, against the floor.
  void setSamples(const std::vector<models::Traffic>& samples, TrafficDirection direction, std::int64_t version,
                  int capacity, brisel::Color color);
  // The surface's rectangle in the chart's coordinates and its corner radius.
  void setClipShape(const QRectF& surface, double radius);
  const brisel::Color& color() const { return _color; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPainterPath _clip;
  // The surface's shape as coverage, to cut the picture with.
  QImage _mask;
  int _capacity = 0;
  brisel::Color _color;
  // The last picture, drawn again until the series, the colour, the size or the shape change.
  QImage _picture;
  bool _dirty = true;
  bool _hasSeries = false;
};

// The current speed: the value in the emphasised numeric form of its style, then its unit.
class SpeedFigure final : public DashboardFigure {
 public:
  SpeedFigure(brisel::AppTextStyle valueStyle, brisel::AppTextStyle unitStyle, QWidget* parent = nullptr);
  void setSpeed(const models::TrafficShow& speed);
  void setStyles(brisel::AppTextStyle valueStyle, brisel::AppTextStyle unitStyle);
  brisel::AppTextStyle valueStyle() const { return _valueStyle; }

 private:
  void _refresh();

  brisel::AppTextStyle _valueStyle;
  brisel::AppTextStyle _unitStyle;
  brisel::ScopeWatcher* _watcher;
};

// What one direction shows of the buffer and the totals.
struct SpeedFigures {
  models::TrafficShow current;
  QString peak;   // "Peak 1.5 KB/s"
  QString total;  // "Total 3 MB"
};
SpeedFigures speedFiguresOf(const std::vector<models::Traffic>& samples, double total, TrafficDirection direction);

// One direction in the mobile card: a block tile with the chart below its label.
class SpeedTile final : public QWidget {
 public:
  explicit SpeedTile(TrafficDirection direction, QWidget* parent = nullptr);
  void setData(const std::vector<models::Traffic>& samples, std::int64_t version, int capacity, double total);
  SpeedChart* chart() const { return _chart; }
  SpeedFigure* figure() const { return _figure; }
  brisel::StyledText* total() const { return _total; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void _refresh();
  void _place();
  double _chartTop() const;
  double _contentHeight() const;

  TrafficDirection _direction;
  SpeedChart* _chart;
  brisel::GlyphIcon* _glyph;
  brisel::StyledText* _label;
  SpeedFigure* _figure;
  brisel::StyledText* _total;
  brisel::ScopeWatcher* _watcher;
  QColor _fill;
  double _scale = 1;
  std::vector<models::Traffic> _samples;
  std::int64_t _version = 0;
  int _capacity = 0;
};

class SpeedCardBody;
class NetworkSpeedBody;

}  // namespace detail

// One direction on the desktop grid: header row with the peak, the current speed as a large
// figure, the total, and behind them the chart along the bottom edge.
class SpeedCard final : public DashboardCard {
 public:
  SpeedCard(container::ProviderContainer& container, TrafficDirection direction, QWidget* parent = nullptr);
  TrafficDirection direction() const { return _direction; }
  detail::SpeedChart* chart() const;
  detail::SpeedFigure* figure() const;
  QString peakText() const;
  QString totalText() const;

 private:
  TrafficDirection _direction;
  detail::SpeedCardBody* _body;
};

// Both directions as two tiles under a header, as the card list shows them.
class NetworkSpeedCard final : public DashboardCard {
 public:
  explicit NetworkSpeedCard(container::ProviderContainer& container, QWidget* parent = nullptr);
  detail::SpeedTile* tile(TrafficDirection direction) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 private:
  detail::NetworkSpeedBody* _body;
};

}  // namespace korvel::screens
