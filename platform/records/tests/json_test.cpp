#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>

#include "platform/records/json.h"
#include "platform/testsupport/nesting.h"

namespace korvel::records {
namespace {

KORVEL_ENUM(Mode, rule, global, direct)
KORVEL_ENUM(Stack, system, gvisor, mixed)
KORVEL_ENUM_WIRE(Stack, "System", "gVisor", "Mixed")

struct Port {
  std::int64_t mixedPort = 7890;
  Mode mode = Mode::rule;
  std::optional<std::int64_t> currentProfileId;
  std::optional<Stack> stack;
  List<std::string> hosts;
  Map<std::int64_t, std::string> dialers;
  static constexpr auto kJsonKeyStyle = KeyStyle::kebab;
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"currentProfileId", "profile"}};
  KORVEL_RECORD(Port, mixedPort, mode, currentProfileId, stack, hosts, dialers)
};
KORVEL_RECORD_IMPL(Port)

struct Required {
  std::string uri;
  Mode mode = Mode::rule;
  Secret<std::string> password;
  KORVEL_RECORD(Required, uri, mode, password)
  KORVEL_REQUIRED(uri, mode)
};
KORVEL_RECORD_IMPL(Required)

TEST(RecordJson, WritesEveryFieldInDeclarationOrder) {
  Port p{.currentProfileId = 3, .stack = Stack::gvisor, .hosts = {"a"}, .dialers = {{7, "x"}}};
  EXPECT_EQ(recordToJson(p).dump(),
            R"({"mixed-port":7890,"mode":"rule","profile":3,"stack":"gVisor","hosts":["a"],"dialers":{"7":"x"}})");
  EXPECT_EQ(recordFromJson<Port>(recordToJson(p)), p);
  // Absent fields are written as null and read back as absent.
  EXPECT_EQ(recordToJson(Port{}).dump(),
            R"({"mixed-port":7890,"mode":"rule","profile":null,"stack":null,"hosts":[],"dialers":{}})");
}

TEST(RecordJson, DefaultsForMissingOrNullKeys) {
  EXPECT_EQ(recordFromJson<Port>(Json::parse("{}")), Port{});
  EXPECT_EQ(recordFromJson<Port>(Json::parse(R"({"hosts":null,"mode":null,"unknown":1})")), Port{});
  // Any number reads as a whole number, keeping its integer part.
  EXPECT_EQ(recordFromJson<Port>(Json::parse(R"({"mixed-port":8000.9})")).mixedPort, 8000);
}

struct Failure {
  const char* json;
  const char* message;
  const char* path;
};

class RecordJsonFailures : public ::testing::TestWithParam<Failure> {};

TEST_P(RecordJsonFailures, NothingIsPartiallyBuilt) {
  const auto& f = GetParam();
  try {
    (void)recordFromJson<Required>(Json::parse(f.json));
    FAIL() << "decoded " << f.json;
  } catch (const DecodeError& e) {
    EXPECT_STREQ(e.what(), f.message);
    EXPECT_EQ(e.path(), f.path);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordJsonFailures,
    ::testing::Values(
        Failure{R"({"uri":"u","mode":"rules"})", "`rules` is not one of the supported values: rule, global, direct",
                "mode"},
        Failure{R"({"uri":"u","mode":7})", "`7` is not one of the supported values: rule, global, direct", "mode"},
        Failure{R"({"uri":"u"})", "A value must be provided. Supported values: rule, global, direct", "mode"},
        Failure{R"({"mode":"rule"})", "missing required key \"uri\"", "uri"},
        Failure{R"({"uri":5,"mode":"rule"})", "type 'int' is not a subtype of type 'String'", "uri"},
        Failure{R"([1])", "type 'List' is not a subtype of type 'Map'", ""}));

// A cast of these would read as garbage; they fail like any other bad value.
TEST(RecordJson, IntegersOutOfRangeAreRefused) {
  for (const char* number : {"1e300", "-1e300", "1e40", "18446744073709551615", "9223372036854775808",
                             "9.2233720368547758e18", "-9.3e18"}) {
    try {
      (void)recordFromJson<Port>(Json::parse(std::string(R"({"mixed-port":)") + number + "}"));
      ADD_FAILURE() << number << " was read";
    } catch (const DecodeError& e) {
      EXPECT_EQ(e.path(), "mixed-port") << number;
      EXPECT_NE(std::string(e.what()).find("out of range"), std::string::npos) << e.what();
    }
  }
  const std::pair<const char*, std::int64_t> inRange[] = {
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"-9.2233720368547758e18", std::numeric_limits<std::int64_t>::min()},
      {"4611686018427387904.5", 4611686018427387904},
  };
  for (const auto& [number, expected] : inRange)
    EXPECT_EQ(recordFromJson<Port>(Json::parse(std::string(R"({"mixed-port":)") + number + "}")).mixedPort, expected)
        << number;
}

