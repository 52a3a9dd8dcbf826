#pragma once

// Planning and preparing the backdrop captures of glass panes: how much around each pane is
// captured and at what resolution, which panes see which (stacking levels), where each capture
// lies in the atlas of its level, and the blur of the atlas bands. Nothing here draws widgets.

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "brisel_ui/glass/liquid_glass_layer.h"
#include "brisel_ui/glass/liquid_glass_style.h"

namespace brisel {

struct GlassCapturePlan {
  double sigma = 0;
  // The blur of the capture in capture pixels, downsampling included.
  double captureBlur = 0;
  // In host coordinates, on the capture's pixel grid.
  QRectF captureRect;
  QSize pixelSize;
  // Capture pixels per logical pixel.
  double pixelScale = 1;

  friend bool operator==(const GlassCapturePlan&, const GlassCapturePlan&) = default;
};

// What planning one capture needs to know of its pane and host.
struct GlassCaptureRequest {
  LiquidGlassStyle style;
  bool haze = false;
  // The larger absolute axis scale from the pane to the host.
  double scale = 1;
  // The pane in host coordinates.
  QRectF device;
  // The hold rect in host coordinates: the pane moves inside it, so the capture covers it.
  std::optional<QRectF> hold;
  std::optional<double> holdFrost;
  // The capture covers the whole hold at once, not only the pane's surroundings in it.
  bool wholeHold = false;
  // Whether the pane draws with a shader program (which can lower the blur to the hold's frost).
  bool hasProgram = false;
  QRectF hostRect;
  double devicePixelRatio = 1;
};

struct GlassPlanned {
  GlassCapturePlan plan;
  // Panes lying in it are seen by this pane.
  QRectF sampleRect;
};

// The capture of one pane; none when the pane is off the host, empty or scaled to nothing.
// With a hold rect, `previous` stays in use while it still fits, so animations inside the hold
// keep their capture.
std::optional<GlassPlanned> planGlassCapture(const GlassCaptureRequest& request,
                                             const std::optional<GlassCapturePlan>& previous = std::nullopt);

// The style a capture is planned with: at standard quality without haze and sample margin;
// with steady frost, the blur divided by the scale so it stays the same on screen.
LiquidGlassStyle styleForCapture(const LiquidGlassStyle& style, LiquidGlassQuality quality, bool steadyFrost,
                                 double scale);

// Whether a pane with this capture style (see `styleForCapture`) shows what lies under it
// unchanged, so it needs no capture: no blur, no haze, no colour filter and no rim light.
bool glassSeesThrough(const LiquidGlassStyle& captureStyle, const std::optional<LiquidGlassRim>& rim);

struct GlassLevelInput {
  QRectF device;
  QRectF sampleRect;
  // Panes under one token never see each other.
  const void* group = nullptr;
};

// The stacking level of each pane, in paint order: one above every earlier pane lying in
// what it samples.
std::vector<int> glassLevels(const std::vector<GlassLevelInput>& panes);

struct GlassBand {
  // In atlas pixels; width and height rounded up to multiples of 32.
  QRect rect;
  double sigma = 0;
  // Indices of the captures drawn into it, in order.
  std::vector<std::size_t> captures;
};

struct GlassAtlasLayout {
  QSize size;
  std::vector<GlassBand> bands;
  // One per capture, in atlas pixels.
  std::vector<QRect> slotRects;
};

// Captures with one non-zero sigma share a band and its one blur pass; a capture with sigma
// 0 has a band of its own.
GlassAtlasLayout layoutGlassAtlas(const std::vector<GlassCapturePlan>& captures);

// Where a pane finds its capture: offset x, offset y, scale x, scale y, then the clamp rect
// in atlas pixels. `paneRect` is the pane in its own coordinates; (sx, sy, tx, ty) its
// scale and translation into the host.
std::array<double, 8> glassSlotOf(double sx, double sy, double tx, double ty, const QRectF& paneRect,
                                  const GlassCapturePlan& plan, const QRect& slot);

// The backdrop block of the uniforms (their indices 6 … 28).
GlassBackdropBlock glassBackdropBlock(const std::array<double, 8>& slot, double devicePixelRatio, double scale,
                                      double captureBlur, const std::optional<std::array<double, 8>>& hazeSlot,
                                      double haze, Color veil);

// Gaussian blur of `region` of a premultiplied image in place, reading clamped at the
// region's edges.
void gaussianBlur(QImage& image, const QRect& region, double sigma);

}  // namespace brisel
