#include "brisel_ui/navigation/navigation_geometry.h"

#include <algorithm>
#include <cmath>

#include "brisel_ui/motion/curves.h"
#include "brisel_ui/motion/spring_simulation.h"

namespace brisel {

namespace {

constexpr double kLensRest = 84;
constexpr double kOverrun = 0.35;

int lastSlot(int count) { return std::max(count - 1, 0); }

// tanh through exp, as the jelly's targets are defined with it.
double smoothTanh(double x) { return 1 - 2 / (std::exp(2 * x) + 1); }

}  // namespace

DockMetrics dockMetrics(double a, int n) {
  if (n < 2) return {4, a, a - 8};
  const double s = (a - 8) / n;
  if (8 + s >= kLensRest) return {4, 8 + s, s};
  const double d = std::min(a, kLensRest);
  const double pitch = (a - d) / (n - 1);
  return {(d - pitch) / 2, d, pitch};
}

double dockPositionOf(double dx, double width, bool rightToLeft, const DockMetrics& m, int count) {
  const double x = rightToLeft ? width - dx : dx;
  if (m.pitch <= 0) return 0;
  const double r = (x - kDockPadding - m.inset) / m.pitch - 0.5;
  const double last = lastSlot(count);
  if (r < 0) return rubberBand(r, kOverrun);
  if (r > last) return last + rubberBand(r - last, kOverrun);
  return r;
}

int dockSlotOf(double position, int count) {
  return std::clamp(int(std::round(position)), 0, lastSlot(count));
}

double dockLeanToward(double p, int count) {
  const int slot = dockSlotOf(p, count);
  return slot + (p - slot) * 0.2;
}

double dockContentLean(std::optional<double> hover, int index) {
  const double a = hover ? *hover - index : 0;
  return std::abs(a) > 0.5 ? 0 : a * 0.2 * 0.5;
}

int dockFlingSlot(double lensTarget, double velocity, double pitch, bool rightToLeft, int dragIndex, int count) {
  const double d = rightToLeft ? -1 : 1;
  const double ahead = pitch > 0 ? velocity / pitch * d * 100000 / 1000000 : 0;
  int q = int(std::round(lensTarget + ahead));
  q = std::clamp(q, dragIndex - 1, dragIndex + 1);
  return std::clamp(q, 0, lastSlot(count));
}

double dockJellyTarget(double v, double acc) {
  const double sg = v > 0 ? 1 : v < 0 ? -1 : 0;
  const double e = std::max(0.0, -acc * sg);
  return smoothTanh(std::abs(v) / 3) * 0.2 - smoothTanh(e / 25) * 0.15;
}

QRectF dockLensRect(double h, double l, double p, double x, double j, double w) {
  const double width = (w + 16 * l) * (1 + j);
  const double height = (h + 16 * l) * (1 - 1.4 * j);
  const double left = (x + 0.5) * p - width / 2;
  return {left, (h - height) / 2, width, height};
}

QRectF mirroredInWidth(const QRectF& r, double width) {
  return {width - r.right(), r.top(), r.width(), r.height()};
}

double dockBarHeight(double textScale) { return textScale * 10 + 62 - 10; }

double dockBottomInset(double mediaBottom) { return std::max(mediaBottom, kDockMargin); }

std::optional<double> dockMaxWidth(int count) {
  if (count < 5) return 86.0 * count + 16;
  return std::nullopt;
}

double dockLabelScale(double pitch, double widest) {
  const double available = pitch - 4;
  if (available < widest && widest > 0) return std::max(0.9, available / widest);
  return 1;
}

bool dockLabelNeedsTooltip(double pitch, double labelWidth, double scale) { return labelWidth * scale > pitch - 4; }

std::optional<QPointF> hitSlopTarget(QSizeF size, QPointF p, double slop) {
  const QRectF box(QPointF(0, 0), size);
  if (box.contains(p) && size.width() > 0 && size.height() > 0) return p;
  if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
  if (!box.adjusted(-slop, -slop, slop, slop).contains(p)) return std::nullopt;
  const double s = std::min(size.width(), size.height());
  return QPointF(std::clamp(p.x(), s / 2, size.width() - s / 2), size.height() / 2);
}

SidebarMetrics sidebarMetrics(QSizeF clearance) {
  SidebarMetrics m;
  m.collapsed = std::max(clearance.width(), 48.0);
  m.inset = std::min((m.collapsed - 40) / 2, 12.0);
  m.leadGap = (m.collapsed - 2 * m.inset - 24) / 2;
  m.labelWidth = kSidebarExtendedWidth - 2 * m.inset - m.leadGap - 24 - 24;
  return m;
}

double sidebarWidth(const SidebarMetrics& m, double p) { return m.collapsed + (kSidebarExtendedWidth - m.collapsed) * p; }

double sidebarLabelOpacity(double p) { return std::clamp((p - 0.4) / 0.6, 0.0, 1.0); }

double sidebarButtonHeight(double scaled, double nominal) { return 40 + (scaled - nominal); }

SidebarPill sidebarPill(int from, int to, double rowHeight, double v) {
  const auto rowTop = [rowHeight](int i) { return i * rowHeight + (rowHeight - 16) / 2; };
  const double lead = curves::kEaseOutCubic.transform(std::min(v / 0.6, 1.0));
  const double trail = curves::kEaseInOutCubic.transform(std::max((v - 0.35) / 0.65, 0.0));
  const double a = rowTop(from);
  const double b = rowTop(to);
  const auto lerp = [](double x, double y, double t) { return x + (y - x) * t; };
  const double top = a <= b ? lerp(a, b, trail) : lerp(a, b, lead);
  const double second = a <= b ? lerp(a, b, lead) : lerp(a, b, trail);
  return {top, second - top + 16};
}

double segmentedThumbAlignment(int k, int n) {
  if (n <= 1) return 0;
  return 2.0 * k / (n - 1) - 1;
}

double appBarLeadingWidth(double extent, bool compact) { return extent + 2 * (compact ? 16 : 20); }

double actionEdgeGap(AppBarActionEdge edge, bool mobile, bool compact, bool padded) {
  if (edge == AppBarActionEdge::container) return (mobile ? 4 : 8) - (padded ? 4 : 0);
  return compact ? 16 : 20;
}

bool appBarWantsDarkStatusContent(Color surface) {
  const auto linear = [](int channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const double l = 0.2126 * linear(surface.red()) + 0.7152 * linear(surface.green()) + 0.0722 * linear(surface.blue());
  return (l + 0.05) * (l + 0.05) > 0.15;
}

ScaffoldInsets scaffoldInsets(const ScaffoldInsetsInput& in) {
  ScaffoldInsets out;
  out.barHeight = in.inModalSheet ? kSheetBarHeight : in.mediaTop;
  out.floatingBar = in.hasHeader ? 0 : out.barHeight;
  out.topInset = in.hasHeader ? std::optional(0.0) : in.enclosingTopInset;
  out.bottomInset = in.enclosingBottomInset + (in.hasFloatingBar ? kFloatingBarExtent : 0);
  out.bodyTopPadding = in.hasHeader ? 0 : in.mediaTop;
  out.headerTop = out.barHeight;
  out.showsFloatingBar = in.hasFloatingBar && !in.floatingBarHidden;
  return out;
}

double scaffoldHeaderExtent(std::optional<double> floatingBar, bool inModalSheet, double mediaTop) {
  if (floatingBar) return *floatingBar;
  if (inModalSheet) return kSheetBarHeight;
  return mediaTop + 72;
}

double scaffoldHeaderFadeReach(std::optional<double> floatingBar, bool inModalSheet) {
  if (inModalSheet || (floatingBar && *floatingBar <= 0)) return 0;
  return kPageBarOverhang;
}

double scaffoldContentTop(std::optional<double> topInset, std::optional<double> floatingBar, bool inModalSheet,
                          double mediaTop) {
  if (topInset) return *topInset;
  if (inModalSheet) return kSheetBarHeight;
  return scaffoldHeaderExtent(floatingBar, inModalSheet, mediaTop) + 12;
}

}  // namespace brisel
