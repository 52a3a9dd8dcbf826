// Saves one kind of file of the application over and over, alternating two versions of
// distinct sizes, until it is killed. The kill test kills it at random points inside its saves.
//   vornix_save_child <kind>   with the data and temporary folders of the installation's
//   environment; <kind> is one of: file, profile, preferences, database, backup.
// Prints "ready" once the first save is whole.

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "host/tests/save_versions.h"
#include "korvel_app/common/atomic_file.h"
#include "korvel_app/common/leftovers.h"
#include "korvel_app/common/path.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/common/subscription.h"
#include "korvel_app/database/backup.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/rule.h"
#include "platform/async/detach.h"

namespace {

using namespace vornix::testing;
namespace common = korvel::common;
namespace database = korvel::database;

void ready(bool& told) {
  if (told) return;
  told = true;
  std::puts("ready");
  std::fflush(stdout);
}

QCoro::Task<void> saveForever(std::string kind) {
  const QString data = common::appPath().dataDirPath().value();
  const QString temp = common::appPath().tempDirPath().value();
  QDir().mkpath(QDir(data).filePath(QStringLiteral("profiles")));
  common::Preferences preferences(common::Preferences::openerAt(QDir(data).filePath(QStringLiteral("preferences.json"))));
  bool told = false;
  for (int round = 0;; ++round) {
    const SaveVersion version = round % 2 == 0 ? SaveVersion::a : SaveVersion::b;
    if (kind == "file") {
      auto writing = common::writeFileAtomically(QDir(data).filePath(QStringLiteral("config.yaml")).toStdString(),
                                                 documentOf(version));
      co_await std::move(writing);
    } else if (kind == "profile") {
      korvel::models::Profile profile;
      profile.id = kSavedProfileId;
      auto saving = common::saveFile(
          profile, QByteArray::fromStdString(documentOf(version)),
          [](std::string, std::string) -> QCoro::Task<std::optional<std::string>> { co_return std::nullopt; },
          {.dataDir = data.toStdString()});
      co_await std::move(saving);
    } else if (kind == "preferences") {
      if (!preferences.saveConfig(preferencesOf(version)).ok()) std::abort();
    } else if (kind == "database") {
      database::Database& db = database::database();
      const auto rules = rulesOf(version);
      auto writing = db.batch([&db, rules](database::Batch& batch) { db.rulesDao().replaceAll(batch, rules, {}); });
      co_await std::move(writing);
    } else if (kind == "backup") {
      // As the backup does: a work folder with a copy of the database, removed when done.
      const QString work = QDir(temp).filePath(common::backupWorkDirName());
      QDir().mkpath(work);
      auto copying = database::snapshotDatabase(database::database(), QDir(work).filePath(QStringLiteral("database.sqlite")));
      co_await std::move(copying);
      QDir(work).removeRecursively();
    } else {
      std::fprintf(stderr, "unknown kind %s\n", kind.c_str());
      std::exit(2);
    }
    ready(told);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The program's own folders.
  QCoreApplication::setApplicationName(QStringLiteral("Vornix"));
  if (argc != 2) return 2;
  QTimer::singleShot(0, [kind = std::string(argv[1])] { korvel::async::detach(saveForever(kind)); });
  return app.exec();
}
