// The local database against bare SQLite in the same run, on 30,000 rules of one profile. Each
// benchmark times its side and its floor in turn inside every iteration, so that both meet the
// same machine; its counter "ratio" is the first over the second, and the lines after the table
// are the medians of those ratios over the repetitions.
//
// Insert: InsertVsBareLoop writes the profile's whole rule list through the rules data access
// object (one batch: the DELETE and 30,000 upserts, value-checked, in one transaction on the
// worker). Its floor runs the same DELETE and 30,000 INSERTs with one prepared statement in
// one transaction, on a file with the same tables and indexes, WAL and foreign keys.
//
// Watched re-read: RereadVsBareLoop changes one rule's order key and waits until the watched
// list of the profile's rules has been read again, mapped to records and delivered on the
// event loop. Its floor runs the same UPDATE and then steps a prepared SELECT of the same rows
// into plain structs, in one transaction.
//
// Upgrade: UpgradeVsFreshWrite opens a file stored at schema version 1 that holds the same
// 30,000 rules as whole rule lines, each tied to the profile by a mapping row; the open runs
// the whole ladder (every line split into columns, the mapping folded into ownership, the
// tables rebuilt). Its floor is writing the same rules fresh through the data access object.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/await.h"
#include "bench/entry.h"
#include "bench/ratio_reporter.h"
#include "korvel_app/common/indexing.h"
#include "korvel_app/database/database.h"

namespace database_bench {

using namespace korvel;
using namespace korvel::database;

constexpr int kRules = 30'000;

using korvel::bench::await;

List<models::Rule> makeRules() {
  std::vector<models::Rule> rules;
  rules.reserve(kRules);
  for (int i = 0; i < kRules; ++i) {
    rules.push_back(models::Rule{.id = i + 1,
                                 .ruleAction = models::RuleAction::DOMAIN_SUFFIX,
                                 .content = "host-" + std::to_string(i) + ".example.com",
                                 .ruleTarget = std::string(i % 3 == 0 ? "DIRECT" : "Proxy")});
  }
  return List<models::Rule>(std::move(rules));
}

struct Setup {
  QTemporaryDir dir;
  List<models::Rule> rules = makeRules();
  std::unique_ptr<Database> db;
  std::unique_ptr<SQLite::Database> bare;
  std::size_t bareRowsRead = 0;

