#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/records/json.h"

namespace korvel::records {
namespace {

// The library's own ordered map, which scans its entries for every key, is the reference:
// the index must change nothing that can be seen.
using Reference = nlohmann::ordered_json;

std::string keyOf(std::size_t i) { return "k" + std::to_string(i); }

// Both documents hold the same entries in the same order, and every key of the pool is found
// (or missed) alike.
void expectSame(const Json& j, const Reference& r, std::size_t pool) {
  ASSERT_EQ(j.dump(), r.dump());
  for (std::size_t i = 0; i < pool; ++i) {
    const std::string key = keyOf(i);
    ASSERT_EQ(j.contains(key), r.contains(key)) << key;
    ASSERT_EQ(j.count(key), r.count(key)) << key;
    if (r.contains(key)) {
      ASSERT_EQ(j.at(key).dump(), r.at(key).dump()) << key;
      ASSERT_EQ(j.find(key).key(), key);
    } else {
      ASSERT_EQ(j.find(key), j.end()) << key;
    }
  }
}

// Random edits, in a fixed order, of objects that grow past the index's threshold and shrink
// below it again: set, erase by key, by position and by range, append and drop the last,
// copy, move, clear.
TEST(OrderedIndexMap, EditsAsTheScanningMapDoes) {
  std::mt19937 random(119);
  constexpr std::size_t kPool = 300;
  Json j = Json::object();
  Reference r = Reference::object();
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    const std::size_t op = pick(100);
    if (op < 55) {
      const std::string key = keyOf(pick(kPool));
      j[key] = step;
      r[key] = step;
    } else if (op < 70) {
      const std::string key = keyOf(pick(kPool));
      ASSERT_EQ(j.erase(key), r.erase(key));
    } else if (op < 78 && !r.empty()) {
      const auto at = static_cast<std::ptrdiff_t>(pick(r.size()));
      j.erase(std::next(j.begin(), at));
      r.erase(std::next(r.begin(), at));
    } else if (op < 81 && r.size() > 2) {
      const auto from = static_cast<std::ptrdiff_t>(pick(r.size() / 2));
      const auto to = from + static_cast<std::ptrdiff_t>(pick(r.size() / 2));
      j.erase(std::next(j.begin(), from), std::next(j.begin(), to));
      r.erase(std::next(r.begin(), from), std::next(r.begin(), to));
    } else if (op < 88 && !r.empty()) {
      j.get_ref<Json::object_t&>().pop_back();
      r.get_ref<Reference::object_t&>().pop_back();
    } else if (op < 94) {
      // A key known to be new goes on without a lookup.
      const std::string key = keyOf(kPool + static_cast<std::size_t>(step));
      j.get_ref<Json::object_t&>().emplace_back(key, Json(step));
      r.get_ref<Reference::object_t&>().emplace_back(key, Reference(step));
      expectSame(j, r, kPool + static_cast<std::size_t>(step) + 1);
      j.erase(key);
      r.erase(key);
    } else if (op < 97) {
      // A copy is on its own: editing it leaves the original as it was.
      Json copy = j;
      copy[keyOf(pick(kPool))] = "copy";
      copy.erase(keyOf(pick(kPool)));
      expectSame(j, r, kPool);
      Json moved = std::move(copy);
      j = std::move(moved);
      r = Reference::parse(j.dump());
    } else if (op < 98) {
      j.clear();
      r.clear();
    } else {
      Json other = Json::object();
      for (int k = 0; k < 20; ++k) other[keyOf(pick(kPool))] = -k;
      j.update(other);
      r.update(Reference::parse(other.dump()));
    }
    expectSame(j, r, kPool);
  }
}

TEST(OrderedIndexMap, ReadsLargeObjectsInOrderWithTheLaterOfRepeatedKeys) {
  std::string text = "{";
  constexpr std::size_t kKeys = 20'000;
  for (std::size_t i = 0; i < kKeys; ++i) text += '"' + keyOf(i) + "\":" + std::to_string(i) + ',';
  // Repeated keys keep their first place and take the later value, as the scanning map reads them.
  text += "\"k5\":\"again\",\"k19999\":null}";
  const Json j = parseJson(text);
  const Reference r = Reference::parse(text);
  ASSERT_EQ(j.size(), kKeys);
  EXPECT_EQ(j.dump(), r.dump());
  EXPECT_EQ(j.at("k5"), "again");
  EXPECT_TRUE(j.at("k19999").is_null());
  std::size_t i = 0;
  for (const auto& [key, value] : j.items()) ASSERT_EQ(key, keyOf(i++));
  // Any text type finds a key.
  EXPECT_EQ(j.at(std::string_view("k7")), 7);
  EXPECT_EQ(j.find("k8").value(), 8);
  // A document made from a list of entries is found by key too, and equal whatever its size.
  Json built(j.begin(), j.end());
  EXPECT_EQ(built, j);
  EXPECT_EQ(built.at("k12345"), 12345);
  EXPECT_NE(built, Json::parse(R"({"k0":0})"));
}

// Counts the copies made of it; moving it is free and never throws.
struct Counted {
  static inline int copies = 0;
  int value = 0;
  Counted() = default;
  explicit Counted(int v) : value(v) {}
  Counted(const Counted& other) : value(other.value) { ++copies; }
  Counted& operator=(const Counted& other) {
    value = other.value;
    ++copies;
    return *this;
  }
  Counted(Counted&&) noexcept = default;
  Counted& operator=(Counted&&) noexcept = default;
};

TEST(OrderedIndexMap, GrowsWithoutCopyingItsValues) {
  using Map = OrderedIndexMap<std::string, Counted>;
  struct Case {
    const char* name;
    void (*add)(Map&, int);
  };
  const Case cases[] = {
      {"by key", [](Map& m, int i) { m[keyOf(std::size_t(i))].value = i; }},
      {"appended", [](Map& m, int i) { m.emplace_back(keyOf(std::size_t(i)), Counted(i)); }},
      {"reserved for", [](Map& m, int i) {
         m.reserve(m.size() * 3 + 1);
         m.emplace(keyOf(std::size_t(i)), Counted(i));
       }},
  };
  for (const Case& c : cases) {
    Map map;
    Counted::copies = 0;
    for (int i = 0; i < 1000; ++i) c.add(map, i);
    EXPECT_EQ(Counted::copies, 0) << c.name;
    ASSERT_EQ(map.size(), 1000u) << c.name;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(map.at(keyOf(std::size_t(i))).value, i) << c.name;
  }
}

TEST(OrderedIndexMap, AnEntryMadeFromAnotherKeepsItsValueWhenTheMapGrows) {
  OrderedIndexMap<std::string, std::string> map;
  map.emplace(keyOf(1), std::string(40, 'v'));
  // Full each time it doubles: then the new entry's value is read from an entry that moves.
  for (std::size_t i = 1; i < 64; ++i) map.emplace(keyOf(i + 1), map.at(keyOf(i)));
  for (std::size_t i = 1; i <= 64; ++i) ASSERT_EQ(map.at(keyOf(i)), std::string(40, 'v')) << i;
}

}  // namespace
}  // namespace korvel::records
