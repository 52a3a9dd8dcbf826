#include "korvel_app/screens/settings/look/theme_preview.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "brisel_ui/controls/surface.h"
#include "brisel_ui/core/scope.h"
#include "brisel_ui/core/ticker_provider.h"
#include "brisel_ui/glass/liquid_glass_capture.h"
#include "brisel_ui/glass/liquid_glass_style.h"
#include "brisel_ui/motion/animation_controller.h"
#include "brisel_ui/motion/curves.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/theme_state.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/settings/look/theme_common.h"
#include "platform/container/widget_watcher.h"

namespace korvel::screens {

using brisel::Color;
using brisel::ColorScheme;
using brisel::SurfaceLevel;

namespace {

using namespace std::chrono_literals;

constexpr double kPreviewWidth = 168;
constexpr double kPreviewAspect = 9.0 / 17.0;
constexpr double kPreviewRadius = 28;
constexpr double kPreviewMarginX = 16;
constexpr double kPreviewPaddingY = 24;
constexpr auto kSchemeTweenDuration = 300ms;
constexpr auto kBarStyleFadeDuration = 300ms;
constexpr auto kSlideDuration = 300ms;
constexpr auto kFadeDuration = 220ms;
constexpr double kFrostPixelsPerSigma = 3;

// Logical to device pixels under the painter's transform.
double deviceScaleOf(const QPainter& painter) {
  const double transformScale = std::sqrt(std::abs(painter.worldTransform().determinant()));
  const QPaintDevice* device = painter.device();
  return std::max(0.01, transformScale * (device ? device->devicePixelRatioF() : 1.0));
}

// A transparent image covering `area` of the canvas at `scale` device pixels per unit.
QImage miniLayerImage(const QRectF& area, double scale) {
  const QSize pixels(std::max(1, int(std::ceil(area.width() * scale))),
                     std::max(1, int(std::ceil(area.height() * scale))));
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

void beginMiniLayer(QPainter& painter, const QRectF& area, double scale) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(scale, scale);
  painter.translate(-area.topLeft());
}

void drawMiniLayer(QPainter& painter, const QPointF& origin, const QImage& image, double scale, double opacity = 1) {
  painter.save();
  painter.setOpacity(painter.opacity() * opacity);
  painter.drawImage(QRectF(origin, QSizeF(image.width() / scale, image.height() / scale)), image);
  painter.restore();
}

QPainterPath stadiumOf(const QRectF& rect) { return brisel::roundedSuperellipsePath(rect, 1000); }

// What a blur of `sigma` reaches beyond a shape.
double blurReach(double sigma) { return 3 * sigma; }

double shadowSigmaOf(double unit) { return 0.57735 * unit + 0.5; }

void drawMiniPage(QPainter& painter, const MiniScreenProps& props, const detail::MiniGeometry& g,
                  const detail::PageDraw& draw, const std::optional<QRectF>& cull) {
  const QRectF page(QPointF(draw.dx + g.margin, g.margin),
                    QPointF(draw.dx + g.size.width() - g.margin, g.size.height() - g.pageBottom));
  if (page.isEmpty() || (cull && !cull->intersects(page))) return;
  const detail::MiniPage which = detail::MiniPage(((draw.page % 4) + 4) % 4);
  if (draw.alpha >= 255) {
    painter.save();
    painter.setClipRect(page, Qt::IntersectClip);
    detail::PageSketch(painter, props.scheme, g.unit, page, cull).draw(which);
    painter.restore();
    return;
  }
  // Partly transparent: the page as a whole fades, not each of its overlapping shapes.
  const QRectF area = page & (cull ? *cull : QRectF(QPointF(0, 0), g.size));
  if (area.isEmpty()) return;
  const double scale = deviceScaleOf(painter);
  QImage image = miniLayerImage(area, scale);
  {
    QPainter layer(&image);
    beginMiniLayer(layer, area, scale);
    layer.setClipRect(page);
    detail::PageSketch(layer, props.scheme, g.unit, page, area).draw(which);
  }
  drawMiniLayer(painter, area.topLeft(), image, scale, draw.alpha / 255.0);
}

// `cull`: the part of the canvas wanted; nothing wholly outside it is drawn.
void paintMiniPages(QPainter& painter, const MiniScreenProps& props, const detail::MiniGeometry& g,
                    const std::optional<QRectF>& cull = std::nullopt) {
  const QRectF canvas(QPointF(0, 0), g.size);
  painter.fillRect(canvas, props.scheme.surfaceForLevel(SurfaceLevel::page).toQColor());
  painter.save();
  painter.setClipRect(canvas, Qt::IntersectClip);
  for (const detail::PageDraw& draw : detail::pageDraws(props, g.size.width()))
    drawMiniPage(painter, props, g, draw, cull);
  painter.restore();
}

// The pages behind the glass, blurred, over the bar and the blur's reach.
void makeFrost(detail::MiniScreenCache& cache, const MiniScreenProps& props, const detail::MiniGeometry& g,
               double scale) {
  const double sigma = 0.4 * g.unit;
  const double reach = blurReach(sigma);
  const QRectF area = g.bar.adjusted(-reach, -reach, reach, reach) & QRectF(QPointF(0, 0), g.size);
  // What is blurred this much loses nothing at a coarser grain: about three pixels to a sigma.
  const double grain = std::min(scale, kFrostPixelsPerSigma / sigma);
  cache.frost = miniLayerImage(area, grain);
  {
    QPainter layer(&cache.frost);
    beginMiniLayer(layer, area, grain);
    paintMiniPages(layer, props, g, area);
  }
  brisel::gaussianBlur(cache.frost, cache.frost.rect(), sigma * grain);
  cache.frostGrain = grain;
  cache.frostOrigin = area.topLeft();
  cache.frostProps = props;
  cache.frostSize = g.size;
  cache.frostScale = scale;
  ++cache.frostsMade;
}

// The bar's stadium in the shadow colour, moved by the shadow's offset and blurred.
void makeShadow(detail::MiniScreenCache& cache, const detail::MiniGeometry& g, Color color, double scale) {
  const QRectF shifted = g.bar.translated(0, 0.3 * g.unit);
  const double sigma = shadowSigmaOf(g.unit);
  const double reach = blurReach(sigma);
  const QRectF area = shifted.adjusted(-reach, -reach, reach, reach);
  cache.shadow = miniLayerImage(area, scale);
  {
    QPainter layer(&cache.shadow);
    beginMiniLayer(layer, area, scale);
    layer.fillPath(stadiumOf(shifted), color.toQColor());
  }
  brisel::gaussianBlur(cache.shadow, cache.shadow.rect(), sigma * scale);
  cache.shadowOrigin = area.topLeft();
  cache.shadowBar = g.bar;
  cache.shadowColor = color;
  cache.shadowScale = scale;
  ++cache.shadowsMade;
}

void drawBarShadow(QPainter& painter, const detail::MiniGeometry& g, Color color, detail::MiniScreenCache* cache) {
  const double scale = deviceScaleOf(painter);
  detail::MiniScreenCache local;
  detail::MiniScreenCache& use = cache ? *cache : local;
  if (use.shadow.isNull() || use.shadowBar != g.bar || use.shadowColor != color || use.shadowScale != scale)
    makeShadow(use, g, color, scale);
  drawMiniLayer(painter, use.shadowOrigin, use.shadow, scale);
}

void drawGlassBar(QPainter& painter, const MiniScreenProps& props, const detail::MiniGeometry& g, Color shadow,
                  detail::MiniScreenCache* cache) {
  const QPainterPath outline = stadiumOf(g.bar);
  const brisel::LiquidGlassStyle style = brisel::LiquidGlassStyle::dock(props.scheme);
  const double u = g.unit;
  // The shadow shows only around the glass, never through it.
  painter.save();
  QPainterPath ring;
  ring.setFillRule(Qt::OddEvenFill);
  ring.addRect(g.bar.adjusted(-3 * u, -3 * u, 3 * u, 3 * u));
  ring.addPath(outline);
  painter.setClipPath(ring, Qt::IntersectClip);
  drawBarShadow(painter, g, shadow, cache);
  painter.restore();

  painter.save();
  painter.setClipPath(outline, Qt::IntersectClip);
  const double scale = deviceScaleOf(painter);
  detail::MiniScreenCache local;
  detail::MiniScreenCache& use = cache ? *cache : local;
  if (use.frost.isNull() || use.frostProps != props || use.frostSize != g.size || use.frostScale != scale)
    makeFrost(use, props, g, scale);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  drawMiniLayer(painter, use.frostOrigin, use.frost, use.frostGrain);
  painter.fillPath(outline, style.tint.toQColor());
  // The rim: lit from the top left.
  const double s = 0.15 * u;
  const double w = style.highlight;
  QLinearGradient gradient(g.bar.topLeft(), g.bar.bottomRight());
  gradient.setColorAt(0, Color(0xFFFFFFFF).withOpacity(w).toQColor());
  gradient.setColorAt(0.5, Color(0xFFFFFFFF).withOpacity(0.15 * w).toQColor());
  gradient.setColorAt(1, Color(0xFFFFFFFF).withOpacity(0.5 * w).toQColor());
  painter.setPen(QPen(QBrush(gradient), s));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(stadiumOf(g.bar.adjusted(s / 2, s / 2, -s / 2, -s / 2)));
  painter.restore();
}

void fillStadium(QPainter& painter, const QPointF& centre, double w, double h, Color color) {
  const QRectF rect(centre.x() - w / 2, centre.y() - h / 2, w, h);
  const double r = std::min(w, h) / 2;
  painter.setPen(Qt::NoPen);
  painter.setBrush(color.toQColor());
  painter.drawRoundedRect(rect, r, r);
}

void drawTabMarks(QPainter& painter, const MiniScreenProps& props, const detail::MiniGeometry& g) {
  const ColorScheme& scheme = props.scheme;
  const bool dark = scheme.isDark();
  const double u = g.unit;
  const Color highlight =
      props.floating && props.glass
          ? scheme.onSurface.withOpacity(dark ? 0.14 : 0.08)
          : scheme.surfaceForLevel(brisel::nestedSurfaceLevel(dark ? SurfaceLevel::block : SurfaceLevel::card));
  const double f = g.bar.width() / 4;
  const double cy = g.bar.center().y();
  for (int i = 0; i < 4; ++i) {
    const double x = g.bar.left() + f * i + f / 2;
    const bool selected = props.selected == i;
    if (selected) {
      if (props.floating)
        fillStadium(painter, {x, cy}, f - 0.5 * u, g.bar.height() - 0.5 * u, highlight);
      else
        fillStadium(painter, {x, cy - 0.4 * u}, 2.8 * u, 1.5 * u, highlight);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush((selected ? scheme.primary : scheme.onSurfaceVariant).toQColor());
    painter.drawEllipse(QPointF(x, cy - 0.4 * u), 0.45 * u, 0.45 * u);
    fillStadium(painter, {x, cy + 0.8 * u}, 1.7 * u, 0.35 * u,
                selected ? scheme.primary : scheme.onSurfaceVariant.withOpacity(0.6));
  }
}

}  // namespace

namespace detail {

MiniGeometry MiniGeometry::of(const QSizeF& size, bool floating) {
  MiniGeometry g;
  g.size = size;
  g.unit = size.width() / 20;
  g.margin = 1.5 * g.unit;
  g.barHeight = (floating ? 3.2 : 3.6) * g.unit;
  g.pageBottom = floating ? 0 : g.barHeight;
  const double w = size.width();
  const double h = size.height();
  g.bar = floating ? QRectF(QPointF(1.5 * g.unit, h - 1.5 * g.unit - g.barHeight),
                            QPointF(w - 1.5 * g.unit, h - 1.5 * g.unit))
                   : QRectF(QPointF(0, h - g.barHeight), QPointF(w, h));
  return g;
}

std::vector<PageDraw> pageDraws(const MiniScreenProps& props, double width) {
  const auto alphaOf = [](double opacity) { return int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)); };
  std::vector<PageDraw> draws;
  const auto add = [&](int page, double dx, double opacity) {
    const int alpha = alphaOf(opacity);
    if (alpha > 0) draws.push_back({page, dx, alpha});
  };
  const double t = props.progress;
  if (!props.previous) {
    add(props.selected, 0, 1);
  } else if (props.tabAnimation == models::TabAnimation::fade) {
    add(*props.previous, 0, 1 - t);
    add(props.selected, 0, t);
  } else {
    const double dir = props.selected < *props.previous ? -1 : 1;
    add(*props.previous, -dir * width * t, 1);
    add(props.selected, dir * width * (1 - t), 1);
  }
  return draws;
}

void paintMiniScreen(QPainter& painter, const MiniScreenProps& props, const QSizeF& size, MiniScreenCache* cache) {
  if (size.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  const MiniGeometry g = MiniGeometry::of(size, props.floating);
  paintMiniPages(painter, props, g);
  const ColorScheme& scheme = props.scheme;
  const Color bar = scheme.surfaceForLevel(scheme.isDark() ? SurfaceLevel::block : SurfaceLevel::card);
  const Color shadow = scheme.shadow.withOpacity(0.12);
  if (!props.floating) {
    painter.fillRect(g.bar, bar.toQColor());
  } else if (!props.glass) {
    drawBarShadow(painter, g, shadow, cache);
    painter.fillPath(stadiumOf(g.bar), bar.toQColor());
  } else {
    drawGlassBar(painter, props, g, shadow, cache);
  }
  drawTabMarks(painter, props, g);
  painter.restore();
}

QPolygonF diagonalPolygon(const QSizeF& size) {
  const double w = size.width();
  const double h = size.height();
  return QPolygonF({QPointF(0.7 * w, 0), QPointF(w, 0), QPointF(w, h), QPointF(0.3 * w, h)});
}

void paintMiniSplitScreen(QPainter& painter, const MiniSplitScreenProps& props, const QSizeF& size,
                          MiniScreenCache* lightCache, MiniScreenCache* darkCache) {
  paintMiniScreen(painter, props.light, size, lightCache);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addPolygon(diagonalPolygon(size));
  clip.closeSubpath();
  painter.setClipPath(clip, Qt::IntersectClip);
  paintMiniScreen(painter, props.dark, size, darkCache);
  painter.restore();
}

PageSketch::PageSketch(QPainter& painter, const ColorScheme& scheme, double unit, const QRectF& page,
                       std::optional<QRectF> cull)
    : card(scheme.surfaceForLevel(SurfaceLevel::card)),
      inset(scheme.surfaceForLevel(SurfaceLevel::inset)),
      title(scheme.onSurface.withOpacity(0.72)),
      text(scheme.onSurfaceVariant.withOpacity(0.4)),
      faint(scheme.onSurfaceVariant.withOpacity(0.16)),
      _painter(painter),
      _scheme(scheme),
      _unit(unit),
      _page(page),
      _cols(unit > 0 ? page.width() / unit : 0),
      _cull(cull) {}

void PageSketch::draw(MiniPage page) {
  if (_unit <= 0) return;
  _painter.save();
  _painter.setPen(Qt::NoPen);
  switch (page) {
    case MiniPage::dashboard:
      dashboard();
      break;
    case MiniPage::proxies:
      proxies();
      break;
    case MiniPage::profiles:
      profiles();
      break;
    case MiniPage::tools:
      tools();
      break;
  }
  _painter.restore();
}

QRectF PageSketch::unitRect(double x, double y, double w, double h) const {
  return {_page.left() + x * _unit, _page.top() + y * _unit, w * _unit, h * _unit};
}

double PageSketch::snappedRadius(double extent) const {
  const double v = _unit * extent / 3;
  for (double r : {28.0, 24.0, 20.0, 16.0, 8.0, 4.0})
    if (r <= v) return r;
  return 0;
}

void PageSketch::pill(Color color, double x, double y, double w, double h) {
  const QRectF rect = unitRect(x, y, w, h);
  if (culled(rect)) return;
  const double r = std::min(rect.width(), rect.height()) / 2;
  _painter.setBrush(color.toQColor());
  _painter.drawRoundedRect(rect, r, r);
}

void PageSketch::dot(Color color, double cx, double cy, double r) {
  const QRectF rect = unitRect(cx - r, cy - r, 2 * r, 2 * r);
  if (culled(rect)) return;
  _painter.setBrush(color.toQColor());
  _painter.drawEllipse(rect);
}

void PageSketch::cardAt(double y, double h, std::optional<Color> color) {
  const QRectF rect = unitRect(0, y, _cols, h);
  if (culled(rect)) return;
  _painter.fillPath(brisel::roundedSuperellipsePath(rect, snappedRadius(5)), color.value_or(card).toQColor());
}

void PageSketch::header(int buttons) {
  pill(title, 0, 0.45, 7, 1.1);
  for (int k = 0; k < buttons; ++k) {
    dot(card, _cols - 1 - 2.4 * k, 1, 1);
    dot(text, _cols - 1 - 2.4 * k, 1, 0.3);
  }
}

void PageSketch::waveChart(const QRectF& panel, Color color, double phase) {
  if (culled(panel)) return;
  QPainterPath line;
  for (int k = 0; k <= 16; ++k) {
    const QPointF point(panel.left() + panel.width() * k / 16,
                        panel.top() + 0.68 * panel.height() + 0.35 * _unit * std::sin(0.9 * k + phase));
    if (k == 0)
      line.moveTo(point);
    else
      line.lineTo(point);
  }
  QPainterPath area = line;
  area.lineTo(panel.bottomRight());
  area.lineTo(panel.bottomLeft());
  area.closeSubpath();
  _painter.save();
  _painter.setClipPath(brisel::roundedSuperellipsePath(panel, snappedRadius(2.9)), Qt::IntersectClip);
  _painter.fillPath(area, color.withAlpha(int(std::lround(color.alpha() * 0.2))).toQColor());
  _painter.strokePath(line, QPen(color.toQColor(), 0.15 * _unit));
  _painter.restore();
}

void PageSketch::dashboard() {
  header(1);
  const double cols = _cols;
  // Status: the connect button glowing in its corner.
  cardAt(2.8, 6.2);
  _painter.save();
  _painter.setClipPath(brisel::roundedSuperellipsePath(unitRect(0, 2.8, cols, 6.2), snappedRadius(5)),
                       Qt::IntersectClip);
  dot(_scheme.primary.withOpacity(0.1), cols - 3, 5.9, 4.6);
  _painter.restore();
  dot(_scheme.primary, cols - 3, 5.9, 1.8);
  pill(_scheme.onPrimary, cols - 3.675, 5.3, 0.35, 1.2);
  pill(_scheme.onPrimary, cols - 2.675, 5.3, 0.35, 1.2);
  pill(text, 1, 3.7, 3, 0.7);
  dot(inset, 1.9, 5.8, 0.9);
  pill(title, 3.5, 5.1, 5, 0.9);
  pill(inset, 3.5, 6.3, 2.4, 0.7);
  pill(text, 1, 7.6, 2.4, 0.7);
  pill(text, 4.6, 7.6, 3.6, 0.7);
  // Traffic: two panels with a wave each.
  cardAt(9.6, 5.8);
  pill(text, 1, 10.5, 4.5, 0.7);
  const double e = cols - 2.6;
  const double f = e / 2;
  for (int i = 0; i < 2; ++i) {
    const double x = 1 + i * (f + 0.6);
    const QRectF panel = unitRect(x, 11.7, f, 2.9);
    if (!culled(panel)) _painter.fillPath(brisel::roundedSuperellipsePath(panel, snappedRadius(2.9)), inset.toQColor());
    pill(text, x + 0.6, 12.25, 2.4, 0.7);
    waveChart(panel, i == 0 ? _scheme.primary.withOpacity(0.5) : _scheme.primary, 1.7 * i);
  }
  // Mode: three segments, the first chosen.
  cardAt(16, 4.4);
  pill(text, 1, 16.9, 4, 0.7);
  for (int i = 0; i < 3; ++i) {
    const double x = 1 + i * (e / 3 + 0.3);
    pill(i == 0 ? _scheme.primary : inset, x, 18.1, e / 3, 1.6);
    _painter.setBrush((i == 0 ? _scheme.onPrimary : text).toQColor());
    _painter.drawEllipse(unitRect(x + e / 6 - 0.3, 18.6, 0.6, 0.6));
  }
  // A switch, on.
  cardAt(21, 3);
  dot(_scheme.primary, 1.9, 22.5, 0.9);
  pill(text, 3.4, 22.1, 2.4, 0.8);
  pill(_scheme.primary, cols - 3.6, 21.8, 2.6, 1.4);
  dot(_scheme.onPrimary, cols - 1.7, 22.5, 0.55);
  for (int i = 0; i < 3; ++i) {
    const double y = 24.6 + 5.1 * i;
    cardAt(y, 4.5);
    pill(text, 1, y + 0.9, i % 2 == 1 ? 4.5 : 3.5, 0.7);
  }
}

void PageSketch::proxies() {
  header(2);
  for (int i = 0; i < 9; ++i) {
    const double y = 2.8 + 3.2 * i;
    cardAt(y, 2.6);
    dot(inset, 1.5, y + 1.3, 0.8);
    pill(text, 3, y + 0.6, 3 + i % 3, 0.7);
    pill(faint, 3, y + 1.55, 4, 0.5);
    pill(faint, _cols - 4.4, y + 1.05, 1.8, 0.5);
    dot(inset, _cols - 1.3, y + 1.3, 0.55);
  }
}

void PageSketch::profiles() {
  header(2);
  for (int i = 0; i < 3; ++i) {
    const double y = 2.8 + 3.4 * i;
    cardAt(y, 2.8);
    pill(text, 1, y + 0.7, 3.4 - 0.6 * i, 0.75);
    pill(_scheme.primary.withOpacity(0.16), 4.8 - 0.6 * i, y + 0.72, 2.6, 0.7);
    pill(faint, 1, y + 1.7, 3, 0.5);
    pill(faint, _cols - 4.1, y + 1.15, 1.6, 0.5);
    if (i == 0) dot(_scheme.primary, _cols - 1.4, y + 1.4, 0.6);
  }
}

void PageSketch::tools() {
  header(0);
  double y = 2.8;
  for (int n : {4, 7}) {
    pill(faint, 0.8, y + 0.2, 1.6 + 0.15 * n, 0.5);
    y += 1.3;
    cardAt(y, 2.4 * n);
    for (int j = 0; j < n; ++j) {
      const double r = y + 2.4 * j;
      dot(text, 1.3, r + 1.2, 0.45);
      pill(text, 2.6, r + 0.85, 4 + (n + 3 * j) % 4, 0.7);
      if (j < n - 1) _painter.fillRect(unitRect(2.6, r + 2.37, _cols - 3.4, 0.06), faint.toQColor());
    }
    y += 2.4 * n + 1.2;
  }
}

ColorSchemeTween::ColorSchemeTween(ColorScheme begin, ColorScheme end)
    : _begin(std::move(begin)), _end(std::move(end)) {}

ColorScheme ColorSchemeTween::at(double t) const {
  if (_begin == _end) return _begin;
  if (t <= 0) return _begin;
  if (t >= 1) return _end;
  return ColorScheme::lerp(_begin, _end, t);
}

}  // namespace detail

namespace {

// One tab of the miniature's bar: takes the press anywhere in its area and reports a tap
// released inside it.
class MiniTabCell final : public QWidget {
 public:
  MiniTabCell(int index, std::function<void(int)>* onSelect, QWidget* parent)
      : QWidget(parent), _index(index), _onSelect(onSelect) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_NoSystemBackground);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    event->accept();
    // The callback may rebuild what owns this cell: copy it first.
    const std::function<void(int)> onSelect = *_onSelect;
    if (onSelect) onSelect(_index);
  }

