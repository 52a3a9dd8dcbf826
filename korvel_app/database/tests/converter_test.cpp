// Column converters: what damaged stored text reads as, and the warnings it leaves.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/models/lenient.h"
#include "platform/testsupport/nesting.h"

namespace korvel::database::testing {
namespace {

struct LenientCase {
  std::string name;
  std::function<std::string()> read;  // the value read, as text
  std::string expected;
  std::string warning;  // "" when none is expected
};

void PrintTo(const LenientCase& c, std::ostream* os) { *os << c.name; }

class LenientConverterTest : public ::testing::TestWithParam<LenientCase> {};

TEST_P(LenientConverterTest, ReadsDamagedTextAsItsDefaultWithOneWarning) {
  common::testing::LogCapture log;
  EXPECT_EQ(GetParam().read(), GetParam().expected);
  const auto warnings = linesWith(log, "Discarded damaged");
  if (GetParam().warning.empty()) {
    EXPECT_TRUE(warnings.empty()) << warnings.front();
  } else {
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(GetParam().warning), std::string::npos) << warnings[0];
  }
}

template <class T>
std::string text(const T& v) {
  return records::textOf(v);
}

INSTANTIATE_TEST_SUITE_P(
    Converters, LenientConverterTest,
    ::testing::Values(
        LenientCase{"MapNotJson", [] { return text(StringMapConverter::fromSql("")); }, "{}",
                    "Discarded damaged string map and restored defaults: "},
        LenientCase{"MapEmptyObject", [] { return text(StringMapConverter::fromSql("{}")); }, "{}", ""},
        LenientCase{"MapNonTextValue", [] { return text(StringMapConverter::fromSql(R"({"a":"b","c":1})")); }, "{}",
                    "string map"},
        LenientCase{"MapSound", [] { return text(StringMapConverter::fromSql(R"({"g":"p","h":"q"})")); },
                    "{g: p, h: q}", ""},
        LenientCase{"ListNotArray", [] { return text(StringListConverter::fromSql("{}")); }, "[]",
                    "Discarded damaged string list and restored defaults: "},
        LenientCase{"SetOneNumberSpoilsAll", [] { return text(StringSetConverter::fromSql(R"(["a",1,"b"])")); }, "{}",
                    "Discarded damaged string set and restored defaults: "},
        LenientCase{"SetRepeats", [] { return text(StringSetConverter::fromSql(R"(["a","b","a"])")); }, "{a, b}", ""},
        LenientCase{"SetKeepsFirstOrder", [] { return text(StringSetConverter::fromSql(R"(["b","a","b"])")); },
                    "{b, a}", ""},
        LenientCase{"SetEmptyList", [] { return text(StringSetConverter::fromSql("[]")); }, "{}", ""},
        LenientCase{"SetNullLiteral", [] { return text(StringSetConverter::fromSql("null")); }, "{}",
                    "Discarded damaged string set and restored defaults: "},
        LenientCase{"SetNotJson", [] { return text(StringSetConverter::fromSql("a,b")); }, "{}",
                    "Discarded damaged string set and restored defaults: "},
        LenientCase{"SetOfAMap", [] { return text(StringSetConverter::fromSql(R"({"a":"b"})")); }, "{}",
                    "Discarded damaged string set and restored defaults: "},
        LenientCase{"SetSuppressed",
                    [] {
                      const models::DamageWarningSuppression quiet;
                      return text(StringSetConverter::fromSql("[1]"));
                    },
                    "{}", ""},
        LenientCase{"SubscriptionArray", [] { return text(SubscriptionInfoConverter::fromSql("[1]")); }, "null",
                    "Discarded damaged subscription info and restored defaults: "},
        LenientCase{"SubscriptionTruncates",
                    [] { return text(SubscriptionInfoConverter::fromSql(R"({"upload":1.9,"total":null})")); },
                    "SubscriptionInfo(upload: 1, download: 0, total: 0, expire: 0)", ""},
        LenientCase{"OverridesNotObject", [] { return text(ProfileOverridesConverter::fromSql("[]")); }, "null",
                    "Discarded damaged profile overrides and restored defaults: "},
        LenientCase{"OverridesNull", [] { return text(ProfileOverridesConverter::fromSql(std::nullopt)); }, "null",
                    ""},
        LenientCase{"OverridesNestedTooDeep",
                    [] {
                      return text(ProfileOverridesConverter::fromSql(korvel::testing::mapOfNestedLists("rules", 512)));
                    },
                    "null", "nested deeper than 512 levels"},
        LenientCase{"MapNestedFarTooDeep",
                    [] { return text(StringMapConverter::fromSql(korvel::testing::mapOfNestedLists("a", 100'000))); },
                    "{}", "nested deeper than 512 levels"}),
    [](const auto& info) { return info.param.name; });

TEST(StrictConverters, FailTheRowOnDamagedText) {
  EXPECT_EQ(EnumNameConverter<models::RuleAction>::fromSql("DOMAIN"), models::RuleAction::DOMAIN);
  EXPECT_EQ(EnumNameConverter<models::RuleAction>::fromSql("IP_CIDR6"), models::RuleAction::IP_CIDR6);
  EXPECT_THROW(EnumNameConverter<models::RuleAction>::fromSql("domain"), std::invalid_argument);
  EXPECT_THROW(EnumNameConverter<models::RuleAction>::fromSql("DOMAIN-SUFFIX"), std::invalid_argument);

  common::testing::LogCapture log;
  for (const char* bad : {"", "[]", "{\"a\":", "3"}) EXPECT_ANY_THROW(JsonMapConverter::fromSql(bad)) << bad;
  for (const std::size_t lists : {records::kMaxNestingDepth, std::size_t{100'000}})
    EXPECT_THROW(JsonMapConverter::fromSql(korvel::testing::mapOfNestedLists("a", lists)), Json::parse_error) << lists;
  EXPECT_NO_THROW(JsonMapConverter::fromSql(korvel::testing::mapOfNestedLists("a", records::kMaxNestingDepth - 1)));
  for (const char* bad : {"{}", R"([{"name":"a"}])", R"([{"name":"a","url":1}])"})
    EXPECT_ANY_THROW(IconSetIconsConverter::fromSql(bad)) << bad;
  for (const char* bad : {"[]", R"({"ip":"1.1.1.1","source":"nowhere","type":"mobile"})", R"({"source":"identMe"})"})
    EXPECT_ANY_THROW(IpQualityConverter::fromSql(bad)) << bad;
  EXPECT_TRUE(linesWith(log, "Discarded damaged").empty());
}

TEST(StrictConverters, RoundTripTheirValues) {
  const Map<std::string, AnyValue> definition{{"name", AnyValue(Json("hk"))}, {"port", AnyValue(Json(443))}};
  EXPECT_EQ(JsonMapConverter::fromSql(JsonMapConverter::toSql(definition)), definition);
  const List<models::IconSetIcon> icons{{.name = "a", .url = "https://x/a.png"}, {.name = "", .url = "data:x"}};
  EXPECT_EQ(IconSetIconsConverter::toSql(icons),
            R"([{"name":"a","url":"https://x/a.png"},{"name":"","url":"data:x"}])");
  EXPECT_EQ(IconSetIconsConverter::fromSql(IconSetIconsConverter::toSql(icons)), icons);
  const models::IpQuality quality{.ip = "1.2.3.4", .source = models::IpQualitySource::ipQuery,
                                  .type = models::IpType::hosting, .asn = 13335, .isVpn = true};
  EXPECT_EQ(IpQualityConverter::fromSql(IpQualityConverter::toSql(quality)), quality);
  EXPECT_EQ(IpQualityConverter::fromSql(R"({"ip":"1.2.3.4","source":"ipQuery","type":"hosting","asn":13335.7})").asn,
            13335);
}

TEST(ProfileOverridesConverterTest, StoresDefaultsAsNullAndKeepsTheSoundPartOfDamagedOverrides) {
  EXPECT_EQ(ProfileOverridesConverter::toSql(models::ProfileOverrides{}), std::nullopt);
  EXPECT_EQ(ProfileOverridesConverter::toSql(std::nullopt), std::nullopt);

  models::ProfileOverrides custom;
  custom.tun.mtu = 1400;
  custom.tunOverrideKeys = Set<models::TunOverrideKey>{models::TunOverrideKey::mtu};
  custom.dns.ipv6 = true;
  const auto stored = ProfileOverridesConverter::toSql(custom);
  ASSERT_TRUE(stored);
  EXPECT_EQ(ProfileOverridesConverter::fromSql(stored), custom);

  Json damaged = Json::parse(*stored);
  damaged["dns"]["ipv6-timeout"] = "soon";
  common::testing::LogCapture log;
  const auto read = ProfileOverridesConverter::fromSql(damaged.dump());
  ASSERT_TRUE(read);
  EXPECT_EQ(read->tun, custom.tun);
  EXPECT_EQ(read->tunOverrideKeys, custom.tunOverrideKeys);
  EXPECT_TRUE(read->dns.ipv6);
  EXPECT_EQ(read->dns.ipv6Timeout, models::Dns{}.ipv6Timeout);
  const auto warnings = linesWith(log, "Discarded damaged");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("ipv6-timeout"), std::string::npos) << warnings[0];
}

}  // namespace
}  // namespace korvel::database::testing
