#include "korvel_app/common/update.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <string>

#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::common {
namespace {

using korvel::testing::runUntilComplete;

const QString kData = QStringLiteral(KORVEL_SOURCE_DIR "/korvel_app/common/tests/data/update/");
constexpr const char* kArm = "Korvel-1.4.0-android-arm64-v8a.apk";
constexpr const char* kX86 = "Korvel-1.4.0-android-x86_64.apk";
constexpr const char* kArmDigest = "ccb75d4e442347333b8f72594f46eb4501cf6cc8c152e393079d5c43a1ad7f7d";

std::string readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

TEST(ReleaseAssets, AnAssetIsOnePathSegmentOfItsRelease) {
  const std::string base = "https://" KORVEL_RELEASE_HOST "/" KORVEL_RELEASE_REPOSITORY "/releases/download/";
  EXPECT_EQ(releaseAssetUrl("v1.2.0", kChecksumAssetName), base + "v1.2.0/SHA256SUMS");
  // Names from the feed cannot leave their segment or start a query.
  EXPECT_EQ(releaseAssetUrl("../x", "a b?c#d/e"), base + "..%2Fx/a%20b%3Fc%23d%2Fe");
}

TEST(ReleaseAssets, ThisPlatformCannotUpdateItselfUnlessTheResolverIsReplaced) {
  EXPECT_EQ(resolveSelfUpdateSuffix(), std::nullopt);
  const auto saved = resolveSelfUpdateSuffix;
  resolveSelfUpdateSuffix = [] { return std::optional<std::string>("android-x86_64.apk"); };
  EXPECT_EQ(resolveSelfUpdateSuffix(), "android-x86_64.apk");
  resolveSelfUpdateSuffix = saved;
}

TEST(CompareVersions, ComparesNumbersThenBuild) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  };
  const Case cases[] = {
      {"1.2", "1.2.0", 0},
      {"1.2.3+10", "1.2.3+9", 1},
      {"1.2.3", "1.2.3+1", -1},
      {"1.10.0", "1.9.9", 1},  // numbers, not text
      {"2", "1.99.99+99", 1},
      {"0.9.1", "0.9.2", -1},
      {"1.2.3.9", "1.2.3", 0},  // only three parts count
      // a pre-release before its release, and after the release before it
      {"1.2.0-beta", "1.2.0", -1},
      {"1.2.0-beta", "1.1.9", 1},
      {"1.2.0-alpha", "1.2.0-beta", -1},
      {"1.2.0-beta.2", "1.2.0-beta.11", -1},  // numeric identifiers by value
      {"1.2.0-beta", "1.2.0-beta.1", -1},     // fewer identifiers first
      {"1.2.0-1", "1.2.0-alpha", -1},          // numbers before words
      {"1.2.0-rc.1+7", "1.2.0-rc.1+3", 1},     // then the build
      {"1.2.0-rc.1+9", "1.2.0", -1},
      {"1.2.0-beta.000000000000000000000012", "1.2.0-beta.11", 1},
  };
  for (const auto& c : cases) {
    const auto result = compareVersions(c.a, c.b);
    ASSERT_TRUE(result.ok()) << c.a << " vs " << c.b;
    EXPECT_EQ(*result, c.expected) << c.a << " vs " << c.b;
  }
}

TEST(CompareVersions, APartThatIsNoNumberFails) {
  for (const char* version : {"v1.2.3", "1.2.3-", "1.2.3-be..ta", "1.2.3-b_a", "1..3", "1.2.3+", "1.x", "", "1.-2", " 1.2", "99999999999999999999"}) {
    const auto result = compareVersions(version, "1.0.0");
    ASSERT_FALSE(result.ok()) << version;
    EXPECT_EQ(result.error().code, UpdateError::invalidVersion) << version;
    EXPECT_FALSE(compareVersions("1.0.0", version).ok()) << version;
  }
}

TEST(ChecksumFor, ReadsTheLinesOfTheChecksumTool) {
  const std::string sums = readText(kData + QStringLiteral("SHA256SUMS"));
  ASSERT_FALSE(sums.empty());
  EXPECT_EQ(checksumFor(sums, kArm), kArmDigest);  // text mode: two spaces
  EXPECT_EQ(checksumFor(sums, kX86), "0cbd8b332c9d4fbf192db25401c2cd6eb55ecfc0336fc108676656716340c2a7");  // "*./"
  EXPECT_EQ(checksumFor(sums, "Korvel-1.4.0-android-arm64-v8a"), std::nullopt);
  EXPECT_EQ(checksumFor(sums, "SHA256SUMS"), std::nullopt);
}

