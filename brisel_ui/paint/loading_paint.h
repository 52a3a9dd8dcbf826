#pragma once

// The drawing of the kit's waiting signs: the spinning arc, the relay of hopping shapes, the
// thin loading bar, the linear progress bar and the skeleton pulse. Each takes the values of
// its animations; the widgets only feed them. The geometry is exposed so that it can be
// checked without pixels.

#include <QRectF>
#include <optional>
#include <vector>

#include "brisel_ui/colour/color.h"

class QPainter;
class QPainterPath;

namespace brisel::loading {

// Repeating periods, in microseconds: every instance reads its phase of the frame clock.
inline constexpr long long kArcPeriodUs = 3'200'000;
inline constexpr long long kRelayPeriodUs = 1'200'000;
inline constexpr long long kBarLoopPeriodUs = 1'800'000;
inline constexpr long long kLinearPeriodUs = 1'800'000;
inline constexpr long long kSkeletonPeriodUs = 1'600'000;
// How long a new indicator takes to scale in.
inline constexpr double kRiseMs = 240;

// The size of status art (relay indicators, empty illustrations): 160 in a window at least
// 560 tall, else 120.
double statusArtSize(double windowHeight);

// ---- arc ----
struct ArcGeometry {
  double strokeWidth = 0;
  double radius = 0;  // nothing is drawn when ≤ 0
  double startAngle = 0;  // radians, clockwise from the x axis
  double sweepAngle = 0;  // radians
};
ArcGeometry arcGeometry(double shorterSide, double progress);
void paintArc(QPainter& painter, const QSizeF& size, double progress, Color color, bool reducedMotion);

// ---- relay ----
// Rise of an indicator `elapsedMs` after it was made: ease-out-cubic over 240 ms, then 1.
double riseAt(double elapsedMs);
// The three shapes, unit radius, built once for the process: circle, scalloped disc, squircle.
const std::vector<QPainterPath>& relayShapes();
struct RelayShapeState {
  double centerX = 0;  // design units (160 wide)
  double hop = 0;      // 0 … 1
  double alphaFactor = 1;
};
RelayShapeState relayShapeState(int index, double progress, double fade, bool reducedMotion);
// t = min(rise, presence); draws nothing when t ≤ 0.
void paintRelay(QPainter& painter, const QSizeF& size, double progress, double rise, double presence, Color color,
                bool reducedMotion);

// ---- loading bar ----
struct BarSegment {
  double from = 0;  // fractions of the width, clamped to 0 … 1
  double to = 0;
};
// The two moving segments at loop value `loop`.
std::vector<BarSegment> loadingBarSegments(double loop);
// `height` is the curved presence (0 … 1); the bar is 3 × height tall.
void paintLoadingBar(QPainter& painter, const QSizeF& size, double height, double loop, Color color,
                     bool reducedMotion);

// ---- linear progress ----
// The two segments of the indeterminate sweep at value `v` (0 … 1 over 1800 ms), tail to head.
std::vector<BarSegment> indeterminateSegments(double v);
void paintLinearProgress(QPainter& painter, const QSizeF& size, Color track, Color bar, std::optional<double> value,
                         double sweep, bool rightToLeft);
// "57%": value × 100 rounded half away from zero, not clamped.
QString progressSemanticsValue(double value);

// ---- skeleton ----
// 0.75 + 0.25 cos(2πt): 1 at the start of a period, 0.5 half-way.
double skeletonPulse(double t);

}  // namespace brisel::loading
