#include "korvel_app/models/digest.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "korvel_app/models/secure_random.h"

namespace korvel::models {
namespace {

TEST(Digest, KnownVectors) {
  const std::string million(1'000'000, 'a');
  struct Case {
    std::string_view bytes;
    const char* md5;
    const char* sha256;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string_view("a\0b", 3), "70350f6027bce3713f6b76473084309b",
       "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
      {million, "7707d6ae4e027c70eea2a935c2296f21", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(md5Hex(c.bytes), c.md5) << c.bytes.size();
    EXPECT_EQ(sha256Hex(c.bytes), c.sha256) << c.bytes.size();
  }
}

TEST(SecureRandom, FillsLongRequestsAndDrawsFromTheAlphabet) {
  const std::vector<unsigned char> bytes = detail::secureRandomBytes(100'000);
  ASSERT_EQ(bytes.size(), 100'000u);
  // A source that left the buffer unfilled would leave it zero.
  EXPECT_GT(std::count(bytes.begin(), bytes.end(), 0), 0);
  EXPECT_LT(std::count(bytes.begin(), bytes.end(), 0), 1'000);
  EXPECT_TRUE(detail::secureRandomBytes(0).empty());
  const std::string text = secureRandomString(64);
  EXPECT_EQ(text.size(), 64u);
  EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
            std::string::npos);
  EXPECT_NE(secureRandomString(64), text);
}

}  // namespace
}  // namespace korvel::models
