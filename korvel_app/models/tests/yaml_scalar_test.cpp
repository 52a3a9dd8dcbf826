#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "korvel_app/models/yaml_read.h"
#include "korvel_app/models/yaml_scalar.h"
#include "platform/records/json.h"

namespace korvel::models {
namespace {

// The line as the document reader reads it: its text when the document is a text, else nothing.
std::optional<std::string> documentText(const std::string& line) {
  try {
    const Json v = readYaml(line);
    if (v.is_string()) return v.get<std::string>();
  } catch (const YamlError&) {
  }
  return std::nullopt;
}

TEST(QuotedYamlScalar, ReadsAsTheDocumentReaderDoes) {
  const char* const lines[] = {
      // single-quoted
      "'DOMAIN,a,X'",
      "''",
      "''''",
      "'it''s ''quoted'''",
      "'a: b'",
      "'a # not a comment'",
      "'back\\slash \\n stays'",
      "'a \"double\" inside'",
      "'tab\there'",
      "'  inner spaces  '",
      "'ünï 字 😀'",
      "'a' # a comment",
      "'a'\t# a comment",
      "'a'   ",
      "'a' #",
      "'unterminated",
      "'unterminated''",
      "'a': b",
      "'a' : b",
      "'a' - b",
      // double-quoted
      "\"DOMAIN,a,X\"",
      "\"\"",
      "\"it's\"",
      "\"a\\\"b\"",
      "\"a\\\\b\"",
      "\"\\n\\t\\r\\0\\a\\b\\v\\f\\e\\ \\/\"",
      "\"a\\\tb\"",
      "\"\\x41\\u00e9\\U0001F600\"",
      "\"\\x80\\xff\\u2028\\L\\P\"",
      "\"\\uFFFD\\U0010FFFF\"",
      "\"a # not a comment\"",
      "\"a\" # a comment",
      "\"\\q\"",
      "\"\\x4\"",
      "\"\\x4g\"",
      "\"\\u12\"",
      "\"\\uD800\"",
      "\"\\U00110000\"",
      "\"a\\\"",
      "\"a\\",
      "\"unterminated",
      "\"a\": b",
  };
  for (const char* line : lines) EXPECT_EQ(readQuotedYamlScalar(line), documentText(line)) << line;
}

// Escapes, characters a stream may not hold, and what may follow the scalar, as YAML has them.
TEST(QuotedYamlScalar, FollowsYamlAtTheEdges) {
  struct Case {
    std::string line;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      // Unicode characters, in UTF-8 like every other escape.
      {"\"\\N\"", "\xC2\x85"},
      {"\"\\_\"", "\xC2\xA0"},
      // No such escape in YAML.
      {"\"\\'\"", std::nullopt},
      // Characters a YAML stream may not hold.
      {std::string("'a\x01") + "b'", std::nullopt},
      {std::string("\"a\x1B") + "b\"", std::nullopt},
      {"'a\x7F" "b'", std::nullopt},
      {"'a\xC2\x80" "b'", std::nullopt},
      {"'a\xC2\x9F" "b'", std::nullopt},
      {"'a\rb'", std::nullopt},
      {"'a' # comment \x01", std::nullopt},
      // More after the scalar than a comment.
      {"'a' b", std::nullopt},
      {"'a' 'b'", std::nullopt},
      {"'a', 'b'", std::nullopt},
      {"'a' [b]", std::nullopt},
      {"'a'#b", std::nullopt},
      {"\"a\"b", std::nullopt},
      {"\"a\" \"b\"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(readQuotedYamlScalar(c.line), c.expected) << c.line;
  EXPECT_EQ(readQuotedYamlScalar("'a\xC2\x85" "b'"), "a\xC2\x85" "b");  // NEL is printable
}

TEST(QuotedYamlScalar, LeavesWhatIsNotQuoted) {
  for (const char* line : {"", "a", " 'a'", "a'b'", "- 'a'"}) EXPECT_EQ(readQuotedYamlScalar(line), std::nullopt) << line;
}

}  // namespace
}  // namespace korvel::models
