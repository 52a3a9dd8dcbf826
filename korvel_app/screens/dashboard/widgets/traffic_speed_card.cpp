#include "korvel_app/screens/dashboard/widgets/traffic_speed_card.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPolygonF>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/status/dashboard_colors.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/common/traffic_show.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

namespace {

using brisel::GlyphRole;
using brisel::GlyphShape;
using SpeedVertex = brisel::GlyphVertex;

const TrafficSpeedCardStyle& speedStyle() { return kTrafficSpeedCardStyle; }


brisel::GlyphPtr speedArrowGlyph(bool up) {
  const double tip = up ? 4.5 : 19.5;
  const double tail = up ? 19.5 : 4.5;
  const double wing = up ? 10.5 : 13.5;
  return brisel::makeGlyph({brisel::glyphLine({{12, tail, 0}, {12, tip, 0}}),
                            brisel::glyphLine({{6, wing, 0}, {12, tip, 0.4}, {18, wing, 0}})});
}

brisel::GlyphPtr speedGaugeGlyph() {
  // The upper half of a dial, a needle leaning right and its hub.
  return brisel::makeGlyph({GlyphShape(GlyphRole::line, false, brisel::GlyphArc{12, 16, 8.5, std::numbers::pi, std::numbers::pi}),
                            brisel::glyphLine({{12, 16, 0}, {16, 10.5, 0}}),
                            GlyphShape(GlyphRole::body, true, brisel::GlyphCircle{12, 16, 1.6})});
}

// Points along a path of cubic segments, `samples` per segment, ends included.
QPolygonF speedFlattenedCurve(const QPainterPath& curve, int samples) {
  QPolygonF points;
  if (curve.elementCount() == 0) return points;
  QPointF from = curve.elementAt(0);
  points << from;
  for (int i = 1; i < curve.elementCount(); ++i) {
    const QPainterPath::Element e = curve.elementAt(i);
    if (e.type != QPainterPath::CurveToElement || i + 2 >= curve.elementCount()) {
      from = e;
      points << from;
      continue;
    }
    const QPointF c1 = e;
    const QPointF c2 = curve.elementAt(i + 1);
    const QPointF to = curve.elementAt(i + 2);
    for (int k = 1; k <= samples; ++k) {
      const double t = double(k) / samples;
      const double u = 1 - t;
      points << from * (u * u * u) + c1 * (3 * u * u * t) + c2 * (3 * u * t * t) + to * (t * t * t);
    }
    from = to;
    i += 2;
  }
  return points;
}

// Fills a transparent image below a polyline whose x grows, column by column: the area's
// only visible edge lies under the line drawn over it, and the general polygon fill cost
// more than the rest of the chart.
void speedFillUnder(QImage& image, const QPolygonF& line, brisel::Color color) {
  const QRgb pixel = qPremultiply(color.toQColor().rgba());
  const double dpr = image.devicePixelRatio();
  const int width = image.width();
  const int height = image.height();
  uchar* const bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  int segment = 0;
  for (int column = 0; column < width; ++column) {
    const double x = (column + 0.5) / dpr;
    while (segment + 2 < line.size() && line[segment + 1].x() < x) ++segment;
    const QPointF a = line[segment];
    const QPointF b = line[segment + 1];
    if (x < a.x() || x > b.x()) continue;
    const double t = b.x() > a.x() ? (x - a.x()) / (b.x() - a.x()) : 0;
    const int top = std::clamp(int(std::ceil((a.y() + (b.y() - a.y()) * t) * dpr)), 0, height);
    for (int row = top; row < height; ++row) reinterpret_cast<QRgb*>(bits + row * stride)[column] = pixel;
  }
}

double speedDirectionValue(const models::Traffic& traffic, TrafficDirection direction) {
  return double(direction == TrafficDirection::upload ? traffic.up : traffic.down);
}

brisel::Color speedAccentOf(TrafficDirection direction, const brisel::ColorScheme& scheme) {
  return direction == TrafficDirection::upload ? scheme.onSurfaceVariant : scheme.primary;
}

brisel::Color speedChartColorOf(TrafficDirection direction, brisel::ScopeWatcher& watcher) {
  if (direction == TrafficDirection::upload) return brisel::DashboardColors::of(watcher).primaryTint;
  return brisel::Theme::colorSchemeOf(watcher).primary;
}

QString speedAmountText(const models::TrafficShow& show, const char* suffix) {
  return QString::fromStdString(show.value) + QLatin1Char(' ') + QString::fromStdString(show.unit) +
         QLatin1String(suffix);
}

brisel::StyledText* speedCaption(int maxLines = 1) {
  auto* text = new brisel::StyledText;
  text->setAppStyle(brisel::AppTextStyle::caption1);
  text->setMaxLines(maxLines);
  return text;
}

double speedLineHeight(brisel::ScopeWatcher& watcher, brisel::AppTextStyle style) {
  const brisel::AppTextStyleMetrics metrics = brisel::appTextStyleMetrics(style);
  return metrics.lineHeight * brisel::MeasureScope::textScaleOf(watcher);
}

QFont speedFontOf(brisel::ScopeWatcher& watcher, brisel::AppTextStyle style, double letterSpacing) {
  brisel::TextStyle text = brisel::resolveAppTextStyle(style, brisel::Theme::of(watcher), true);
  text.fontSize *= brisel::MeasureScope::textScaleOf(watcher);
  QFont font = text.toFont();
  if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing * text.fontSize);
  return font;
}

}  // namespace

