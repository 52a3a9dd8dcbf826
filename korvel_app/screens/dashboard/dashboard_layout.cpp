#include "korvel_app/screens/dashboard/dashboard_layout.h"

#include <algorithm>

#include "brisel_ui/status/dashboard_stat.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/models/enum_constants.h"

namespace korvel::screens {

namespace {

constexpr double kMobileBelowWidth = 640;
constexpr double kCompactFromWidth = 860;
constexpr double kCompactBelowWidth = 1040;
constexpr double kStandardFromHeight = 824;
constexpr double kFourColumnsFromWidth = 860;

}  // namespace

DashboardDensity DashboardDensityScope::densityOf(brisel::ScopeWatcher& watcher) {
  const DashboardDensityValue* value = maybeOf(watcher);
  return value ? value->density : DashboardDensity::mobile;
}

double DashboardDensityScope::scaleOf(brisel::ScopeWatcher& watcher) {
  const DashboardDensityValue* value = maybeOf(watcher);
  return value ? value->scale : 1;
}

DashboardDensity densityOfSize(double width, double height) {
  if (width < kMobileBelowWidth) return DashboardDensity::mobile;
  if (width >= kCompactFromWidth && width < kCompactBelowWidth) return DashboardDensity::compact;
  return height >= kStandardFromHeight ? DashboardDensity::standard : DashboardDensity::compact;
}

double dashboardScaleOf(double textScale) { return std::max(1.0, textScale); }

int dashboardColumnsFor(double scaledWidth) { return scaledWidth >= kFourColumnsFromWidth ? 4 : 2; }

QString dashboardWidgetLabel(models::DashboardWidget widget) {
  const l10n::AppLocalizations& texts = l10n::currentAppLocalizations();
  using models::DashboardWidget;
  switch (widget) {
    case DashboardWidget::currentOutbound: return texts.status();
    case DashboardWidget::networkSpeed: return texts.networkSpeed();
    case DashboardWidget::outboundMode: return texts.outboundMode();
    case DashboardWidget::vpnButton: return QStringLiteral("VPN");
    case DashboardWidget::networkTakeover: return texts.networkTakeover();
    case DashboardWidget::serviceStatus: return texts.serviceStatus();
    case DashboardWidget::profiles: return texts.profile();
    case DashboardWidget::proxyGroups: return texts.proxyGroup();
    case DashboardWidget::connectionStats: return texts.connectionStats();
    case DashboardWidget::intranetIp: return texts.intranetIP();
    case DashboardWidget::memoryInfo: return texts.memoryInfo();
  }
  return {};
}

bool dashboardWidgetOffered(models::DashboardWidget widget, models::SupportPlatform platform) {
  return models::dashboardWidgetOfferedOn(widget, platform);
}

List<models::DashboardWidget> visibleDashboardWidgets(const List<models::DashboardWidget>& widgets,
                                                      models::SupportPlatform platform) {
  std::vector<models::DashboardWidget> visible;
  for (models::DashboardWidget widget : widgets)
    if (dashboardWidgetOffered(widget, platform)) visible.push_back(widget);
  return List<models::DashboardWidget>(std::move(visible));
}

models::SupportPlatform runningSupportPlatform() {
#if defined(Q_OS_MACOS)
  return models::SupportPlatform::MacOS;
#elif defined(Q_OS_WIN)
  return models::SupportPlatform::Windows;
#else
  return models::SupportPlatform::Linux;
#endif
}

DesktopDashboardMetrics DesktopDashboardMetrics::of(DashboardDensity density, double scale) {
  const bool compact = density == DashboardDensity::compact;
  DesktopDashboardMetrics metrics;
  metrics.outboundRow = (compact ? 176 : 208) * scale;
  metrics.modeRow = (compact ? 56 : 64) * scale;
  metrics.infoRow = (compact ? 152 : 176) * scale;
  metrics.statsRow = (compact ? 112 : 120) * scale;
  // Room for the connections card's segment bar and three table rows.
  metrics.tableMinimum = compact ? 28 + 160 * scale : 26 + 170 * scale;
  return metrics;
}

DesktopDashboardColumns DesktopDashboardColumns::of(double maxWidth, int columns, double gap, double scale) {
  const double padding = DesktopDashboardMetrics::kPaddingStart + DesktopDashboardMetrics::kPaddingEnd;
  const double available = std::max(0.0, maxWidth - padding - gap * (columns - 1));
  DesktopDashboardColumns result;
  result.gap = gap;
  result.columnWidth = std::min(available / columns, DesktopDashboardMetrics::kColumnCap * scale);
  const double leftOver = available - result.columnWidth * columns;
  result.paddingStart = DesktopDashboardMetrics::kPaddingStart + leftOver / 2;
  result.paddingEnd = DesktopDashboardMetrics::kPaddingEnd + leftOver / 2;
  return result;
}

DesktopFillingRow desktopFillingRowFor(double maxHeight, double used, const DesktopDashboardMetrics& metrics) {
  if (maxHeight >= used + metrics.tableMinimum) return DesktopFillingRow::table;
  if (maxHeight >= used + metrics.statsRow) return DesktopFillingRow::stretchedStats;
  return DesktopFillingRow::fixedStats;
}

QString formatDashboardCount(std::int64_t value) { return brisel::formatCount(value); }

QString formatCompactNumber(std::int64_t value) { return brisel::formatCompactCount(value); }

}  // namespace korvel::screens
