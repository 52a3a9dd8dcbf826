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
#include <typeinfo>
#include <vector>

#include "korvel_app/models/yaml_read.h"
#include "outside/core/config_methods.h"
#include "outside/core/profile.h"
#include "platform/testsupport/fuzz.h"

namespace korvel::outside::profile_fuzz {
namespace {

using korvel::testing::FuzzMutator;
using korvel::testing::fuzzTrace;
using korvel::testing::FuzzWatchdog;

constexpr std::uint32_t kSeed = 119;
constexpr std::size_t kMutations = 300;
constexpr std::size_t kMaxBytes = 256 * 1024;

std::vector<std::string> profileFixtures() {
  return korvel::testing::readFuzzFixtures(
      korvel::testing::fuzzFixturesDir(KORVEL_FIXTURES_DIR) / "clash-configs",
      {"metacubex-docs-example-text.yaml", "clash-meta-docs-config-2023-01.yaml", "mihomo-docs-config.yaml"});
}

std::string untyped(const std::exception& e) { return std::string("untyped ") + typeid(e).name() + ": " + e.what(); }

// The typed road; an empty string when it ends in a profile or a typed error.
std::string readProfile(const QByteArray& text) {
  try {
    models::readYaml(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
  } catch (const models::YamlError&) {
    return {};
  } catch (const std::exception& e) {
    return untyped(e);
  }
  try {
    Profile::fromDocument(configurationDocument(text, QStringLiteral("profile")));
  } catch (const ProfileError&) {
  } catch (const std::exception& e) {
    return untyped(e);
  }
  // The core's other reader of YAML, for the documents it converts.
  try {
    yamlToJson(text);
  } catch (const ProfileError&) {
  } catch (const std::exception& e) {
    return untyped(e);
  }
  return {};
}

void fuzzProfiles(std::vector<korvel::testing::FuzzKind> kinds, std::size_t mutations) {
  const auto fixtures = profileFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures";
  const FuzzMutator mutator(fixtures, kSeed, kMaxBytes, std::move(kinds));
  FuzzWatchdog watchdog("profile road");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = QDir(dir.path()).filePath(QStringLiteral("profile.yaml"));
  for (std::size_t i = 0; i < mutations; ++i) {
    watchdog.start(kSeed, i);
    const auto input = mutator.input(i);
    const QByteArray text = QByteArray::fromStdString(input.bytes);
    EXPECT_EQ(readProfile(text), "") << fuzzTrace(mutator, i, input);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), text.size());
    file.close();
    // The method answers every document: null when it is good, else the reason as a text.
    const auto answer = answerConfigMethod(QStringLiteral("config.validate"), {{QStringLiteral("path"), path}}, {});
    ASSERT_TRUE(answer.has_value()) << fuzzTrace(mutator, i, input);
    EXPECT_FALSE(answer->errorCode) << answer->errorMessage.toStdString() << "; " << fuzzTrace(mutator, i, input);
    EXPECT_TRUE(answer->result.isNull() || answer->result.isString()) << fuzzTrace(mutator, i, input);
  }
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
