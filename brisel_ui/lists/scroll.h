#pragma once

// The measures of the kit's scrollbar and scroll helpers: the scrub speed of a thumb drag, the
// thumb's place on its track, the look of the thumb, the floating scrub pill and following
// where the bar is drawn.

#include "brisel_ui/colour/color.h"
#include "brisel_ui/theme/theme_data.h"
#include "platform/records/enums.h"

namespace brisel {

// Android, iOS and Fuchsia.
bool isTouchPlatform(TargetPlatform platform);

// On touch platforms each 48 pixels that the finger moves sideways away from the bar halves the
// scroll speed of a thumb drag, down to an eighth; on desktop it is always 1.
double scrubFactor(TargetPlatform platform, double sidewaysDistance);

// Where a floating scrub pill sits clear of the bar: farther on touch platforms.
double scrubHintOffset(TargetPlatform platform);

struct ScrollbarMetrics {
  double pixels = 0;
  double minScrollExtent = 0;
  double maxScrollExtent = 0;
  double viewportExtent = 0;
  // The axis runs up (or left): the thumb starts at the far end.
  bool reversed = false;
};

// How far along its range the content stands, 0 … 1 (0 without a range).
double scrollFraction(const ScrollbarMetrics& metrics);

struct ThumbGeometry {
  double centre = 0;
  double length = 0;
};

inline constexpr double kMinThumbLength = 48;

// The thumb on a track of `height` with insets at its two ends: its length follows the
// visible share of the content (at least 48), shrunk by overscroll.
ThumbGeometry thumbGeometry(const ScrollbarMetrics& metrics, double insetTop, double insetBottom, double height);

// The scroll offset that puts the thumb's centre at `centre` on the same track.
double pixelsForThumbCentre(const ScrollbarMetrics& metrics, double insetTop, double insetBottom, double height,
                            double centre);

// The top inset that keeps a track clear of a floating bar of `barHeight` drawn under a media
// top padding of `mediaTop`.
double floatingBarInset(double barHeight, double mediaTop);

// The centre of the scrub pill: at the thumb's centre, kept inside the area and 8 pixels above
// the bottom inset.
double scrubPillCentre(double thumbCentre, double pillHeight, double availableHeight, double bottomInset);

// The thumb at emphasis e (0 at rest, 1 hovered or dragged) and presence p (0 hidden by a
// sheet, 1 shown).
inline constexpr double kThumbThickness = 6;
inline constexpr double kThumbEmphasisGrowth = 4;
double thumbThickness(double emphasis);
Color thumbColor(const ColorScheme& scheme, double emphasis, double presence);

// Where the kit puts its scrollbar on a scroll view by itself: `base` on desktop platforms
// only, `showBar` always, `hiddenBar` never; a horizontal view never gets one.
KORVEL_ENUM(ScrollBehaviorKind, base, showBar, hiddenBar)
bool scrollBehaviorShowsBar(ScrollBehaviorKind kind, TargetPlatform platform, bool horizontal);

}  // namespace brisel
