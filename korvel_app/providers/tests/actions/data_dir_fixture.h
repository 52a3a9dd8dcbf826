#pragma once

// The application's container over a database on a temporary file, with a data directory, a
// temporary directory and preferences of the test's own, and downloads answered from a map
// (and recorded).

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvel_app/common/preferences.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "platform/http/http_client.h"
#include "platform/securestore/memory_secure_store.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::providers::testing {

class DataDirActionsTest : public database::testing::DbTest {
 protected:
  DataDirActionsTest() {
    state.setErrorPresenter([this](const ErrorNotice& notice) { banners.push_back(notice.message); });
    auto environment = std::make_shared<ActionEnvironment>(*processActionEnvironment());
    environment->state = &state;
    environment->preferences = &preferences;
    environment->dataDir = [this] { return dataDir.path(); };
    environment->tempDir = [this] { return tempDir.path(); };
    environment->secrets = &secrets;
    environment->downloadFile = [this](std::string url) -> QCoro::Task<http::HttpResponse> {
      requested.push_back(url);
      const auto it = downloads.find(url);
      if (it == downloads.end()) throw std::runtime_error("connection refused");
      co_return http::HttpResponse{.status = 200, .body = it->second};
    };
    state.setContainer(createAppContainer(
        makeInitialAppState(14, Brightness::light), models::defaultConfig(),
        {databaseBindingProvider.overrideWithBuild([this](container::Ref) { return DatabaseBinding{.db = &db()}; }),
         actionEnvironmentProvider.overrideWithBuild(
             [environment](container::Ref) -> std::shared_ptr<const ActionEnvironment> { return environment; })}));
    // Keeps the settings alive, as the application's save road does.
    _keepSettings = container().listen(configProvider, [](const models::Config&) {});
  }

  container::ProviderContainer& container() { return state.container(); }

  void writeData(const QString& relative, const QByteArray& bytes) const {
    const QString path = dataDir.filePath(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << relative.toStdString();
    file.write(bytes);
  }
  QByteArray readData(const QString& relative) const {
    QFile file(dataDir.filePath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
  }
  bool hasData(const QString& relative) const { return QFileInfo::exists(dataDir.filePath(relative)); }

  // Every file below `root` with its bytes, by relative path.
  static std::map<QString, QByteArray> filesBelow(const QString& root) {
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      QFile file(path);
      files[QDir(root).relativeFilePath(path)] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    return files;
  }

  korvel::testing::TempDir dataDir;
  korvel::testing::TempDir tempDir;
  korvel::testing::TempDir prefsDir;
  common::Preferences preferences{common::Preferences::openerAt(prefsDir.filePath("preferences.json"))};
  securestore::MemorySecureStore secrets;
  std::map<std::string, QByteArray> downloads;
  // Every URL asked for, in order.
  std::vector<std::string> requested;
  std::vector<std::string> banners;
  // Owns the container, which goes first.
  GlobalState state;

 private:
  Subscription _keepSettings;
};

}  // namespace korvel::providers::testing
