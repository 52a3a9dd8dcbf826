#pragma once

// One glass pane as drawn: its shape and style, the numbers a glass shader would receive
// (281 floats in a fixed order), and the canvas drawing that stands in for the shader.

#include <QImage>
#include <QRectF>
#include <array>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "brisel_ui/theme/box_shadow.h"
#include "brisel_ui/glass/liquid_glass_style.h"

class QPainter;

namespace brisel {

using GlassProfile = std::array<double, 64>;
using GlassGooBlock = std::array<double, 68>;
using GlassShineBlock = std::array<double, 40>;
// Where the pane finds its backdrop in the capture image (Part of the uniforms 6 … 28).
using GlassBackdropBlock = std::array<double, 23>;
using GlassUniforms = std::array<double, 281>;

// Shared all-zero blocks. A pane's goo block being `noGoo()` itself, not an equal copy, is
// what tells a plain outline from goo.
const std::shared_ptr<const GlassProfile>& flatProfile();
const std::shared_ptr<const GlassGooBlock>& noGoo();
const GlassShineBlock& noShine();

namespace detail {

// What a pane's drawing keeps between paints: the lit edges and the shape's mask depend on
// the shape and style only, so a new backdrop redraws neither.
struct GlassPaintCache {
  QSize size;
  double devicePixelRatio = 0;
  CornerRadii radii;
  SharedPath path;
  std::optional<LiquidGlassStyle> style;
  std::optional<LiquidGlassRim> rim;
  bool overCapture = true;
  std::optional<Color> textColor;
  QImage edges;
  QImage rimLight;
  QImage mask;
  // The pane as last put together, and what lay under its edges: the capture image (by
  // its cache key) and where the pane found itself in it.
  using Source = std::pair<qint64, GlassBackdropBlock>;
  QImage pane;
  std::optional<Source> paneFrom;
};

// The state of one pane as its owner last painted it, in the pane's drawing coordinates.
struct LiquidGlassLayer {
  QRectF rect;
  CornerRadii radii;
  // Outline and goo shapes; moved to `rect`.
  SharedPath path;
  std::shared_ptr<const GlassProfile> profile = flatProfile();
  std::shared_ptr<const GlassGooBlock> goo = noGoo();
  LiquidGlassStyle style;
  LiquidGlassGlow glow;
  std::optional<QRectF> hold;
  std::optional<double> holdFrost;
  bool wholeHold = false;
  bool steadyFrost = false;
  std::optional<LiquidGlassRim> rim;
  const void* group = nullptr;
  // The faintest colour of the text drawn on the pane: over a captured backdrop the pane
  // keeps it legible.
  std::optional<Color> textColor;

  // The pane's outline: the path, or the rounded superellipse of rect and radii.
  QPainterPath shapePath() const;
  // Uniforms 29 … 280.
  std::array<double, 252> shapeUniforms(const LiquidGlassStyle& style) const;
  // All 281, for a capture image of `imageSize` and the backdrop block the host computed.
  GlassUniforms uniforms(QSize imageSize, const GlassBackdropBlock& backdrop, const LiquidGlassStyle& style) const;

  // The pane over its captured backdrop: saturated, brightened, hazed, veiled, tinted and lit.
  // `replaceBelow` draws the backdrop with the source blend mode instead of over what is below.
  void paintFallback(QPainter& painter, const QImage& capture, const GlassBackdropBlock& backdrop,
                     bool replaceBelow = false, GlassPaintCache* cache = nullptr) const;
  // The pane with no backdrop: its edges over a denser tint, inside its outline.
  void paintStandalone(QPainter& painter, GlassPaintCache* cache = nullptr) const;
  // Whether the tint, edges or rim light draw anything over a backdrop.
  bool drawsOverBackdrop() const;
  // Tint, edge highlight and shade, rim light. Without a capture below the tint is 0.2 denser.
  void paintEdges(QPainter& painter, bool overCapture, bool withRimLight = true) const;

 private:
  bool sheens() const;
};

// The blurred shapes of a pane's shadows, kept between paints.
struct GlassShadowCache {
  QSize size;
  CornerRadii radii;
  BoxShadows shadows;
  std::vector<QImage> masks;
};

// Shadows around the rounded superellipse of rect and radii that never darken the pane itself.
// With a cache, their blurred shapes are kept while the size and radii stay the same to the pixel.
void paintGlassShadows(QPainter& painter, const QRectF& rect, const CornerRadii& radii, const BoxShadows& shadows,
                       GlassShadowCache* cache = nullptr);

// The contrast text on glass needs against what shows behind it.
inline constexpr double kGlassTextContrast = 4.5;

// A scrim under `tint`: the tint made opaque (or black or white, when that does not read
// against `text` either) laid over `backdrop` just dense enough that, with `tint` over it,
// text of `text` reads at `kGlassTextContrast` on every pixel.
void keepLegible(QImage& backdrop, Color tint, Color text);

// Saturation s then gain g, per channel of premultiplied pixels; alpha untouched.
QImage saturated(const QImage& image, double saturation, double gain);

}  // namespace detail

}  // namespace brisel
