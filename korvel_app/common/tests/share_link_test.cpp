#include "korvel_app/common/share_link.h"

#include <gtest/gtest.h>

namespace {

using korvel::common::isShareLinkText;

TEST(ShareLink, OneLineWithAKnownSchemeAndSomethingAfterIt) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"ss://YWVzOnBhc3M@hk.example:8388#hk", true},
      {"VMESS://eyJhZGQiOiJ4In0=", true},  // the scheme in any case
      {"hy2+realm://x", true},
      {"socks5h://u:p@host:1080", true},
      {"trojan://", false},                  // nothing after "://"
      {"ss://a\nss://b", false},             // two links on two lines
      {"://abc", false},                     // no scheme
      {"https://sub.example/link", false},   // a web address
      {"ss:/missing-slash", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isShareLinkText(c.text), c.expected) << c.text;
}

}  // namespace