TEST(ChecksumFor, MatchesOnlyWellFormedLinesForTheExactName) {
  const std::string digest(kArmDigest);
  const std::string upper = "CCB75D4E442347333B8F72594F46EB4501CF6CC8C152E393079D5C43A1AD7F7D";
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"windows line ends", "0000000000000000000000000000000000000000000000000000000000000000  other\r\n" + digest +
                                "  asset.apk\r\n",
       digest},
      {"binary mode with ./", digest + " *./asset.apk", digest},
      {"text mode with ./", digest + "  ./asset.apk", digest},
      {"upper-case digits", upper + "  asset.apk\n", digest},
      {"blanks around the line", "  " + digest + "  asset.apk  \n", digest},
      {"old mac line ends", "x\r" + digest + "  asset.apk\r", digest},
      {"the first of two lines", digest + "  asset.apk\n" + std::string(64, 'a') + "  asset.apk\n", digest},
      {"63 digits", digest.substr(1) + "  asset.apk", std::nullopt},
      {"65 digits", digest + "0  asset.apk", std::nullopt},
      {"three spaces", digest + "   asset.apk", std::nullopt},
      {"another asset", digest + "  asset.apk.sig", std::nullopt},
      {"a prefix of the name", digest + "  asset", std::nullopt},
      {"not hexadecimal", std::string(63, 'a') + "g  asset.apk", std::nullopt},
      {"no mode character", digest + " asset.apk", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checksumFor(c.text, "asset.apk"), c.expected) << c.name;
  }
}

TEST(Sha256OfFile, DigestsFilesOfAnySize) {
  korvel::testing::TempDir dir;
  const QString empty = dir.filePath(QStringLiteral("empty"));
  const QString large = dir.filePath(QStringLiteral("large"));
  QFile(empty).open(QIODevice::WriteOnly);
  {
    // Several read chunks, the last one partial.
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(200 * 1024 + 7, 'k'));
  }
  EXPECT_EQ(*runUntilComplete(sha256OfFile(empty)), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(*runUntilComplete(sha256OfFile(kData + QString::fromLatin1(kArm))), kArmDigest);
  QFile file(large);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(*runUntilComplete(sha256OfFile(large)),
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toStdString());
}

TEST(Sha256OfFile, AFileThatCannotBeReadFails) {
  korvel::testing::TempDir dir;
  for (const QString& path : {dir.filePath(QStringLiteral("missing")), dir.path()}) {
    const auto result = runUntilComplete(sha256OfFile(path));
    ASSERT_FALSE(result.ok()) << path.toStdString();
    EXPECT_EQ(result.error().code, UpdateError::unreadable);
  }
}

TEST(VerifyChecksum, AcceptsOnlyAFileThatMatchesItsListedChecksum) {
  const std::string sums = readText(kData + QStringLiteral("SHA256SUMS"));
  EXPECT_TRUE(runUntilComplete(verifyChecksum(kData + QString::fromLatin1(kArm), sums, kArm)).ok());
  EXPECT_TRUE(runUntilComplete(verifyChecksum(kData + QString::fromLatin1(kX86), sums, kX86)).ok());

  // The right name on the wrong bytes, and a name the file does not list.
  const auto swapped = runUntilComplete(verifyChecksum(kData + QString::fromLatin1(kX86), sums, kArm));
  ASSERT_FALSE(swapped.ok());
  EXPECT_EQ(swapped.error().code, UpdateError::notVerified);
  EXPECT_NE(swapped.error().message.find(kArm), std::string::npos);
  const auto unlisted = runUntilComplete(verifyChecksum(kData + QString::fromLatin1(kArm), sums, "Korvel-1.4.0.dmg"));
  ASSERT_FALSE(unlisted.ok());
  EXPECT_EQ(unlisted.error().code, UpdateError::notVerified);
  EXPECT_NE(unlisted.error().message.find("Korvel-1.4.0.dmg"), std::string::npos);

  korvel::testing::TempDir dir;
  const auto missing = runUntilComplete(verifyChecksum(dir.filePath(QString::fromLatin1(kArm)), sums, kArm));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, UpdateError::unreadable);
}

}  // namespace
}  // namespace korvel::common
