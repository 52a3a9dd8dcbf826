#pragma once

// What a data folder holds of the panel's profiles and session: the profile files, the profile
// rows, the panel's index rows and whether the token store holds a token. Read by a test once
// the program ended and by a driver while it runs (read-only, beside the program's own handles).

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <SQLiteCpp/SQLiteCpp.h>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace vornix::testing {

class DataFolder {
 public:
  explicit DataFolder(const QString& path) : _dir(path) {
    for (const QString& name : QDir(_dir.filePath(QStringLiteral("profiles"))).entryList({QStringLiteral("*.yaml")}, QDir::Files))
      files.insert(name.chopped(5).toLongLong());
    rows = ids(_dir.filePath(QStringLiteral("database.sqlite")), "SELECT id FROM profiles");
    index = ids(_dir.filePath(QStringLiteral("xboard_index.sqlite")), "SELECT profile_id FROM xboard_profile_index_v1");
    QFile store(_dir.filePath(QStringLiteral("xb_token_store.json")));
    if (store.open(QIODevice::ReadOnly)) tokenStore = store.readAll().toStdString();
  }

  std::string sha256(std::int64_t id) const {
    QFile file(_dir.filePath(QStringLiteral("profiles/%1.yaml").arg(id)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
  }
  bool holdsToken() const { return tokenStore.find("xb_access_token") != std::string::npos; }
  // Every profile file with its row and every row with its file, every index row with its profile.
  bool whole() const {
    for (const std::int64_t id : index)
      if (!rows.contains(id)) return false;
    return files == rows;
  }
  nlohmann::json json() const {
    return {{"files", files}, {"rows", rows}, {"index", index}, {"token", holdsToken()}, {"whole", whole()}};
  }

  std::set<std::int64_t> files, rows, index;
  std::string tokenStore;

 private:
  static std::set<std::int64_t> ids(const QString& database, const char* query) {
    std::set<std::int64_t> found;
    if (!QFile::exists(database)) return found;
    SQLite::Database db(database.toStdString(), SQLite::OPEN_READONLY);
    SQLite::Statement statement(db, query);
    while (statement.executeStep()) found.insert(statement.getColumn(0).getInt64());
    return found;
  }

  QDir _dir;
};

}  // namespace vornix::testing
