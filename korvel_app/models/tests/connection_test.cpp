#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "korvel_app/models/common.h"
#include "korvel_app/models/connection.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

// A "request" event's data as the core sends it.
constexpr const char* kConnection = R"({
  "id": "c1", "upload": 12.9, "start": "2024-05-06T07:08:09.123Z",
  "metadata": {"network": "tcp", "sourcePort": "51000", "host": "example.test", "dnsMode": "fake-ip",
               "destinationGeoIP": ["US"], "uid": 501, "mitm": true},
  "chains": ["node", "Proxy"], "rule": "DOMAIN-SUFFIX", "rulePayload": "example.test"})";

TEST(TrackerInfo, DecodesTheCoresReport) {
  const auto info = TrackerInfo::fromJson(Json::parse(kConnection));
  EXPECT_EQ(info.id, "c1");
  EXPECT_EQ(info.upload, 12);
  EXPECT_EQ(info.download, 0);
  EXPECT_EQ(info.start, DateTime::parse("2024-05-06T07:08:09.123Z"));
  EXPECT_EQ(info.metadata.dnsMode, DnsMode::fakeIp);
  EXPECT_EQ(info.metadata.sourcePort, "51000");
  EXPECT_EQ(info.metadata.destinationGeoIP, List<std::string>{"US"});
  EXPECT_TRUE(info.metadata.mitm);
  EXPECT_FALSE(info.downloadSpeed.has_value());

  const Json written = info.toJson();
  EXPECT_EQ(written.size(), 10u);
  EXPECT_TRUE(written["downloadSpeed"].is_null());
  EXPECT_EQ(written["metadata"]["dnsMode"], "fake-ip");
  EXPECT_EQ(written["metadata"].size(), 19u);
  EXPECT_EQ(TrackerInfo::fromJson(written), info);
}

TEST(TrackerInfo, EmptyMetadataReadsAsDefaults) {
  const auto metadata = Metadata::fromJson(Json::object());
  EXPECT_EQ(metadata, Metadata{});
  EXPECT_FALSE(metadata.dnsMode.has_value());
  EXPECT_TRUE(metadata.toJson()["dnsMode"].is_null());
}

TEST(TrackerInfo, RejectsMalformedReports) {
  const Json good = Json::parse(kConnection);
  auto without = [&](const char* key) {
    Json j = good;
    j.erase(key);
    return j;
  };
  auto with = [&](const char* key, Json value) {
    Json j = good;
    j[key] = std::move(value);
    return j;
  };
  auto withMetadata = [&](const char* key, Json value) {
    Json j = good;
    j["metadata"][key] = std::move(value);
    return j;
  };
  const Json bad[] = {without("id"),         without("start"),         without("metadata"),
                      without("chains"),     without("rule"),          without("rulePayload"),
                      with("chains", Json::array({"a", 1})),           with("start", "yesterday"),
                      with("upload", "12"),  withMetadata("dnsMode", "tunnel"),
                      withMetadata("sourceGeoIP", Json::array({1})),   withMetadata("sourcePort", 51000)};
  for (const auto& json : bad) EXPECT_THROW((void)TrackerInfo::fromJson(json), records::DecodeError) << json.dump();

  try {
    (void)TrackerInfo::fromJson(withMetadata("dnsMode", "tunnel"));
  } catch (const records::DecodeError& e) {
    EXPECT_NE(std::string(e.what()).find("tunnel"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("fake-ip"), std::string::npos);
  }
}

TEST(TrackerInfo, SnapshotOfConnections) {
  EXPECT_TRUE(trackerInfosOf(Json::object()).empty());
  EXPECT_TRUE(trackerInfosOf(Json::parse(R"({"connections": null})")).empty());
  EXPECT_TRUE(trackerInfosOf(Json::parse(R"({"connections": "none"})")).empty());
  EXPECT_TRUE(trackerInfosOf(Json::array()).empty());

  Json snapshot = Json::object();
  snapshot["connections"] = Json::array({1, Json::parse(kConnection)});
  const auto infos = trackerInfosOf(snapshot);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].id, "c1");

  snapshot["connections"].push_back(Json::parse(R"({"id": "broken"})"));
  EXPECT_THROW((void)trackerInfosOf(snapshot), records::DecodeError);
}

TEST(TrackerInfo, IdentityLeavesCountersOut) {
  const auto info = TrackerInfo::fromJson(Json::parse(kConnection));
  const auto busier = info.with(&TrackerInfo::upload, 999).with(&TrackerInfo::downloadSpeed, 5);
  EXPECT_EQ(info.identityProps(), busier.identityProps());
  EXPECT_NE(info.identityProps(), info.with(&TrackerInfo::rule, "MATCH").identityProps());
}

TEST(Traffic, KeepsFractions) {
  const auto traffic = Traffic::fromJson(Json::parse(R"({"up": 1.5})"));
  EXPECT_EQ(traffic, (Traffic{.up = 1.5, .down = 0}));
  EXPECT_EQ(Traffic::fromJson(traffic.toJson()), traffic);
}

TEST(CoreEventData, DelayAndDnsPayloads) {
  const auto delay = Delay::fromJson(Json::parse(R"({"name": "node", "url": "https://t.test", "value": 120.7})"));
  EXPECT_EQ(delay.value, 120);
  EXPECT_FALSE(Delay::fromJson(Json::parse(R"({"name": "n", "url": "u", "value": null})")).value.has_value());
  EXPECT_THROW((void)Delay::fromJson(Json::parse(R"({"url": "u"})")), records::DecodeError);

  const auto query = DnsQuery::fromJson(Json::parse(
      R"({"domain": "a.test", "type": "A", "initiator": "rule", "answers": ["1.2.3.4"], "delay": 3,
          "time": "2024-05-06T07:08:09Z"})"));
  EXPECT_EQ(query.initiator, DnsQueryInitiator::rule);
  EXPECT_EQ(DnsQuery::fromJson(query.toJson()), query);
}

TEST(SpeedSample, RatesFromSuccessiveReports) {
  const DateTime t0 = DateTime::fromMillisecondsSinceEpoch(1'000'000);
  const auto first = nextSpeedSample(std::nullopt, 1000, 2000, t0);
  EXPECT_EQ(first.uploadRate, 0);
  EXPECT_EQ(first.smoothedRate, 0);

  // Too soon: the previous sample stands.
  const auto soon = nextSpeedSample(first, 5000, 9000, t0.add(std::chrono::milliseconds(400)));
  EXPECT_EQ(soon.upload, 1000);
  EXPECT_EQ(soon.time, t0);

  const auto second = nextSpeedSample(first, 3000, 1000, t0.add(std::chrono::seconds(2)));
  EXPECT_EQ(second.uploadRate, 1000);
  EXPECT_EQ(second.downloadRate, 0);  // a shrinking counter is no growth
  EXPECT_DOUBLE_EQ(second.smoothedRate, 500);

  const auto idle = nextSpeedSample(second, 3000, 1000, t0.add(std::chrono::seconds(20)));
  EXPECT_DOUBLE_EQ(idle.smoothedRate, 250);
  auto settled = idle;
  for (int i = 0; i < 10; ++i) settled = nextSpeedSample(settled, 3000, 1000, settled.time.add(std::chrono::seconds(1)));
  EXPECT_EQ(settled.smoothedRate, 0);
}

}  // namespace
}  // namespace korvel::models
