#include "korvel_app/screens/records/requests/request_records.h"

#include <QString>

#include <algorithm>

#include "korvel_app/common/history_merge.h"
#include "korvel_app/screens/components/record/tracker_columns.h"

namespace korvel::screens {

using models::TrackerInfo;

std::vector<models::RecordFacet<TrackerInfo>> trackerInfoFacets() {
  using models::RecordFacetKind;
  return {{.kind = RecordFacetKind::network,
           .valuesOf = [](const TrackerInfo& info) { return std::vector<std::string>{info.metadata.network}; },
           .suggested = true,
           .presets = {"tcp", "udp"},
           .valueLabel = [](std::string_view value) {
             return QString::fromUtf8(value.data(), qsizetype(value.size())).toUpper().toStdString();
           }},
          {.kind = RecordFacetKind::rule,
           .valuesOf = [](const TrackerInfo& info) { return std::vector<std::string>{info.rule}; },
           .suggested = true},
          {.kind = RecordFacetKind::mitm,
           .valuesOf = [](const TrackerInfo& info) {
             return info.metadata.mitm ? std::vector<std::string>{"MITM"} : std::vector<std::string>{};
           },
           .suggested = true},
          {.kind = RecordFacetKind::app,
           .valuesOf = [](const TrackerInfo& info) { return std::vector<std::string>{info.metadata.process}; }},
          {.kind = RecordFacetKind::proxy, .valuesOf = [](const TrackerInfo& info) { return info.chains.toVector(); }}};
}

std::vector<RecordGrouper<TrackerInfo>> trackerInfoGroupers() {
  using models::RecordGrouping;
  return {{.grouping = RecordGrouping::app, .keyOf = [](const TrackerInfo& info) { return info.metadata.process; }},
          {.grouping = RecordGrouping::host, .keyOf = trackerDestinationHost},
          {.grouping = RecordGrouping::rule, .keyOf = trackerRuleLabel},
          {.grouping = RecordGrouping::exit, .keyOf = trackerExitName}};
}

std::vector<std::optional<std::string>> trackerInfoSearchTexts(const TrackerInfo& info) {
  const models::Metadata& m = info.metadata;
  std::vector<std::optional<std::string>> texts{m.network,    m.host,          m.destinationIP, m.destinationPort,
                                                m.sourceIP,   m.sourcePort,    m.process,       m.processPath,
                                                m.remoteDestination, m.destinationIPASN};
  for (const std::string& geo : m.destinationGeoIP) texts.emplace_back(geo);
  texts.emplace_back(m.specialProxy);
  texts.emplace_back(m.specialRules);
  texts.emplace_back(info.rule);
  texts.emplace_back(info.rulePayload);
  for (const std::string& hop : info.chains) texts.emplace_back(hop);
  return texts;
}

std::vector<TrackerInfo> mergeTrackerInfos(const std::vector<TrackerInfo>& shown, const std::vector<TrackerInfo>& fresh,
                                           bool followsEnd, std::size_t limit) {
  if (followsEnd) return fresh;
  return common::mergeKeepingLatest(shown, fresh, limit, &TrackerInfo::id);
}

std::optional<models::RecordGrouping> savedGrouping(const models::AppSettingProps& settings, const std::string& key) {
  const std::string* name = settings.recordGroupings.find(key);
  if (!name) return std::nullopt;
  return records::enumFromName<models::RecordGrouping>(*name);
}

models::AppSettingProps withSavedGrouping(models::AppSettingProps settings, const std::string& key,
                                          std::optional<models::RecordGrouping> grouping) {
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [name, value] : settings.recordGroupings)
    if (name != key) entries.emplace_back(name, value);
  if (grouping) entries.emplace_back(key, std::string(records::enumName(*grouping)));
  settings.recordGroupings = Map<std::string, std::string>(std::move(entries));
  return settings;
}

}  // namespace korvel::screens