const brisel::GlyphPtr& trafficDirectionGlyph(TrafficDirection direction) {
  static const brisel::GlyphPtr up = speedArrowGlyph(true);
  static const brisel::GlyphPtr down = speedArrowGlyph(false);
  return direction == TrafficDirection::upload ? up : down;
}

QString trafficDirectionLabel(TrafficDirection direction) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  return direction == TrafficDirection::upload ? texts.upload() : texts.download();
}

namespace detail {

SpeedFigures speedFiguresOf(const std::vector<models::Traffic>& samples, double total, TrafficDirection direction) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  const SpeedReadings readings = speedReadingsOf(samples, direction);
  return {.current = readings.current,
          .peak = texts.trafficPeak(readings.peakText()),
          .total = texts.trafficTotal(speedAmountText(common::toTrafficShow(total), ""))};
}

// ---- chart ----

SpeedChart::SpeedChart(QWidget* parent) : brisel::LineChart(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SpeedChart::setSamples(const std::vector<models::Traffic>& samples, TrafficDirection direction,
                            std::int64_t version, int capacity, brisel::Color color) {
  std::vector<double> values;
  values.reserve(samples.size());
  for (const models::Traffic& sample : samples) values.push_back(speedDirectionValue(sample, direction));
  const bool recolored = !(color == _color);
  _capacity = capacity;
  _color = color;
  const brisel::detail::LineChartSeries* before = _hasSeries ? &series() : nullptr;
  setData(values, version, capacity, speedStyle().chartFloor, color);
  _hasSeries = true;
  if (recolored || &series() != before) _dirty = true;
}

void SpeedChart::setClipShape(const QRectF& surface, double radius) {
  QPainterPath clip = brisel::roundedSuperellipsePath(surface, radius);
  if (clip == _clip && _mask.size() == size() * devicePixelRatioF()) return;
  _clip = std::move(clip);
  _mask = QImage();
  _dirty = true;
  update();
}

void SpeedChart::paintEvent(QPaintEvent* event) {
  if (_clip.isEmpty() || !_hasSeries) {
    brisel::LineChart::paintEvent(event);
    return;
  }
  // The kit's chart draws the same; here the picture is cut to the surface's shape through a
  // mask made once per size (raster clipping is not anti-aliased), and kept for the repaints
  // of the texts above it.
  const double dpr = devicePixelRatioF();
  const QSize pixels = size() * dpr;
  if (_mask.size() != pixels) {
    _mask = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    _mask.setDevicePixelRatio(dpr);
    _mask.fill(Qt::transparent);
    QPainter mask(&_mask);
    mask.setRenderHint(QPainter::Antialiasing);
    mask.fillPath(_clip, Qt::black);
    _dirty = true;
  }
  if (_picture.size() != pixels) {
    _picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    _picture.setDevicePixelRatio(dpr);
    _dirty = true;
  }
  if (_dirty) {
    const brisel::detail::LineChartPaths paths =
        brisel::detail::lineChartPaths(series(), std::max(_capacity, 2), speedStyle().chartFloor, size());
    // The curve as a short polyline: the rasteriser's own flattening is far finer than a
    // chart this size shows, and the chart is drawn anew every second.
    const QPolygonF line = speedFlattenedCurve(paths.curve, speedStyle().chartSamplesPerSegment);
    _picture.fill(Qt::transparent);
    QPainter chart(&_picture);
    if (line.size() >= 2) {
      speedFillUnder(_picture, line, _color.withOpacity(_color.alpha() / 255.0 * speedStyle().chartAreaOpacity));
      // Smooth hairlines a device pixel apart draw the 2 px line at a fraction of what the
      // general stroker costs for it.
      chart.setRenderHint(QPainter::Antialiasing);
      chart.setBrush(Qt::NoBrush);
      QPen hairline(_color.toQColor(), 1);
      hairline.setCosmetic(true);
      chart.setPen(hairline);
      const int hairlines = std::max(1, int(std::lround(speedStyle().chartLineWidth * dpr)));
      for (int k = 0; k < hairlines; ++k) chart.drawPolyline(line.translated(0, (k - (hairlines - 1) / 2.0) / dpr));
    }
    chart.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    chart.drawImage(QPointF(0, 0), _mask);
    _dirty = false;
  }
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), _picture);
}

