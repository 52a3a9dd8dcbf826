#pragma once

// The lengths the proxies page's layouts and cards share: card heights and row pitches from
// the kit's line heights, the group header's height, the gaps of a view mode, the card
// columns of a width, where a group's selected proxy sits, and the clamped scroll animation.

#include <functional>
#include <optional>
#include <string>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/screens/components/page_layout.h"
#include "platform/records/collections.h"

namespace brisel {
class ScopeWatcher;
}

namespace korvel::screens::proxies {

// The line heights of the kit styles the cards and headers are measured in.
struct LineHeights {
  double callout = 21;
  double subheadline = 20;
  double footnote = 18;
  double caption1 = 16;
  double caption2 = 13;
};
// Those of the theme and text scale in force, followed.
LineHeights lineHeightsOf(brisel::ScopeWatcher& watcher);

double cardHeightOf(const LineHeights& lines, models::ProxyCardType type);
// The pitch of one row of cards.
double cardExtentOf(const LineHeights& lines, models::ProxyCardType type);
double groupHeaderHeight(const LineHeights& lines);
int cardColumnsOf(models::ProxiesLayout layout, double width);
// The offset of the row holding the selected proxy; none when it is not among `proxies`.
std::optional<double> rowOffsetOf(int columns, const List<models::Proxy>& proxies,
                                  const std::optional<std::string>& selectedName, double extent);

// What animateToClamped needs of a scroll position.
struct ScrollTarget {
  std::function<bool()> attached;
  std::function<double()> minExtent;
  std::function<double()> maxExtent;
  // Animates to the offset over 300 ms, ease-out cubic.
  std::function<void(double offset)> animateTo;
};
void animateToClamped(const ScrollTarget& target, double offset);

}  // namespace korvel::screens::proxies
