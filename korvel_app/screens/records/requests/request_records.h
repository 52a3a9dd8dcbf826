#pragma once

// What the requests page knows of its connections apart from any widget: the facets, groupers
// and search texts of a connection, the merge that keeps rows in place while the user has
// scrolled away from the end, and the grouping kept in the settings under "requests".

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/models/common.h"
#include "korvel_app/models/config.h"
#include "korvel_app/models/connection.h"
#include "korvel_app/screens/components/record/record_filter.h"

namespace korvel::screens {

// A scrolled-away feed keeps at most this many merged connections, the newest.
inline constexpr std::size_t kMergedConnectionsLimit = 4000;

// Protocol (upper case, "tcp" and "udp" first), rule, "MITM", app and proxy.
std::vector<models::RecordFacet<models::TrackerInfo>> trackerInfoFacets();
// By app, host (the address without one), rule with its payload, and exit.
std::vector<RecordGrouper<models::TrackerInfo>> trackerInfoGroupers();
// The texts a search looks through, in order.
std::vector<std::optional<std::string>> trackerInfoSearchTexts(const models::TrackerInfo& info);

// The list a feed shows after `fresh` arrives: `fresh` itself while the feed follows its end;
// otherwise the shown rows stay where they are: the rows of `shown` before the first one of
// `fresh` (all of them when it is not there), then `fresh`, the newest `limit` kept.
std::vector<models::TrackerInfo> mergeTrackerInfos(const std::vector<models::TrackerInfo>& shown,
                                                   const std::vector<models::TrackerInfo>& fresh, bool followsEnd,
                                                   std::size_t limit = kMergedConnectionsLimit);

// The grouping saved under `key` in `recordGroupings` (none when absent or unknown), and the
// settings with `grouping` saved there (removed for none).
std::optional<models::RecordGrouping> savedGrouping(const models::AppSettingProps& settings, const std::string& key);
models::AppSettingProps withSavedGrouping(models::AppSettingProps settings, const std::string& key,
                                          std::optional<models::RecordGrouping> grouping);

}  // namespace korvel::screens
