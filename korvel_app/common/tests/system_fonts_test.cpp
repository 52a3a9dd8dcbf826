#include "korvel_app/common/system_fonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "platform/testsupport/event_loop.h"

namespace korvel::common {
namespace {

using Names = std::vector<std::string>;

TEST(NormalizeFontFamilies, CleansDeduplicatesWithoutCaseAndSortsWithoutCase) {
  struct Case {
    const char* what;
    Names input;
    Names expected;
  };
  const Case cases[] = {
      {"hidden system families go", {".SF NS", "Menlo", ".AppleSystemUIFont"}, {"Menlo"}},
      {"the first spelling stays, trimmed", {"  Helvetica Neue ", "helvetica neue", "HELVETICA NEUE"}, {"Helvetica Neue"}},
      {"order ignores case", {"Zapfino", "arial", "Baskerville", "avenir"}, {"arial", "avenir", "Baskerville", "Zapfino"}},
      {"blank names go", {"", "   ", "Futura"}, {"Futura"}},
      {"a leading dot after trimming goes", {"  .Hidden"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(normalizeFontFamilies(c.input), c.expected) << c.what;
}

// A catalogue of three names whose second one cannot be read.
struct FailingCatalogue {
  static inline int released = 0;
  static inline int list = 0;
  static detail::FontCatalogue make() {
    return {
        .copyFamilyNames = []() -> void* { return &list; },
        .count = [](void*) -> std::ptrdiff_t { return 3; },
        .nameAt = [](void*, std::ptrdiff_t index) -> const char* {
          if (index == 1) throw std::runtime_error("unreadable name");
          return "Menlo";
        },
        .release = [](void* l) {
          EXPECT_EQ(l, &list);
          ++released;
        },
    };
  }
};

TEST(SystemFontFamilies, AFailureInsideTheWalkStillReleasesTheList) {
  FailingCatalogue::released = 0;
  EXPECT_THROW(detail::readFontFamilies(FailingCatalogue::make()), std::runtime_error);
  EXPECT_EQ(FailingCatalogue::released, 1);
}

TEST(SystemFontFamilies, TheSystemCatalogueListsTheInstalledFamiliesNormalized) {
  const Names families = korvel::testing::runUntilComplete(systemFontFamiliesReader()());
  // The screenshots' family is installed on every machine the tests run on.
  EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
  EXPECT_EQ(normalizeFontFamilies(families), families);
}

TEST(SystemFontFamilies, TheReaderIsReplaceable) {
  FontFamiliesReader saved = systemFontFamiliesReader();
  systemFontFamiliesReader() = []() -> QCoro::Task<Names> { co_return Names{"Only"}; };
  EXPECT_EQ(korvel::testing::runUntilComplete(systemFontFamiliesReader()()), Names{"Only"});
  systemFontFamiliesReader() = std::move(saved);
}

}  // namespace
}  // namespace korvel::common
