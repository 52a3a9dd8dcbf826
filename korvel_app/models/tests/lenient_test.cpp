#include "korvel_app/models/lenient.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvel_app/models/config.h"
#include "korvel_app/models/tests/damage_log.h"
#include "platform/base/result.h"
#include "platform/records/json.h"
#include "platform/securestore/secure_store.h"
#include "platform/testsupport/nesting.h"

namespace korvel::models {
namespace {

using testing::DamageLog;
using Lines = std::vector<std::string>;

struct Network {
  bool systemProxy = true;
  List<std::string> bypassDomain = {"localhost", "*.local"};
  std::string routeMode = "config";
  KORVEL_RECORD(Network, systemProxy, bypassDomain, routeMode)
};
KORVEL_RECORD_IMPL(Network)

struct DavProps {
  std::string uri;
  std::string user;
  std::string password;
  KORVEL_RECORD(DavProps, uri, user, password)
  KORVEL_REQUIRED(uri, user, password)
};
KORVEL_RECORD_IMPL(DavProps)

// Repairs itself when read (see the codec below), as the configuration's app settings do.
struct AppSettings {
  std::string locale = "en";
  List<Filter> filters;
  KORVEL_RECORD(AppSettings, locale, filters)
};
KORVEL_RECORD_IMPL(AppSettings)

struct Settings {
  Network networkProps;
  std::optional<DavProps> davProps;
  AppSettings appSettings;
  std::string themeColor = "blue";
  List<DavProps> mirrors;
  KORVEL_JSON_RECORD(Settings, networkProps, davProps, appSettings, themeColor, mirrors)
};

KORVEL_RECORD_JSON_IMPL(Settings)

}  // namespace
}  // namespace korvel::models

template <>
struct korvel::records::JsonCodec<korvel::models::AppSettings> {
  static Json encode(const korvel::models::AppSettings& v) { return recordToJson(v); }
  static korvel::models::AppSettings decode(const Json& j) {
    return korvel::models::decodeDiscardingDamaged(&recordFromJson<korvel::models::AppSettings>, j, "app settings");
  }
};