// ---- figure ----

SpeedFigure::SpeedFigure(brisel::AppTextStyle valueStyle, brisel::AppTextStyle unitStyle, QWidget* parent)
    : DashboardFigure(QStringLiteral("0"), QStringLiteral("B/s"), parent),
      _valueStyle(valueStyle),
      _unitStyle(unitStyle),
      _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  _watcher->refreshNow();
}

void SpeedFigure::setSpeed(const models::TrafficShow& speed) {
  setTexts(QString::fromStdString(speed.value), QString::fromStdString(speed.unit) + QStringLiteral("/s"));
}

void SpeedFigure::setStyles(brisel::AppTextStyle valueStyle, brisel::AppTextStyle unitStyle) {
  if (valueStyle == _valueStyle && unitStyle == _unitStyle) return;
  _valueStyle = valueStyle;
  _unitStyle = unitStyle;
  _refresh();
}

void SpeedFigure::_refresh() {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  setLook(speedFontOf(*_watcher, _valueStyle, speedStyle().figureLetterSpacing), speedFontOf(*_watcher, _unitStyle, 0),
          scheme.onSurface.toQColor(), scheme.onSurfaceVariant.toQColor());
}

// ---- the desktop card's body ----

// Chart along the bottom edge behind the texts; the texts inset by the density's padding.
class SpeedCardBody final : public QWidget {
 public:
  SpeedCardBody(container::ProviderContainer& container, TrafficDirection direction)
      : _direction(direction),
        _chart(new SpeedChart(this)),
        _glyph(new brisel::GlyphIcon({.glyph = trafficDirectionGlyph(direction), .size = speedStyle().glyphSize}, this)),
        _label(new brisel::StyledText(trafficDirectionLabel(direction), this)),
        _peak(speedCaption()),
        _figure(new SpeedFigure(brisel::AppTextStyle::display, brisel::AppTextStyle::subheadline, this)),
        _total(speedCaption()),
        _scopes(new brisel::ScopeWatcher(this, [this] { _refreshScopes(); })),
        _state(new container::WidgetWatcher(this, container, [this] { _follow(); })) {
    _label->setAppStyle(brisel::AppTextStyle::footnote, true);
    _label->setMaxLines(1);
    _peak->setParent(this);
    _peak->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    _total->setParent(this);
    _scopes->refreshNow();
    _state->refreshNow();
  }

  SpeedChart* chart() const { return _chart; }
  SpeedFigure* figure() const { return _figure; }
  QString peakText() const { return _peak->text(); }
  QString totalText() const { return _total->text(); }

