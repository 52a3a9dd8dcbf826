#pragma once

// The values that describe one liquid-glass pane: its style, rim, glow and shape, and the
// quality switch of the host that captures backdrops.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "brisel_ui/shapes/rounded_superellipse.h"
#include "brisel_ui/colour/color.h"
#include "platform/records/enums.h"

class QPainter;

namespace brisel {

struct ColorScheme;

// At `standard` the glass host leaves out the haze capture and its sample margin.
KORVEL_ENUM(LiquidGlassQuality, standard, ultra)

// Immutable. The defaults are the style a pane starts with before its first paint.
struct LiquidGlassStyle {
  Color tint;
  // Sent to a shader only.
  double tone = 0;
  // Gaussian sigma of the backdrop capture, logical pixels.
  double blur = 2.5;
  // Above 0: a second capture at `hazeBlur` is mixed in by this amount.
  double haze = 0;
  double hazeBlur = 0;
  // A negative value widens the captured margin by its magnitude.
  double refraction = 60;
  double bezel = 20;
  double saturation = 1.5;
  // Gain after saturation.
  double brightness = 1.0;
  // Alpha of the white edge gradient.
  double highlight = 0.6;
  double edgeWidth = 1.3;
  // Sent to a shader only.
  double paramA = 0;
  double paramB = 0;
  double paramC = 0;
  double paramD = 0;
  // Extra reach of the capture outside the pane; dropped at standard quality.
  double sampleMargin = 0;
  // Added to the blur when the capture margins are sized.
  double sampleSpread = 0;
  double shade = 0;
  // Absent means equal to `shade` where it is used; equality still tells the two apart.
  std::optional<double> shadeEnd;

  double shadeEndOrShade() const { return shadeEnd.value_or(shade); }

  // A copy with `blur`, and `hazeBlur` when given, replaced.
  LiquidGlassStyle hazed(double blur, std::optional<double> hazeBlur = std::nullopt) const;

  // Popups and anchored menus.
  static LiquidGlassStyle popup(const ColorScheme& scheme);
  // Kit panes: tonal button groups, glass buttons at rest, the anchor a popup grows out of.
  static LiquidGlassStyle pane(const ColorScheme& scheme);
  // A control tinted with `color` (a selected glass button in the scheme's primary).
  static LiquidGlassStyle control(const ColorScheme& scheme, Color color);
  // The floating navigation dock: hazed, lit glass; tinted by the scheme in dark schemes.
  static LiquidGlassStyle dock(const ColorScheme& scheme);
  // Field by field from `a` (t = 0) to `b` (t = 1); the result always has `shadeEnd`, each side
  // standing in its `shade` when it has none.
  static LiquidGlassStyle lerp(const LiquidGlassStyle& a, const LiquidGlassStyle& b, double t);
  // The navigation dock's lens.
  static LiquidGlassStyle dockLens(const ColorScheme& scheme);
  // The clear lens of a pressed switch thumb.
  static LiquidGlassStyle lens(const ColorScheme& scheme);
  // The style at strength t (clamped to [0, 1]): bending, edges, shade and tint grow from
  // nothing, saturation and brightness from neutral; blurs and margins stay.
  LiquidGlassStyle scaled(double t) const;

  // Doubles compare exactly: a NaN is never equal.
  friend bool operator==(const LiquidGlassStyle&, const LiquidGlassStyle&) = default;
};

// Lit and shaded edges of a pane.
struct LiquidGlassRim {
  // Alpha of the dark outline at the left and right ends, a quarter corner in, and over the span.
  double edgeShade = 0;
  double cornerShade = 0;
  double spanShade = 0;
  // Intensity of the nine lit rings inside the edge.
  double light = 0;

  // Each value times t clamped to [0, 1].
  LiquidGlassRim scaled(double t) const;

  // The dark outline just outside the edge of the rounded superellipse of `rect`.
  void paintOutline(QPainter& painter, const QRectF& rect, double cornerRadius) const;

  friend bool operator==(const LiquidGlassRim&, const LiquidGlassRim&) = default;
};

struct LiquidGlassGlow {
  QPointF center;
  double radius = 1.0;
  double intensity = 0;
  // Sent to a shader only.
  double bias = 0;

  friend bool operator==(const LiquidGlassGlow&, const LiquidGlassGlow&) = default;
};

// A pane shaped as the rounded superellipse of its rect.
struct LiquidGlassCorners {
  CornerRadii radii;
  static LiquidGlassCorners circular(double r) { return {CornerRadii::circular(r)}; }
  friend bool operator==(const LiquidGlassCorners&, const LiquidGlassCorners&) = default;
};

// Paths are shared and compared by identity: an outline is measured again only for a new path.
using SharedPath = std::shared_ptr<const QPainterPath>;

// Any closed outline, in the pane's local coordinates.
struct LiquidGlassOutline {
  SharedPath path;
};

// Merged blobs: the merged outline, the blobs (the first six are described to a shader), the
// bridge of each gap between consecutive blobs, and a popup card's corner radius.
struct LiquidGlassGoo {
  SharedPath path;
  std::vector<QRectF> blobs;
  std::vector<double> bridges;
  std::optional<double> radius;
};

using LiquidGlassShape = std::variant<LiquidGlassCorners, LiquidGlassOutline, LiquidGlassGoo>;

// The colour with its HCT tone moved by `delta` (clamped to 0 … 100), opaque.
Color shiftTone(Color color, double delta);

namespace detail {
// The scheme's container colour seven tones lighter, from a small cache that empties itself
// when it grows past eight entries.
Color darkGlassTint(const ColorScheme& scheme);
std::size_t darkGlassTintCacheSize();
}  // namespace detail

}  // namespace brisel
