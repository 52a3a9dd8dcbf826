#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvel_app/common/indexing.h"

namespace {

using korvel::common::indexing;
using Key = std::optional<std::string>;

const std::string kSmallest = "A" + std::string(26, '0');
const std::string kLargest = "z" + std::string(26, 'z');

struct BetweenCase {
  const char* name;
  Key a;
  Key b;
  std::string expected;
};
void PrintTo(const BetweenCase& c, std::ostream* os) { *os << c.name; }

class KeyBetween : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(KeyBetween, GivesTheKeyStrictlyBetween) {
  const BetweenCase& c = GetParam();
  const std::string key = indexing().generateKeyBetween(c.a, c.b);
  EXPECT_EQ(key, c.expected);
  if (c.a) {
    EXPECT_LT(*c.a, key);
  }
  if (c.b) {
    EXPECT_LT(key, *c.b);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Indexing, KeyBetween,
    ::testing::Values(BetweenCase{"BothAbsent", std::nullopt, std::nullopt, "a0"},
                      BetweenCase{"AfterFirst", "a0", std::nullopt, "a1"},
                      BetweenCase{"BeforeFirst", std::nullopt, "a0", "Zz"},
                      BetweenCase{"BetweenNeighbours", "a0", "a1", "a0V"},
                      BetweenCase{"BetweenKeyAndItsFraction", "a0", "a0V", "a0G"},
                      BetweenCase{"AfterLastOneDigitInteger", "az", std::nullopt, "b00"},
                      BetweenCase{"AfterLastNegative", "Zz", std::nullopt, "a0"},
                      BetweenCase{"BeforeFractionalKey", std::nullopt, "a0V", "a0"},
                      BetweenCase{"NextIntegerFits", "a0", "b00", "a1"},
                      BetweenCase{"CommonPrefix", "a0V1", "a0V2", "a0V1V"},
                      BetweenCase{"NarrowGapGoesDeeper", "a0", "a01", "a00V"},
                      BetweenCase{"TakesFirstDigitOfLongerBound", "a0", "a012", "a01"},
                      BetweenCase{"BelowSmallestInteger", std::nullopt, kSmallest + "V", kSmallest + "G"},
                      BetweenCase{"AboveLargestInteger", kLargest, std::nullopt, kLargest + "V"},
                      // Decrementing would give the smallest integer, which is no key alone.
                      BetweenCase{"JustAboveSmallestInteger", std::nullopt, "A" + std::string(25, '0') + "1",
                                  kSmallest + "V"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
  const char* name;
  Key a;
  Key b;
  std::string message;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class KeyBetweenFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(KeyBetweenFailure, FailsWithItsMessage) {
  const FailureCase& c = GetParam();
  try {
    (void)indexing().generateKeyBetween(c.a, c.b);
    FAIL() << "expected a failure";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), c.message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Indexing, KeyBetweenFailure,
    ::testing::Values(
        FailureCase{"Reversed", "a1", "a0", "Second order key must be greater than the first: a1, a0"},
        FailureCase{"Equal", "a0", "a0", "Second order key must be greater than the first: a0, a0"},
        FailureCase{"TrailingZero", "a00", std::nullopt, "Invalid order key: a00"},
        FailureCase{"TrailingZeroInUpperBound", std::nullopt, "a0V0", "Invalid order key: a0V0"},
        FailureCase{"BadHead", "0", std::nullopt, "Invalid order key head: 0"},
        FailureCase{"TooShortForHead", "b0", std::nullopt, "Invalid order key: b0"},
        FailureCase{"Empty", "", std::nullopt, "Invalid order key: "},
        FailureCase{"SmallestIntegerAlone", kSmallest, std::nullopt, "Invalid order key: " + kSmallest},
        FailureCase{"CharacterOutsideDigits", "a0-", std::nullopt, "Invalid order key: a0-"},
        FailureCase{"CharacterOutsideDigitsInInteger", std::nullopt, "b-1", "Invalid order key: b-1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Indexing, FreshKeysCountUpThroughTheDigits) {
  EXPECT_EQ(indexing().generateNKeys(12),
            (std::vector<std::string>{"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "aA", "aB"}));
  const std::vector<std::string> keys = indexing().generateNKeys(64);
  ASSERT_EQ(keys.size(), 64u);
  // 62 digits: the 62nd key is the last with a one-digit integer.
  EXPECT_EQ(keys[61], "az");
  EXPECT_EQ(keys[62], "b00");
  EXPECT_EQ(keys[63], "b01");
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_TRUE(indexing().generateNKeys(0).empty());
  EXPECT_TRUE(indexing().generateNKeys(-3).empty());
}

TEST(Indexing, KeysBetweenBoundsAreAscendingAndCrowdTowardsTheLowerBound) {
  EXPECT_EQ(indexing().generateNKeysBetween("a0", "a1", 3), (std::vector<std::string>{"a08", "a0G", "a0V"}));
  EXPECT_EQ(indexing().generateNKeysBetween(std::nullopt, "a0", 3), (std::vector<std::string>{"Zx", "Zy", "Zz"}));
  EXPECT_EQ(indexing().generateNKeysBetween("a0", "a1", 1), (std::vector<std::string>{"a0V"}));
  EXPECT_EQ(indexing().generateNKeysBetween("a5", std::nullopt, 2), (std::vector<std::string>{"a6", "a7"}));
}

TEST(Indexing, RandomInsertionsKeepEveryKeyValidAndInOrder) {
  std::vector<std::string> keys = indexing().generateNKeys(3);
  std::mt19937 random(12345);
  for (int i = 0; i < 2000; ++i) {
    const std::size_t at = std::uniform_int_distribution<std::size_t>(0, keys.size())(random);
    const Key a = at == 0 ? Key() : Key(keys[at - 1]);
    const Key b = at == keys.size() ? Key() : Key(keys[at]);
    keys.insert(keys.begin() + static_cast<std::ptrdiff_t>(at), indexing().generateKeyBetween(a, b));
  }
  EXPECT_TRUE(std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<>()) == keys.end());
  // Every key is accepted again as a bound.
  for (const std::string& key : keys) EXPECT_NO_THROW((void)indexing().generateKeyBetween(key, std::nullopt));
}

TEST(Indexing, VeryLongKeysDoNotExhaustTheStack) {
  const std::string longKey = kLargest + std::string(200000, 'z');
  const std::string after = indexing().generateKeyBetween(longKey, std::nullopt);
  EXPECT_EQ(after, longKey + "V");

  const std::string low = "a0" + std::string(200000, '1');
  const std::string high = "a0" + std::string(200000, '1') + "2";
  const std::string between = indexing().generateKeyBetween(low, high);
  EXPECT_LT(low, between);
  EXPECT_LT(between, high);
}

}  // namespace
