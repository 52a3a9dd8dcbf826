#include "platform/base/strings.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace korvel {
namespace {

TEST(Trimmed, DropsAsciiWhiteSpaceAtBothEndsOnly) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},
      {" \t\r\n\f\v", ""},
      {"word", "word"},
      {"  two words \n", "two words"},
      {"\tinner\t tab\r\n", "inner\t tab"},
      {"\xC2\xA0nbsp", "\xC2\xA0nbsp"},  // not ASCII white space: bytes are kept
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(trimmed(text), expected) << text;
  static_assert(trimmed("  x ") == "x");
}

}  // namespace
}  // namespace korvel
