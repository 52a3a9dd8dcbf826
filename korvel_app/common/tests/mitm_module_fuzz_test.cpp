// Mutated published modules of every dialect through the module parser: each reads into a
// module or fails with the YAML reader's error (a structured override past the reader's caps),
// never with another exception, a crash or a hang.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/common/mitm_module_parser.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/testsupport/fuzz.h"

namespace korvel::common::mitm_module_fuzz {
namespace {

using korvel::testing::FuzzInput;
using korvel::testing::FuzzMutator;

constexpr std::uint32_t kSeed = 119;
constexpr std::size_t kMutations = 400;
constexpr std::size_t kMaxBytes = 128 * 1024;

void fuzzModules(std::vector<korvel::testing::FuzzKind> kinds, std::size_t mutations) {
  const auto fixtures = korvel::testing::readFuzzFixtures(
      korvel::testing::fuzzFixturesDir(KORVEL_FIXTURES_DIR) / "rewrite-modules",
      {"app2smile-tieba.sgmodule", "app2smile-tieba.stoverride", "ddgksf2013-Adblock.sgmodule", "fmz200-weibo.module",
       "fmz200-weibo.plugin", "fmz200-weibo.snippet"});
  if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures";
  const FuzzMutator mutator(fixtures, kSeed, kMaxBytes, std::move(kinds));
  const StringMap values = std::vector<std::pair<std::string, std::string>>{{"a", "{b}"}, {"f", "false"}};
  korvel::testing::forEachFuzzInput(mutator, mutations, "modules", [&](const FuzzInput& input) {
    return korvel::testing::untypedFailureOf<models::YamlError>([&] { parseMitmModule(input.bytes, values); });
  });
}

TEST(MitmModuleFuzz, MutatedModulesParseOrFailWithTheReadersError) { fuzzModules({}, kMutations); }

// Aliases that expand far past the text, and numbers past a double: a bound of the reader's or
// its error, whichever bound applies, never an untyped failure or unbounded growth.
TEST(MitmModuleFuzz, AliasBombsAndHugeNumbersParseOrFailWithTheReadersError) {
  using korvel::testing::FuzzKind;
  fuzzModules({FuzzKind::aliasBomb, FuzzKind::hugeNumbers}, kMutations / 4);
}

}  // namespace
}  // namespace korvel::common::mitm_module_fuzz
