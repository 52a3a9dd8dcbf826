#include "platform/base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

TEST(Utf8, AcceptsWellFormedTextAndFindsTheFirstBadByte) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t firstInvalid;  // npos: valid
  };
  constexpr auto npos = std::string::npos;
  const Case cases[] = {
      {"empty", "", npos},
      {"ascii past the fast path", std::string(40, 'a') + "\n\t", npos},
      {"two, three and four bytes", "\xC3\xA9 \xE5\xAD\x97 \xF0\x9F\x98\x80", npos},
      {"highest code point", "\xF4\x8F\xBF\xBF", npos},
      {"noncharacter and byte order mark", "\xEF\xBF\xBE\xEF\xBB\xBF", npos},
      {"a zero byte", std::string("a\0b", 3), npos},
      {"overlong two bytes", "ab\xC0\x80", 2},
      {"overlong three bytes", "\xE0\x80\xAF", 0},
      {"overlong four bytes", "\xF0\x80\x80\xAF", 0},
      {"high surrogate", "x\xED\xA0\x80", 1},
      {"low surrogate", "\xED\xBF\xBF", 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0},
      {"lead byte F5", "\xF5\x80\x80\x80", 0},
      {"truncated at the end", "abc\xE2\x82", 3},
      {"truncated before ASCII", "\xE2\x82z", 0},
      {"lone continuation byte", std::string(20, 'a') + "\x80", 20},
      {"byte FF", "\xFF", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isValidUtf8(c.text), c.firstInvalid == npos);
    EXPECT_EQ(firstInvalidUtf8(c.text), c.firstInvalid == npos ? c.text.size() : c.firstInvalid);
  }
}

}  // namespace
}  // namespace korvel
