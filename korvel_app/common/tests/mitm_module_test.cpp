#include "korvel_app/common/mitm_module.h"
#include "korvel_app/common/mitm_module_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::common {
namespace {

TEST(MitmModule, RecognisesSectionHeaders) {
  EXPECT_TRUE(isHeader("  [Map Local]  ", std::string("map local")));
  EXPECT_FALSE(isHeader("[Map Local] x", std::string("map local")));
  EXPECT_TRUE(isHeader("[ Script ]"));
  EXPECT_TRUE(isHeader("[ Script ]", std::string("script")));
  EXPECT_FALSE(isHeader("[Rule]", std::string("script")));
  EXPECT_FALSE(isHeader("[]"));
  EXPECT_FALSE(isHeader("[a]b]"));
}

TEST(MitmModule, InsertsALineIntoItsSection) {
  struct Case {
    const char* label;
    std::string text;
    std::optional<std::string> expected;
  };
  const std::string line = "^x reject";
  const Case cases[] = {
      {"header of another letter case", "#!name=M\n[url rewrite]\n^a reject\n", "#!name=M\n[url rewrite]\n^a reject\n^x reject\n"},
      {"missing section in a text", "#!name=M\n[Rule]\nDOMAIN,a,REJECT\n\n\n",
       "#!name=M\n[Rule]\nDOMAIN,a,REJECT\n\n[URL Rewrite]\n^x reject\n"},
      {"empty text", "", "[URL Rewrite]\n^x reject\n"},
      {"a section of blank lines", "[URL Rewrite]\n\n  \n[Rule]\nA", "[URL Rewrite]\n^x reject\n\n  \n[Rule]\nA"},
      {"blank lines before the next section stay after it", "[URL Rewrite]\n^a reject\n\n\n[Rule]\nA",
       "[URL Rewrite]\n^a reject\n^x reject\n\n\n[Rule]\nA"},
      {"the first of two such sections", "[URL Rewrite]\n^a\n[URL Rewrite]\n^b", "[URL Rewrite]\n^a\n^x reject\n[URL Rewrite]\n^b"},
      {"a structured override", "http:\n  mitm:\n    - a.example\nrules:\n  - DOMAIN,a,REJECT\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(insertLineInModuleSection(c.text, "URL Rewrite", line), c.expected) << c.label;
}

TEST(MitmModule, StructuredOverrides) {
  EXPECT_TRUE(detectStructuredModule("tiles:\n  - name: x\n"));
  EXPECT_FALSE(detectStructuredModule("name: x\n"));                     // none of the keys
  EXPECT_FALSE(detectStructuredModule("[Rule]\nrules: x\n"));            // a section header
  EXPECT_FALSE(detectStructuredModule("rules: [unclosed\n"));            // not YAML
  EXPECT_FALSE(detectStructuredModule("- rules\n"));                     // not a map
}

}  // namespace
}  // namespace korvel::common
