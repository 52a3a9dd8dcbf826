#pragma once

// The tools of Debian's age package, run by tests to make keys and encrypted files the way
// users do. scripts/setup installs the package.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace korvel::core::testing {

// Runs a tool of the age package; its standard output.
inline QByteArray runAge(const QString& program, const QStringList& arguments, const QByteArray& input = {}) {
  QProcess tool;
  tool.start(program, arguments);
  EXPECT_TRUE(tool.waitForStarted(10'000)) << program.toStdString() << " is missing; scripts/setup installs it";
  tool.write(input);
  tool.closeWriteChannel();
  EXPECT_TRUE(tool.waitForFinished(30'000));
  EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
  return tool.readAllStandardOutput();
}

struct AgeKey {
  QByteArray secret;
  QString recipient;
};

inline AgeKey newAgeKey() {
  AgeKey key;
  for (const QByteArray& line : runAge("age-keygen", {}).split('\n')) {
    if (line.startsWith("AGE-SECRET-KEY-1")) key.secret = line;
  }
  key.recipient = QString::fromLatin1(runAge("age-keygen", {"-y"}, key.secret + "\n").trimmed());
  return key;
}

inline QByteArray encrypt(const QByteArray& text, const QStringList& recipients, bool armoured) {
  QStringList arguments;
  if (armoured) arguments << "-a";
  for (const QString& recipient : recipients) arguments << "-r" << recipient;
  return runAge("age", arguments, text);
}

}  // namespace korvel::core::testing
