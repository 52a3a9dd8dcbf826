// Files encrypted with a passphrase, as Debian's age writes them.

#include "outside/core/age.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QList>
#include <string>

namespace korvel::outside {
namespace {

// data/passphrase.age was written once by age 1.1.1, which reads the passphrase from the
// terminal only:
//   tmux new-session -d -s age "age -p -a -o passphrase.age plain.yaml"
//   tmux send-keys -t age 'correct horse battery' Enter   (twice: entry and confirmation)
// with plain.yaml holding kPlain. Its scrypt stanza has the work factor 18.
constexpr char kPassphrase[] = "correct horse battery";
constexpr char kPlain[] =
    "proxies:\n  - {name: hk, type: ss, server: 1.2.3.4, port: 443, cipher: aes-128-gcm, password: pw}\n";

QByteArray fixture() {
  QFile file(QStringLiteral(KORVEL_SOURCE_DIR "/outside/core/tests/data/passphrase.age"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  return file.readAll();
}

// The binary form of the armoured fixture.
QByteArray binaryFixture() {
  QList<QByteArray> lines = fixture().trimmed().split('\n');
  lines.removeFirst();
  lines.removeLast();
  return QByteArray::fromBase64(lines.join());
}

std::string failureOf(const QByteArray& file, const QByteArray& key) {
  try {
    decryptAge(file, key);
  } catch (const AgeError& e) {
    return e.what();
  }
  return "<decrypted>";
}

TEST(AgePassphrase, OpensWhatAgeEncryptedWithThePassphrase) {
  EXPECT_EQ(decryptAge(fixture(), kPassphrase), QByteArray(kPlain));
  EXPECT_EQ(decryptAge(binaryFixture(), kPassphrase), QByteArray(kPlain));
}

TEST(AgePassphrase, RefusesAWrongPassphraseAHostileWorkFactorAndABadStanza) {
  const QByteArray binary = binaryFixture();
  ASSERT_TRUE(binary.contains(" 18\n"));
  const auto withFactor = [&](const QByteArray& factor) { return QByteArray(binary).replace(" 18\n", " " + factor + "\n"); };
  const QByteArray secondStanza =
      QByteArray(binary).insert(binary.indexOf("\n---") + 1, "-> X25519 " + QByteArray(43, 'A') + "\n" +
                                                                 QByteArray(43, 'A') + "\n");
  struct Case {
    const char* what;
    QByteArray file;
    QByteArray key;
    std::string reason;
  };
  const Case cases[] = {
      {"wrong passphrase", binary, "correct horse batterY", "the passphrase does not match the file"},
      {"an identity instead of the passphrase", binary,
       "AGE-SECRET-KEY-1GFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPYYSJZGFPQ4EGAEX",
       "the passphrase does not match the file"},
      // Refused before anything is derived: 2^23 would take 8 GiB.
      {"work factor above the limit", withFactor("23"), kPassphrase,
       "the passphrase work factor 23 is above the limit of 22"},
      {"work factor with a leading zero", withFactor("018"), kPassphrase,
       "the file is damaged: a scrypt work factor is malformed"},
      {"work factor not a number", withFactor("1e"), kPassphrase,
       "the file is damaged: a scrypt work factor is malformed"},
      {"a second recipient beside the passphrase", secondStanza, kPassphrase,
       "the file is damaged: a scrypt recipient is not the only one"},
      {"the work factor changed under the header MAC", withFactor("17"), kPassphrase,
       "the passphrase does not match the file"},
  };
  for (const Case& c : cases) {
    const std::string failure = failureOf(c.file, c.key);
    EXPECT_EQ(failure, c.reason) << c.what;
    EXPECT_EQ(failure.find("horse"), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace korvel::outside
