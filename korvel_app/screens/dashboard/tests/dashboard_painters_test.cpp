// The dashboard's painters drawn into images: where the wavy bar's wave, track and dot go,
// the notch around the tile's badge, and the morph's glow.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <functional>

#include "korvel_app/screens/dashboard/widgets/dashboard_painters.h"

namespace korvel::screens {
namespace dashboard_painters_test {

using detail::BadgePainter;
using detail::MorphPainter;
using detail::WavyProgressPainter;

const brisel::Color kWave(0xFF0000FF);
const brisel::Color kTrack(0xFF00FF00);

QImage paintedBy(QSize size, const std::function<void(QPainter&, const QRectF&)>& paint) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  paint(painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return image;
}

// The colour the painter left at (x, y): 'w' wave, 't' track, '.' nothing.
char wavyAt(const QImage& image, int x, int y) {
  const QColor c = image.pixelColor(x, y);
  if (c.alpha() < 128) return '.';
  return c.blue() > c.green() ? 'w' : 't';
}

bool anyWaveIn(const QImage& image, int x) {
  for (int y = 0; y < image.height(); ++y)
    if (wavyAt(image, x, y) == 'w') return true;
  return false;
}

// Empty: no wave, the track from 2 to w − 12, the dot at w − 4. Part way: the wave, a gap of
// 10, the track. Full: the wave to w − 2, no track, no dot.
TEST(WavyProgressPainter, PlacesWaveTrackAndStopDotByProgress) {
  const int w = 200;
  const int y = 12;
  const auto paint = [&](double progress) {
    return paintedBy({w, 24}, [&](QPainter& p, const QRectF& box) {
      WavyProgressPainter{.progress = progress, .color = kWave, .trackColor = kTrack}.paint(p, box);
    });
  };
  const QImage empty = paint(0);
  EXPECT_EQ(WavyProgressPainter{.progress = 0}.trackStart(w), 2);
  EXPECT_EQ(wavyAt(empty, 4, y), 't');
  EXPECT_EQ(wavyAt(empty, w - 14, y), 't');
  EXPECT_EQ(wavyAt(empty, w - 8, y), '.');
  EXPECT_EQ(wavyAt(empty, w - 4, y), 'w') << "the stop dot";

  const QImage half = paint(0.5);
  const double end = WavyProgressPainter{.progress = 0.5}.waveEnd(w);
  EXPECT_EQ(end, 2 + (w - 4) * 0.5);
  EXPECT_TRUE(anyWaveIn(half, 20));
  EXPECT_TRUE(anyWaveIn(half, int(end) - 2));
  EXPECT_EQ(wavyAt(half, int(end) + 6, y), '.') << "the gap";
  EXPECT_EQ(wavyAt(half, int(end) + 14, y), 't');
  // The wave swings 3 about the middle, with a wavelength of 12: a quarter in, it is at its low.
  EXPECT_EQ(wavyAt(half, 5, y + 3), 'w');

  const QImage full = paint(1);
  EXPECT_TRUE(anyWaveIn(full, w - 3));
  EXPECT_EQ(wavyAt(full, w - 1, 0), '.');
  for (int x = 0; x < w; ++x) EXPECT_NE(wavyAt(full, x, 1), 't');
  EXPECT_GE(WavyProgressPainter{.progress = 1}.trackStart(w), w - 6);
}

// With a badge the tile has a ring of `gap` cut around it at its lower right; without one the
// badge's fields change nothing.
TEST(BadgePainter, NotchesTheTileAroundItsBadge) {
  const QSize size(100, 100);
  const brisel::Color tile(0xFF808080);
  const brisel::Color badge(0xFFFF0000);
  const QImage with = paintedBy(size, [&](QPainter& p, const QRectF& box) {
    BadgePainter{.color = tile, .radius = 20, .badgeColor = badge, .badgeRadius = 10, .gap = 4}.paint(p, box);
  });
  // The badge's centre is at (90, 90); the ring reaches from 10 to 14 around it.
  EXPECT_EQ(with.pixelColor(90, 90), badge.toQColor());
  EXPECT_EQ(with.pixelColor(90 - 12, 90).alpha(), 0) << "inside the ring";
  EXPECT_EQ(with.pixelColor(90 - 17, 90), tile.toQColor());
  EXPECT_EQ(with.pixelColor(50, 50), tile.toQColor());

  const QImage plain = paintedBy(size, [&](QPainter& p, const QRectF& box) {
    BadgePainter{.color = tile, .radius = 20}.paint(p, box);
  });
  const QImage ignored = paintedBy(size, [&](QPainter& p, const QRectF& box) {
    BadgePainter{.color = tile, .radius = 20, .badgeRadius = 30, .gap = 9}.paint(p, box);
  });
  EXPECT_EQ(plain, ignored);
  EXPECT_EQ(plain.pixelColor(78, 90), tile.toQColor());
  EXPECT_NE(BadgePainter{.color = tile}, (BadgePainter{.color = tile, .gap = 1})) << "each field counts";
}

// A transparent glow draws nothing outside the shape; without a fill, a visible glow shows
// only outside the outline, below the shape, and the shape itself stays clear.
TEST(MorphPainter, TheGlowStaysOutsideAnUnfilledShape) {
  const QSize size(200, 200);
  const QRectF box(50, 50, 100, 100);
  const QImage noGlow = paintedBy(size, [&](QPainter& p, const QRectF&) {
    MorphPainter{.progress = 0, .fill = brisel::Color(0xFF000000), .glow = brisel::Color(0x00FF0000)}.paint(p, box);
  });
  EXPECT_EQ(noGlow.pixelColor(100, 100), QColor(Qt::black));
  EXPECT_EQ(noGlow.pixelColor(100, 156).alpha(), 0);

  const QImage unfilled = paintedBy(size, [&](QPainter& p, const QRectF&) {
    MorphPainter{.progress = 0, .glow = brisel::Color(0xFFFF0000)}.paint(p, box);
  });
  EXPECT_EQ(unfilled.pixelColor(100, 100).alpha(), 0);
  EXPECT_EQ(unfilled.pixelColor(100, 145).alpha(), 0);
  EXPECT_GT(unfilled.pixelColor(100, 153).alpha(), 0) << "below the shape";
  EXPECT_GT(unfilled.pixelColor(100, 153).alpha(), unfilled.pixelColor(100, 47).alpha()) << "moved down";
}

}  // namespace dashboard_painters_test
}  // namespace korvel::screens
