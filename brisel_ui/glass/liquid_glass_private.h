#pragma once

// What the glass pane, its host and the fade share behind their widgets: the pane's capture,
// where a pane lies in its host, the colour of the veils over it, and the fades that compose
// their content.

#include <QImage>
#include <QPointer>
#include <QRectF>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "brisel_ui/glass/liquid_glass.h"
#include "brisel_ui/glass/liquid_glass_capture.h"
#include "brisel_ui/glass/liquid_glass_layer.h"

namespace brisel {

struct LiquidGlassPane::State {
  detail::LiquidGlassLayer layer;
  bool configured = false;
  // The outline last measured, and its profile.
  SharedPath outline;
  std::shared_ptr<const GlassProfile> outlineProfile;
  // The last capture: its plan, image, where the pane lies in it, and veils above it.
  std::optional<GlassCapturePlan> plan;
  std::optional<GlassCapturePlan> hazePlan;
  QImage backdrop;
  GlassBackdropBlock block{};
  QRect slot;
  std::optional<QRect> hazeSlot;
  bool hasBackdrop = false;
  // Its capture no longer serves: the next capture pass takes it again.
  bool stale = false;
  // A clear pane shows what lies under it unchanged: it needs no capture.
  bool seesThrough = false;
  // Captures taken for this pane so far.
  int captures = 0;
  // Off the host: shows nothing until captured again.
  bool offHost = false;
  std::vector<QPointer<LiquidGlassVeil>> veils;
  detail::GlassPaintCache paintCache;
  detail::GlassShadowCache shadowCache;
  // The backdrop through the style's colour filter, for the backdrop and filter it was made from.
  QImage filtered;
  qint64 filteredFrom = 0;
  std::pair<double, double> filteredBy{1, 1};
};

namespace detail {

// Where `rect` of `owner` lies in `host`.
QRectF paneDevice(const QWidget* owner, const QWidget* host, const QRectF& rect);
// The colour of the veils over a pane, blended in their order.
Color blendedVeil(const std::vector<QPointer<LiquidGlassVeil>>& veils);

// A fade that composes its content: its content draws only while the fade draws it, and the
// backgrounds that content would fill itself are filled then.
struct ComposedFade {
  bool composing = false;
  std::vector<QPointer<QWidget>> filled;
  std::vector<QPointer<QWidget>> opaque;
};

// Every composed fade by its widget; interface thread only.
std::unordered_map<const QWidget*, ComposedFade>& composedFades();

// While it lives, the fade of `fade` (when composed) draws its content.
class Composing {
 public:
  explicit Composing(const QWidget* fade) : _fade(fade) {
    if (ComposedFade* state = find()) _was = std::exchange(state->composing, true);
  }
  ~Composing() {
    if (ComposedFade* state = find()) state->composing = _was;
  }
  Composing(const Composing&) = delete;
  Composing& operator=(const Composing&) = delete;

 private:
  // Looked up each time: the fade may stop composing meanwhile.
  ComposedFade* find() const {
    const auto it = composedFades().find(_fade);
    return it == composedFades().end() ? nullptr : &it->second;
  }

  const QWidget* _fade;
  bool _was = false;
};

}  // namespace detail

}  // namespace brisel
