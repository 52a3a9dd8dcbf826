#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "korvel_app/models/common.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

TEST(DnsQuery, APartialReportStillYieldsARecord) {
  const auto query =
      DnsQuery::fromJson(Json::parse(R"({"domain": "example.test", "type": "A", "time": "2024-05-06T07:08:09Z"})"));
  EXPECT_EQ(query.domain, "example.test");
  EXPECT_FALSE(query.initiator.has_value());
  EXPECT_EQ(query.upstream, "");
  EXPECT_TRUE(query.answers.empty());
  EXPECT_EQ(query.rcode, "");
  EXPECT_EQ(query.delay, 0);
  EXPECT_EQ(query.time, DateTime::parse("2024-05-06T07:08:09Z"));

  const Json full = Json::parse(R"({"domain": "d", "type": "AAAA", "initiator": "proxy", "upstream": "u",
      "cached": true, "answers": ["::1"], "rcode": "NXDOMAIN", "error": "e", "delay": 12.9,
      "time": "2024-05-06T07:08:09.000010Z"})");
  const auto decoded = DnsQuery::fromJson(full);
  EXPECT_EQ(decoded.delay, 12);
  EXPECT_EQ(decoded.initiator, DnsQueryInitiator::proxy);
  EXPECT_EQ(DnsQuery::fromJson(decoded.toJson()), decoded);
  EXPECT_EQ(decoded.toJson()["initiator"], "proxy");
  EXPECT_TRUE(DnsQuery{}.toJson()["initiator"].is_null());
}

TEST(DnsQuery, RequiredMembersAndUnknownInitiators) {
  EXPECT_FALSE(DnsQuery::fromJson(Json::parse(R"({"domain": "d", "type": "A", "time": "2024-05-06T07:08:09Z",
                                                   "initiator": "kernel"})"))
                   .initiator.has_value());
  for (const char* bad : {R"({"type": "A", "time": "2024-05-06T07:08:09Z"})", R"({"domain": "d", "type": "A"})",
                          R"({"domain": "d", "type": 1, "time": "2024-05-06T07:08:09Z"})",
                          R"({"domain": "d", "type": "A", "time": "yesterday"})"}) {
    EXPECT_THROW((void)DnsQuery::fromJson(Json::parse(bad)), records::DecodeError) << bad;
  }
}

TEST(DnsQuery, FiltersAndFacets) {
  struct Case {
    std::optional<DnsQueryInitiator> initiator;
    bool cached;
    const char* rcode;
    std::vector<std::string> filters;
  };
  const Case cases[] = {
      {std::nullopt, false, "NOERROR", {}},
      {std::nullopt, false, "", {}},
      {DnsQueryInitiator::proxy, false, "SERVFAIL", {"RecordFilter(initiator: Proxies)", "RecordFilter(rcode: SERVFAIL)"}},
      {DnsQueryInitiator::app, true, "NOERROR", {"RecordFilter(initiator: App)", "RecordFilter(cache: Cache)"}},
  };
  for (const auto& c : cases) {
    const DnsQuery query{.domain = "d", .type = "A", .initiator = c.initiator, .cached = c.cached, .rcode = c.rcode};
    std::vector<std::string> texts;
    for (const auto& f : facetFilters(query)) texts.push_back(f.toString());
    EXPECT_EQ(texts, c.filters) << query;
  }

  const auto& facets = dnsQueryFacets();
  ASSERT_EQ(facets.size(), 4u);
  const RecordFacetKind kinds[] = {RecordFacetKind::type, RecordFacetKind::initiator, RecordFacetKind::cache,
                                   RecordFacetKind::rcode};
  const DnsQuery failed{.type = "AAAA", .initiator = DnsQueryInitiator::rule, .cached = true, .rcode = "REFUSED"};
  const std::vector<std::string> values[] = {{"AAAA"}, {"Rule"}, {"Cache"}, {"REFUSED"}};
  for (std::size_t i = 0; i < facets.size(); ++i) {
    EXPECT_EQ(facets[i].kind, kinds[i]);
    EXPECT_TRUE(facets[i].suggested);
    EXPECT_TRUE(facets[i].presets.empty());
    EXPECT_EQ(facets[i].valuesOf(failed), values[i]);
  }
}

TEST(Log, IsStampedWhenReadAndKeepsItsLevel) {
  const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})");
  const auto log = Log::fromJson(Json::parse(R"({"LogLevel": "warning", "Payload": "p", "dateTime": 12})"));
  EXPECT_EQ(log.logLevel, LogLevel::warning);
  EXPECT_EQ(log.payload, "p");
  EXPECT_TRUE(std::regex_match(log.dateTime, stamp)) << log.dateTime;

  const auto bare = Log::fromJson(Json::object());
  EXPECT_EQ(bare.logLevel, LogLevel::info);
  EXPECT_EQ(bare.payload, "");
  EXPECT_THROW((void)Log::fromJson(Json{{"LogLevel", "trace"}}), records::DecodeError);

  const Log own = Log::now("started", LogLevel::error);
  EXPECT_EQ(own.toJson().dump(), R"({"LogLevel":"error","Payload":"started","dateTime":")" + own.dateTime + "\"}");
  EXPECT_TRUE(std::regex_match(own.dateTime, stamp));
}

TEST(Log, FacetOffersEveryLevel) {
  const auto& facets = logFacets();
  ASSERT_EQ(facets.size(), 1u);
  EXPECT_EQ(facets[0].kind, RecordFacetKind::level);
  EXPECT_TRUE(facets[0].suggested);
  EXPECT_EQ(facets[0].presets, (std::vector<std::string>{"debug", "info", "warning", "error", "silent"}));
  EXPECT_EQ(facets[0].valuesOf(Log{.logLevel = LogLevel::silent}), std::vector<std::string>{"silent"});
}

TEST(Delay, JsonForm) {
  EXPECT_EQ((Delay{.name = "n", .url = "u"}).toJson().dump(), R"({"name":"n","url":"u","value":null})");
  EXPECT_EQ(Delay::fromJson(Json::parse(R"({"name": "n", "url": "u", "value": 120.7})")).value, 120);
  EXPECT_THROW((void)Delay::fromJson(Json::parse(R"({"name": "n"})")), records::DecodeError);
}

TEST(ViewStates, StartEmptyAndCompareByContent) {
  EXPECT_TRUE(LogsState{}.autoScrollToEnd);
  EXPECT_TRUE(DnsQueriesState{}.autoScrollToEnd);
  const RecordFilter a{RecordFacetKind::level, "info"};
  EXPECT_EQ(a, (RecordFilter{RecordFacetKind::level, "info"}));
  EXPECT_NE(a, (RecordFilter{RecordFacetKind::rule, "info"}));
  EXPECT_EQ((Set<RecordFilter>{a, a}).size(), 1u);
  EXPECT_EQ(records::textOf(List<RecordFilter>{a}), "[RecordFilter(level: info)]");
}

}  // namespace
}  // namespace korvel::models