namespace korvel::models {
namespace {

Settings decodeSettings(const Json& document) {
  return decodeDiscardingDamaged(&Settings::fromJson, document, "config");
}

TEST(DecodeDiscardingDamaged, DropsOnlyTheDamagedValuesAndWarnsOnce) {
  struct Case {
    const char* name;
    const char* document;
    const char* expected;  // the decoded settings as JSON
    Lines warnings;
  };
  const Case cases[] = {
      {"clean document",
       R"({"networkProps": {"systemProxy": false}, "themeColor": "red"})",
       R"({"networkProps":{"systemProxy":false,"bypassDomain":["localhost","*.local"],"routeMode":"config"},"davProps":null,"appSettings":{"locale":"en","filters":[]},"themeColor":"red","mirrors":[]})",
       {}},
      {"number where a list belongs",
       R"({"networkProps": {"systemProxy": false, "bypassDomain": 5, "routeMode": "global"}, "themeColor": "red"})",
       R"({"networkProps":{"systemProxy":false,"bypassDomain":["localhost","*.local"],"routeMode":"global"},"davProps":null,"appSettings":{"locale":"en","filters":[]},"themeColor":"red","mirrors":[]})",
       {"Discarded damaged config values networkProps.bypassDomain: "
        "networkProps.bypassDomain: type 'int' is not a subtype of type 'List'"}},
      {"one bad element of a list",
       R"({"networkProps": {"bypassDomain": ["a", 1, "c"]}})",
       R"({"networkProps":{"systemProxy":true,"bypassDomain":["a","c"],"routeMode":"config"},"davProps":null,"appSettings":{"locale":"en","filters":[]},"themeColor":"blue","mirrors":[]})",
       {"Discarded damaged config values networkProps.bypassDomain[1]: "
        "networkProps.bypassDomain.[1]: type 'int' is not a subtype of type 'String'"}},
      {"nested record unreadable after pruning is dropped whole",
       R"({"davProps": {"uri": 5, "user": "me"}, "themeColor": "red"})",
       R"({"networkProps":{"systemProxy":true,"bypassDomain":["localhost","*.local"],"routeMode":"config"},"davProps":null,"appSettings":{"locale":"en","filters":[]},"themeColor":"red","mirrors":[]})",
       {"Discarded damaged config values davProps: davProps.uri: type 'int' is not a subtype of type 'String'"}},
      {"record in a list unreadable after pruning is dropped whole, under its place in the source",
       R"({"mirrors": [{"uri": "a", "user": "u", "password": "p"}, {"uri": "b", "user": 2, "password": "p"},
                       {"uri": "c", "user": "u", "password": "p"}]})",
       R"({"networkProps":{"systemProxy":true,"bypassDomain":["localhost","*.local"],"routeMode":"config"},"davProps":null,"appSettings":{"locale":"en","filters":[]},"themeColor":"blue","mirrors":[{"uri":"a","user":"u","password":"p"},{"uri":"c","user":"u","password":"p"}]})",
       {"Discarded damaged config values mirrors[1]: mirrors.[1].user: type 'int' is not a subtype of type 'String'"}},
      {"several damaged places; an object left empty goes whole",
       R"({"themeColor": 7, "networkProps": {"routeMode": []}, "davProps": {"uri": "u", "user": "me", "password": "pw"}})",
       R"({"networkProps":{"systemProxy":true,"bypassDomain":["localhost","*.local"],"routeMode":"config"},"davProps":{"uri":"u","user":"me","password":"pw"},"appSettings":{"locale":"en","filters":[]},"themeColor":"blue","mirrors":[]})",
       {"Discarded damaged config values themeColor, networkProps: "
        "networkProps.routeMode: type 'List' is not a subtype of type 'String'"}},
      {"not an object",
       R"([1, 2])",
       R"({"networkProps":{"systemProxy":true,"bypassDomain":["localhost","*.local"],"routeMode":"config"},"davProps":null,"appSettings":{"locale":"en","filters":[]},"themeColor":"blue","mirrors":[]})",
       {"Discarded damaged config values : type 'List' is not a subtype of type 'Map'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DamageLog log;
    const Settings settings = decodeSettings(Json::parse(c.document));
    EXPECT_EQ(settings.toJson().dump(), c.expected);
    EXPECT_EQ(log.lines(), c.warnings);
  }
}

TEST(DecodeDiscardingDamaged, CleanDocumentIsDecodedOnceWithoutPruning) {
  int decoded = 0;
  const auto counting = [&](const Json& j) {
    ++decoded;
    return Settings::fromJson(j);
  };
  DamageLog log;
  decodeDiscardingDamaged(counting, Json::parse(R"({"themeColor": "red"})"), "config");
  EXPECT_EQ(decoded, 1);
  EXPECT_TRUE(log.lines().empty());
}

// Two damaged groups, one of them a nested repair: both warnings reach the log.
TEST(DecodeDiscardingDamaged, NestedRepairIsReportedBesideTheDamageAroundIt) {
  const std::string filters =
      R"({"locale": "fr", "filters": [{"label": "a", "regex": "a"}, {"label": "b", "regex": "b"}, {"label": "c"},
                                      {"label": "d", "regex": "d"}]})";
  const std::string nested =
      R"(Discarded damaged app settings values filters[2]: filters.[2].regex: missing required key "regex")";
  struct Case {
    const char* name;
    std::string document;
    Lines warnings;
  };
  const Case cases[] = {
      {"the rest is sound: the nested decoding reports", R"({"appSettings": )" + filters + "}", {nested}},
      // Read before the nested repair ran.
      {"damage before it",
       R"({"networkProps": {"systemProxy": false, "bypassDomain": 5}, "appSettings": )" + filters + "}",
       {"Discarded damaged config values networkProps.bypassDomain: "
        "networkProps.bypassDomain: type 'int' is not a subtype of type 'List'",
        nested}},
      // Read after the nested repair had warned during the strict attempt.
      {"damage after it",
       R"({"appSettings": )" + filters + R"(, "themeColor": 7})",
       {"Discarded damaged config values themeColor: themeColor: type 'int' is not a subtype of type 'String'",
        nested}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DamageLog log;
    const Settings settings = decodeSettings(Json::parse(c.document));
    Lines labels;
    for (const auto& filter : settings.appSettings.filters) labels.push_back(filter.label);
    EXPECT_EQ(labels, (Lines{"a", "b", "d"}));
    EXPECT_EQ(settings.appSettings.locale, "fr");
    EXPECT_EQ(log.lines(), c.warnings);
  }
}