TEST(RecordJson, OneBadElementFailsTheWholeList) {
  try {
    (void)recordFromJson<Port>(Json::parse(R"({"hosts":["a",1]})"));
    FAIL();
  } catch (const DecodeError& e) {
    EXPECT_EQ(e.path(), "hosts.[1]");
  }
  EXPECT_THROW((void)recordFromJson<Port>(Json::parse(R"({"dialers":{"x":"y"}})")), DecodeError);
}

TEST(RecordJson, SecretsTravelButNeverPrint) {
  auto r = recordFromJson<Required>(Json::parse(R"({"uri":"u","mode":"global","password":"pw"})"));
  EXPECT_EQ(r.password.reveal(), "pw");
  EXPECT_EQ(r.toString(), "Required(uri: u, mode: Mode.global, password: ***)");
  EXPECT_EQ(recordToJson(r)["password"], "pw");
}

struct Geometry {
  Real width = 800;
  std::optional<Real> top;
  KORVEL_RECORD(Geometry, width, top)
};
KORVEL_RECORD_IMPL(Geometry)

TEST(RecordJson, RealsTravelAsDoubles) {
  Geometry g{.width = 1.5, .top = -0.0};
  EXPECT_EQ(recordToJson(g).dump(), R"({"width":1.5,"top":-0.0})");
  EXPECT_EQ(recordFromJson<Geometry>(recordToJson(g)), g);
  EXPECT_EQ(recordFromJson<Geometry>(Json::parse(R"({"width":2})")).width, 2.0);
  EXPECT_EQ(g.toString(), "Geometry(width: 1.5, top: -0.0)");
}

TEST(ParseJson, RefusesDocumentsNestedDeeperThanTheLimitBeforeBuildingThem) {
  using korvel::testing::nestedLists;
  std::string objects;
  for (std::size_t i = 0; i < kMaxNestingDepth; ++i) objects += R"({"a":)";
  objects += "1" + std::string(kMaxNestingDepth, '}');
  struct Case {
    const char* name;
    std::string text;
    bool reads;
  };
  const Case cases[] = {
      {"lists at the limit", nestedLists(kMaxNestingDepth, "1"), true},
      {"maps at the limit", objects, true},
      {"brackets in texts do not nest",
       nestedLists(2, '"' + std::string(1000, '[') + R"(\")" + std::string(1000, '{') + '"'), true},
      {"lists one over", nestedLists(kMaxNestingDepth + 1), false},
      {"a map around lists at the limit", R"({"k":)" + nestedLists(kMaxNestingDepth) + "}", false},
      {"far over", nestedLists(100'000), false},
      {"far over and never closed", std::string(100'000, '['), false},
      {"far over after a text", R"(["\\",)" + std::string(100'000, '{'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseJson(c.text, false).is_discarded(), !c.reads);
    EXPECT_EQ(parseJson<nlohmann::json>(c.text, false).is_discarded(), !c.reads);
    if (c.reads) {
      EXPECT_EQ(parseJson(c.text), Json::parse(c.text));
      continue;
    }
    try {
      (void)parseJson(c.text);
      ADD_FAILURE() << "read";
    } catch (const Json::parse_error& e) {
      EXPECT_NE(std::string(e.what()).find("nested deeper than 512 levels"), std::string::npos) << e.what();
    }
  }
  // What is not JSON stays the parser's to report.
  EXPECT_THROW((void)parseJson("[1,"), Json::parse_error);
  EXPECT_TRUE(parseJson("\"open", false).is_discarded());
}

// A number beyond the range of a double is text that is not read, like any other: a parse
// error that says where, never the library's range error, which callers do not expect.
TEST(JsonParse, NumbersBeyondADoubleAreParseErrors) {
  for (const std::string text : {"1e400", "[1, -1e400]", R"({"a": {"b": 2e999}})"}) {
    SCOPED_TRACE(text);
    try {
      (void)parseJson(text);
      ADD_FAILURE() << "read";
    } catch (const Json::parse_error& e) {
      EXPECT_NE(std::string(e.what()).find("number overflow parsing"), std::string::npos) << e.what();
      // At the number's end.
      EXPECT_GE(e.byte, text.find('e') + 4) << e.what();
      EXPECT_LE(e.byte, text.find('e') + 5) << e.what();
    }
    EXPECT_THROW((void)parseJson<nlohmann::json>(text), nlohmann::json::parse_error);
    EXPECT_TRUE(parseJson(text, false).is_discarded());
  }
}

TEST(AnyValueTest, DeepEqualityIgnoresObjectKeyOrder) {
  AnyValue a(Json::parse(R"({"x":1,"y":[1,2,{"z":true}]})"));
  AnyValue b(Json::parse(R"({"y":[1,2.0,{"z":true}],"x":1.0})"));
  AnyValue c(Json::parse(R"({"y":[2,1,{"z":true}],"x":1})"));
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.contentHash(), b.contentHash());
  EXPECT_NE(a, c);
  EXPECT_NE(AnyValue(), AnyValue(Json::object()));
}

}  // namespace
}  // namespace korvel::records
