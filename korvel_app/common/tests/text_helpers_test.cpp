#include <gtest/gtest.h>

#include <QString>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "korvel_app/common/text_helpers.h"

namespace {

using korvel::common::firstNonBlank;
using korvel::common::uniqueLabel;

struct FirstNonBlankCase {
  const char* name;
  std::optional<std::string_view> value;
  std::vector<std::optional<std::string_view>> fallbacks;
  std::string expected;
};
void PrintTo(const FirstNonBlankCase& c, std::ostream* os) { *os << c.name; }

class FirstNonBlank : public ::testing::TestWithParam<FirstNonBlankCase> {};

TEST_P(FirstNonBlank, TakesTheFirstUsableTextTrimmed) {
  const FirstNonBlankCase& c = GetParam();
  EXPECT_EQ(firstNonBlank(c.value, c.fallbacks), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    TextHelpers, FirstNonBlank,
    ::testing::Values(FirstNonBlankCase{"ValueTrimmed", "  a \n", {"b"}, "a"},
                      FirstNonBlankCase{"BlankValueFallsBack", " \t", {"", "  b  "}, "b"},
                      FirstNonBlankCase{"AbsentValueAndFallbacksSkipped", std::nullopt, {std::nullopt, "c"}, "c"},
                      FirstNonBlankCase{"UnicodeSpaceIsBlank", "\u3000\u00a0", {"d"}, "d"},
                      FirstNonBlankCase{"NothingUsable", "  ", {std::nullopt, " "}, ""},
                      FirstNonBlankCase{"NoFallbacks", std::nullopt, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct UniqueLabelCase {
  const char* name;
  std::string text;
  std::optional<std::string> fallback;
  std::set<std::string> taken;
  std::string expected;
};
void PrintTo(const UniqueLabelCase& c, std::ostream* os) { *os << c.name; }

class UniqueLabel : public ::testing::TestWithParam<UniqueLabelCase> {};

TEST_P(UniqueLabel, FindsTheFirstFreeLabel) {
  const UniqueLabelCase& c = GetParam();
  std::optional<std::string_view> fallback;
  if (c.fallback) fallback = *c.fallback;
  const std::string label = uniqueLabel(c.text, fallback, [&](const std::string& l) { return c.taken.count(l) > 0; });
  EXPECT_EQ(label, c.expected);
  EXPECT_LE(QString::fromStdString(label).size(), korvel::common::kMaxLabelLength);
}

const std::string k64 = std::string(64, 'x');
const std::string k70 = std::string(70, 'y');
// 63 ASCII characters and one character outside the basic plane (two UTF-16 units).
const std::string kSplitPair = std::string(63, 'p') + "\U0001F600";

INSTANTIATE_TEST_SUITE_P(
    TextHelpers, UniqueLabel,
    ::testing::Values(
        UniqueLabelCase{"FreeLabelKept", "  Home ", std::nullopt, {}, "Home"},
        UniqueLabelCase{"TakenGetsFirstCounter", "Home", std::nullopt, {"Home"}, "Home(1)"},
        UniqueLabelCase{"CounterSkipsTakenOnes", "Home", std::nullopt, {"Home", "Home(1)", "Home(2)"}, "Home(3)"},
        UniqueLabelCase{"ExistingCounterContinues", "Home (2)", std::nullopt, {"Home (2)"}, "Home (3)"},
        UniqueLabelCase{"BlankTextTakesFallback", "   ", "Profile", {}, "Profile"},
        UniqueLabelCase{"LongLabelCut", k70, std::nullopt, {}, std::string(64, 'y')},
        UniqueLabelCase{"FullLengthLabelMakesRoomForCounter", k64, std::nullopt, {k64}, std::string(61, 'x') + "(1)"},
        UniqueLabelCase{"NineDigitCounterGrows", "Home(999999999)", std::nullopt, {"Home(999999999)"},
                        "Home(1000000000)"},
        UniqueLabelCase{"CutKeepsSurrogatePairsWhole", kSplitPair, std::nullopt, {}, std::string(63, 'p')},
        UniqueLabelCase{"CounterCutKeepsSurrogatePairsWhole", kSplitPair.substr(0, 60) + "\U0001F600", std::nullopt,
                        {kSplitPair.substr(0, 60) + "\U0001F600"}, std::string(60, 'p') + "(1)"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
