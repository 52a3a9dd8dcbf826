#pragma once

// Installs a stored-preferences fixture (tests/data) into a data directory: its "files" are
// written below the directory, and the preferences document, with the documents the store
// keeps as JSON text ("config", "clash_config") turned back into text, is written to
// `preferencesPath`.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace korvel::startup::testing {

inline void installPreferencesFixture(nlohmann::json document, const QString& dataDir, const QString& preferencesPath,
                                      std::optional<std::int64_t> upgradeVersion = std::nullopt) {
  ASSERT_TRUE(document.is_object());
  QDir().mkpath(dataDir);
  if (document.contains("files")) {
    for (const auto& [name, text] : document["files"].items()) {
      const QString path = QDir(dataDir).filePath(QString::fromStdString(name));
      QDir().mkpath(QFileInfo(path).path());
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
      file.write(QByteArray::fromStdString(text.get<std::string>()));
    }
    document.erase("files");
  }
  for (const char* key : {"config", "clash_config"})
    if (document.contains(key)) document[key] = document[key].dump();
  if (upgradeVersion) document["upgradeVersion"] = *upgradeVersion;
  QDir().mkpath(QFileInfo(preferencesPath).path());
  QFile file(preferencesPath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << preferencesPath.toStdString();
  file.write(QByteArray::fromStdString(document.dump()));
}

}  // namespace korvel::startup::testing
