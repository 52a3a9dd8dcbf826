// The requests page's connection rules: the merge of a scrolled-away feed, the saved grouping,
// and what the facets, groupers and search read of a connection.

#include <gtest/gtest.h>

#include "korvel_app/screens/records/requests/request_records.h"
#include "korvel_app/common/search_query.h"

namespace korvel::screens {
namespace {

using models::TrackerInfo;

std::vector<TrackerInfo> ids(std::initializer_list<const char*> names) {
  std::vector<TrackerInfo> list;
  for (const char* name : names) list.push_back(TrackerInfo{.id = name});
  return list;
}
std::vector<std::string> idsOf(const std::vector<TrackerInfo>& list) {
  std::vector<std::string> out;
  for (const TrackerInfo& info : list) out.push_back(info.id);
  return out;
}

TEST(RequestRecords, AScrolledAwayFeedKeepsItsRowsInPlace) {
  using Ids = std::vector<std::string>;
  struct Case {
    const char* name;
    std::vector<TrackerInfo> shown;
    std::vector<TrackerInfo> fresh;
    bool follows;
    Ids merged;
  };
  const std::vector<Case> cases{
      {"following: the new list", ids({"a", "b"}), ids({"c", "d"}), true, {"c", "d"}},
      {"same start: the new list", ids({"a", "b"}), ids({"a", "b", "c"}), false, {"a", "b", "c"}},
      {"dropped at the front: kept before it", ids({"a", "b", "c"}), ids({"b", "c", "d"}), false, {"a", "b", "c", "d"}},
      {"nothing in common: all of both", ids({"a", "b"}), ids({"x", "y"}), false, {"a", "b", "x", "y"}},
      {"nothing shown yet", {}, ids({"x"}), false, {"x"}},
      {"nothing new", ids({"a"}), {}, false, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(idsOf(mergeTrackerInfos(c.shown, c.fresh, c.follows)), c.merged) << c.name;
  // Over the limit the newest stay: the old rows at the front go.
  EXPECT_EQ(idsOf(mergeTrackerInfos(ids({"a", "b", "c"}), ids({"x", "y"}), false, 3)), (Ids{"c", "x", "y"}));
}

TEST(RequestRecords, TheGroupingIsSavedUnderItsKey) {
  models::AppSettingProps settings;
  settings.recordGroupings = Map<std::string, std::string>({{"dns", "host"}, {"requests", "app"}});
  EXPECT_EQ(savedGrouping(settings, "requests"), models::RecordGrouping::app);
  settings = withSavedGrouping(settings, "requests", models::RecordGrouping::exit);
  EXPECT_EQ(savedGrouping(settings, "requests"), models::RecordGrouping::exit);
  EXPECT_EQ(*settings.recordGroupings.find("dns"), "host");
  settings = withSavedGrouping(settings, "requests", std::nullopt);
  EXPECT_EQ(settings.recordGroupings.find("requests"), nullptr);
  settings.recordGroupings = Map<std::string, std::string>({{"requests", "planet"}});
  EXPECT_EQ(savedGrouping(settings, "requests"), std::nullopt);
}

TEST(RequestRecords, FacetsGroupersAndSearchReadTheConnection) {
  TrackerInfo info;
  info.metadata.network = "udp";
  info.metadata.mitm = true;
  info.metadata.destinationIP = "203.0.113.9";
  info.metadata.destinationGeoIP = List<std::string>{"JP"};
  info.rule = "DomainSuffix";
  info.rulePayload = "example.com";
  info.chains = List<std::string>{"Tokyo", "Relay"};
  const auto facets = trackerInfoFacets();
  ASSERT_EQ(facets.size(), 5u);
  EXPECT_EQ(facets[0].valueLabel("udp"), "UDP");
  EXPECT_EQ(facets[2].valuesOf(info), std::vector<std::string>{"MITM"});
  EXPECT_EQ(facets[4].valuesOf(info), (std::vector<std::string>{"Tokyo", "Relay"}));
  EXPECT_FALSE(facets[3].suggested);
  const auto groupers = trackerInfoGroupers();
  EXPECT_EQ(groupers[1].keyOf(info), "203.0.113.9");
  EXPECT_EQ(groupers[2].keyOf(info), "DomainSuffix(example.com)");
  EXPECT_EQ(groupers[3].keyOf(info), "Tokyo");
  const common::SearchQuery query("jp relay");
  EXPECT_TRUE(query.matches(trackerInfoSearchTexts(info)));
  EXPECT_FALSE(common::SearchQuery("tokyo nowhere").matches(trackerInfoSearchTexts(info)));
}

}  // namespace
}  // namespace korvel::screens