TEST(DecodeDiscardingDamaged, FailureOfThePrunedDocumentReachesTheCallerAndEndsTheSilence) {
  DamageLog log;
  const auto hopeless = [](const Json&) -> int { throw std::runtime_error("never readable"); };
  EXPECT_THROW(decodeDiscardingDamaged(hopeless, Json::parse(R"({"a": 1})"), "thing"), std::runtime_error);
  warnDamaged("after");
  EXPECT_EQ(log.lines(), (Lines{"Discarded damaged thing values a: never readable", "after"}));
}

TEST(DecodeOrDefault, FallsBackWithOneWarning) {
  using StringMap = Map<std::string, std::string>;
  struct Case {
    const char* name;
    std::function<StringMap()> decode;
    StringMap expected;
    Lines warnings;
  };
  const Case cases[] = {
      {"readable", [] { return StringMap{{"a", "b"}}; }, {{"a", "b"}}, {}},
      {"damaged",
       [] { return records::decodeValue<StringMap>(Json::parse(R"({"a": 1})")); },
       {},
       {"Discarded damaged string map and restored defaults: a: type 'int' is not a subtype of type 'String'"}},
      {"failed otherwise",
       []() -> StringMap {
         throw Error{
             .code = securestore::SecureStoreError::readFailed, .message = "column missing", .context = "profiles"};
       },
       {},
       {"Discarded damaged string map and restored defaults: securestore.read_failed: column missing (profiles)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DamageLog log;
    EXPECT_EQ(decodeOrDefault("string map", c.decode, [] { return StringMap{}; }), c.expected);
    EXPECT_EQ(log.lines(), c.warnings);
  }
}

// Accepts a document only when every number in it is even.
bool allEven(const Json& j) {
  if (j.is_number_integer()) return j.get<int>() % 2 == 0;
  if (j.is_structured()) {
    for (const auto& item : j) {
      if (!allEven(item)) return false;
    }
  }
  return true;
}

TEST(PruneDamaged, NamesEachDroppedValueByItsPlaceInTheSource) {
  std::vector<std::string> removed;
  const Json pruned = pruneDamagedMap(
      Json::parse(R"({"a": 1, "b": {"c": [2, 3, [5], 4], "d": 5, "e": {"f": 7}}, "g": 6})"), allEven, removed, "");
  EXPECT_EQ(pruned.dump(), R"({"b":{"c":[2,4]},"g":6})");
  EXPECT_EQ(removed, (Lines{"a", "b.c[1]", "b.c[2]", "b.d", "b.e"}));
}

TEST(PruneDamaged, JudgesEachValueWithOnlyTheEntriesBeforeIt) {
  // "x" is only valid next to "y", which comes later in the source.
  const AcceptanceTest needsY = [](const Json& j) { return !j.contains("x") || j.contains("y"); };
  std::vector<std::string> removed;
  const Json pruned = pruneDamagedMap(Json::parse(R"({"x": 1, "y": 2})"), needsY, removed, "top");
  EXPECT_EQ(pruned.dump(), R"({"y":2})");
  EXPECT_EQ(removed, Lines{"top.x"});

  removed.clear();
  EXPECT_EQ(pruneDamagedValue(Json(3), allEven, removed, "n"), std::nullopt);
  EXPECT_EQ(pruneDamagedValue(Json(nullptr), allEven, removed, "n"), Json(nullptr));
  EXPECT_EQ(removed, Lines{"n"});
}

TEST(PruneDamaged, RepairsADocumentNestedToTheLimit) {
  const std::size_t depth = records::kMaxNestingDepth;
  std::vector<std::string> removed;
  const Json pruned =
      pruneDamagedList(Json::parse(korvel::testing::nestedLists(depth - 1, "2, 3")), allEven, removed, "deep");
  EXPECT_EQ(pruned, Json::parse(korvel::testing::nestedLists(depth - 1, "2")));
  std::string path = "deep";
  for (std::size_t i = 1; i < depth - 1; ++i) path += "[0]";
  EXPECT_EQ(removed, Lines{path + "[1]"});
}

// {"n": [numbers]} with the odd numbers refused; the failure names the place `blame` says.
struct EvenNumbers {
  std::function<std::string(std::size_t odd, std::size_t size)> blame;
  int* decodings;

  std::size_t operator()(const Json& document) const {
    ++*decodings;
    const Json& numbers = document.at("n");
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      if (numbers[i].get<int>() % 2 != 0) throw records::DecodeError("odd", blame(i, numbers.size()));
    }
    return numbers.size();
  }
};

TEST(DecodeDiscardingDamaged, KeepsTheSameElementsWhereverTheFailureSaysItIs) {
  const auto at = [](std::size_t i) { return "n.[" + std::to_string(i) + "]"; };
  struct Case {
    const char* name;
    std::function<std::string(std::size_t odd, std::size_t size)> blame;
  };
  const Case cases[] = {
      {"at the element", [&](std::size_t odd, std::size_t) { return at(odd); }},
      {"too early", [&](std::size_t, std::size_t) { return at(0); }},
      {"too late", [&](std::size_t, std::size_t size) { return at(size - 1); }},
      {"past the end", [&](std::size_t, std::size_t size) { return at(size); }},
      {"elsewhere", [](std::size_t, std::size_t) { return std::string("m.[0]"); }},
      {"nowhere", [](std::size_t, std::size_t) { return std::string(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DamageLog log;
    int decodings = 0;
    std::size_t kept = 0;
    const auto keep = [&](const Json& document) { return kept = EvenNumbers{c.blame, &decodings}(document); };
    decodeDiscardingDamaged(keep, Json::parse(R"({"n": [2, 4, 5, 6, 8, 7, 9, 10]})"), "numbers");
    EXPECT_EQ(kept, 5u);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].rfind("Discarded damaged numbers values n[2], n[5], n[6]: ", 0), 0u) << log.lines()[0];
  }
}

TEST(DecodeDiscardingDamaged, FindsOneDamagedElementAmongThousandsWithAFewDecodings) {
  Json numbers = Json::array();
  for (int i = 0; i < 4000; ++i) numbers.push_back(2 * i);
  numbers[1234] = 3;
  DamageLog log;
  int decodings = 0;
  const EvenNumbers decode{[](std::size_t odd, std::size_t) { return "n.[" + std::to_string(odd) + "]"; },
                           &decodings};
  EXPECT_EQ(decodeDiscardingDamaged(decode, Json{{"n", numbers}}, "numbers"), 3999u);
  EXPECT_LE(decodings, 10);
  EXPECT_EQ(log.lines(), Lines{"Discarded damaged numbers values n[1234]: n.[1234]: odd"});
}

struct Tally {
  Map<std::string, std::int64_t> counts;
  KORVEL_RECORD(Tally, counts)
};
KORVEL_RECORD_IMPL(Tally)

// Keys may hold dots, so a failure's path can name a sound key ("k") before the damaged one.
TEST(DecodeDiscardingDamaged, FindsOneDamagedEntryAmongThousandsInAMapWithAFewDecodings) {
  struct Case {
    const char* name;
    const char* damagedKey;
    std::string warning;
  };
  const Case cases[] = {
      {"plain key", "k1234",
       "Discarded damaged tally values counts.k1234: counts.k1234: type 'String' is not a subtype of type 'int'"},
      {"key beginning with another key and a dot", "k.7",
       "Discarded damaged tally values counts.k.7: counts.k.7: type 'String' is not a subtype of type 'int'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json counts = Json::object();
    counts["k"] = 1;
    for (int i = 0; i < 4000; ++i) counts["k" + std::to_string(i)] = i;
    counts[c.damagedKey] = "many";
    counts["last"] = 2;
    int decodings = 0;
    const auto decode = [&](const Json& document) {
      ++decodings;
      return records::recordFromJson<Tally>(document);
    };
    DamageLog log;
    const Tally tally = decodeDiscardingDamaged(decode, Json{{"counts", counts}}, "tally");
    EXPECT_EQ(tally.counts.size(), counts.size() - 1);
    EXPECT_FALSE(tally.counts.contains(c.damagedKey));
    EXPECT_EQ(tally.counts.at("last"), 2);
    EXPECT_LE(decodings, 12);
    EXPECT_EQ(log.lines(), Lines{c.warning});
  }
}

TEST(DamageWarningSink, WithoutOneWarningsGoToStandardError) {
  const auto previous = setDamageWarningSink(nullptr);
  ::testing::internal::CaptureStderr();
  warnDamaged("Discarded damaged x values y: z");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Discarded damaged x values y: z\n");
  setDamageWarningSink(previous);
}

}  // namespace
}  // namespace korvel::models
