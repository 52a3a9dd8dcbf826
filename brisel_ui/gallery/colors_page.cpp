#include "brisel_ui/gallery/colors_page.h"

#include <QPainter>

#include "brisel_ui/gallery/gallery_widgets.h"
#include "brisel_ui/shapes/guarded_shape.h"
#include "brisel_ui/shapes/rounded_superellipse.h"

namespace brisel::gallery {

namespace {

constexpr double kColorsMargin = 24;
constexpr double kColorsGap = 8;
constexpr double kColorsPanelRadius = 22;
constexpr double kSwatchRadius = 12;
constexpr double kSwatchHeight = 40;

struct RolePair {
  const char* name;
  ColorRole fill;
  ColorRole text;
  ColorRole border = nullptr;
};

const RolePair kRoles[] = {
    {"primary", [](const ColorScheme& s) { return s.primary; }, [](const ColorScheme& s) { return s.onPrimary; }},
    {"primaryContainer", [](const ColorScheme& s) { return s.primaryContainer; },
     [](const ColorScheme& s) { return s.onPrimaryContainer; }},
    {"secondary", [](const ColorScheme& s) { return s.secondary; }, [](const ColorScheme& s) { return s.onSecondary; }},
    {"secondaryContainer", [](const ColorScheme& s) { return s.secondaryContainer; },
     [](const ColorScheme& s) { return s.onSecondaryContainer; }},
    {"tertiary", [](const ColorScheme& s) { return s.tertiary; }, [](const ColorScheme& s) { return s.onTertiary; }},
    {"tertiaryContainer", [](const ColorScheme& s) { return s.tertiaryContainer; },
     [](const ColorScheme& s) { return s.onTertiaryContainer; }},
    {"error", [](const ColorScheme& s) { return s.error; }, [](const ColorScheme& s) { return s.onError; }},
    {"errorContainer", [](const ColorScheme& s) { return s.errorContainer; },
     [](const ColorScheme& s) { return s.onErrorContainer; }},
    {"inverseSurface", [](const ColorScheme& s) { return s.inverseSurface; },
     [](const ColorScheme& s) { return s.inverseOnSurface; }},
    // The outline is a colour for strokes: no text reads on it, so it is shown as one.
    {"outline", [](const ColorScheme& s) { return s.surface; }, [](const ColorScheme& s) { return s.onSurface; },
     [](const ColorScheme& s) { return s.outline; }},
};

QString levelName(SurfaceLevel level) {
  const std::string_view name = korvel::records::enumName(level);
  return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

}  // namespace

ColorsPage::ColorsPage(ThemeDataPtr light, ThemeDataPtr dark, QWidget* parent)
    : QWidget(parent), _light(std::move(light)), _dark(std::move(dark)) {}

void ColorsPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double w = (width() - 2 * kColorsMargin - kColorsGap * 2) / 2;
  const QRectF left(kColorsMargin, kColorsMargin, w, height() - 2 * kColorsMargin);
  paintScheme(painter, left, *_light, QStringLiteral("Light"));
  paintScheme(painter, left.translated(w + 2 * kColorsGap, 0), *_dark, QStringLiteral("Dark"));
}

void ColorsPage::paintScheme(QPainter& painter, const QRectF& area, const ThemeData& theme,
                             const QString& title) const {
  const ColorScheme& s = theme.colorScheme();
  painter.setPen(QPen(s.outlineVariant.toQColor(), 1));
  painter.setBrush(s.surfaceForLevel(SurfaceLevel::page).toQColor());
  painter.drawPath(guardedShapePath(
      [&] { return roundedSuperellipsePath(area.adjusted(0.5, 0.5, -0.5, -0.5), kColorsPanelRadius); }));
  painter.setPen(Qt::NoPen);

  const QRectF inner = area.adjusted(16, 12, -16, -16);
  drawText(painter, QRectF(inner.left(), inner.top(), inner.width(), 32), title,
           resolveAppTextStyle(AppTextStyle::title3, theme, true), s.onSurface, Qt::AlignLeft | Qt::AlignVCenter);

  // The four surface levels, from the page inward.
  double y = inner.top() + 40;
  const SurfaceLevel levels[] = {SurfaceLevel::page, SurfaceLevel::card, SurfaceLevel::block, SurfaceLevel::inset};
  const double levelWidth = (inner.width() - 3 * kColorsGap) / 4;
  const TextStyle caption = resolveAppTextStyle(AppTextStyle::caption1, theme);
  for (int i = 0; i < 4; ++i) {
    const QRectF tile(inner.left() + i * (levelWidth + kColorsGap), y, levelWidth, kSwatchHeight);
    painter.setPen(QPen(s.outlineVariant.toQColor(), 1));
    painter.setBrush(s.surfaceForLevel(levels[i]).toQColor());
    painter.drawPath(
        guardedShapePath([&] { return roundedSuperellipsePath(tile.adjusted(0.5, 0.5, -0.5, -0.5), kSwatchRadius); }));
    painter.setPen(Qt::NoPen);
    drawText(painter, tile, levelName(levels[i]), caption, s.onSurface);
  }
  y += kSwatchHeight + 2 * kColorsGap;

  // The roles in two columns, each with its text colour written on it.
  const double columnWidth = (inner.width() - kColorsGap) / 2;
  const int rows = int(std::size(kRoles) + 1) / 2;
  const double rowHeight = std::min(kSwatchHeight, (inner.bottom() - y - (rows - 1) * kColorsGap) / rows);
  for (std::size_t i = 0; i < std::size(kRoles); ++i) {
    const double x = inner.left() + double(i % 2) * (columnWidth + kColorsGap);
    const QRectF swatch(x, y + double(i / 2) * (rowHeight + kColorsGap), columnWidth, rowHeight);
    painter.fillPath(guardedShapePath([&] { return roundedSuperellipsePath(swatch, kSwatchRadius); }),
                     kRoles[i].fill(s).toQColor());
    if (kRoles[i].border) {
      painter.setPen(QPen(kRoles[i].border(s).toQColor(), 1));
      painter.setBrush(Qt::NoBrush);
      painter.drawPath(guardedShapePath(
          [&] { return roundedSuperellipsePath(swatch.adjusted(0.5, 0.5, -0.5, -0.5), kSwatchRadius); }));
      painter.setPen(Qt::NoPen);
    }
    drawText(painter, swatch, QString::fromLatin1(kRoles[i].name), caption, kRoles[i].text(s));
  }
}

}  // namespace brisel::gallery
