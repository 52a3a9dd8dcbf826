#include "platform/http/redacted_url.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace korvel::http {
namespace {

TEST(RedactedUrl, HidesUserInformationQueryAndTokensInThePath) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://sub.example.com/api/v1/client/subscribe?token=abc123", "https://sub.example.com/api/v1/client/subscribe?***"},
      {"https://user:pa55@example.com:8443/p", "https://***@example.com:8443/p"},
      {"https://me@mail.com:p%40ss@example.com/s?a=1&b=2#frag", "https://***@example.com/s?***#frag"},
      // A "@" in the path or query is not user information.
      {"https://example.com/a@b?x=y@z", "https://example.com/a@b?***"},
      {"https://example.com/plain", "https://example.com/plain"},
      {"https://example.com/?", "https://example.com/?***"},
      {"http://u:p@host", "http://***@host"},
      // A token in the path: a segment that reads as a generated key, or the one after a
      // segment that names a token; words, file names and versions stay.
      {"https://h.example/api/v1/client/subscribe/3f9c2a7d41b6e8050c1d",
       "https://h.example/api/v1/client/subscribe/***"},
      {"https://h.example/s/Ab9x", "https://h.example/s/***"},
      {"https://h.example/sub/Ab9x/clash?flag=1#n", "https://h.example/sub/***/clash?***#n"},
      {"https://h.example/link/0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d/", "https://h.example/link/***/"},
      {"https://h.example/x/aGVsbG8gd29ybGQ0Mg==", "https://h.example/x/***"},
      {"https://github.com/org/repo/releases/download/v1.2.3/Vornix-1.2.3-macos-arm64.dmg",
       "https://github.com/org/repo/releases/download/v1.2.3/Vornix-1.2.3-macos-arm64.dmg"},
      {"https://h.example/files/clash-config-for-windows", "https://h.example/files/clash-config-for-windows"},
      {"https://h.example/api/v1/passport/auth/login", "https://h.example/api/v1/passport/auth/login"},
      {"trojan://pw@h.example:443/s/Ab9x#hk", "trojan://***@h.example:443/s/***#hk"},
      // Not a URL at all: still no secret.
      {"not a url ?secret=1", "not a url ?***"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(redactedUrl(url), shown) << url;
  EXPECT_EQ(redactedUrl(QUrl(QStringLiteral("https://u:secret@h.example/x?k=v"))), "https://***@h.example/x?***");
}

}  // namespace
}  // namespace korvel::http
