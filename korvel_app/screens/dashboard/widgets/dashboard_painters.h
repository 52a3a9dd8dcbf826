#pragma once

// The painters of the dashboard's cards: the start toggle's morphing body, the profiles card's
// wavy progress bar and the service card's tile with a notched status badge. Each paints into
// a box and says by == whether a new one would paint anything different.

#include <QPainterPath>
#include <QTransform>
#include <optional>

#include "brisel_ui/colour/color.h"
#include "brisel_ui/text/input_decoration_theme.h"

class QPainter;

namespace brisel {
class Morph;
}

namespace korvel::screens::detail {

// Circle (0) to nine-sided cookie (1), in the unit square; built on first use.
const brisel::Morph& startMorph();

// The morph's outline at `progress` in a box of `size` at the origin: centred, turned by
// progress × 40° and scaled from the unit square to the box.
QTransform startMorphTransform(QSizeF size, double progress);
QPainterPath startMorphPath(QSizeF size, double progress);

// The toggle's body: a glow under the shape (only around it when there is no fill), the
// shape filled, and a border outside it.
struct MorphPainter {
  static constexpr double kGlowOffset = 6;
  static constexpr double kGlowSigma = 7;

  double progress = 0;
  std::optional<brisel::Color> fill;
  brisel::Color glow;
  std::optional<brisel::BorderSide> border;

  // Paints into `box` (the toggle's square); the glow and the border reach outside it.
  void paint(QPainter& painter, const QRectF& box) const;
  friend bool operator==(const MorphPainter&, const MorphPainter&) = default;
};

struct WavyProgressStyle {
  double stroke = 4;
  // The wave starts and the filled part ends this far in from each edge.
  double inset = 2;
  double wavelength = 12;
  double amplitude = 3;
  // Between the wave's end and the track's start.
  double gap = 10;
  // The track stops this far before the end, where the stop dot sits; a track that would
  // start after that is not drawn.
  double trackEnd = 12;
  double dotRadius = 2;
  double dotInset = 4;
};
inline constexpr WavyProgressStyle kWavyProgressStyle{};

// A bar whose filled part is a sine wave, then a straight track and a stop dot at the end.
struct WavyProgressPainter {
  double progress = 0;
  brisel::Color color;
  brisel::Color trackColor;

  // Where the wave ends and where the track starts in a bar `width` wide.
  double waveEnd(double width) const;
  double trackStart(double width) const;
  // The wave's path across `box`, empty at no progress.
  QPainterPath wavePath(const QRectF& box) const;
  void paint(QPainter& painter, const QRectF& box) const;
  friend bool operator==(const WavyProgressPainter&, const WavyProgressPainter&) = default;
};

// A rounded tile; with a badge colour, a badge circle at its lower right corner cut out of
// the tile by a ring `gap` wide.
struct BadgePainter {
  brisel::Color color;
  double radius = 0;
  std::optional<brisel::Color> badgeColor;
  double badgeRadius = 0;
  double gap = 0;

  // The tile's area, notched when there is a badge.
  QPainterPath tilePath(const QRectF& box) const;
  void paint(QPainter& painter, const QRectF& box) const;
  friend bool operator==(const BadgePainter&, const BadgePainter&) = default;
};

}  // namespace korvel::screens::detail
