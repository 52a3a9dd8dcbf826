// "Clear data" and "Prune cache" on a temporary tree: the reset wipes everything it promises
// and exits without saving even when the core cannot be reached; pruning deletes only what no
// list and no stored row refers to.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "korvel_app/common/app_data.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/models/dav_password.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/actions/store.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"

namespace korvel::providers::testing {
namespace store_test {

void writeTreeFile(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write("x");
}

// The process's end recorded instead of happening.
template <class Base>
class StoreTestOn : public ActionsTestOn<Base> {
 protected:
  StoreTestOn()
      : ActionsTestOn<Base>({desktopHostProvider.overrideWithBuild(
            [this](container::Ref) -> std::shared_ptr<const DesktopHost> { return host; })}) {
    host->endProcess = [this](int code) { ended.push_back(code); };
  }
  std::shared_ptr<StoreAction> store() { return this->container().read(storeActionProvider.notifier()); }
  QString at(const QString& relative) const { return QDir(this->dataDir.path()).filePath(relative); }

  std::shared_ptr<DesktopHost> host = std::make_shared<DesktopHost>();
  std::vector<int> ended;
};

using ClearDataTest = StoreTestOn<::testing::Test>;

TEST_F(ClearDataTest, WithTheCoreDownEveryFailedClearIsLoggedAndTheWipeAndExitStillHappen) {
  korvel::testing::TempDir cacheDir;
  common::Preferences prefs(common::Preferences::openerAt(at(QStringLiteral("../prefs.json"))));
  ASSERT_TRUE(prefs.setVersion(3).ok());
  editableEnvironment->preferences = &prefs;
  ASSERT_TRUE(finish(secrets.write(std::string(models::kDavPasswordSecretKey), "dav")).ok());
  editableEnvironment->resetAppData = [&]() -> QCoro::Task<void> {
    common::AppDataReset reset{.preferences = &prefs, .dataDir = dataDir.path(), .secrets = &secrets,
                               .cacheDir = cacheDir.path()};
    auto clearing = common::clearAppData(std::move(reset));
    co_await std::move(clearing);
  };
  profiles = {models::Profile{.id = 4, .label = "stored"}};
  container().invalidate(profilesProvider);
  const std::vector<QString> promised{
      QStringLiteral("database.sqlite"),       QStringLiteral("profiles/4.yaml"),
      QStringLiteral("profiles/providers/9/rules.yaml"), QStringLiteral("providers/rules/5d41402a"),
      QStringLiteral("scripts/2.js"),          QStringLiteral("mitm/modules/3.txt"),
      QStringLiteral("mitm/resources/3/a.js"), QStringLiteral("GEOIP.dat"),
      QStringLiteral("GeoSite.dat"),           QStringLiteral("icons/flags.zip")};
  for (const QString& file : promised) writeTreeFile(at(file));
  writeTreeFile(QDir(cacheDir.path()).filePath(QStringLiteral("update/Vornix-2.0.0.zip")));
  core->fail(CoreMethod::profileClearEffect, coreFailure(CoreErrorCode::other, "transport_disconnected"));
  // A save still pending would write the configuration back.
  container().read(storeActionProvider.notifier())->savePreferences();

  common::testing::LogCapture log;
  finish(store()->clearData());
  settle([&] { return !ended.empty(); });
  clock.advance(std::chrono::seconds(5));

  for (const QString& file : promised) EXPECT_FALSE(QFileInfo::exists(at(file))) << file.toStdString();
  EXPECT_TRUE(QDir(dataDir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
  EXPECT_TRUE(QDir(cacheDir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) ||
              !QFileInfo::exists(cacheDir.path()))
      << "update downloads go";
  EXPECT_EQ(*prefs.getVersion(), 0);
  EXPECT_FALSE(prefs.getConfigMap().has_value()) << "nothing was written back";
  EXPECT_TRUE(secrets.contents().empty());
  EXPECT_EQ(ended, (std::vector<int>{0}));
  std::vector<std::string> failures;
  for (const auto& line : log.lines()) {
    const auto at = line.text.find("clearEffect(");
    if (at == std::string::npos) continue;
    EXPECT_EQ(line.level, common::LogLevel::warning);
    failures.push_back(line.text.substr(at, 15));
  }
  std::sort(failures.begin(), failures.end());
  EXPECT_EQ(failures, (std::vector<std::string>{"clearEffect(4) ", "clearEffect(9) "}));
}

using PruneCacheTest = StoreTestOn<database::testing::DbTest>;

TEST_F(PruneCacheTest, DeletesOnlyWhatNothingRefersTo) {
  // Profile 5 is stored, though the profile list has not loaded it.
  await(insertProfile(5));
  const models::ClashProvider provider{.id = 8, .url = "https://rules.example.com/a.yaml",
                                       .behavior = models::RuleProviderBehavior::domain};
  await(db().insertOnConflictUpdate(db().clashProviders(), database::toCompanion(provider)));
  await(db().insertOnConflictUpdate(db().scripts(), database::toCompanion(models::Script{.id = 2, .label = "s"})));
  const std::vector<QString> kept{QStringLiteral("profiles/5.yaml"), QStringLiteral("profiles/providers/5/x.yaml"),
                                  QStringLiteral("providers/rules/") + QString::fromStdString(provider.fileName()),
                                  QStringLiteral("scripts/2.js"), QStringLiteral("scripts/lib/helper.js")};
  const std::vector<QString> orphaned{QStringLiteral("profiles/6.yaml"), QStringLiteral("profiles/providers/6/x.yaml"),
                                      QStringLiteral("providers/rules/0123abcd"), QStringLiteral("scripts/3.js"),
                                      QStringLiteral("scripts/notes.txt")};
  for (const QString& file : kept) writeTreeFile(at(file));
  for (const QString& file : orphaned) writeTreeFile(at(file));

  finish(store()->pruneCache());

  for (const QString& file : kept) EXPECT_TRUE(QFileInfo::exists(at(file))) << file.toStdString();
  for (const QString& file : orphaned) EXPECT_FALSE(QFileInfo::exists(at(file))) << file.toStdString();
  EXPECT_FALSE(QFileInfo::exists(at(QStringLiteral("profiles/providers/6"))));
  EXPECT_TRUE(ended.empty());
}

}  // namespace store_test
}  // namespace korvel::providers::testing
