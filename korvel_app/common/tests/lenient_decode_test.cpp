#include "korvel_app/common/lenient_decode.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/models/config.h"
#include "platform/records/json.h"

namespace korvel::common {
namespace {

using testing::LogCapture;

struct NetworkProps {
  bool systemProxy = true;
  List<std::string> bypassDomain = {"localhost", "*.local"};
  std::string routeMode = "config";
  KORVEL_RECORD(NetworkProps, systemProxy, bypassDomain, routeMode)
};

struct DavProps {
  std::string uri;
  std::string user;
  std::string password;
  KORVEL_RECORD(DavProps, uri, user, password)
  KORVEL_REQUIRED(uri, user, password)
};

// Repairs itself when read (see the codec below), as nested settings with lists do.
struct AppSettings {
  std::string locale = "en";
  List<models::Filter> filters;
  KORVEL_RECORD(AppSettings, locale, filters)
};

struct Settings {
  NetworkProps networkProps;
  std::optional<DavProps> davProps;
  AppSettings appSettings;
  std::string themeColor = "blue";
  KORVEL_JSON_RECORD(Settings, networkProps, davProps, appSettings, themeColor)
};

KORVEL_RECORD_JSON_IMPL(Settings)

}  // namespace
}  // namespace korvel::common

template <>
struct korvel::records::JsonCodec<korvel::common::AppSettings> {
  static Json encode(const korvel::common::AppSettings& v) { return recordToJson(v); }
  static korvel::common::AppSettings decode(const Json& j) {
    return korvel::common::decodeDiscardingDamaged(&recordFromJson<korvel::common::AppSettings>, j, "app settings");
  }
};

namespace korvel::common {
namespace {

Settings decodeSettings(const Json& document) {
  return decodeDiscardingDamaged(&Settings::fromJson, document, "config");
}

std::vector<std::string> texts(const std::vector<testing::LogCapture::Line>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    EXPECT_EQ(line.level, LogLevel::warning) << line.text;
    out.push_back(line.text);
  }
  return out;
}

TEST(DecodeDiscardingDamaged, DropsOnlyTheDamagedValuesAndWarnsOnce) {
  struct Case {
    const char* name;
    const char* document;
    const char* expected;  // the decoded settings as JSON
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"clean document",
       R"({"networkProps": {"systemProxy": false}, "themeColor": "red"})",
       R"({"networkProps":{"systemProxy":false,"bypassDomain":["localhost","*.local"],"routeMode":"config"},"davProps":null,"appSettings":{"locale":"en","filters":[]},"themeColor":"red"})",
       {}},
      {"number where a list belongs",
       R"({"networkProps": {"systemProxy": false, "bypassDomain": 5, "routeMode": "global"}, "themeColor": "red"})",
       R"({"networkProps":{"systemProxy":false,"bypassDomain":["localhost","*.local"],"routeMode":"global"},"davProps":null,"appSettings":{"locale":"en","filters":[]},"themeColor":"red"})",
       {"[APP] Discarded damaged config values networkProps.bypassDomain: "
        "networkProps.bypassDomain: type 'int' is not a subtype of type 'List'"}},
      {"one bad element of a list",
       R"({"networkProps": {"bypassDomain": ["a", 1, "c"]}})",
       R"({"networkProps":{"systemProxy":true,"bypassDomain":["a","c"],"routeMode":"config"},"davProps":null,"appSettings":{"locale":"en","filters":[]},"themeColor":"blue"})",
       {"[APP] Discarded damaged config values networkProps.bypassDomain[1]: "
        "networkProps.bypassDomain.[1]: type 'int' is not a subtype of type 'String'"}},
      {"nested record unreadable after pruning is dropped whole",
       R"({"davProps": {"uri": 5, "user": "me"}, "themeColor": "red"})",
       R"({"networkProps":{"systemProxy":true,"bypassDomain":["localhost","*.local"],"routeMode":"config"},"davProps":null,"appSettings":{"locale":"en","filters":[]},"themeColor":"red"})",
       {"[APP] Discarded damaged config values davProps: davProps.uri: type 'int' is not a subtype of type 'String'"}},
      {"several damaged places; an object left empty goes whole",
       R"({"themeColor": 7, "networkProps": {"routeMode": []}, "davProps": {"uri": "u", "user": "me", "password": "pw"}})",
       R"({"networkProps":{"systemProxy":true,"bypassDomain":["localhost","*.local"],"routeMode":"config"},"davProps":{"uri":"u","user":"me","password":"pw"},"appSettings":{"locale":"en","filters":[]},"themeColor":"blue"})",
       {"[APP] Discarded damaged config values themeColor, networkProps: "
        "networkProps.routeMode: type 'List' is not a subtype of type 'String'"}},
      {"not an object",
       R"([1, 2])",
       R"({"networkProps":{"systemProxy":true,"bypassDomain":["localhost","*.local"],"routeMode":"config"},"davProps":null,"appSettings":{"locale":"en","filters":[]},"themeColor":"blue"})",
       {"[APP] Discarded damaged config values : type 'List' is not a subtype of type 'Map'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    const Settings settings = decodeSettings(Json::parse(c.document));
    EXPECT_EQ(settings.toJson().dump(), c.expected);
    EXPECT_EQ(texts(log.lines()), c.warnings);
  }
}

TEST(DecodeDiscardingDamaged, CleanDocumentIsDecodedOnceWithoutPruning) {
  int decoded = 0;
  const auto counting = [&](const Json& j) {
    ++decoded;
    return Settings::fromJson(j);
  };
  LogCapture log;
  decodeDiscardingDamaged(counting, Json::parse(R"({"themeColor": "red"})"), "config");
  EXPECT_EQ(decoded, 1);
  EXPECT_TRUE(log.lines().empty());
}

const char* const kFilters =
    R"([{"label": "a", "regex": "a"}, {"label": "b", "regex": "b"}, {"label": "c"}, {"label": "d", "regex": "d"}])";

TEST(DecodeDiscardingDamaged, NestedRepairWarnsOnItsOwnWhenTheOuterDecodingSucceeds) {
  LogCapture log;
  const Settings settings =
      decodeSettings(Json::parse(std::string(R"({"appSettings": {"locale": "fr", "filters": )") + kFilters + "}}"));

  std::vector<std::string> labels;
  for (const auto& filter : settings.appSettings.filters) labels.push_back(filter.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"a", "b", "d"}));
  EXPECT_EQ(settings.appSettings.locale, "fr");
  const auto lines = texts(log.lines());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[APP] Discarded damaged app settings values filters[2]: ", 0), 0u) << lines[0];
}

