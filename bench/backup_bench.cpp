// A backup and a restore of a data directory whose database holds 50,000 rules (one custom
// profile) and 200 profiles with their files, against the bare tools in the same run.
//
// Backup is `BackupAction::backup`: the copy of the database with "VACUUM INTO", the reads of
// the entries, "config.json", and the zip archive written in a worker (deflated).
// Restore is `BackupAction::restore` of that archive: every entry checked, the archive
// unpacked, the copy opened defensively and its rows read, the files moved into place, the
// rows written in one transaction and the settings applied.
// VacuumAndZip, the baseline: "VACUUM INTO" of the same database on a connection of its own,
// then the `zip` tool packing that copy and the same 200 profile files.
// Unzip: the `unzip` tool unpacking that archive, the bare part of a restore.
// After the table, Backup and Restore are given as ratios of VacuumAndZip, and Restore also of
// Unzip.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/entry.h"
#include "bench/native_library.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/actions/backup.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"

namespace backup_bench {

using namespace korvel;

constexpr int kRules = 50'000;
constexpr int kProfiles = 200;
constexpr std::int64_t kRuleProfile = 1;

std::string profileText(int id) {
  std::string text = "proxies:\n";
  for (int i = 0; i < 60; ++i) {
    text += "  - {name: node-" + std::to_string(id) + "-" + std::to_string(i) + ", type: ss, server: host" +
            std::to_string(i) +
            ".example.com, port: 443, cipher: aes-128-gcm, "
            "password: secret}\n";
  }
  text += "rules:\n";
  for (int i = 0; i < 100; ++i) text += "  - DOMAIN-SUFFIX,site-" + std::to_string(i) + ".example.org,Proxy\n";
  return text;
}

// The data directory, its database and the application's container over them.
struct Setup {
  QTemporaryDir root;
  QString dataDir = root.filePath("data");
  QString tempDir = root.filePath("temp");
  QString scratch = root.filePath("scratch");
  std::unique_ptr<database::Database> db;
  std::unique_ptr<common::Preferences> preferences;
  std::unique_ptr<providers::GlobalState> state;
  QString archive;  // the action's own archive, kept for the restores

