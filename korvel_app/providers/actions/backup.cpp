#include "korvel_app/providers/actions/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

#include <nlohmann/json.hpp>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/models/lenient.h"
#include "korvel_app/common/leftovers.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/old_config.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/common/print.h"
#include "korvel_app/database/backup.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/config.h"
#include "korvel_app/models/dav_password.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/mitm_modules.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "platform/async/background.h"
#include "platform/base/describe_error.h"
#include "platform/records/json.h"
#include "platform/securestore/secure_store.h"

namespace korvel::providers {

const container::NotifierProvider<BackupAction> backupActionProvider("backupActionProvider");

namespace {

using database::BackupException;
using database::BackupFailure;

bool existsAt(const QString& path) { return QFileInfo(path).exists() || QFileInfo(path).isSymLink(); }

Json configJson(const Map<std::string, AnyValue>& map) {
  Json out = Json::object();
  for (const auto& [key, value] : map) out[key] = value.json();
  return out;
}

std::string backupFailureText(BackupFailure failure, const common::TextLookup& texts) {
  if (failure == BackupFailure::newerVersion)
    return common::localizedText(
        texts, "backupFromNewerVersion", {},
        "This backup comes from a newer version of the app. Update the app before restoring it");
  return common::localizedText(texts, "invalidBackupFile", {}, "Invalid backup file");
}

void removeIfPresent(const QString& path) {
  if (existsAt(path) && !QFile::remove(path)) throw std::runtime_error("Cannot delete " + path.toStdString());
}

}  // namespace

QCoro::Task<bool> withBackupWorkDir(QString tempDir, QString dataDir, std::function<QCoro::Task<bool>(QString)> task) {
  const QString workDir = QDir(tempDir).filePath(common::backupWorkDirName());
  if (!QDir().mkpath(workDir)) throw std::runtime_error("Cannot create " + workDir.toStdString());
  // The copy of the database holds what the database holds.
  QFile::setPermissions(workDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  std::exception_ptr failure;
  bool result = false;
  try {
    auto running = task(workDir);
    result = co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  QDir(workDir).removeRecursively();
  const QDir data(dataDir);
  QFile::remove(data.filePath(QStringLiteral("backup.zip")));
  if (QFileInfo(data.filePath(QStringLiteral("restore"))).isDir())
    QDir(data.filePath(QStringLiteral("restore"))).removeRecursively();
  if (failure) std::rethrow_exception(failure);
  co_return result;
}

QCoro::Task<bool> BackupAction::backup(Deliver deliver) {
  const auto environment = ref().read(actionEnvironmentProvider);
  auto making = withBackupWorkDir(environment->tempDir(), environment->dataDir(),
                                  [this, deliver = std::move(deliver)](QString workDir) -> QCoro::Task<bool> {
                                    auto creating = createArchive(std::move(workDir));
                                    const QString archive = co_await std::move(creating);
                                    auto delivering = deliver(archive);
                                    co_return co_await std::move(delivering);
                                  });
  co_return co_await std::move(making);
}

QCoro::Task<QString> BackupAction::createArchive(QString workDir) {
  const auto environment = ref().read(actionEnvironmentProvider);
  database::Database& db = *ref().read(databaseBindingProvider).db;
  const QDir work(workDir);
  database::BackupTaskArgs args{.archivePath = work.filePath(QStringLiteral("backup.zip")),
                      .databaseSnapshotPath = work.filePath(QStringLiteral("database.sqlite")),
                      .homeDirPath = environment->dataDir()};

  Json config = ref().read(configProvider).toJson();
  // The configuration is always written in the current layout; a store that has not recorded
  // a version yet must not make it read back as the old one.
  std::int64_t version = 0;
  if (environment->preferences) {
    Result<std::int64_t> stored = environment->preferences->getVersion();
    if (stored) version = *stored;
  }
  config["version"] = std::max(version, common::kCurrentDataVersion);
  // Secrets stay on this device: the controller's (an open controller gets a new one on
  // restore) and the proxy login's password (see restoreLoginPassword).
  if (auto patch = config.find("patchClashConfig");
      patch != config.end() && patch->is_object() && patch->contains("secret"))
    (*patch)["secret"] = "";
  if (auto network = config.find("networkProps"); network != config.end() && network->is_object()) {
    if (auto login = network->find("authentication");
        login != network->end() && login->is_object() && login->contains("password"))
      (*login)["password"] = "";
  }
  args.configText = config.dump();

  auto copying = database::snapshotDatabase(db, args.databaseSnapshotPath);
  co_await std::move(copying);
  auto profileIds = db.profilesDao().allIds().get();
  auto scriptIds = db.scriptsDao().allIds().get();
  auto ruleProviders = db.clashProvidersDao().ruleProviders().get();
  auto modules = db.mitmModulesDao().selectAll().get();
  const List<std::int64_t> profiles = co_await std::move(profileIds);
  const List<std::int64_t> scripts = co_await std::move(scriptIds);
  const List<models::ClashProvider> providers = co_await std::move(ruleProviders);
  const List<models::MitmModule> mitmModules = co_await std::move(modules);
  args.entries = database::backupEntries(profiles.toVector(), scripts.toVector(), providers, mitmModules);

  const QString archivePath = args.archivePath;
  auto packing = async::runInBackground([](database::BackupTaskArgs task) { database::backupTask(task); }, std::move(args));
  co_await std::move(packing);
  co_return archivePath;
}

QCoro::Task<bool> BackupAction::restore(models::RestoreOption option, Obtain obtain) {
  const auto environment = ref().read(actionEnvironmentProvider);
  const container::MountedFlag alive = mountedFlag();
  const common::TextLookup texts = environment->state ? environment->state->texts() : common::TextLookup();
  auto running = withBackupWorkDir(
      environment->tempDir(), environment->dataDir(),
      [this, option, alive, texts, obtain = std::move(obtain)](QString workDir) -> QCoro::Task<bool> {
        const QDir work(workDir);
        auto obtaining = obtain(work.filePath(QStringLiteral("download.zip")));
        const std::optional<QString> archive = co_await std::move(obtaining);
        if (!archive) co_return false;
        const QString staging = work.filePath(QStringLiteral("staging"));
        database::UnpackBackup unpack = [](const QString& from, const QString& to) { database::extractBackupArchive(from, to); };
        database::MigrateOldConfig migrate = [](const Json& config, const QString& stagingDir) {
          Json old = config;
          return common::migrateOldConfig(old, stagingDir, stagingDir);
        };
        std::optional<BackupFailure> refused;
        models::MigrationData data;
        try {
          auto reading = database::restoreTask({.archivePath = *archive, .stagingDirPath = staging}, std::move(unpack),
                                               std::move(migrate));
          data = co_await std::move(reading);
        } catch (const BackupException& e) {
          refused = e.failure();
          common::commonPrint().log(std::string("restore refused: ") + e.what(), common::LogLevel::warning);
        }
        if (refused) throw common::MessageException(backupFailureText(*refused, texts));
        if (!alive) throw std::runtime_error("The restore ended with the application");
        auto applying = applyMigrationData(std::move(data), option, staging);
        co_await std::move(applying);
        co_return true;
      });
  co_return co_await std::move(running);
}

// An archive carries no proxy-login password: this device's one serves the same user, and a
// login left without its password is turned off rather than opened to an empty one.
void restoreLoginPassword(models::AuthenticationProps& restored, const models::AuthenticationProps& here) {
  if (!restored.password.reveal().empty()) return;
  if (!here.password.reveal().empty() && here.username == restored.username) {
    restored.password = here.password;
  } else if (restored.enable) {
    restored.enable = false;
    common::commonPrint().log("restore turned the proxy login off: the backup holds no password for it",
                              common::LogLevel::warning);
  }
}

bool hasAccessControlEntries(const models::AccessControlProps& props) {
  return !props.acceptList.empty() || !props.rejectList.empty();
}

void BackupAction::applyRestoredConfig(const models::Config& config) {
  ref().read(appSettingProvider.notifier())->setValue(config.appSettingProps);
  ref().read(windowSettingProvider.notifier())->setValue(config.windowProps);
  ref().read(vpnSettingProvider.notifier())->setValue(config.vpnProps);
  ref().read(networkSettingProvider.notifier())->setValue(config.networkProps);
  ref().read(themeSettingProvider.notifier())->setValue(config.themeProps);
  ref().read(currentProfileIdProvider.notifier())->setValue(config.currentProfileId);
  ref().read(davSettingProvider.notifier())->setValue(config.davProps);
  ref().read(hotKeyActionsProvider.notifier())->setValue(config.hotKeyActions);
  ref().read(proxiesStyleSettingProvider.notifier())->setValue(config.proxiesStyleProps);
  ref()
      .read(patchClashConfigProvider.notifier())
      ->setValue(normalizePatchClashConfig(config.patchClashConfig).normalizeControllerSecret());
  ref().read(excludeSSIDsProvider.notifier())->setValue(config.excludeSSIDs);
}

BackupAction::PutBack BackupAction::stageFiles(const models::MigrationData& data, const QString& stagingDir) {
  const QString dataDir = ref().read(actionEnvironmentProvider)->dataDir();
  std::vector<std::int64_t> profileIds;
  for (const auto& profile : data.profiles) profileIds.push_back(profile.id);
  std::vector<std::int64_t> scriptIds;
  for (const auto& script : data.scripts) scriptIds.push_back(script.id);
  const database::BackupEntries entries =
      database::backupEntries(profileIds, scriptIds, data.clashProviders, data.mitmModules);

  struct Moved {
    QString entry;
    bool existed = false;
  };
  auto moved = std::make_shared<std::vector<Moved>>();
  const QDir staging(stagingDir);
  const QDir replaced(staging.filePath(QStringLiteral("replaced")));
  const QDir home(dataDir);
  PutBack putBack = [moved, staging, replaced, home] {
    for (const Moved& item : *moved) {
      const QString target = home.filePath(item.entry);
      // One file that cannot be put back does not keep the others from going back.
      try {
        if (item.existed) {
          common::moveFile(replaced.filePath(item.entry), target);
        } else {
          removeIfPresent(target);
        }
      } catch (...) {
        common::commonPrint().log(
            "restore put back " + item.entry.toStdString() + ": " + describeError(std::current_exception()),
            common::LogLevel::warning);
      }
    }
  };
  try {
    for (const std::string& name : entries) {
      const QString entry = QString::fromStdString(name);
      const QString source = staging.filePath(entry);
      if (!existsAt(source)) continue;
      const QString target = home.filePath(entry);
      const bool existed = existsAt(target);
      if (existed) common::moveFile(target, replaced.filePath(entry));
      moved->push_back({entry, existed});
      common::moveFile(source, target);
    }
  } catch (...) {
    putBack();
    throw;
  }
  return putBack;
}

QCoro::Task<> BackupAction::applyMigrationData(models::MigrationData data, models::RestoreOption option, QString stagingDir) {
  const container::MountedFlag alive = mountedFlag();
  const auto environment = ref().read(actionEnvironmentProvider);
  database::Database& db = *ref().read(databaseBindingProvider).db;
  const QDir rules(QDir(environment->dataDir()).filePath(QStringLiteral("providers/rules")));

  std::optional<models::Config> config;
  if (option != models::RestoreOption::onlyProfiles && data.configMap) {
    const Json document = configJson(*data.configMap);
    config = models::decodeDiscardingDamaged([](const Json& json) { return models::Config::strictFromJson(json); },
                                             document, "config");
  }
  const bool isOverride = ref().read(appSettingProvider).restoreStrategy == models::RestoreStrategy::override;
  auto readingProviders = db.clashProvidersDao().ruleProviders().get();
  const List<models::ClashProvider> before = co_await std::move(readingProviders);
  if (!alive) throw std::runtime_error("The restore ended with the application");

  const PutBack putBack = stageFiles(data, stagingDir);
  std::exception_ptr failure;
  try {
    // An archive without records leaves the tables alone, whatever the strategy.
    if (data.holdsRecords) {
      auto restoring = db.restore(data.profiles, data.scripts, data.rules, data.disabledRules, data.proxyGroups,
                                  data.clashProviders,
                                  database::RestoreOptions{.customProxies = data.customProxies,
                                                           .proxyDialers = data.proxyDialers,
                                                           .mitmModules = data.mitmModules,
                                                           .isOverride = isOverride});
      co_await std::move(restoring);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    putBack();
    std::rethrow_exception(failure);
  }

  // The files of rule providers the restore removed, and the compiled form of every restored
  // local one, which the core compiles again from the restored source.
  auto readingNames = db.clashProvidersDao().ruleProviderFileNames().get();
  const List<std::string> names = co_await std::move(readingNames);
  const std::set<std::string> kept(names.begin(), names.end());
  for (const auto& provider : before) {
    const std::string name = provider.fileName();
    if (kept.contains(name)) continue;
    const QString file = rules.filePath(QString::fromStdString(name));
    removeIfPresent(file);
    removeIfPresent(QString::fromStdString(models::compiledRuleSetPath(file.toStdString())));
  }
  for (const auto& provider : data.clashProviders) {
    if (!provider.url.empty()) continue;
    const QString file = rules.filePath(QString::fromStdString(provider.fileName()));
    removeIfPresent(QString::fromStdString(models::compiledRuleSetPath(file.toStdString())));
  }
  if (!alive) co_return;

  if (config) {
    const models::Config current = ref().read(configProvider);
    restoreLoginPassword(config->networkProps.authentication, current.networkProps.authentication);
    if (!hasAccessControlEntries(config->vpnProps.accessControlProps))
      config->vpnProps.accessControlProps = current.vpnProps.accessControlProps;
    if (!config->davProps) {
      config->davProps = current.davProps;
    } else if (!current.davProps || current.davProps->uri != config->davProps->uri ||
               current.davProps->user != config->davProps->user) {
      // The stored password was given for the current account: it must not sign in to the
      // archive's one. Unless it can be removed, the current account stays.
      Result<void> removed;
      if (environment->secrets) {
        auto removing = environment->secrets->remove(std::string(models::kDavPasswordSecretKey));
        removed = co_await std::move(removing);
        if (!alive) co_return;
      }
      if (!removed) {
        common::commonPrint().log("restore kept the WebDAV account: " + removed.error().toString(),
                                  common::LogLevel::warning);
        config->davProps = current.davProps;
      }
    }
    // The password lives in secure storage alone; an old archive's one is not taken up.
    if (config->davProps) config->davProps->password = Secret<std::string>();
    applyRestoredConfig(*config);
  }

  const auto modules = ref().read(mitmModulesActionProvider.notifier());
  auto cleaning = modules->clean();
  co_await std::move(cleaning);
  if (alive) modules->init();
}

}  // namespace korvel::providers
