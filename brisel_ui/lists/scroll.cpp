#include "brisel_ui/lists/scroll.h"

#include <algorithm>
#include <cmath>

#include "brisel_ui/colour/color_scheme.h"

namespace brisel {
namespace {

constexpr double kScrubStep = 48;
constexpr double kPillBottomMargin = 8;

}  // namespace

double scrollFraction(const ScrollbarMetrics& m) {
  if (m.maxScrollExtent <= m.minScrollExtent) return 0;
  return std::clamp((m.pixels - m.minScrollExtent) / (m.maxScrollExtent - m.minScrollExtent), 0.0, 1.0);
}

bool isTouchPlatform(TargetPlatform platform) {
  return platform == TargetPlatform::android || platform == TargetPlatform::iOS ||
         platform == TargetPlatform::fuchsia;
}

double scrubFactor(TargetPlatform platform, double sidewaysDistance) {
  if (!isTouchPlatform(platform)) return 1;
  static constexpr double kFactors[] = {1.0, 0.5, 0.25, 0.125};
  const int step = int(std::clamp(std::floor(sidewaysDistance / kScrubStep), 0.0, 3.0));
  return kFactors[step];
}

double scrubHintOffset(TargetPlatform platform) { return isTouchPlatform(platform) ? 40 : 20; }

ThumbGeometry thumbGeometry(const ScrollbarMetrics& m, double insetTop, double insetBottom, double height) {
  const double v = insetTop + insetBottom;
  const double track = height - v;
  double fraction = scrollFraction(m);
  const double content = m.maxScrollExtent + m.viewportExtent - v;
  const double leading = std::clamp(m.minScrollExtent - m.pixels, 0.0, m.viewportExtent);
  const double trailing = std::clamp(m.pixels - m.maxScrollExtent, 0.0, m.viewportExtent);
  const double visible = m.viewportExtent - leading - trailing;
  const double thumbFraction = content > 0 ? std::clamp((visible - v) / content, 0.0, 1.0) : 1.0;
  const double length = std::clamp(std::max(thumbFraction * track, kMinThumbLength), 0.0, std::max(0.0, track));
  if (m.reversed) fraction = 1 - fraction;
  return {insetTop + fraction * (track - length) + length / 2, length};
}

double pixelsForThumbCentre(const ScrollbarMetrics& m, double insetTop, double insetBottom, double height,
                            double centre) {
  const ThumbGeometry thumb = thumbGeometry(m, insetTop, insetBottom, height);
  const double travel = height - insetTop - insetBottom - thumb.length;
  if (travel <= 0) return m.pixels;
  double fraction = std::clamp((centre - insetTop - thumb.length / 2) / travel, 0.0, 1.0);
  if (m.reversed) fraction = 1 - fraction;
  return m.minScrollExtent + fraction * (m.maxScrollExtent - m.minScrollExtent);
}

double floatingBarInset(double barHeight, double mediaTop) { return std::max(0.0, barHeight - mediaTop); }

double scrubPillCentre(double thumbCentre, double pillHeight, double availableHeight, double bottomInset) {
  const double half = pillHeight / 2;
  const double limit = std::max(0.0, availableHeight - bottomInset - kPillBottomMargin);
  return std::clamp(thumbCentre, half, std::max(half, limit - half));
}

double thumbThickness(double emphasis) { return kThumbThickness + kThumbEmphasisGrowth * emphasis; }

Color thumbColor(const ColorScheme& scheme, double emphasis, double presence) {
  const Color base = scheme.onSurface;
  const bool dark = scheme.isDark();
  const Color rest = base.withAlpha(int(std::lround((dark ? 0.35 : 0.25) * 255)));
  const Color emphasised = base.withAlpha(int(std::lround((dark ? 0.65 : 0.5) * 255)));
  const Color color = Color::lerp(rest, emphasised, emphasis);
  return color.withAlpha(int(std::lround(color.alpha() * std::clamp(presence, 0.0, 1.0))));
}

bool scrollBehaviorShowsBar(ScrollBehaviorKind kind, TargetPlatform platform, bool horizontal) {
  if (horizontal) return false;
  switch (kind) {
    case ScrollBehaviorKind::showBar:
      return true;
    case ScrollBehaviorKind::hiddenBar:
      return false;
    case ScrollBehaviorKind::base:
      break;
  }
  return !isTouchPlatform(platform);
}


}  // namespace brisel