 private:
  int _index;
  std::function<void(int)>* _onSelect;
};

}  // namespace

MiniScreen::MiniScreen(MiniScreenProps props, std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent), _props(std::move(props)) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  setOnSelect(std::move(onSelect));
}

void MiniScreen::setProps(const MiniScreenProps& props) {
  if (props == _props) return;
  const bool floatingChanged = props.floating != _props.floating;
  _props = props;
  if (floatingChanged) placeCells();
  update();
}

void MiniScreen::setOnSelect(std::function<void(int)> onSelect) {
  _onSelect = std::move(onSelect);
  const bool wanted = bool(_onSelect);
  if (wanted == !_cells.empty()) return;
  if (wanted) {
    for (int i = 0; i < 4; ++i) {
      auto* cell = new MiniTabCell(i, &_onSelect, this);
      cell->show();
      _cells.push_back(cell);
    }
    placeCells();
  } else {
    for (QWidget* cell : _cells) delete cell;
    _cells.clear();
  }
}

void MiniScreen::setOpacity(double opacity) {
  opacity = std::clamp(opacity, 0.0, 1.0);
  if (opacity == _opacity) return;
  _opacity = opacity;
  update();
}

void MiniScreen::setClipRadius(double radius) {
  if (radius == _clipRadius) return;
  _clipRadius = radius;
  update();
}