TEST(DecodeDiscardingDamaged, NestedRepairStaysSilentInsideAnOuterOne) {
  LogCapture log;
  const Settings settings = decodeSettings(Json::parse(
      std::string(R"({"networkProps": {"systemProxy": false, "bypassDomain": 5}, "appSettings": {"filters": )") + kFilters + "}}"));

  EXPECT_EQ(settings.appSettings.filters.size(), 3u);
  EXPECT_FALSE(settings.networkProps.systemProxy);
  EXPECT_EQ(settings.networkProps.bypassDomain, (List<std::string>{"localhost", "*.local"}));
  const auto lines = texts(log.lines());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[APP] Discarded damaged config values networkProps.bypassDomain: ", 0), 0u) << lines[0];
}

TEST(DecodeDiscardingDamaged, FailureOfThePrunedDocumentReachesTheCallerAndEndsTheSilence) {
  LogCapture log;
  const auto hopeless = [](const Json&) -> int { throw std::runtime_error("never readable"); };
  EXPECT_THROW(decodeDiscardingDamaged(hopeless, Json::parse(R"({"a": 1})"), "thing"), std::runtime_error);
  warnDamaged("after");
  EXPECT_EQ(texts(log.lines()),
            (std::vector<std::string>{"[APP] Discarded damaged thing values a: never readable", "[APP] after"}));
}

TEST(DecodeOrDefault, FallsBackWithOneWarning) {
  struct Case {
    const char* name;
    std::function<Map<std::string, std::string>()> decode;
    Map<std::string, std::string> expected;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"readable", [] { return Map<std::string, std::string>{{"a", "b"}}; }, {{"a", "b"}}, {}},
      {"damaged",
       []() -> Map<std::string, std::string> {
         return records::decodeValue<Map<std::string, std::string>>(Json::parse(R"({"a": 1})"));
       },
       {},
       {"[APP] Discarded damaged string map and restored defaults: a: type 'int' is not a subtype of type 'String'"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    const auto value = decodeOrDefault("string map", c.decode, [] { return Map<std::string, std::string>{}; });
    EXPECT_EQ(value, c.expected);
    EXPECT_EQ(texts(log.lines()), c.warnings);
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
  const Json pruned = pruneDamagedMap(Json::parse(R"({"a": 1, "b": {"c": [2, 3, [5], 4], "d": 5, "e": {"f": 7}}, "g": 6})"),
                                      allEven, removed, "");
  EXPECT_EQ(pruned.dump(), R"({"b":{"c":[2,4]},"g":6})");
  EXPECT_EQ(removed, (std::vector<std::string>{"a", "b.c[1]", "b.c[2]", "b.d", "b.e"}));
}

TEST(PruneDamaged, JudgesEachValueWithOnlyTheEntriesBeforeIt) {
  // "x" is only valid next to "y", which comes later in the source.
  const AcceptanceTest needsY = [](const Json& j) { return !j.contains("x") || j.contains("y"); };
  std::vector<std::string> removed;
  const Json pruned = pruneDamagedMap(Json::parse(R"({"x": 1, "y": 2})"), needsY, removed, "top");
  EXPECT_EQ(pruned.dump(), R"({"y":2})");
  EXPECT_EQ(removed, std::vector<std::string>{"top.x"});

  removed.clear();
  EXPECT_EQ(pruneDamagedValue(Json(3), allEven, removed, "n"), std::nullopt);
  EXPECT_EQ(pruneDamagedValue(Json(nullptr), allEven, removed, "n"), Json(nullptr));
  EXPECT_EQ(removed, std::vector<std::string>{"n"});
}

}  // namespace
}  // namespace korvel::common