  Setup() {
    for (const QString& dir : {dataDir, tempDir, scratch}) QDir().mkpath(dir);
    const std::string file = QDir(dataDir).filePath("database.sqlite").toStdString();
    db = std::make_unique<database::Database>(database::databaseExecutor([file] { return file; }));
    std::vector<models::Profile> profiles;
    for (int id = 1; id <= kProfiles; ++id) {
      profiles.push_back(
          models::Profile{.id = id,
                          .type = id == kRuleProfile ? models::ProfileType::custom : models::ProfileType::file,
                          .label = "profile " + std::to_string(id)});
      QFile yaml(QDir(dataDir).filePath(QStringLiteral("profiles/%1.yaml").arg(id)));
      QDir().mkpath(QFileInfo(yaml).absolutePath());
      yaml.open(QIODevice::WriteOnly);
      yaml.write(QByteArray::fromStdString(profileText(id)));
    }
    std::vector<models::Rule> rules;
    for (int i = 0; i < kRules; ++i) {
      rules.push_back(models::Rule{.id = 1000 + i,
                                   .profileId = kRuleProfile,
                                   .ruleAction = models::RuleAction::DOMAIN_SUFFIX,
                                   .content = "host-" + std::to_string(i) + ".example.com",
                                   .ruleTarget = std::string(i % 3 == 0 ? "DIRECT" : "Proxy")});
    }
    bench::await(
        db->restore(List<models::Profile>(std::move(profiles)), {}, List<models::Rule>(std::move(rules)), {}, {}, {}));

    preferences =
        std::make_unique<common::Preferences>(common::Preferences::openerAt(root.filePath("preferences.json")));
    state = std::make_unique<providers::GlobalState>();
    auto environment = std::make_shared<providers::ActionEnvironment>(*providers::processActionEnvironment());
    environment->state = state.get();
    environment->preferences = preferences.get();
    environment->dataDir = [dir = dataDir] { return dir; };
    environment->tempDir = [dir = tempDir] { return dir; };
    database::Database* database = db.get();
    state->setContainer(providers::createAppContainer(
        providers::makeInitialAppState(14, providers::Brightness::light), models::defaultConfig(),
        {providers::databaseBindingProvider.overrideWithBuild(
             [database](container::Ref) { return providers::DatabaseBinding{.db = database}; }),
         providers::actionEnvironmentProvider.overrideWithBuild(
             [environment](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> {
               return environment;
             })}));
    archive = root.filePath("kept.zip");
    if (!backUp(archive)) std::fprintf(stderr, "the first backup failed\n");
  }

  std::shared_ptr<providers::BackupAction> action() {
    return state->container().read(providers::backupActionProvider.notifier());
  }
  bool backUp(const QString& keepAt = {}) {
    return bench::await(action()->backup([keepAt](QString made) -> QCoro::Task<bool> {
      if (!keepAt.isEmpty()) QFile::copy(made, keepAt);
      co_return true;
    }));
  }
  bool restore() {
    const QString from = archive;
    return bench::await(
        action()->restore(models::RestoreOption::all, [from](QString target) -> QCoro::Task<std::optional<QString>> {
          if (!QFile::copy(from, target)) co_return std::nullopt;
          co_return target;
        }));
  }
};

std::unique_ptr<Setup> made;

Setup& setup() {
  if (!made) made = std::make_unique<Setup>();
  return *made;
}

bool runTool(const QString& program, const QStringList& arguments, const QString& directory) {
  QProcess process;
  process.setWorkingDirectory(directory);
  process.start(program, arguments);
  return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void BM_Backup(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    if (!s.backUp()) state.SkipWithError("the backup failed");
  }
}

void BM_Restore(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    if (!s.restore()) state.SkipWithError("the restore failed");
  }
}

void BM_VacuumAndZip(benchmark::State& state) {
  Setup& s = setup();
  const QString zip = QStandardPaths::findExecutable("zip");
  if (zip.isEmpty()) {
    state.SkipWithError("no zip tool (scripts/setup installs it)");
    return;
  }
  const QString copy = QDir(s.scratch).filePath("database.sqlite");
  const QString archive = QDir(s.scratch).filePath("bare.zip");
  for (auto _ : state) {
    QFile::remove(copy);
    QFile::remove(archive);
    {
      SQLite::Database live(QDir(s.dataDir).filePath("database.sqlite").toStdString(), SQLite::OPEN_READONLY);
      live.exec("VACUUM INTO '" + copy.toStdString() + "'");
    }
    // The copy, then the profile files from the data directory.
    if (!runTool(zip, {"-q", archive, "database.sqlite"}, s.scratch) ||
        !runTool(zip, {"-q", "-r", archive, "profiles"}, s.dataDir))
      state.SkipWithError("zip failed");
  }
}

void BM_Unzip(benchmark::State& state) {
  Setup& s = setup();
  const QString unzip = QStandardPaths::findExecutable("unzip");
  if (unzip.isEmpty()) {
    state.SkipWithError("no unzip tool (scripts/setup installs it)");
    return;
  }
  const QString target = QDir(s.scratch).filePath("unpacked");
  for (auto _ : state) {
    QDir(target).removeRecursively();
    if (!runTool(unzip, {"-q", "-o", s.archive, "-d", target}, s.scratch)) state.SkipWithError("unzip failed");
  }
}

int run(int argc, char** argv) {
  KORVEL_BENCHMARK(BM_Backup)->Unit(benchmark::kMillisecond)->UseRealTime();
  KORVEL_BENCHMARK(BM_Restore)->Unit(benchmark::kMillisecond)->UseRealTime();
  KORVEL_BENCHMARK(BM_VacuumAndZip)->Unit(benchmark::kMillisecond)->UseRealTime();
  KORVEL_BENCHMARK(BM_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime();
  QCoreApplication app(argc, argv);
  const int status = korvel::bench::runWithRatios(
      argc, argv,
      {{"Backup / (VACUUM INTO + zip)", "BM_Backup/real_time", "BM_VacuumAndZip/real_time"},
       {"Restore / (VACUUM INTO + zip)", "BM_Restore/real_time", "BM_VacuumAndZip/real_time"},
       {"Restore / unzip", "BM_Restore/real_time", "BM_Unzip/real_time"}},
      [] {
        std::printf("50,000 rules and 200 profile files (%lld KiB of archive)\n",
                    static_cast<long long>(QFileInfo(setup().archive).size() / 1024));
      });
  made.reset();
  return status;
}

KORVEL_BENCH_ENTRY(backup_bench, run);

}  // namespace backup_bench