  Setup() {
    const std::string file = dir.filePath("database.sqlite").toStdString();
    db = std::make_unique<Database>(databaseExecutor([file] { return file; }));
    models::Profile profile;
    profile.id = 1;
    profile.type = models::ProfileType::custom;
    profile.label = "bench";
    await(db->insertOnConflictUpdate(db->profiles(), toCompanion(profile)));
    std::function<void(Batch&)> fill = [this](Batch& b) { db->rulesDao().replaceProfileRules(1, b, rules); };
    await(db->batch(std::move(fill)));

    bare = std::make_unique<SQLite::Database>(dir.filePath("bare.sqlite").toStdString(),
                                              SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    bare->exec("PRAGMA journal_mode = WAL");
    // Every table and index of the real file: the rules' second index and the disabled rules
    // that refer to them cost the bare loop what they cost the real one.
    for (const TableInfo* table : Database::tableInfos()) bare->exec(createTableStatement(*table));
    for (const IndexInfo* index : Database::indexInfos()) bare->exec(std::string(index->statement));
    bare->exec("PRAGMA foreign_keys = ON");
    bare->exec(
        "INSERT INTO profiles (id, type, label, url, extend_type, auto_update_duration_millis, auto_update, "
        "selected_map, unfold_set) VALUES (1, 'custom', 'bench', '', 'standard', 0, 0, '{}', '[]')");
    bareInsert();
  }

  void bareInsert() {
    const auto keys = common::indexing().generateNKeys(kRules);
    SQLite::Transaction tx(*bare);
    SQLite::Statement remove(*bare, "DELETE FROM rules WHERE profile_id = ?");
    remove.bind(1, static_cast<int64_t>(1));
    remove.exec();
    SQLite::Statement insert(*bare,
                             "INSERT INTO rules (id, profile_id, rule_action, content, rule_target, no_resolve, src, "
                             "\"order\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    for (int i = 0; i < kRules; ++i) {
      const auto& rule = rules[static_cast<std::size_t>(i)];
      insert.bind(1, static_cast<int64_t>(rule.id));
      insert.bind(2, static_cast<int64_t>(1));
      insert.bind(3, std::string(records::enumName(rule.ruleAction)));
      insert.bind(4, *rule.content);
      insert.bind(5, *rule.ruleTarget);
      insert.bind(6, 0);
      insert.bind(7, 0);
      insert.bind(8, keys[static_cast<std::size_t>(i)]);
      insert.exec();
      insert.reset();
    }
    tx.commit();
  }
};

Setup& setup() {
  static Setup instance;
  return instance;
}

void reportInTurn(benchmark::State& state, double measuredSeconds, double floorSeconds) {
  const double n = static_cast<double>(state.iterations());
  state.counters["measured ms"] = measuredSeconds * 1000 / n;
  state.counters["floor ms"] = floorSeconds * 1000 / n;
  state.counters[korvel::bench::kRatioCounter] = measuredSeconds / floorSeconds;
}

void replaceRules(Setup& s) {
  std::function<void(Batch&)> fill = [&s](Batch& b) { s.db->rulesDao().replaceProfileRules(1, b, s.rules); };
  await(s.db->batch(std::move(fill)));
}

// Times `measured` and `floor` in turn and reports both and their ratio.
template <class Measured, class Floor>
void inTurn(benchmark::State& state, Measured&& measured, Floor&& floor) {
  const auto [measuredSeconds, floorSeconds] = korvel::bench::timeInTurn(state, measured, floor);
  reportInTurn(state, measuredSeconds, floorSeconds);
}

struct PlainRule {
  std::int64_t id = 0;
  std::optional<std::int64_t> profileId;
  std::string ruleAction;
  std::optional<std::string> content, ruleTarget, ruleProvider, subRule, order;
  bool noResolve = false, src = false;
};

std::optional<std::string> textOrNull(SQLite::Statement& st, int i) {
  if (st.isColumnNull(i)) return std::nullopt;
  return st.getColumn(i).getString();
}

void bareReread(Setup& s, int& flip) {
  SQLite::Transaction tx(*s.bare);
  SQLite::Statement update(*s.bare, "UPDATE rules SET \"order\" = ? WHERE id = ?");
  update.bind(1, std::string(flip++ % 2 ? "a0" : "a1"));
  update.bind(2, static_cast<int64_t>(1));
  update.exec();
  SQLite::Statement select(*s.bare,
                           "SELECT id, profile_id, rule_action, content, rule_target, rule_provider, sub_rule, "
                           "no_resolve, src, \"order\" FROM rules WHERE profile_id = ? ORDER BY \"order\" ASC "
                           "NULLS LAST");
  select.bind(1, static_cast<int64_t>(1));
  std::vector<PlainRule> rows;
  while (select.executeStep()) {
    PlainRule r;
    r.id = select.getColumn(0).getInt64();
    if (!select.isColumnNull(1)) r.profileId = select.getColumn(1).getInt64();
    r.ruleAction = select.getColumn(2).getString();
    r.content = textOrNull(select, 3);
    r.ruleTarget = textOrNull(select, 4);
    r.ruleProvider = textOrNull(select, 5);
    r.subRule = textOrNull(select, 6);
    r.noResolve = select.getColumn(7).getInt() != 0;
    r.src = select.getColumn(8).getInt() != 0;
    r.order = textOrNull(select, 9);
    rows.push_back(std::move(r));
  }
  tx.commit();
  benchmark::DoNotOptimize(rows);
  s.bareRowsRead = rows.size();
}

void InsertVsBareLoop(benchmark::State& state) {
  auto& s = setup();
  inTurn(state, [&] { replaceRules(s); }, [&] { s.bareInsert(); });
}

void RereadVsBareLoop(benchmark::State& state) {
  auto& s = setup();
  std::size_t delivered = 0;
  std::size_t lastSize = 0;
  auto subscription = s.db->rulesDao().rulesOfProfile(1).watch().listen(
      {[&](List<models::Rule> rules) {
         ++delivered;
         lastSize = rules.size();
       },
       {}, {}});
  while (delivered == 0) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  int flip = 0, bareFlip = 0;
  inTurn(
      state,
      [&] {
        const std::size_t before = delivered;
        await(s.db->rulesDao().setRuleOrder(1, std::string(flip++ % 2 ? "a0" : "a1")));
        while (delivered == before)
          QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      },
      [&] { bareReread(s, bareFlip); });
  if (lastSize != static_cast<std::size_t>(kRules)) state.SkipWithError("the watched list lost rules");
  if (s.bareRowsRead != static_cast<std::size_t>(kRules)) state.SkipWithError("the bare read lost rules");
}

// A version-1 file: one profile, no scripts, kRules rule lines with one mapping row each.
void writeVersion1(const std::string& file) {
  SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  db.exec(R"sql(
CREATE TABLE "profiles" ("id" INTEGER NOT NULL, "label" TEXT NOT NULL, "current_group_name" TEXT NULL,
  "url" TEXT NOT NULL, "last_update_date" INTEGER NULL, "overwrite_type" TEXT NOT NULL, "script_id" INTEGER NULL,
  "auto_update_duration_millis" INTEGER NOT NULL, "subscription_info" TEXT NULL, "auto_update" INTEGER NOT NULL,
  "selected_map" TEXT NOT NULL, "unfold_set" TEXT NOT NULL, "order" INTEGER NULL, PRIMARY KEY ("id"));
CREATE TABLE "scripts" ("id" INTEGER NOT NULL, "label" TEXT NOT NULL, "last_update_time" INTEGER NOT NULL,
  PRIMARY KEY ("id"));
CREATE TABLE "rules" ("id" INTEGER NOT NULL, "value" TEXT NOT NULL, PRIMARY KEY ("id"));
CREATE TABLE "profile_rule_mapping" ("id" INTEGER NOT NULL, "profile_id" INTEGER NULL, "rule_id" INTEGER NOT NULL,
  "scene" TEXT NULL, "order" TEXT NULL, PRIMARY KEY ("id"));
INSERT INTO profiles VALUES (1, 'bench', NULL, '', NULL, 'standard', NULL, 86400000, NULL, 0, '{}', '[]', 0);
)sql");
  SQLite::Transaction tx(db);
  SQLite::Statement rule(db, "INSERT INTO rules VALUES (?, ?)");
  SQLite::Statement mapping(db, "INSERT INTO profile_rule_mapping VALUES (?, 1, ?, 'added', NULL)");
  for (int i = 1; i <= kRules; ++i) {
    rule.bind(1, i);
    rule.bind(2, "DOMAIN-SUFFIX,host-" + std::to_string(i) + ".example.com," + (i % 3 == 0 ? "DIRECT" : "Proxy"));
    rule.exec();
    rule.reset();
    mapping.bind(1, i);
    mapping.bind(2, i);
    mapping.exec();
    mapping.reset();
  }
  tx.commit();
  db.exec("PRAGMA user_version = 1");
}

// The ladder's floor is writing the same rules fresh; making the version-1 file, opening the
// database object and closing it are not timed.
void UpgradeVsFreshWrite(benchmark::State& state) {
  auto& s = setup();
  QTemporaryDir dir;
  int round = 0;
  bool lost = false;
  using Clock = std::chrono::steady_clock;
  const auto timed = [](auto&& run) {
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  double upgradeSeconds = 0, freshSeconds = 0;
  bool upgradeFirst = true;
  for (auto _ : state) {
    const std::string file = dir.filePath(QStringLiteral("v1-%1.sqlite").arg(round++)).toStdString();
    writeVersion1(file);
    Database db(databaseExecutor([file] { return file; }));
    const auto upgrade = [&] { lost = lost || await(db.rowCount(db.rules(), std::nullopt).getSingleOrNull()) != kRules; };
    const auto fresh = [&] { replaceRules(s); };
    if (upgradeFirst) {
      upgradeSeconds += timed(upgrade);
      freshSeconds += timed(fresh);
    } else {
      freshSeconds += timed(fresh);
      upgradeSeconds += timed(upgrade);
    }
    upgradeFirst = !upgradeFirst;
    await(db.close());
  }
  if (lost) state.SkipWithError("the upgrade lost rules");
  reportInTurn(state, upgradeSeconds, freshSeconds);
}

int run(int argc, char** argv) {
  const auto each = [](benchmark::internal::Benchmark* b) { korvel::bench::repeated(b->Unit(benchmark::kMillisecond)); };
  each(KORVEL_BENCHMARK(InsertVsBareLoop));
  each(KORVEL_BENCHMARK(RereadVsBareLoop));
  each(KORVEL_BENCHMARK(UpgradeVsFreshWrite));
  QCoreApplication app(argc, argv);
  return korvel::bench::runWithRatios(
      argc, argv,
      {{"insert 30,000 rules: data access object vs bare loop (goal <= 1.2)", "InsertVsBareLoop"},
       {"watched re-read of 30,000 rules vs bare loop", "RereadVsBareLoop"},
       {"upgrade of a version-1 file with 30,000 rule lines vs writing them fresh", "UpgradeVsFreshWrite"}},
      [] { std::printf("rules of one profile: %d\n", kRules); });
}

KORVEL_BENCH_ENTRY(database_bench, run);

}  // namespace database_bench
