#include "platform/http/redacted_url.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace korvel::http {
namespace {

TEST(RedactedUrl, HidesUserInformationAndQuery) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://sub.example.com/api/v1/client/subscribe?token=abc123", "https://sub.example.com/api/v1/client/subscribe?***"},
      {"https://user:pa55@example.com:8443/p", "https://***@example.com:8443/p"},
      {"https://me@mail.com:p%40ss@example.com/s?a=1&b=2#frag", "https://***@example.com/s?***#frag"},
      // A "@" in the path or query is not user information.
      {"https://example.com/a@b?x=y@z", "https://example.com/a@b?***"},
      {"https://example.com/plain", "https://example.com/plain"},
      {"https://example.com/?", "https://example.com/?***"},
      {"http://u:p@host", "http://***@host"},
      // Not a URL at all: still no secret.
      {"not a url ?secret=1", "not a url ?***"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(redactedUrl(url), shown) << url;
  EXPECT_EQ(redactedUrl(QUrl(QStringLiteral("https://u:secret@h.example/x?k=v"))), "https://***@h.example/x?***");
}

}  // namespace
}  // namespace korvel::http
