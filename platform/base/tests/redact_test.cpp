#include "platform/base/redact.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

// Texts as parsers, proxies, servers and hosts put them in errors and log lines: what is secret
// goes, where and what went wrong stays.
TEST(RedactedText, HidesTheSecretsOfOutsideTextAndKeepsWhereAndWhat) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      // A parser's message quoting its input line.
      {"yaml: line 4, column 9: could not find expected ':' near 'password: hunter2'",
       "yaml: line 4, column 9: could not find expected ':' near 'password: ***'"},
      {"line 7: bad indentation of a mapping entry\n  uuid: 0a1b2c3d-4e5f\n  port: 443",
       "line 7: bad indentation of a mapping entry\n  uuid: ***\n  port: 443"},
      // A proxy line, in flow style and as JSON with an escaped quote.
      {"proxy 2: {name: hk, type: ss, server: 1.2.3.4, port: 443, password: my pass}: unsupported cipher",
       "proxy 2: {name: hk, type: ss, server: 1.2.3.4, port: 443, password: ***}: unsupported cipher"},
      {R"(invalid proxy {"name":"a","password":"s3c\"ret","port":1})",
       R"(invalid proxy {"name":"a","password":"***","port":1})"},
      {"auth: {username: me, private-key: abc}", "auth: {username: me, private-key: ***}"},
      // A server's answer, and a form body.
      {R"(HTTP 401: {"message":"invalid token: eyJhbGciOi.x","status":401})",
       R"(HTTP 401: {"message":"invalid token: ***","status":401})"},
      {"refused: client_secret=abc123&grant_type=password", "refused: client_secret=***&grant_type=password"},
      // Addresses: a URL anywhere in the text, and the login of a bare host text.
      {"fetch https://u:p@sub.example.com/s?token=x failed", "fetch https://***@sub.example.com/s?*** failed"},
      {"(see https://h.example/p?k=v).", "(see https://h.example/p?***)."},
      {"GET https://h.example/api/v1/client/subscribe/3f9c2a7d41b6e8050c1d: HTTP 404",
       "GET https://h.example/api/v1/client/subscribe/***: HTTP 404"},
      {"cannot reach user:pa55@proxy.example.com:8080 (refused)", "cannot reach ***@proxy.example.com:8080 (refused)"},
      // Nothing secret: left as it is.
      {"yaml-cpp: error at line 3, column 10: illegal map value",
       "yaml-cpp: error at line 3, column 10: illegal map value"},
      {"the report went to bob@example.com", "the report went to bob@example.com"},
      {"name: hk, port: 443, cipher: aes-128-gcm", "name: hk, port: 443, cipher: aes-128-gcm"},
      {"password: ***", "password: ***"},
      // A bare option name in a sentence names a name; a secret's name still hides its value.
      {"Unknown DNS key: geoip", "Unknown DNS key: geoip"},
      {"login refused, wrong password: hunter2", "login refused, wrong password: ***"},
      {"proxy {name: a, key: abc}", "proxy {name: a, key: ***}"},
      {"passwords are hidden; password= ", "passwords are hidden; password= "},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(redactedText(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace korvel
