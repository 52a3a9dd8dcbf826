#include "brisel_ui/navigation/navigation_dock.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <optional>

#include "brisel_ui/navigation/navigation_dock_state.h"
#include "brisel_ui/colour/hct.h"
#include "brisel_ui/navigation/navigation_geometry.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/theme/theme.h"

namespace brisel {

namespace {

using detail::DockLayer;
using detail::LensPart;

QPainterPath capsule(const QRectF& rect) { return roundedSuperellipsePath(rect, detail::kCapsule); }

}  // namespace

void FloatingNavigationBar::State::drawColumn(QPainter& p, int index, const QRectF& box, double top,
                                              Color color) const {
  const NavigationDockDestination& d = destinations[index];
  if (d.glyph) {
    paintGlyphIcon(p, QRectF(box.center().x() - 14, top, 28, 28), *d.glyph, 28, 1, color, owner->layoutDirection());
  }
  QFont font = labelFont;
  font.setPixelSize(std::max(1, int(std::lround(font.pixelSize() * labelScale))));
  p.setFont(font);
  p.setPen(color.toQColor());
  const QRectF labelBox(box.left() + 2, top + 30, box.width() - 4, labelHeight);
  const QString text = QFontMetricsF(font).elidedText(d.label, Qt::ElideRight, labelBox.width());
  p.drawText(labelBox, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

void FloatingNavigationBar::State::paintColumn(QPainter& p, int index, const QRectF& box, double top,
                                               Color color) const {
  const QTransform device = p.deviceTransform();
  if (QThread::currentThread() != owner->thread() || device.type() > QTransform::TxScale || device.m11() <= 0 ||
      device.m22() <= 0) {
    return drawColumn(p, index, box, top, color);
  }
  // The column hangs from the middle of its top edge.
  const QPointF anchor(box.center().x(), top);
  const QPointF at = device.map(anchor);
  const auto steps = [](double v, int n) { return int(std::lround(v * n)); };
  ColumnRaster key{.color = color.argb(),
                   .scaleX = std::max(1, steps(device.m11(), kRasterScaleSteps)),
                   .scaleY = std::max(1, steps(device.m22(), kRasterScaleSteps)),
                   .phaseX = steps(at.x() - std::floor(at.x()), kRasterPhaseSteps),
                   .phaseY = steps(at.y() - std::floor(at.y()), kRasterPhaseSteps),
                   .mirrored = rtl()};
  if (columnRasters.size() != destinations.size()) columnRasters.assign(destinations.size(), {});
  std::vector<ColumnRaster>& rasters = columnRasters[index];
  auto found = std::find_if(rasters.begin(), rasters.end(), [&](const ColumnRaster& r) {
    return r.color == key.color && r.scaleX == key.scaleX && r.scaleY == key.scaleY && r.phaseX == key.phaseX &&
           r.phaseY == key.phaseY && r.mirrored == key.mirrored;
  });
  // The raster's pixel grid: the anchor lies whole pixels plus the phase from its top-left
  // corner, with room for strokes, antialiasing and text overhang past the column.
  const double sx = double(key.scaleX) / kRasterScaleSteps;
  const double sy = double(key.scaleY) / kRasterScaleSteps;
  constexpr int kMargin = 4;
  const double halfWidth = std::max(14.0, box.width() / 2);
  const QPoint before(int(std::ceil(halfWidth * sx)) + kMargin, kMargin);
  const QSize size(2 * before.x() + 1, int(std::ceil((30 + labelHeight) * sy)) + 2 * kMargin + 1);
  const QPointF origin(before.x() + double(key.phaseX) / kRasterPhaseSteps,
                       before.y() + double(key.phaseY) / kRasterPhaseSteps);
  if (found == rasters.end()) {
    if (rasters.size() >= kRastersPerDestination) {
      found = std::min_element(rasters.begin(), rasters.end(),
                               [](const ColumnRaster& a, const ColumnRaster& b) { return a.lastUse < b.lastUse; });
      *found = std::move(key);
    } else {
      found = rasters.insert(rasters.end(), std::move(key));
    }
    found->image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    found->image.fill(Qt::transparent);
    QPainter ip(&found->image);
    ip.setRenderHints(p.renderHints());
    ip.translate(origin);
    ip.scale(sx, sy);
    ip.translate(-anchor);
    drawColumn(ip, index, box, top, color);
  }
  found->lastUse = ++rasterUses;
  // Image pixels to device pixels: the raster's anchor on the column's, stretched by what the
  // size steps left over (nothing at rest, where this is a plain whole-pixel copy).
  QTransform toDevice;
  toDevice.translate(at.x(), at.y());
  toDevice.scale(device.m11() / sx, device.m22() / sy);
  toDevice.translate(-origin.x(), -origin.y());
  const QTransform base = p.worldTransform().inverted() * device;
  p.save();
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.setWorldTransform(toDevice * base.inverted());
  p.drawImage(QPointF(0, 0), found->image);
  p.restore();
}

void FloatingNavigationBar::State::paintDestination(QPainter& p, int index, const QRectF& box, const QRectF& lensLocal,
                                                    const ColorScheme& scheme, LensPart part) const {
  const double a = (index < int(leans.size()) ? leans[index]->value() : 0) * box.width() * (rtl() ? -1 : 1);
  const double scale = 1 + 0.16 * lift.value();
  const auto matrixFor = [&](double s) {
    QTransform m;
    const QPointF c = box.center();
    m.translate(a, 0);
    m.translate(c.x(), c.y());
    m.scale(s, s);
    m.translate(-c.x(), -c.y());
    return m;
  };
  const QTransform m1 = matrixFor(1);
  const QTransform m2 = matrixFor(scale);
  const double columnHeight = 28 + 2 + labelHeight;
  const double top = box.top() + (box.height() - columnHeight) / 2;
  // The column through `m`, only within `band` (the glyph's or the label's rows) when given.
  const auto content = [&](const QTransform& m, Color color, std::optional<QRectF> band = std::nullopt) {
    p.save();
    p.setTransform(m, true);
    if (band) p.setClipRect(*band, Qt::IntersectClip);
    paintColumn(p, index, box, top, color);
    p.restore();
  };
  const auto misses = [&](const QRectF& b) {
    return lensLocal.right() - 4 <= b.left() || b.right() <= lensLocal.left() + 4 || lensLocal.bottom() <= b.top() ||
           b.bottom() <= lensLocal.top();
  };
  // What the glyph and label cover (with room for antialiasing and overhang): a destination
  // whose content the lens wholly covers or wholly misses needs no clip to its outline.
  const double textWidth =
      std::min(box.width() - 4, (index < int(labelWidths.size()) ? labelWidths[index] : box.width()) * labelScale);
  const QRectF glyphInk = QRectF(box.center().x() - 14, top, 28, 28).adjusted(-2, -2, 2, 2);
  const QRectF labelInk = QRectF(box.center().x() - textWidth / 2, top + 30, textWidth, labelHeight);
  const QRectF ink = glyphInk.united(labelInk.adjusted(-2, -2, 2, 2));
  if (misses(m1.mapRect(ink)) && misses(m2.mapRect(ink))) {
    if (part != LensPart::inside) content(m1, scheme.onSurfaceVariant);
    return;
  }
  // The magnified content takes the dark lens glass's brightening itself: under standard glass,
  // which has no glass over it, and under the clear glass that leaves the brightening to it.
  Color tint = scheme.primary;
  if (part == LensPart::inside && scheme.brightness == Brightness::dark) {
    const double gain = ultra ? lensGain() : 1.33;
    const auto up = [gain](int c) { return std::min(255, int(std::lround(c * gain))); };
    tint = Color(qRgba(up(tint.red()), up(tint.green()), up(tint.blue()), tint.alpha()));
  }
  // The rows of the glyph and of the label, wide enough for any lean or magnification.
  const QRectF glyphBand(box.left() - box.width(), top - 4, 3 * box.width(), 33);
  const QRectF labelBand(box.left() - box.width(), top + 29, 3 * box.width(), labelHeight + 6);

  // The glyph: outside the lens plain, under it magnified and tinted, cut along the lens.
  const QPainterPath lensPath = capsule(lensLocal);
  // The lens and the rectangle are convex: its corners inside put all of it inside.
  const auto covered = [&](const QRectF& b) {
    return lensPath.contains(b.topLeft()) && lensPath.contains(b.topRight()) && lensPath.contains(b.bottomLeft()) &&
           lensPath.contains(b.bottomRight());
  };
  const QRectF g1 = m1.mapRect(glyphInk);
  const QRectF g2 = m2.mapRect(glyphInk);
  if (part != LensPart::inside && !g1.intersects(lensLocal)) {
    content(m1, scheme.onSurfaceVariant, glyphBand);
  } else if (part != LensPart::inside && !covered(g1)) {
    QPainterPath outside;
    outside.addRect(box.united(g1).adjusted(-2, -2, 2, 2));
    outside.addPath(lensPath);
    outside.setFillRule(Qt::OddEvenFill);
    p.save();
    p.setClipPath(outside, Qt::IntersectClip);
    content(m1, scheme.onSurfaceVariant, glyphBand);
    p.restore();
  }
  if (part != LensPart::outside && g2.intersects(lensLocal)) {
    if (covered(g2)) {
      content(m2, tint, glyphBand);
    } else {
      p.save();
      p.setClipPath(lensPath, Qt::IntersectClip);
      content(m2, tint, glyphBand);
      p.restore();
    }
  }

  // The label is never cut: it goes whole to the side of the lens its middle lies on.
  const QPointF middle = m1.map(labelInk.center());
  const bool labelUnder = lensLocal.left() + 4 < middle.x() && middle.x() < lensLocal.right() - 4 &&
                          lensLocal.top() < middle.y() && middle.y() < lensLocal.bottom();
  if (!labelUnder && part != LensPart::inside) content(m1, scheme.onSurfaceVariant, labelBand);
  if (labelUnder && part != LensPart::outside) content(m2, tint, labelBand);
}

void FloatingNavigationBar::State::paint(QPainter& p) {
  const ColorScheme& scheme = Theme::colorSchemeOf(*watcher);
  const bool dark = scheme.brightness == Brightness::dark;
  const QRectF bounds(QPointF(0, 0), owner->pillSize());
  const QTransform matrix = pillTransform();
  p.setRenderHint(QPainter::Antialiasing);

  // The surface: glass lit by the pointer's glow, or an opaque shadowed pill. The glass pane is
  // drawn at the swollen outline itself, so its backdrop stays in register.
  if (glass) {
    const QRectF pane = matrix.mapRect(bounds);
    LiquidGlassPaneOptions options = surfaceOptions(scheme);
    options.glow = glowValue();
    options.glow.center = matrix.map(glowOrigin) - pane.topLeft();
    surfacePane.paint(p, pane, LiquidGlassCorners::circular(1000), LiquidGlassStyle::dock(scheme), options);
  }
  p.setTransform(matrix);
  if (!glass) {
    const double f = dark ? 3 : 1;
    paintShadows(p, bounds, scheme.shadow, f);
    p.setPen(Qt::NoPen);
    p.setBrush(scheme.surfaceForLevel(dark ? SurfaceLevel::block : SurfaceLevel::card).toQColor());
    p.drawPath(capsule(bounds));
  }
  if (destinations.empty() || !filled.value()) return;

  const DockMetrics m = metrics();
  const QRectF content = bounds.adjusted(kDockPadding, kDockPadding, -kDockPadding, -kDockPadding);
  const auto fromStart = [&](QRectF r) {
    if (rtl()) r = mirroredInWidth(r, content.width());
    return r.translated(content.topLeft());
  };
  const QRectF lensBox = owner->lensRect();

  // The resting lens: one surface level deeper, darkening as it rises; with glass a pill of the
  // secondary hue that fades out as the glass lens rises.
  const double t = std::clamp(lift.value(), 0.0, 1.0);
  Color lensFill;
  if (glass) {
    const Hct secondary = Hct::fromInt(scheme.secondary.argb());
    lensFill = Color(Hct::from(secondary.hue(), secondary.chroma(), dark ? 4 : 90).argb()).withOpacity(0.85 * (1 - t));
  } else {
    lensFill = Color::alphaBlend(scheme.onSurface.withOpacity(0.08 * t),
                                 scheme.surfaceForLevel(dark ? SurfaceLevel::inset : SurfaceLevel::block));
  }
  p.setPen(Qt::NoPen);
  p.setBrush(lensFill.toQColor());
  p.drawPath(capsule(lensBox));

  // The hover highlight, the lens's resting size at the hover position.
  const double a = std::clamp(hoverShow.value(), 0.0, 1.0) * 0.08;
  if (a > 0) {
    const double start = m.inset + (hover.value() + 0.5) * m.pitch - m.lensWidth / 2;
    p.setBrush(scheme.onSurface.withOpacity(a).toQColor());
    p.drawPath(capsule(fromStart(QRectF(start, 0, m.lensWidth, content.height()))));
  }
}

void FloatingNavigationBar::State::paintLayer(QPainter& p, DockLayer layer, const QRect& area) {
  if (destinations.empty() || !filled.value()) return;
  const ColorScheme& scheme = Theme::colorSchemeOf(*watcher);
  const bool dark = scheme.brightness == Brightness::dark;
  const QRectF bounds(QPointF(0, 0), owner->pillSize());
  const QTransform matrix = pillTransform();
  const QRectF lensBox = owner->lensRect();
  p.setRenderHint(QPainter::Antialiasing);
  const double l = lift.value();
  switch (layer) {
    case DockLayer::glassLens: {
      if (l <= 0) return glassLensPane->clear();
      const double alpha = std::clamp((dark ? 3 : 1) * 0.055 * l, 0.0, 1.0);
      glassLensPane->paint(p, matrix.mapRect(lensBox), LiquidGlassCorners::circular(1000), glassLensStyle(scheme),
                           {.hold = QRectF(owner->rect()),
                            .wholeHold = true,
                            .shadows = {BoxShadow{scheme.shadow.withOpacity(alpha), QPointF(0, 8), 5, 0}}});
      return;
    }
    case DockLayer::lensGlass:
      lensGlassPane->paint(p, matrix.mapRect(lensBox), LiquidGlassCorners::circular(1000), lensGlassStyle(scheme),
                           {.hold = QRectF(owner->rect())});
      return;
    case DockLayer::row:
    case DockLayer::lensContent:
      break;
  }
  p.setTransform(matrix);
  const DockMetrics m = metrics();
  const QRectF content = bounds.adjusted(kDockPadding, kDockPadding, -kDockPadding, -kDockPadding);
  const auto fromStart = [&](QRectF r) {
    if (rtl()) r = mirroredInWidth(r, content.width());
    return r.translated(content.topLeft());
  };
  const LensPart part = layer == DockLayer::lensContent ? LensPart::inside
                        : contentShown()                ? LensPart::outside
                                                        : LensPart::both;
  for (int i = 0; i < count(); ++i) {
    const QRectF box = fromStart(QRectF(m.inset + i * m.pitch, 0, m.pitch, content.height()));
    // A capture of what lies behind a lens asks for a small area: destinations wholly outside
    // it, magnified and leaning as they may be, are left out.
    const QRectF reach = box.adjusted(-box.width() / 2, -box.height() / 2, box.width() / 2, box.height() / 2);
    if (!matrix.mapRect(reach).intersects(QRectF(area))) continue;
    paintDestination(p, i, box, lensBox, scheme, part);
    if (layer == DockLayer::row && focusedSlot == i && owner->hasFocus()) {
      p.save();
      p.setBrush(scheme.onSurface.withOpacity(0.1).toQColor());
      const BorderSide side = focusBorderSide(scheme);
      p.setPen(QPen(side.color.toQColor(), side.width));
      p.drawPath(capsule(box.adjusted(1, 1, -1, -1)));
      p.restore();
    }
  }
}

}  // namespace brisel