void MiniScreen::placeCells() {
  if (_cells.empty()) return;
  const QRectF bar = detail::MiniGeometry::of(QSizeF(size()), _props.floating).bar;
  const double f = bar.width() / 4;
  // Whole pixels that tile the bar without overlapping.
  const int top = int(std::lround(bar.top()));
  const int bottom = int(std::lround(bar.bottom()));
  for (std::size_t i = 0; i < _cells.size(); ++i) {
    const int left = int(std::lround(bar.left() + f * double(i)));
    const int right = int(std::lround(bar.left() + f * double(i + 1)));
    _cells[i]->setGeometry(left, top, right - left, bottom - top);
  }
}

void MiniScreen::resizeEvent(QResizeEvent*) { placeCells(); }

void MiniScreen::paintEvent(QPaintEvent*) {
  ++_paints;
  if (_opacity <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QSizeF canvas(size());
  if (_clipRadius > 0) painter.setClipPath(brisel::roundedSuperellipsePath(QRectF(QPointF(0, 0), canvas), _clipRadius));
  if (_opacity >= 1) {
    detail::paintMiniScreen(painter, _props, canvas, &_cache);
    return;
  }
  // A miniature fading as a whole.
  const double scale = deviceScaleOf(painter);
  QImage image = miniLayerImage(QRectF(QPointF(0, 0), canvas), scale);
  {
    QPainter layer(&image);
    beginMiniLayer(layer, QRectF(QPointF(0, 0), canvas), scale);
    detail::paintMiniScreen(layer, _props, canvas, &_cache);
  }
  drawMiniLayer(painter, QPointF(0, 0), image, scale, _opacity);
}

ThemeLivePreview::ThemeLivePreview(container::ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _container(&container) {
  // As wide as the page gives, as tall as the miniature needs.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  _tickers = new brisel::WidgetTickerProvider(this);
  _tween = std::make_unique<brisel::AnimationController>(*_tickers, kSchemeTweenDuration);
  _fade = std::make_unique<brisel::AnimationController>(*_tickers, kBarStyleFadeDuration, 1);
  _subscriptions += _tween->addListener([this] {
    if (!_schemes) return;
    _shown = _schemes->at(_tween->value());
    _update();
  });
  _subscriptions += _fade->addListener([this] {
    const double t = _fade->value();
    if (_screen) _screen->setOpacity(t);
    if (_leaving) _leaving->setOpacity(_leavingFrom * (1 - t));
  });
  _subscriptions += _fade->addStatusListener([this](brisel::AnimationStatus status) {
    if (status != brisel::AnimationStatus::completed || !_leaving) return;
    _leaving->deleteLater();
    _leaving->hide();
    _leaving = nullptr;
  });
  _scopes = new brisel::ScopeWatcher(this, [this] {
    const brisel::ColorScheme& scheme = brisel::Theme::of(*_scopes).colorScheme();
    _boxColor = scheme.surfaceForLevel(brisel::nestedSurfaceLevelOf(*_scopes));
    update();
  });
  _scopes->refreshNow();
  _watcher = new container::WidgetWatcher(this, container, [this] { _refresh(); });
  // A new transition style shows at once: the preview moves on by a page.
  _watcher->listen(
      providers::appSettingProvider.select([](const models::AppSettingProps& props) { return props.tabAnimation; }),
      [this](const auto&...) { _select((_current + 1) & 3); });
  _watcher->refreshNow();
}

ThemeLivePreview::~ThemeLivePreview() = default;

QSize ThemeLivePreview::sizeHint() const {
  return {int(std::ceil(kPreviewWidth + 2 * kPreviewMarginX)),
          int(std::ceil(kPreviewWidth / kPreviewAspect + 2 * kPreviewPaddingY))};
}

QRectF ThemeLivePreview::_screenBox() const {
  const QRectF content =
      QRectF(rect()).adjusted(kPreviewMarginX, kPreviewPaddingY, -kPreviewMarginX, -kPreviewPaddingY);
  double w = std::min(kPreviewWidth, content.width());
  double h = w / kPreviewAspect;
  if (h > content.height()) {
    h = std::max(0.0, content.height());
    w = h * kPreviewAspect;
  }
  return {content.center().x() - w / 2, content.center().y() - h / 2, w, h};
}

void ThemeLivePreview::_layoutScreens() {
  const QRect box = _screenBox().toRect();
  for (MiniScreen* screen : {_leaving, _screen})
    if (screen) screen->setGeometry(box);
}

void ThemeLivePreview::resizeEvent(QResizeEvent*) { _layoutScreens(); }

void ThemeLivePreview::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(kPreviewMarginX, 0, -kPreviewMarginX, 0);
  painter.fillPath(brisel::roundedSuperellipsePath(box, kPreviewRadius), _boxColor.toQColor());
}

void ThemeLivePreview::_refresh() {
  container::WidgetWatcher& w = *_watcher;
  const providers::Brightness brightness = w.watch(providers::currentBrightnessProvider);
  const ColorScheme scheme =
      w.watch(providers::genColorSchemeProvider(providers::ColorSchemeRequest{.brightness = brightness}));
  const bool floating = w.watch(detail::floatingBarProvider());
  const bool glass = w.watch(detail::liquidGlassProvider());
  _tabAnimation = w.watch(
      providers::appSettingProvider.select([](const models::AppSettingProps& props) { return props.tabAnimation; }));

  if (!_screen) {
    _shown = scheme;
  } else if (!_schemes ? scheme != _shown : scheme != _schemes->end()) {
    // From what is on screen now, also when a blend is under way.
    _schemes.emplace(_shown, scheme);
    _tween->setValue(0);
    _tween->forward();
  }

  const bool restyled = _screen && (floating != _floating || glass != _glass);
  _floating = floating;
  _glass = glass;
  if (!_screen || restyled) {
    if (_leaving) delete _leaving;
    _leaving = nullptr;
    if (_screen) {
      // The old miniature keeps its last picture while it fades out under the new one.
      _leaving = _screen;
      _leaving->setOnSelect({});
      _leavingFrom = _leaving->opacity();
    }
    _screen = new MiniScreen(
        MiniScreenProps{.scheme = _shown}, [this](int index) { _select(index); }, this);
    _screen->setClipRadius(kPreviewRadius);
    _screen->show();
    _screen->raise();
    _layoutScreens();
    if (_leaving) {
      _screen->setOpacity(0);
      _fade->setValue(0);
      _fade->forward();
    }
  }
  _update();
}

void ThemeLivePreview::_update() {
  if (!_screen) return;
  MiniScreenProps props;
  props.scheme = _shown;
  props.floating = _floating;
  props.glass = _glass;
  props.selected = _current;
  props.previous = _previous;
  props.progress = _previous && _slideCurve ? _slideCurve->value() : 1.0;
  props.tabAnimation = _tabAnimation;
  _screen->setProps(props);
}

void ThemeLivePreview::_select(int index) {
  if (index == _current) return;
  const bool fade = _container->read(providers::appSettingProvider.select([](const models::AppSettingProps& props) {
    return props.tabAnimation;
  })) == models::TabAnimation::fade;
  const brisel::Curve& curve = fade ? static_cast<const brisel::Curve&>(brisel::curves::kEaseInOut)
                                    : static_cast<const brisel::Curve&>(brisel::curves::kEaseOut);
  if (!_slide) {
    _slide = std::make_unique<brisel::AnimationController>(*_tickers, kSlideDuration);
    _subscriptions += _slide->addListener([this] { _update(); });
    // Only the latest run completes: a newer selection restarts the controller first.
    _subscriptions += _slide->addStatusListener([this](brisel::AnimationStatus status) {
      if (status != brisel::AnimationStatus::completed) return;
      _previous.reset();
      _update();
    });
  }
  _slide->setDuration(fade ? std::chrono::duration_cast<brisel::AnimationController::Duration>(kFadeDuration)
                           : std::chrono::duration_cast<brisel::AnimationController::Duration>(kSlideDuration));
  if (_curve != &curve || !_slideCurve) {
    _slideCurve.reset();
    _slideCurve = std::make_unique<brisel::CurvedAnimation>(*_slide, curve);
    _curve = &curve;
  }
  _previous = _current;
  _current = index;
  _slide->setValue(0);
  _slide->forward();
  _update();
}

}  // namespace korvel::screens
