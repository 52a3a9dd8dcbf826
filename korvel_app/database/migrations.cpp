#include "korvel_app/database/migrations.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel_app/common/indexing.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/rule.h"

namespace korvel::database {

namespace {

// The link between rules and profiles before rules had owners.
constexpr std::string_view kRuleMapping = "profile_rule_mapping";

bool has(const std::set<std::string>& names, std::string_view name) { return names.count(std::string(name)) > 0; }

SqlValue valueOf(const SqlRow& row, std::string_view column) {
  const SqlValue* value = row.find(column);
  return value ? *value : SqlValue{};
}

SqlValue optionalText(const std::optional<std::string>& text) { return text ? SqlValue(*text) : SqlValue{}; }

// ---- step 2 ----

// Rules were stored as whole rule lines; each line becomes columns, its id kept.
void splitRuleLines(Migrator& m) {
  if (!has(m.columnNamesOf(rulesInfo()), "value")) return;
  Connection& c = m.connection();
  // These columns stay looser than the declaration until the ownership fold re-creates the table.
  for (const char* sql :
       {"ALTER TABLE rules ADD COLUMN rule_action TEXT NOT NULL DEFAULT ''",
        "ALTER TABLE rules ADD COLUMN content TEXT", "ALTER TABLE rules ADD COLUMN rule_target TEXT",
        "ALTER TABLE rules ADD COLUMN rule_provider TEXT", "ALTER TABLE rules ADD COLUMN sub_rule TEXT",
        "ALTER TABLE rules ADD COLUMN no_resolve INTEGER NOT NULL DEFAULT 0",
        "ALTER TABLE rules ADD COLUMN src INTEGER NOT NULL DEFAULT 0"})
    c.execute(sql);
  for (const SqlRow& row : c.query("SELECT id, value FROM rules")) {
    const std::int64_t id = row.readInt("id");
    const models::Rule rule = models::Rule::parse(row.readTextOrNull("value").value_or(std::string()), id);
    c.execute(
        "UPDATE rules SET rule_action = ?, content = ?, rule_target = ?, rule_provider = ?, sub_rule = ?, "
        "no_resolve = ?, src = ? WHERE id = ?",
        {std::string(records::enumName(rule.ruleAction)), optionalText(rule.content), optionalText(rule.ruleTarget),
         optionalText(rule.ruleProvider), optionalText(rule.subRule), sqlBool(rule.noResolve), sqlBool(rule.src), id});
  }
  c.execute("ALTER TABLE rules DROP COLUMN value");
}

// Mapping rows get fresh ascending keys: by scene, then by descending old key, then by
// descending id. A file without the mapping table has nothing to re-key.
void rekeyRuleMapping(Migrator& m) {
  if (m.columnNamesOf(kRuleMapping).empty()) return;
  Connection& c = m.connection();
  const auto rows = c.query("SELECT id FROM profile_rule_mapping ORDER BY scene ASC, \"order\" DESC, id DESC");
  const auto keys = common::indexing().generateNKeys(static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i)
    c.execute("UPDATE profile_rule_mapping SET \"order\" = ? WHERE id = ?", {keys[i], valueOf(rows[i], "id")});
}

void step2(Migrator& m) {
  m.createTable(iconRecordsInfo());
  splitRuleLines(m);
  rekeyRuleMapping(m);
}

// ---- step 17 ----

// Custom proxies used to belong to profiles; those are dropped, the global ones stay.
void detachCustomProxies(Migrator& m) {
  const auto columns = m.columnNamesOf(customProxiesInfo());
  if (!has(columns, "profile_id")) return;
  Connection& c = m.connection();
  c.execute("DELETE FROM custom_proxies WHERE profile_id IS NOT NULL");
  c.execute("DROP INDEX IF EXISTS idx_custom_proxies_profile_order");
  std::vector<std::string> added;
  if (!has(columns, "empty_options")) added.emplace_back("empty_options");
  m.rebuildTable(customProxiesInfo(), {}, added);
}

// Gives profiles their type where they have none and turns profiles of a retired extend type
// into standard ones; gives back the ids of those.
std::set<std::int64_t> foldProfileTypes(Migrator& m) {
  const auto columns = m.columnNamesOf(profilesInfo());
  if (!has(columns, "type")) {
    std::vector<std::string> added;
    for (const ColumnInfo& column : profilesInfo().columns)
      if (!has(columns, column.name)) added.emplace_back(column.name);
    m.rebuildTable(profilesInfo(), {{"type", "CASE WHEN url = '' THEN 'file' ELSE 'url' END"}}, added);
  }
  Connection& c = m.connection();
  std::set<std::int64_t> retired;
  c.forEachRow("SELECT id FROM profiles WHERE extend_type NOT IN ('standard', 'script')", {},
               [&](const SqlRow& row) { retired.insert(row.readInt("id")); });
  c.execute(
      "UPDATE profiles SET extend_type = 'standard', match_target = NULL "
      "WHERE extend_type NOT IN ('standard', 'script')");
  return retired;
}

// The mapping table becomes rule ownership (profile_id and order of rules) and disabled rules.
void foldRuleOwnership(Migrator& m, const std::set<std::int64_t>& retired) {
  if (m.columnNamesOf(kRuleMapping).empty()) return;
  Connection& c = m.connection();

  std::set<std::int64_t> profiles;
  c.forEachRow("SELECT id FROM profiles", {}, [&](const SqlRow& row) { profiles.insert(row.readInt("id")); });

  std::vector<SqlRow> oldRules;
  if (!m.columnNamesOf(rulesInfo()).empty())
    oldRules =
        c.query("SELECT id, rule_action, content, rule_target, rule_provider, sub_rule, no_resolve, src FROM rules");

  struct Owner {
    std::optional<std::int64_t> profileId;  // none for a global rule
    SqlValue order;
  };
  std::map<std::int64_t, Owner> owners;
  std::vector<std::int64_t> ownedInOrder;
  std::vector<std::pair<std::int64_t, std::int64_t>> disabled;  // (profile, rule), first added first
  std::set<std::pair<std::int64_t, std::int64_t>> disabledSeen;
  const auto own = [&](std::int64_t ruleId, std::optional<std::int64_t> profileId, const SqlValue& order) {
    if (owners.try_emplace(ruleId, Owner{profileId, order}).second) ownedInOrder.push_back(ruleId);
  };
  const auto disable = [&](std::int64_t profileId, std::int64_t ruleId) {
    if (disabledSeen.emplace(profileId, ruleId).second) disabled.emplace_back(profileId, ruleId);
  };

  c.forEachRow(
      "SELECT profile_id, rule_id, scene, \"order\" FROM profile_rule_mapping ORDER BY profile_id IS NOT NULL, "
      "\"order\"",
      {}, [&](const SqlRow& row) {
        const auto profileId = row.readIntOrNull("profile_id");
        const auto ruleId = row.readIntOrNull("rule_id");
        const auto scene = row.readTextOrNull("scene");
        if (!ruleId) return;
        if (profileId && profiles.count(*profileId) == 0) return;
        if (!profileId) {
          if (!scene) own(*ruleId, std::nullopt, valueOf(row, "order"));
        } else if (scene == "added") {
          if (retired.count(*profileId) == 0) own(*ruleId, profileId, valueOf(row, "order"));
        } else if (scene == "disabled") {
          disable(*profileId, *ruleId);
        }
      });
  // Profiles of a retired extend type ran without the global rules, and still do.
  for (const std::int64_t ruleId : ownedInOrder)
    if (!owners.at(ruleId).profileId)
      for (const std::int64_t profileId : retired) disable(profileId, ruleId);

  // The old proxy groups and dialers go with the old rules.
  for (const char* sql : {"DROP TABLE IF EXISTS profile_rule_mapping", "DROP TABLE IF EXISTS rules",
                          "DROP TABLE IF EXISTS proxy_dialers", "DROP TABLE IF EXISTS proxy_groups"})
    c.execute(sql);
  m.createTable(rulesInfo());
  m.createTable(disabledRulesInfo());
  m.createTable(proxyGroupsInfo());
  m.createTable(proxyDialersInfo());
  m.createIndex(Database::idxRuleTarget());
  m.createIndex(Database::idxRulesProfileOrder());
  m.createIndex(Database::idxProxyGroupsProfileOrder());

  std::set<std::int64_t> kept;
  for (const SqlRow& rule : oldRules) {
    const std::int64_t id = rule.readInt("id");
    const auto owner = owners.find(id);
    if (owner == owners.end()) continue;
    kept.insert(id);
    c.execute(
        "INSERT INTO rules (id, profile_id, rule_action, content, rule_target, rule_provider, sub_rule, no_resolve, "
        "src, \"order\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {id, owner->second.profileId ? SqlValue(*owner->second.profileId) : SqlValue{}, valueOf(rule, "rule_action"),
         valueOf(rule, "content"), valueOf(rule, "rule_target"), valueOf(rule, "rule_provider"),
         valueOf(rule, "sub_rule"), valueOf(rule, "no_resolve"), valueOf(rule, "src"), owner->second.order});
  }
  for (const auto& [profileId, ruleId] : disabled)
    if (kept.count(ruleId) > 0)
      c.execute("INSERT INTO disabled_rules (profile_id, rule_id) VALUES (?, ?)", {profileId, ruleId});
}

void step17(Migrator& m) {
  if (has(m.columnNamesOf(profilesInfo()), "overwrite_type"))
    m.renameColumn(profilesInfo(), "overwrite_type", "extend_type");
  detachCustomProxies(m);
  const auto retired = foldProfileTypes(m);
  foldRuleOwnership(m, retired);
  m.createTableIfMissing(iconSetsInfo());
  m.addColumnIfMissing(iconSetsInfo(), "last_update_time");
  m.addColumnIfMissing(profilesInfo(), "overrides");
}

// ---- step 18 ----

// Old option columns of proxy groups and their keys in `definition`.
constexpr std::pair<std::string_view, std::string_view> kGroupValueColumns[] = {
    {"url", "url"},
    {"interval", "interval"},
    {"timeout", "timeout"},
    {"max_failed_times", "max-failed-times"},
    {"filter", "filter"},
    {"exclude_filter", "exclude-filter"},
    {"exclude_type", "exclude-type"},
    {"expected_status", "expected-status"},
    {"tolerance", "tolerance"},
    {"strategy", "strategy"},
    {"hash_key", "hash-key"},
    {"default_selected", "default-selected"},
    {"empty_fallback", "empty-fallback"},
    {"icon", "icon"},
};
constexpr std::pair<std::string_view, std::string_view> kGroupFlagColumns[] = {
    {"lazy", "lazy"},
    {"disable_u_d_p", "disable-udp"},
    {"include_all", "include-all"},
    {"include_all_proxies", "include-all-proxies"},
    {"include_all_providers", "include-all-providers"},
    {"hidden", "hidden"},
};

std::string definitionOf(const SqlRow& row) {
  auto definition = nlohmann::ordered_json::object();
  for (const auto& [column, key] : kGroupValueColumns) {
    const SqlValue* value = row.find(column);
    if (!value) continue;
    if (const auto* n = std::get_if<std::int64_t>(value))
      definition[std::string(key)] = *n;
    else if (const auto* d = std::get_if<double>(value))
      definition[std::string(key)] = *d;
    else if (const auto* s = std::get_if<std::string>(value))
      definition[std::string(key)] = *s;
  }
  for (const auto& [column, key] : kGroupFlagColumns) {
    const SqlValue* value = row.find(column);
    if (const auto* n = value ? std::get_if<std::int64_t>(value) : nullptr) definition[std::string(key)] = *n != 0;
  }
  if (definition.empty()) return {};
  // A damaged text in an old column is kept readable rather than failing every open.
  return definition.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void foldGroupDefinitions(Migrator& m) {
  const auto columns = m.columnNamesOf(proxyGroupsInfo());
  if (columns.empty() || has(columns, "definition")) return;
  Connection& c = m.connection();
  const auto rows = c.query("SELECT * FROM proxy_groups");
  m.rebuildTable(proxyGroupsInfo(), {}, {"definition"});
  for (const SqlRow& row : rows) {
    const std::string definition = definitionOf(row);
    if (!definition.empty())
      c.execute("UPDATE proxy_groups SET definition = ? WHERE id = ?", {definition, valueOf(row, "id")});
  }
}

// ---- after the steps ----

// The steps create some tables without the indexes a new file has (icon_records in step 2 never
// got last_accessed_url); each missing one is made where its table has the columns it covers.
void completeIndexes(Migrator& m) {
  const std::pair<const IndexInfo*, std::vector<std::string_view>> indexes[] = {
      {&Database::idxRuleTarget(), {"rule_target"}},
      {&Database::idxRulesProfileOrder(), {"profile_id", "order"}},
      {&Database::idxProxyGroupsProfileOrder(), {"profile_id", "order"}},
      {&Database::lastAccessedUrl(), {"last_accessed", "url"}},
  };
  for (const auto& [index, covered] : indexes) {
    const auto columns = m.columnNamesOf(index->table);
    if (std::all_of(covered.begin(), covered.end(), [&](std::string_view name) { return has(columns, name); }))
      m.createIndexIfMissing(*index);
  }
}

struct Step {
  int bound;  // runs for a file stored below it
  void (*run)(Migrator&);
};

const Step kSteps[] = {
    {2, step2},
    {3, [](Migrator& m) { m.addColumnIfMissing(profilesInfo(), "match_target"); }},
    {4, [](Migrator& m) { m.addColumnIfMissing(scriptsInfo(), "url"); }},
    {5, [](Migrator& m) { m.addColumnIfMissing(scriptsInfo(), "order"); }},
    {6, [](Migrator& m) { m.createTableIfMissing(clashProvidersInfo()); }},
    {8, [](Migrator& m) { m.rebuildTable(clashProvidersInfo()); }},
    {10, [](Migrator& m) { m.createTableIfMissing(customProxiesInfo()); }},
    {17, step17},
    {18, foldGroupDefinitions},
    {19, [](Migrator& m) { m.addColumnIfMissing(profilesInfo(), "age_secret_key"); }},
    {20, [](Migrator& m) { m.addColumnIfMissing(customProxiesInfo(), "empty_options"); }},
    {21, [](Migrator& m) { m.createTableIfMissing(ipQualitiesInfo()); }},
    {22, [](Migrator& m) { m.createTableIfMissing(mitmModulesInfo()); }},
    {23, [](Migrator& m) { m.rebuildTable(mitmModulesInfo()); }},
};

}  // namespace

void upgradeSchema(Migrator& migrator, int from, int to) {
  if (from >= to) return;
  for (const Step& step : kSteps)
    if (from < step.bound && step.bound <= to) step.run(migrator);
  completeIndexes(migrator);
}

}  // namespace korvel::database
