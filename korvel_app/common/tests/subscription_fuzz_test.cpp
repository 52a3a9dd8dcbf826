// Mutated subscriptions through the download's decoding and the YAML reader: every input ends in
// a document or in the reader's own error, never in another exception, a crash or a hang.

#include <gtest/gtest.h>

#include <QByteArray>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "korvel_app/common/subscription.h"
#include "korvel_app/models/yaml_read.h"
#include "platform/testsupport/fuzz.h"

namespace korvel::common::subscription_fuzz {
namespace {

using korvel::testing::forEachFuzzInput;
using korvel::testing::FuzzInput;
using korvel::testing::FuzzMutator;

constexpr std::uint32_t kSeed = 119;
constexpr std::size_t kMutations = 400;
constexpr std::size_t kMaxBytes = 256 * 1024;

std::vector<std::string> subscriptionFixtures() {
  return korvel::testing::readFuzzFixtures(
      korvel::testing::fuzzFixturesDir(KORVEL_FIXTURES_DIR) / "clash-configs",
      {"metacubex-docs-example-text.yaml", "clash-meta-docs-config-2023-01.yaml", "mihomo-docs-config.yaml"});
}

// The decoder's own failures: a stream it cannot inflate, or one past the cap.
bool isDecodeFailure(const std::exception& e) {
  const std::string text = e.what();
  return typeid(e) == typeid(std::runtime_error) &&
         (text.starts_with("Could not decompress the subscription") || text.starts_with("The subscription is larger"));
}

// Reads a body as a download does; an empty string when it reads, else what went wrong.
std::string readBody(const QByteArray& body) {
  try {
    const QByteArray decoded = decodeSubscriptionBytes(body, kMaxBytes * 4);
    models::readYaml(std::string_view(decoded.constData(), static_cast<std::size_t>(decoded.size())));
    return {};
  } catch (const models::YamlError&) {
    return {};
  } catch (const std::exception& e) {
    if (isDecodeFailure(e)) return {};
    return korvel::testing::untypedFailure(e);
  } catch (...) {
    return "a throw of no exception type";
  }
}

TEST(SubscriptionFuzz, MutatedDocumentsReadOrFailWithTheReadersError) {
  const auto fixtures = subscriptionFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures";
  const FuzzMutator mutator(fixtures, kSeed, kMaxBytes);
  forEachFuzzInput(mutator, kMutations, "subscription reader",
                   [](const FuzzInput& input) { return readBody(QByteArray::fromStdString(input.bytes)); });
}

// Aliases that expand far past the text, and numbers past a double: a bound of the reader's or
// its error, whichever bound applies, never an untyped failure or unbounded growth.
TEST(SubscriptionFuzz, AliasBombsAndHugeNumbersReadOrFailWithTheReadersError) {
  const auto fixtures = subscriptionFixtures();
  if (fixtures.empty()) GTEST_SKIP() << "no shared fixtures";
  using korvel::testing::FuzzKind;
  const FuzzMutator mutator(fixtures, kSeed, kMaxBytes, {FuzzKind::aliasBomb, FuzzKind::hugeNumbers});
  forEachFuzzInput(mutator, kMutations / 4, "subscription reader, aliases and numbers",
                   [](const FuzzInput& input) { return readBody(QByteArray::fromStdString(input.bytes)); });
}

// The same documents compressed, the compressed stream mutated: the decoder's bounds and errors.
TEST(SubscriptionFuzz, MutatedCompressedBodiesDecodeOrFailWithTheDecodersError) {
  std::vector<std::string> compressed;
  if (subscriptionFixtures().empty()) GTEST_SKIP() << "no shared fixtures";
  for (const std::string& fixture : subscriptionFixtures()) {
    // qCompress puts a length of four bytes before a zlib stream.
    const QByteArray packed = qCompress(QByteArray::fromStdString(fixture)).mid(4);
    compressed.push_back(packed.toStdString());
  }
  using korvel::testing::FuzzKind;
  const FuzzMutator mutator(compressed, kSeed, kMaxBytes,
                            {FuzzKind::bitFlips, FuzzKind::insertBytes, FuzzKind::deleteBytes,
                             FuzzKind::duplicateChunk, FuzzKind::truncate});
  forEachFuzzInput(mutator, kMutations, "subscription decoder", [](FuzzInput& input) {
    // Keep the header, so that most inputs reach the inflater.
    if (input.bytes.size() < 2) input.bytes.resize(2);
    input.bytes[0] = 120;
    input.bytes[1] = static_cast<char>(156);
    return readBody(QByteArray::fromStdString(input.bytes));
  });
}

}  // namespace
}  // namespace korvel::common::subscription_fuzz
