#include "brisel_ui/tools/shape_sheet.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>
#include <vector>

#include "brisel_ui/shapes/material_shapes.h"
#include "brisel_ui/shapes/morph.h"
#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/colour/color_scheme.h"

namespace brisel {

namespace {

constexpr int kColumns = 5;
constexpr int kRows = 4;
constexpr int kCell = 96;
constexpr int kGap = 12;
constexpr double kStroke = 1.5;
constexpr double kProgressSteps[kColumns] = {0.0, 0.25, 0.5, 0.75, 1.0};

QRectF cellRect(int row, int column) {
  return QRectF(kGap + column * (kCell + kGap), kGap + row * (kCell + kGap), kCell, kCell);
}

void drawShape(QPainter& painter, const QPainterPath& path, Color fill, Color outline) {
  painter.setBrush(fill.toQColor());
  painter.setPen(QPen(outline.toQColor(), kStroke));
  painter.drawPath(path);
}

// A unit-square path scaled into a cell.
QPainterPath inCell(const QPainterPath& unitPath, const QRectF& cell) {
  QTransform t;
  t.translate(cell.left(), cell.top());
  t.scale(cell.width(), cell.height());
  return t.map(unitPath);
}

}  // namespace

QImage renderShapeSheet() {
  const ColorScheme scheme = ColorScheme::fromSeed(Brightness::light, Color(0xFF6750A4), ColorStyle::soft);
  QImage image(kGap + kColumns * (kCell + kGap), kGap + kRows * (kCell + kGap), QImage::Format_ARGB32_Premultiplied);
  image.fill(scheme.surfaceContainer.toQColor());

  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);

  const std::vector<const RoundedPolygon*> presets{&MaterialShapes::circle(), &MaterialShapes::cookie6Sided(),
                                                   &MaterialShapes::cookie9Sided(), &MaterialShapes::cookie12Sided(),
                                                   &MaterialShapes::clover4Leaf()};
  for (int column = 0; column < kColumns; ++column)
    drawShape(painter, inCell(presets[std::size_t(column)]->toPath(), cellRect(0, column)), scheme.primaryContainer,
              scheme.primary);

  const Morph circleToCookie(MaterialShapes::circle(), MaterialShapes::cookie9Sided());
  const Morph cloverToCookie(MaterialShapes::clover4Leaf(), MaterialShapes::cookie12Sided());
  for (int column = 0; column < kColumns; ++column) {
    const double progress = kProgressSteps[column];
    drawShape(painter, inCell(circleToCookie.pathAt(progress), cellRect(1, column)), scheme.tertiaryContainer,
              scheme.tertiary);
    drawShape(painter, inCell(cloverToCookie.pathAt(progress), cellRect(2, column)), scheme.tertiaryContainer,
              scheme.tertiary);
  }

  // Squares small and fully rounded, a wide card, a pill and mixed corners.
  const QRectF square = cellRect(3, 0).adjusted(8, 8, -8, -8);
  const QRectF full = cellRect(3, 1).adjusted(8, 8, -8, -8);
  const QRectF card = cellRect(3, 2).adjusted(0, 24, 0, -24);
  const QRectF pill = cellRect(3, 3).adjusted(0, 30, 0, -30);
  const QRectF mixed = cellRect(3, 4).adjusted(4, 12, -4, -12);
  const std::vector<QPainterPath> rects{
      roundedSuperellipsePath(square, 20),
      roundedSuperellipsePath(full, 1000),
      roundedSuperellipsePath(card, 16),
      roundedSuperellipsePath(pill, 1000),
      roundedSuperellipsePath(mixed, CornerRadii{0, 28, 8, 36}),
  };
  for (int column = 0; column < kColumns; ++column)
    drawShape(painter, rects[std::size_t(column)], scheme.secondaryContainer, scheme.secondary);

  painter.end();
  return image;
}

}  // namespace brisel
