#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "korvel_app/models/ip_info.h"
#include "korvel_app/models/ip_quality.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

TEST(IpInfo, TraceText) {
  EXPECT_EQ(IpInfo::fromTraceText("fl=12f34\r\nip=203.0.113.7\r\nloc=NL\r\n"),
            (IpInfo{.ip = "203.0.113.7", .countryCode = "NL"}));
  // Lone CRs end lines too; a later key wins; the value keeps a second "="; "=x" is no key.
  EXPECT_EQ(IpInfo::fromTraceText("ip=1.1.1.1\rloc=DE\n=loc\nip=2.2.2.2\nh=a=b"),
            (IpInfo{.ip = "2.2.2.2", .countryCode = "DE"}));
  EXPECT_EQ(IpInfo::fromTraceText("loc=a=b\nip=x").countryCode, "a=b");
  for (const char* bad : {"", "ip=1.1.1.1", "loc=NL", "=ip\n=loc", "ip 1.1.1.1\nloc NL"}) {
    try {
      (void)IpInfo::fromTraceText(bad);
      ADD_FAILURE() << bad;
    } catch (const IpInfoFormatError& e) {
      EXPECT_STREQ(e.what(), "invalid trace");
    }
  }
}

TEST(IpInfo, JsonShapes) {
  using Reader = std::function<IpInfo(const Json&)>;
  struct Case {
    Reader read;
    const char* json;
    const char* country;  // nullptr: the reader fails
  };
  const Reader countryCode = IpInfo::fromCountryCodeJson, country = IpInfo::fromCountryJson,
               location = IpInfo::fromLocationJson, cc = IpInfo::fromCcJson;
  const Case cases[] = {
      {countryCode, R"({"ip": "9.9.9.9", "country_code": "US", "city": "x"})", "US"},
      {countryCode, R"({"ip": "9.9.9.9", "country": "US"})", nullptr},
      {country, R"({"ip": "9.9.9.9", "country": "ch"})", "ch"},
      {country, R"({"ip": "9.9.9.9", "country": 41})", nullptr},
      {country, R"({"country": "CH"})", nullptr},
      {location, R"({"ip": "9.9.9.9", "location": {"country_code": "JP"}})", "JP"},
      {location, R"({"ip": "9.9.9.9", "location": "JP"})", nullptr},
      {location, R"({"ip": "9.9.9.9", "location": {"country": "JP"}})", nullptr},
      {cc, R"({"ip": " 9.9.9.9 ", "cc": "BR"})", "BR"},
      {cc, R"({"ip": null, "cc": "BR"})", nullptr},
      {cc, R"(["9.9.9.9", "BR"])", nullptr},
  };
  for (const auto& c : cases) {
    const Json json = Json::parse(c.json);
    if (!c.country) {
      try {
        (void)c.read(json);
        ADD_FAILURE() << c.json;
      } catch (const IpInfoFormatError& e) {
        EXPECT_STREQ(e.what(), "invalid json") << c.json;
      }
      continue;
    }
    const IpInfo info = c.read(json);
    EXPECT_EQ(info.ip, json["ip"].get<std::string>()) << c.json;  // taken as it stands
    EXPECT_EQ(info.countryCode, c.country) << c.json;
  }
}

TEST(IpQuality, StoredForm) {
  const auto quality = IpQuality::fromText(
      R"({"ip": "203.0.113.7", "source": "ipQuery", "type": "hosting", "organization": "Example", "asn": 64500.0,
          "isProxy": true})");
  EXPECT_EQ(quality.source, IpQualitySource::ipQuery);
  EXPECT_EQ(quality.type, IpType::hosting);
  EXPECT_EQ(quality.asn, 64500);
  EXPECT_TRUE(quality.isProxy);
  EXPECT_FALSE(quality.isTor);
  EXPECT_EQ(IpQuality::fromJson(quality.toJson()), quality);
  EXPECT_TRUE(IpQuality{}.toJson()["organization"].is_null());
  EXPECT_EQ(quality.toString().rfind("IpQuality(ip: 203.0.113.7, source: ", 0), 0u);

  const char* bad[] = {
      R"({"ip": "a", "source": "somewhere", "type": "hosting"})",
      R"({"ip": "a", "type": "hosting"})",
      R"({"ip": "a", "source": "ipQuery", "type": "datacenter"})",
      R"({"ip": 1, "source": "ipQuery", "type": "hosting"})",
      R"({"ip": "a", "source": "ipQuery", "type": "hosting", "isVpn": "yes"})",
      R"({"ip": "a", "source": "ipQuery", "type": "hosting", "asn": "AS1"})",
      R"(["a"])",
      R"(not json)",
      R"({"ip": "a", "source": "ipQuery", "type": "hosting", "fraudScore": 1e400})",
  };
  for (const char* text : bad) EXPECT_THROW((void)IpQuality::fromText(text), records::DecodeError) << text;
  try {
    (void)IpQuality::fromText(bad[0]);
  } catch (const records::DecodeError& e) {
    EXPECT_NE(std::string(e.what()).find("ipQuery"), std::string::npos) << "lists the accepted names";
  }
}

}  // namespace
}  // namespace korvel::models