  QSize sizeHint() const override {
    const QMarginsF inset = dashboardCardPadding(_density);
    const double height = inset.top() + speedStyle().rowHeight * _scale + _figureGap() + _figure->sizeHint().height() +
                          speedStyle().totalGap + _total->sizeHint().height() + inset.bottom();
    return {int(std::ceil(inset.left() + inset.right() + _figure->sizeHint().width())), int(std::ceil(height))};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { _place(); }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::LayoutDirectionChange) _place();
    QWidget::changeEvent(event);
  }

 private:
  bool _compact() const { return _density == DashboardDensity::compact; }
  double _figureGap() const { return _compact() ? speedStyle().compactFigureGap : speedStyle().figureGap; }

  void _refreshScopes() {
    _density = DashboardDensityScope::densityOf(*_scopes);
    _scale = DashboardDensityScope::scaleOf(*_scopes);
    const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_scopes);
    _glyph->setColor(speedAccentOf(_direction, scheme));
    _label->setColor(scheme.onSurfaceVariant);
    _peak->setColor(scheme.onSurfaceVariant);
    _total->setColor(scheme.onSurfaceVariant);
    _figure->setStyles(_compact() ? brisel::AppTextStyle::largeTitle : brisel::AppTextStyle::display,
                       brisel::AppTextStyle::subheadline);
    _chartColor = speedChartColorOf(_direction, *_scopes);
    _chart->setSamples(_samples, _direction, _version, _capacity, _chartColor);
    _place();
    updateGeometry();
  }

  void _follow() {
    const container::FixedList<models::Traffic> traffics = _state->watch(providers::trafficsProvider);
    const TrafficDirection direction = _direction;
    const double total = _state->watch(providers::totalTrafficProvider.select(
        [direction](const models::Traffic& t) { return speedDirectionValue(t, direction); }));
    _samples = *traffics.list();
    _version = traffics.version();
    _capacity = int(traffics.maxLength());
    const SpeedFigures figures = speedFiguresOf(_samples, total, _direction);
    _figure->setSpeed(figures.current);
    _peak->setText(figures.peak);
    _total->setText(figures.total);
    _chart->setSamples(_samples, _direction, _version, _capacity, _chartColor);
  }

  void _place() {
    const TrafficSpeedCardStyle& s = speedStyle();
    const double radius = dashboardCardRadius(_density);
    const double chartHeight = _compact() ? s.compactChartHeight : s.chartHeight;
    const QRectF chart(-s.chartOverhang, height() + s.chartOverhang - chartHeight, width() + 2 * s.chartOverhang, chartHeight);
    _chart->setGeometry(chart.toRect());
    _chart->setClipShape(QRectF(QPointF(0, 0), QSizeF(size())).translated(-QPointF(_chart->pos())), radius);

    const QRectF inner = QRectF(rect()).marginsRemoved(dashboardCardPadding(_density));
    const double row = s.rowHeight * _scale;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto at = [&](double x, double w) { return rtl ? inner.right() - x - w : inner.left() + x; };
    const double glyph = s.glyphSize;
    _glyph->setGeometry(QRectF(at(0, glyph), inner.top() + (row - glyph) / 2, glyph, glyph).toRect());
    const double labelX = glyph + s.rowSpacing;
    const double labelWidth = std::min<double>(_label->sizeHint().width(), std::max(0.0, inner.width() - labelX));
    _label->setGeometry(QRectF(at(labelX, labelWidth), inner.top(), labelWidth, row).toRect());
    const double peakX = labelX + labelWidth + s.rowSpacing;
    const double peakWidth = std::max(0.0, inner.width() - peakX);
    _peak->setAlignment((rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    _peak->setGeometry(QRectF(at(peakX, peakWidth), inner.top(), peakWidth, row).toRect());
    double y = inner.top() + row + _figureGap();
    const double figure = _figure->sizeHint().height();
    _figure->setGeometry(QRectF(inner.left(), y, inner.width(), figure).toRect());
    y += figure + s.totalGap;
    _total->setGeometry(QRectF(inner.left(), y, inner.width(), _total->sizeHint().height()).toRect());
  }

  TrafficDirection _direction;
  SpeedChart* _chart;
  brisel::GlyphIcon* _glyph;
  brisel::StyledText* _label;
  brisel::StyledText* _peak;
  SpeedFigure* _figure;
  brisel::StyledText* _total;
  brisel::ScopeWatcher* _scopes;
  container::WidgetWatcher* _state;
  DashboardDensity _density = DashboardDensity::mobile;
  double _scale = 1;
  brisel::Color _chartColor;
  std::vector<models::Traffic> _samples;
  std::int64_t _version = 0;
  int _capacity = 0;
};

// ---- tile ----

SpeedTile::SpeedTile(TrafficDirection direction, QWidget* parent)
    : QWidget(parent),
      _direction(direction),
      _chart(new SpeedChart(this)),
      _glyph(new brisel::GlyphIcon({.glyph = trafficDirectionGlyph(direction), .size = speedStyle().tileGlyphSize}, this)),
      _label(new brisel::StyledText(trafficDirectionLabel(direction), this)),
      _figure(new SpeedFigure(brisel::AppTextStyle::title1, brisel::AppTextStyle::footnote, this)),
      _total(speedCaption()),
      _watcher(new brisel::ScopeWatcher(this, [this] { _refresh(); })) {
  _label->setAppStyle(brisel::AppTextStyle::footnote, true);
  _label->setMaxLines(1);
  _total->setParent(this);
  setAccessibleName(_label->text());
  _watcher->refreshNow();
}

void SpeedTile::setData(const std::vector<models::Traffic>& samples, std::int64_t version, int capacity, double total) {
  _samples = samples;
  _version = version;
  _capacity = capacity;
  const SpeedFigures figures = speedFiguresOf(samples, total, _direction);
  _figure->setSpeed(figures.current);
  _total->setText(figures.total);
  _chart->setSamples(_samples, _direction, _version, _capacity, speedChartColorOf(_direction, *_watcher));
}

void SpeedTile::_refresh() {
  _scale = DashboardDensityScope::scaleOf(*_watcher);
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*_watcher);
  _fill = brisel::DashboardColors::of(*_watcher).block.toQColor();
  _glyph->setColor(speedAccentOf(_direction, scheme));
  _label->setColor(scheme.onSurfaceVariant);
  _total->setColor(scheme.onSurfaceVariant);
  _chart->setSamples(_samples, _direction, _version, _capacity, speedChartColorOf(_direction, *_watcher));
  _place();
  updateGeometry();
  update();
}

