#include "korvel_app/l10n/whole_plurals.h"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace korvel::l10n {
namespace {

std::unique_ptr<icu::PluralRules> icuRulesOf(const char* language) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(icu::Locale(language), status));
  if (U_FAILURE(status)) return nullptr;
  return rules;
}

std::string descriptionOf(const icu::PluralRules& rules) {
  std::string out;
  rules.getRules().toUTF8String(out);
  return out;
}

std::string categoryText(PluralCategory category) {
  static const char* const kNames[] = {"zero", "one", "two", "few", "many", "other"};
  return kNames[int(category)];
}

// The counts compared: every count to 12,000, then samples up to the largest exact whole
// double, with the round numbers where rules on millions turn.
std::vector<std::uint64_t> wholeSamples() {
  std::vector<std::uint64_t> out;
  for (std::uint64_t n = 0; n <= 12'000; ++n) out.push_back(n);
  for (std::uint64_t n = 12'001; n < 9'000'000'000'000'000ULL / 1000; n = n * 3 + 7) out.push_back(n);
  for (std::uint64_t power = 1'000; power <= 1'000'000'000'000ULL; power *= 10)
    for (std::uint64_t k : {1ULL, 2ULL, 5ULL, 11ULL, 21ULL})
      for (std::int64_t d : {-1, 0, 1}) out.push_back(k * power + std::uint64_t(d));
  return out;
}

// Whole counts take the category ICU gives them, in the application's languages (whose rules
// the reader must know) and in every other language whose rules it reads.
TEST(WholePlurals, AgreeWithIcuOnWholeCounts) {
  const std::set<std::string> required = {"en", "es", "fr", "ru", "ja", "ko", "zh"};
  std::set<std::string> languages = required;
  int count = 0;
  const icu::Locale* available = icu::Locale::getAvailableLocales(count);
  for (int i = 0; i < count; ++i) languages.insert(available[i].getLanguage());
  const std::vector<std::uint64_t> samples = wholeSamples();
  int read = 0;
  for (const std::string& language : languages) {
    SCOPED_TRACE(language);
    const auto rules = icuRulesOf(language.c_str());
    ASSERT_TRUE(rules);
    const std::string description = descriptionOf(*rules);
    const std::optional<WholePlurals> whole = WholePlurals::read(description);
    if (required.contains(language)) {
      ASSERT_TRUE(whole.has_value()) << description;
    }
    if (!whole) continue;
    ++read;
    for (std::uint64_t n : samples) {
      std::string expected;
      rules->select(double(n)).toUTF8String(expected);
      ASSERT_EQ(categoryText(whole->select(n)), expected) << n << " under " << description;
    }
  }
  EXPECT_GT(read, 100);
}

// Descriptions with a word or form the reader does not know are refused, so that the caller
// keeps to ICU; the forms it knows read as they say.
TEST(WholePlurals, ReadsKnownFormsAndRefusesOthers) {
  struct Case {
    const char* description;
    bool reads;
  };
  const Case cases[] = {
      {"one: i in 1..1 and v in 0..0; other: ", true},
      {"one: n is 1; few: n mod 10 is not 0; other: ", true},
      {"one: n = 1,3..4; many: i % 100 != 5..7 or n = 9; other: ", true},
      {"one: x in 1..1; other: ", false},
      {"some: n in 1..1; other: ", false},
      {"one: n in 4..2; other: ", false},
      {"one: n in ; other: ", false},
      {"one: ; other: ", false},
      {"one: n mod 0 in 1..1", false},
  };
  for (const Case& c : cases) EXPECT_EQ(WholePlurals::read(c.description).has_value(), c.reads) << c.description;

  const auto rules = WholePlurals::read("one: n is 1; few: n mod 10 is not 0 and n mod 10 in 1..4; "
                                        "many: n = 20,30..40 or i % 100 != 0..98; other: ");
  ASSERT_TRUE(rules.has_value());
  const std::pair<std::uint64_t, PluralCategory> expected[] = {
      {1, PluralCategory::one},   {2, PluralCategory::few},    {14, PluralCategory::few},
      {20, PluralCategory::many}, {35, PluralCategory::many},  {99, PluralCategory::many},
      {10, PluralCategory::other}, {41, PluralCategory::few},  {50, PluralCategory::other}};
  for (const auto& [n, category] : expected) EXPECT_EQ(rules->select(n), category) << n;
}

}  // namespace
}  // namespace korvel::l10n
