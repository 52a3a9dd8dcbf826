// Saves killed at random points: each kind of save leaves the old version or the new one, whole,
// and the next start removes what the killed saves left beside them.

#include <gtest/gtest.h>

#include <SQLiteCpp/SQLiteCpp.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <chrono>
#include <csignal>
#include <random>
#include <string>
#include <thread>

#include "host/tests/installation.h"
#include "host/tests/leftovers_in.h"
#include "host/tests/save_versions.h"
#include "host/tests/vornix_process.h"
#include "korvel_app/common/preferences.h"

namespace vornix {
namespace {

using namespace testing;
using namespace std::chrono_literals;

constexpr int kKillsPerKind = 25;

std::string readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

// Kills a save child of `kind` at a random point once its first save is whole.
void killInsideASave(const Installation& installation, const char* kind, std::mt19937& random) {
  QProcess child;
  child.setProcessEnvironment(installation.environment(QString()));
  child.start(QStringLiteral(SAVE_CHILD), {QString::fromLatin1(kind)});
  ASSERT_TRUE(child.waitForStarted(30'000));
  std::string output;
  while (output.find("ready") == std::string::npos) {
    ASSERT_TRUE(child.waitForReadyRead(30'000)) << kind << " never saved: " << child.readAllStandardError().toStdString();
    output += child.readAllStandardOutput().toStdString();
  }
  // The point of the kill, not a wait for anything.
  std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20'000)(random)));
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
  ASSERT_TRUE(child.waitForFinished(30'000));
}

std::optional<SaveVersion> storedRules(const QString& path, std::string& problem) {
  SQLite::Database db(path.toStdString(), SQLite::OPEN_READONLY);
  const std::string integrity = db.execAndGet("PRAGMA integrity_check").getString();
  if (integrity != "ok") {
    problem = "integrity: " + integrity;
    return std::nullopt;
  }
  for (SaveVersion version : {SaveVersion::a, SaveVersion::b}) {
    const auto expected = rulesOf(version);
    SQLite::Statement query(db, "SELECT content FROM rules ORDER BY id");
    std::size_t i = 0;
    bool same = true;
    while (query.executeStep()) {
      same = same && i < expected.size() && query.getColumn(0).getString() == *expected[i].content;
      ++i;
    }
    if (same && i == expected.size()) return version;
  }
  problem = "the rules are neither version";
  return std::nullopt;
}

TEST(SaveKill, EachKindOfSaveKilledAnywhereLeavesOldOrNewAndTheNextStartSweepsTheRest) {
  Installation installation;
  std::mt19937 random(20261229);
  const QDir data(installation.dataDir());
  const QString config = data.filePath(QStringLiteral("config.yaml"));
  const QString profile = data.filePath(QStringLiteral("profiles/%1.yaml").arg(kSavedProfileId));

  for (int kill = 0; kill < kKillsPerKind; ++kill) {
    killInsideASave(installation, "file", random);
    EXPECT_TRUE(versionOfDocument(readAll(config))) << "kill " << kill;
    killInsideASave(installation, "profile", random);
    EXPECT_TRUE(versionOfDocument(readAll(profile))) << "kill " << kill;
    killInsideASave(installation, "preferences", random);
    korvel::common::Preferences preferences(korvel::common::Preferences::openerAt(installation.preferencesPath()));
    const std::optional<nlohmann::json> stored = preferences.getConfigMap();
    EXPECT_TRUE(stored == preferencesOf(SaveVersion::a) || stored == preferencesOf(SaveVersion::b)) << "kill " << kill;
    killInsideASave(installation, "database", random);
    std::string problem;
    EXPECT_TRUE(storedRules(data.filePath(QStringLiteral("database.sqlite")), problem)) << problem << ", kill " << kill;
    killInsideASave(installation, "backup", random);
    if (::testing::Test::HasFailure()) return;
  }
  ASSERT_FALSE(leftoversIn(installation).isEmpty()) << "no kill fell inside a save: the test saw nothing";

  Vornix app(installation);
  ASSERT_TRUE(app.waitForStarted()) << app.output();
  EXPECT_EQ(leftoversIn(installation).join(QLatin1Char('\n')).toStdString(), "") << app.output();
  std::string problem;
  EXPECT_TRUE(storedRules(data.filePath(QStringLiteral("database.sqlite")), problem)) << problem;
}

}  // namespace
}  // namespace vornix
