#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/models/lenient.h"
#include "korvel_app/models/tests/damage_log.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

struct Inner {
  bool on = false;
  std::int64_t count = 1;
  KORVEL_RECORD(Inner, on, count)
  static Inner fromJson(const Json& j) { return records::recordFromJson<Inner>(j); }
};

// A record that repairs its `inner` section itself, as the patch does with its sections.
struct Outer {
  Inner inner;
  std::string name;
  KORVEL_RECORD(Outer, inner, name)
  static Outer fromJson(const Json& j) {
    if (!j.is_object()) records::detail::throwTypeError("Map", j);
    Outer outer;
    if (auto it = j.find("inner"); it != j.end())
      outer.inner = decodeDiscardingDamaged(Inner::fromJson, *it, "inner section");
    if (auto it = j.find("name"); it != j.end()) outer.name = records::decodeValue<std::string>(*it);
    return outer;
  }
};

Outer readOuter(const char* json) { return decodeDiscardingDamaged(Outer::fromJson, Json::parse(json), "outer"); }

TEST(DecodeDiscardingDamaged, OneLinePerDamagedDocument) {
  struct Case {
    const char* json;
    Outer expected;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {R"({"inner": {"on": true}, "name": "n"})", Outer{.inner = {.on = true}, .name = "n"}, {}},
      // Repaired inside, sound outside: the inner decoding reports.
      {R"({"inner": {"on": 1, "count": 4}, "name": "n"})", Outer{.inner = {.count = 4}, .name = "n"},
       {"Discarded damaged inner section values on: on: type 'int' is not a subtype of type 'bool'"}},
      // Damaged on both levels: only the outermost decoding reports.
      {R"({"inner": {"on": 1, "count": 4}, "name": 5})", Outer{.inner = {.count = 4}},
       {"Discarded damaged outer values name: type 'int' is not a subtype of type 'String'"}},
      {R"([1, 2])", Outer{}, {"Discarded damaged outer values : type 'List' is not a subtype of type 'Map'"}},
  };
  for (const auto& c : cases) {
    testing::DamageLog log;
    EXPECT_EQ(readOuter(c.json), c.expected) << c.json;
    EXPECT_EQ(log.lines(), c.lines) << c.json;
  }
}

struct Holder {
  List<Inner> items;
  KORVEL_RECORD(Holder, items)
};

TEST(DecodeDiscardingDamaged, ListElementsAreJudgedInPlace) {
  testing::DamageLog log;
  const auto holder = decodeDiscardingDamaged(
      [](const Json& j) { return records::recordFromJson<Holder>(j); },
      Json::parse(R"({"items": [{"count": 1}, {"count": "2"}, {"count": 3}]})"), "holder");
  ASSERT_EQ(holder.items.size(), 2u);
  EXPECT_EQ(holder.items[1].count, 3);
  ASSERT_EQ(log.lines().size(), 1u);
  // An element that stays unreadable once pruned is dropped whole, under its own path.
  EXPECT_EQ(log.lines()[0], "Discarded damaged holder values items[1]: items.[1].count: type 'String' is not a "
                            "subtype of type 'int'");
}

TEST(DecodeDiscardingDamaged, WithoutASinkWarningsGoToStandardError) {
  const auto previous = setDamageWarningSink(nullptr);
  ::testing::internal::CaptureStderr();
  warnDamaged("Discarded damaged x values y: z");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Discarded damaged x values y: z\n");
  setDamageWarningSink(previous);
}

}  // namespace
}  // namespace korvel::models
