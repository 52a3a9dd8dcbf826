#pragma once

// The numbers of the kit's navigation: the floating dock's slots, lens and hit slop, the
// sidebar's widths and travelling pill, the segmented control's thumb, the app bar's widths
// and the insets a page scaffold hands its lists. Pure functions; the widgets draw with them.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

#include "brisel_ui/colour/color.h"
#include "platform/records/enums.h"

namespace brisel {

// ---- Floating dock ----

// The dock's padding around its row of slots.
inline constexpr double kDockPadding = 4;
// How far a press must travel before it drags the lens.
inline constexpr double kDockDragThreshold = 18;
// Touches this far outside the pill still land on it.
inline constexpr double kDockHitSlop = 8;
// The placement's side margins and top gap.
inline constexpr double kDockMargin = 21;
inline constexpr double kDockTopGap = 8;

struct DockMetrics {
  double inset = 0;      // padding on both sides of the row of slots
  double lensWidth = 0;  // the resting lens
  double pitch = 0;      // one slot, and the distance between slot centres

  friend bool operator==(const DockMetrics&, const DockMetrics&) = default;
};

// From the width inside the dock's padding. The lens on the first slot touches the start edge
// and on the last slot the end edge; it never gets narrower than 84 unless the row is.
DockMetrics dockMetrics(double contentWidth, int count);

// The pointer's position in slot units for an x in the dock's box of width `width` (mirrored
// in right-to-left text), running at most 0.35 slots past either end with growing resistance.
double dockPositionOf(double x, double width, bool rightToLeft, const DockMetrics& metrics, int count);
// The nearest slot, halves away from zero, clamped to the slots.
int dockSlotOf(double position, int count);
// A fifth of the way from the slot of `position` towards it.
double dockLeanToward(double position, int count);
// The lean of destination `index`'s content towards a hovering mouse at `hover` (slot units),
// as a fraction of the slot width: only the destination under the mouse leans, at most 5 %.
double dockContentLean(std::optional<double> hover, int index);
// The slot a release with horizontal `velocity` (px/s) lands on: the lens projected 0.1 s ahead,
// at most one slot from `dragIndex` and never past an end.
int dockFlingSlot(double lensTarget, double velocity, double pitch, bool rightToLeft, int dragIndex, int count);
// The lens's jelly for its velocity and acceleration (slots/s, slots/s²): up to 0.2 wider and
// flatter while fast, up to 0.15 narrower and taller while braking.
double dockJellyTarget(double velocity, double acceleration);
// The lens over a row `height` high: 16 wider and taller when fully lifted, stretched by jelly.
QRectF dockLensRect(double height, double lift, double pitch, double position, double jelly, double restingWidth);
// The rectangle mirrored within a box `width` wide.
QRectF mirroredInWidth(const QRectF& rect, double width);

// The dock row's height (62 at unscaled text) and the room kept under it (never below 21).
double dockBarHeight(double textScale);
double dockBottomInset(double mediaBottom);
// The widest the dock gets: 86 per destination plus 16 for fewer than five, else unbounded.
std::optional<double> dockMaxWidth(int count);

// The scale labels are drawn at (never below 0.9) and whether a label `labelWidth` wide then
// still overflows its slot and so gets a tooltip.
double dockLabelScale(double pitch, double widestLabel);
bool dockLabelNeedsTooltip(double pitch, double labelWidth, double scale);

// Where a touch at `point` near a box of `size` lands: itself inside the box; on the pill's
// centre line at the nearest point when within the slop; none beyond it or for an empty box.
std::optional<QPointF> hitSlopTarget(QSizeF size, QPointF point, double slop = kDockHitSlop);

// ---- Navigation sidebar ----

inline constexpr double kSidebarExtendedWidth = 220;

struct SidebarMetrics {
  double collapsed = 0;   // the icon rail's width
  double inset = 0;       // horizontal padding of each button
  double leadGap = 0;     // before the glyph, centring it in the collapsed button
  double labelWidth = 0;  // room for a label when extended

  friend bool operator==(const SidebarMetrics&, const SidebarMetrics&) = default;
};

SidebarMetrics sidebarMetrics(QSizeF windowControlsClearance);
double sidebarWidth(const SidebarMetrics& metrics, double progress);
// Labels appear over the last 60 % of the extension.
double sidebarLabelOpacity(double progress);
// 40 at normal text scale, growing with the scaled subheadline.
double sidebarButtonHeight(double scaledSubheadline, double nominalSubheadline);

// The selection pill between rows `from` and `to` at controller value v: its leading end runs
// ahead and its trailing end catches up. Top and height in the column's coordinates.
struct SidebarPill {
  double top = 0;
  double height = 0;
};
SidebarPill sidebarPill(int from, int to, double rowHeight, double v);

// ---- Segmented control ----

// The thumb's horizontal alignment, −1 at the start edge … +1 at the end edge.
double segmentedThumbAlignment(int selected, int count);

// ---- App bar ----

KORVEL_ENUM(AppBarActionEdge, container, screen)

// The box a leading control gets: the bar button plus a side margin of 16 (compact) or 20.
double appBarLeadingWidth(double barButtonExtent, bool compact);
// The gap that closes an action row.
double actionEdgeGap(AppBarActionEdge edge, bool mobile, bool compact, bool paddedTapTargets);
// Whether a bar on `surface` wants dark status-bar content.
bool appBarWantsDarkStatusContent(Color surface);

// ---- Page scaffold ----

inline constexpr double kSheetBarHeight = 68;
inline constexpr double kFloatingBarExtent = 64;
// A page's bar fades out over this much below its extent (a sheet's bar fades inside its own).
inline constexpr double kPageBarOverhang = 16;

// What a scaffold's body sees. `mediaTop` is the top padding the frame hands the body (the
// view's top padding plus the bar's height with a bar).
struct ScaffoldInsets {
  double floatingBar = 0;           // FloatingBarScope below the scaffold
  std::optional<double> topInset;   // TopInsetScope below the scaffold
  double bottomInset = 0;           // BottomInsetScope below the scaffold
  double barHeight = 0;             // the region the bar covers
  double bodyTopPadding = 0;        // the media top padding the body gets
  double headerTop = 0;             // where a header starts
  bool showsFloatingBar = false;

  friend bool operator==(const ScaffoldInsets&, const ScaffoldInsets&) = default;
};

struct ScaffoldInsetsInput {
  double mediaTop = 0;
  bool inModalSheet = false;
  bool hasHeader = false;
  bool hasFloatingBar = false;
  bool floatingBarHidden = false;
  std::optional<double> enclosingTopInset;
  double enclosingBottomInset = 0;
};
ScaffoldInsets scaffoldInsets(const ScaffoldInsetsInput& input);

// The extent of the area above a page's content, and where its content starts.
double scaffoldHeaderExtent(std::optional<double> floatingBar, bool inModalSheet, double mediaTop);
double scaffoldContentTop(std::optional<double> topInset, std::optional<double> floatingBar, bool inModalSheet,
                          double mediaTop);
// How far below the header extent the bar's fade still lies over the content: the page bar's
// overhang, none in a sheet or below a header (a floating bar of 0).
double scaffoldHeaderFadeReach(std::optional<double> floatingBar, bool inModalSheet);

}  // namespace brisel