double SpeedTile::_chartTop() const {
  return speedLineHeight(*_watcher, brisel::AppTextStyle::footnote) * _scale + speedStyle().tileChartTop;
}

double SpeedTile::_contentHeight() const {
  const TrafficSpeedCardStyle& s = speedStyle();
  return s.tilePadding.top() + std::max<double>(s.tileGlyphSize, _label->sizeHint().height()) + s.tileFigureGap +
         _figure->sizeHint().height() + _total->sizeHint().height() + s.tilePadding.bottom();
}

int SpeedTile::heightForWidth(int width) const {
  return int(std::ceil(std::max(width / speedStyle().tileAspect, _contentHeight())));
}

QSize SpeedTile::sizeHint() const {
  const QMarginsF& p = speedStyle().tilePadding;
  const int width = int(std::ceil(p.left() + p.right() + _figure->sizeHint().width()));
  return {width, heightForWidth(width)};
}

void SpeedTile::resizeEvent(QResizeEvent*) { _place(); }

void SpeedTile::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LayoutDirectionChange) _place();
  QWidget::changeEvent(event);
}

void SpeedTile::_place() {
  const TrafficSpeedCardStyle& s = speedStyle();
  const double top = _chartTop();
  const QRectF chart(-s.tileChartOverhang, top, width() + 2 * s.tileChartOverhang, height() + s.tileChartOverhang - top);
  _chart->setGeometry(chart.toRect());
  _chart->setClipShape(QRectF(QPointF(0, 0), QSizeF(size())).translated(-QPointF(_chart->pos())), s.tileRadius);

  const QRectF inner = QRectF(rect()).marginsRemoved(s.tilePadding);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const double row = std::max<double>(s.tileGlyphSize, _label->sizeHint().height());
  const double glyph = s.tileGlyphSize;
  const double labelX = glyph + s.tileRowSpacing;
  const double labelWidth = std::max(0.0, inner.width() - labelX);
  _glyph->setGeometry(QRectF(rtl ? inner.right() - glyph : inner.left(), inner.top() + (row - glyph) / 2, glyph, glyph).toRect());
  _label->setGeometry(QRectF(rtl ? inner.left() : inner.left() + labelX, inner.top(), labelWidth, row).toRect());
  double y = inner.top() + row + s.tileFigureGap;
  const double figure = _figure->sizeHint().height();
  _figure->setGeometry(QRectF(inner.left(), y, inner.width(), figure).toRect());
  y += figure;
  _total->setGeometry(QRectF(inner.left(), y, inner.width(), _total->sizeHint().height()).toRect());
}

void SpeedTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(brisel::roundedSuperellipsePath(QRectF(rect()), speedStyle().tileRadius), _fill);
}

// ---- the mobile card's body ----

// The header, then the two tiles side by side.
class NetworkSpeedBody final : public QWidget {
 public:
  explicit NetworkSpeedBody(container::ProviderContainer& container)
      : _header(new DashboardCardHeader(
            {.glyph = speedGaugeGlyph(), .title = l10n::currentAppLocalizations().networkSpeed()}, this)),
        _upload(new SpeedTile(TrafficDirection::upload, this)),
        _download(new SpeedTile(TrafficDirection::download, this)),
        _state(new container::WidgetWatcher(this, container, [this] { _follow(); })) {
    _state->refreshNow();
  }

  SpeedTile* tile(TrafficDirection direction) const {
    return direction == TrafficDirection::upload ? _upload : _download;
  }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override {
    const int tile = _upload->heightForWidth(_tileWidth(width));
    return _header->sizeHint().height() + int(speedStyle().headerGap) + std::max(tile, _download->heightForWidth(_tileWidth(width)));
  }
  QSize sizeHint() const override {
    const int width = 2 * _upload->sizeHint().width() + int(speedStyle().tileSpacing);
    return {width, heightForWidth(width)};
  }

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::LayoutDirectionChange) resizeEvent(nullptr);
    QWidget::changeEvent(event);
  }
  void resizeEvent(QResizeEvent*) override {
    const int head = _header->sizeHint().height();
    _header->setGeometry(0, 0, width(), head);
    const int top = head + int(speedStyle().headerGap);
    const int tile = _tileWidth(width());
    const int h = std::max(0, height() - top);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int second = width() - tile;
    _upload->setGeometry(rtl ? second : 0, top, tile, h);
    _download->setGeometry(rtl ? 0 : second, top, tile, h);
  }

 private:
  static int _tileWidth(int width) { return std::max(0, int((width - speedStyle().tileSpacing) / 2)); }

  void _follow() {
    const container::FixedList<models::Traffic> traffics = _state->watch(providers::trafficsProvider);
    const models::Traffic total = _state->watch(providers::totalTrafficProvider);
    const std::vector<models::Traffic> samples = *traffics.list();
    const auto version = traffics.version();
    const int capacity = int(traffics.maxLength());
    _upload->setData(samples, version, capacity, double(total.up));
    _download->setData(samples, version, capacity, double(total.down));
  }

  DashboardCardHeader* _header;
  SpeedTile* _upload;
  SpeedTile* _download;
  container::WidgetWatcher* _state;
};

}  // namespace detail

// ---- cards ----

SpeedCard::SpeedCard(container::ProviderContainer& container, TrafficDirection direction, QWidget* parent)
    : DashboardCard(new detail::SpeedCardBody(container, direction),
                    {.padding = QMarginsF(), .semanticLabel = trafficDirectionLabel(direction), .clips = true}, parent),
      _direction(direction),
      _body(static_cast<detail::SpeedCardBody*>(child())) {}

detail::SpeedChart* SpeedCard::chart() const { return _body->chart(); }
detail::SpeedFigure* SpeedCard::figure() const { return _body->figure(); }
QString SpeedCard::peakText() const { return _body->peakText(); }
QString SpeedCard::totalText() const { return _body->totalText(); }

NetworkSpeedCard::NetworkSpeedCard(container::ProviderContainer& container, QWidget* parent)
    : DashboardCard(new detail::NetworkSpeedBody(container),
                    {.semanticLabel = l10n::currentAppLocalizations().networkSpeed()}, parent),
      _body(static_cast<detail::NetworkSpeedBody*>(child())) {}

detail::SpeedTile* NetworkSpeedCard::tile(TrafficDirection direction) const { return _body->tile(direction); }

int NetworkSpeedCard::heightForWidth(int width) const {
  const QMarginsF p = padding();
  return int(std::ceil(_body->heightForWidth(int(width - p.left() - p.right())) + p.top() + p.bottom()));
}

}  // namespace korvel::screens
