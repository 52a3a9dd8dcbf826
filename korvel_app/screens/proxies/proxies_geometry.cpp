#include "korvel_app/screens/proxies/proxies_geometry.h"

#include <algorithm>
#include <cmath>

#include "brisel_ui/core/kit_scopes.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme.h"

namespace korvel::screens::proxies {

LineHeights lineHeightsOf(brisel::ScopeWatcher& watcher) {
  const brisel::ThemeData& theme = brisel::Theme::of(watcher);
  // Widgets are made before they join the page: until then they measure with the defaults
  // and follow the scope once it is there.
  const std::shared_ptr<brisel::Measure>* scoped = brisel::MeasureScope::maybeOf(watcher);
  brisel::Measure* measure = scoped ? scoped->get() : nullptr;
  if (!measure) return {};
  using brisel::AppTextStyle;
  return LineHeights{.callout = measure->lineHeight(AppTextStyle::callout, theme),
                     .subheadline = measure->lineHeight(AppTextStyle::subheadline, theme),
                     .footnote = measure->lineHeight(AppTextStyle::footnote, theme),
                     .caption1 = measure->lineHeight(AppTextStyle::caption1, theme),
                     .caption2 = measure->lineHeight(AppTextStyle::caption2, theme)};
}

double cardHeightOf(const LineHeights& lines, models::ProxyCardType type) {
  const double base = 2 * lines.subheadline + 16 + lines.footnote + 8 + 4;
  switch (type) {
    case models::ProxyCardType::compact: return base - lines.subheadline;
    case models::ProxyCardType::standard: return base;
    case models::ProxyCardType::loose: return base + lines.caption2 + 6;
  }
  return base;
}

double cardExtentOf(const LineHeights& lines, models::ProxyCardType type) { return cardHeightOf(lines, type) + 8; }

double groupHeaderHeight(const LineHeights& lines) { return lines.callout + 20 + 2 + lines.caption1 + 2; }

int cardColumnsOf(models::ProxiesLayout layout, double width) {
  const int n = std::max(int(std::ceil(width / 250)), 2);
  switch (layout) {
    case models::ProxiesLayout::loose: return n - 1;
    case models::ProxiesLayout::standard: return n;
    case models::ProxiesLayout::tight: return n + 1;
  }
  return n;
}

std::optional<double> rowOffsetOf(int columns, const List<models::Proxy>& proxies,
                                  const std::optional<std::string>& selectedName, double extent) {
  if (!selectedName || columns < 1) return std::nullopt;
  const auto found = std::find_if(proxies.begin(), proxies.end(),
                                  [&](const models::Proxy& proxy) { return proxy.name == *selectedName; });
  if (found == proxies.end()) return std::nullopt;
  const auto index = std::distance(proxies.begin(), found);
  return double(index / columns) * extent;
}

void animateToClamped(const ScrollTarget& target, double offset) {
  if (!target.attached || !target.attached()) return;
  target.animateTo(std::clamp(offset, target.minExtent(), std::max(target.minExtent(), target.maxExtent())));
}

}  // namespace korvel::screens::proxies
