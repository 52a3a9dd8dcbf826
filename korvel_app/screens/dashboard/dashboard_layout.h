#pragma once

// The dashboard's arithmetic: the card registry's labels and platforms, the density a size
// asks for, the scale of large text, and the metrics of the desktop grid.

#include <QString>
#include <cstdint>

#include "brisel_ui/core/scope.h"
#include "korvel_app/models/enums.h"
#include "platform/records/collections.h"

namespace korvel::screens {

enum class DashboardDensity { mobile, compact, standard };

struct DashboardDensityValue {
  DashboardDensity density = DashboardDensity::mobile;
  double scale = 1;
};

namespace detail {
// A NaN scale never equals itself, so such a scope always notifies.
struct DashboardDensityChanged {
  bool operator()(const DashboardDensityValue& before, const DashboardDensityValue& after) const {
    return before.density != after.density || !(before.scale == after.scale);
  }
};
}  // namespace detail

// The density and scale every card reads from the nearest scope.
class DashboardDensityScope final
    : public brisel::InheritedValue<DashboardDensityScope, DashboardDensityValue, detail::DashboardDensityChanged> {
 public:
  using InheritedValue::InheritedValue;

  // `mobile` without a scope.
  static DashboardDensity densityOf(brisel::ScopeWatcher& watcher);
  // 1 without a scope.
  static double scaleOf(brisel::ScopeWatcher& watcher);
};

// The density of a page body `width` × `height`, already divided by the scale.
DashboardDensity densityOfSize(double width, double height);
// Large text scales the dashboard up; small text does not shrink it.
double dashboardScaleOf(double textScale);
// 4 columns from a scaled width of 860, else 2.
int dashboardColumnsFor(double scaledWidth);

// The card's label in the editor.
QString dashboardWidgetLabel(models::DashboardWidget widget);
bool dashboardWidgetOffered(models::DashboardWidget widget, models::SupportPlatform platform);
// The stored list, in order, without the cards the platform is not offered.
List<models::DashboardWidget> visibleDashboardWidgets(const List<models::DashboardWidget>& widgets,
                                                      models::SupportPlatform platform);
// The platform this build runs on.
models::SupportPlatform runningSupportPlatform();

// The desktop grid's numbers for a density and scale.
struct DesktopDashboardMetrics {
  static constexpr double kPaddingStart = 16;
  static constexpr double kPaddingEnd = 24;
  static constexpr double kPaddingBottomExtra = 24;
  static constexpr double kColumnCap = 440;

  double outboundRow = 0;
  double modeRow = 0;
  double infoRow = 0;
  double statsRow = 0;
  double tableMinimum = 0;

  static DesktopDashboardMetrics of(DashboardDensity density, double scale);
};

// The columns of a grid `maxWidth` wide: capped columns are centred by equal extra padding.
struct DesktopDashboardColumns {
  double columnWidth = 0;
  double paddingStart = 0;
  double paddingEnd = 0;
  double gap = 0;

  // The width of a cell spanning `span` columns.
  double spanWidth(int span) const { return span * columnWidth + gap * (span - 1); }

  static DesktopDashboardColumns of(double maxWidth, int columns, double gap, double scale);
};

// What fills the last row of the 4-column grid.
enum class DesktopFillingRow { table, stretchedStats, fixedStats };
// `used` is the vertical padding, the three rows above and their three gaps.
DesktopFillingRow desktopFillingRowFor(double maxHeight, double used, const DesktopDashboardMetrics& metrics);

// A count on a card: "12,345" up to 99,999, the compact form above.
QString formatDashboardCount(std::int64_t value);
// The English compact form: "100K", "1.2M".
QString formatCompactNumber(std::int64_t value);

}  // namespace korvel::screens
