// Mutated subscriptions through the core's reading of a profile: the application's reader, the
// sections' shapes and the typed profile, and the same through "config.validate" on a file.
// Each input ends in a profile or in the reader's or the profile's own error.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <filesystem>
#include <string>
#include <vector>

#include "korvel_app/models/yaml_read.h"
#include "outside/core/config_methods.h"
#include "outside/core/profile.h"
#include "platform/testsupport/fuzz.h"

namespace korvel::outside::profile_fuzz {
namespace {

using korvel::testing::FuzzInput;
using korvel::testing::FuzzMutator;
using korvel::testing::untypedFailureOf;

constexpr std::uint32_t kSeed = 119;
constexpr std::size_t kMutations = 300;
constexpr std::size_t kMaxBytes = 256 * 1024;

std::vector<std::string> profileFixtures() {
  return korvel::testing::readFuzzFixtures(
      korvel::testing::fuzzFixturesDir(KORVEL_FIXTURES_DIR) / "clash-configs",
      {"metacubex-docs-example-text.yaml", "clash-meta-docs-config-2023-01.yaml", "mihomo-docs-config.yaml"});
}

// The typed road; an empty string when it ends in a profile or a typed error.
std::string readProfile(const QByteArray& text) {
  bool yaml = false;
  std::string failure = untypedFailureOf<models::YamlError>([&] {
    models::readYaml(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    yaml = true;
  });
  // Past the application's reader only what it reads.
  if (!yaml) return failure;
  failure = untypedFailureOf<ProfileError>(
      [&] { Profile::fromDocument(configurationDocument(text, QStringLiteral("profile"))); });
  if (!failure.empty()) return failure;
  // The core's other reader of YAML, for the documents it converts.
  return untypedFailureOf<ProfileError>([&] { yamlToJson(text); });
}

void fuzzProfiles(std::vector<korvel::testing::FuzzKind> kinds, std::size_t mutations) {
  const auto fixtures = profileFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures";
  const FuzzMutator mutator(fixtures, kSeed, kMaxBytes, std::move(kinds));
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = QDir(dir.path()).filePath(QStringLiteral("profile.yaml"));
  korvel::testing::forEachFuzzInput(mutator, mutations, "profile road", [&](const FuzzInput& input) -> std::string {
    const QByteArray text = QByteArray::fromStdString(input.bytes);
    if (std::string failure = readProfile(text); !failure.empty()) return failure;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
      return "cannot write " + path.toStdString();
    file.close();
    // The method answers every document: null when it is good, else the reason as a text.
    const auto answer = answerConfigMethod(QStringLiteral("config.validate"), {{QStringLiteral("path"), path}}, {});
    if (!answer) return "config.validate gave no answer";
    if (answer->errorCode) return "config.validate failed: " + answer->errorMessage.toStdString();
    if (!answer->result.isNull() && !answer->result.isString()) return "config.validate answered neither null nor a text";
    return {};
  });
}

TEST(ProfileFuzz, MutatedProfilesBecomeProfilesOrFailWithTheirError) { fuzzProfiles({}, kMutations); }

// Aliases that expand far past the text, and numbers past a double: a bound of the reader's or
// its error, whichever bound applies, never an untyped failure or unbounded growth.
TEST(ProfileFuzz, AliasBombsAndHugeNumbersBecomeProfilesOrFailWithTheirError) {
  using korvel::testing::FuzzKind;
  fuzzProfiles({FuzzKind::aliasBomb, FuzzKind::hugeNumbers}, kMutations / 4);
}

}  // namespace
}  // namespace korvel::outside::profile_fuzz
