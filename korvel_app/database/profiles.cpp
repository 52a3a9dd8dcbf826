#include "korvel_app/database/profiles.h"

#include "korvel_app/database/access.h"
#include "korvel_app/database/row_json.h"

namespace korvel::database {

KORVEL_ROW_JSON_IMPL(RawProfile)
KORVEL_RECORD_IMPL(ProfilesCompanion)

namespace {

constexpr ColumnInfo kProfilesColumns[] = {
    {"id", "id", SqlType::integer, false},
    {"type", "type", SqlType::text, false, {}, {}, true},
    {"label", "label", SqlType::text, false},
    {"current_group_name", "currentGroupName", SqlType::text, true},
    {"url", "url", SqlType::text, false},
    {"age_secret_key", "ageSecretKey", SqlType::text, true},
    {"last_update_date", "lastUpdateDate", SqlType::integer, true},
    {"extend_type", "extendType", SqlType::text, false, {}, {}, true},
    {"script_id", "scriptId", SqlType::integer, true},
    {"match_target", "matchTarget", SqlType::text, true},
    {"auto_update_duration_millis", "autoUpdateDurationMillis", SqlType::integer, false},
    {"subscription_info", "subscriptionInfo", SqlType::text, true, {}, {}, true},
    {"auto_update", "autoUpdate", SqlType::integer, false, {}, "CHECK (\"auto_update\" IN (0, 1))"},
    {"selected_map", "selectedMap", SqlType::text, false, {}, {}, true},
    {"unfold_set", "unfoldSet", SqlType::text, false, {}, {}, true},
    {"order", "order", SqlType::integer, true},
    {"overrides", "overrides", SqlType::text, true, {}, {}, true},
};
constexpr std::string_view kProfilesKey[] = {"id"};
constexpr TableInfo kProfilesTable{"profiles", kProfilesColumns, kProfilesKey};

}  // namespace

const TableInfo& profilesInfo() { return kProfilesTable; }

ProfilesCompanion ProfilesCompanion::insert(models::ProfileType type, std::string label, std::string url,
                                            models::ExtendType extendType, std::int64_t autoUpdateDurationMillis,
                                            bool autoUpdate, Map<std::string, std::string> selectedMap,
                                            Set<std::string> unfoldSet) {
  ProfilesCompanion c;
  c.type = type;
  c.label = std::move(label);
  c.url = std::move(url);
  c.extendType = extendType;
  c.autoUpdateDurationMillis = autoUpdateDurationMillis;
  c.autoUpdate = autoUpdate;
  c.selectedMap = std::move(selectedMap);
  c.unfoldSet = std::move(unfoldSet);
  return c;
}

models::Profile toProfile(const RawProfile& row) {
  models::Profile profile;
  profile.id = row.id;
  profile.type = row.type;
  profile.label = row.label;
  profile.currentGroupName = row.currentGroupName;
  profile.url = row.url;
  profile.ageSecretKey = row.ageSecretKey ? *row.ageSecretKey : Secret<std::string>(std::string());
  profile.lastUpdateDate = row.lastUpdateDate;
  profile.autoUpdateDuration = std::chrono::milliseconds(row.autoUpdateDurationMillis);
  profile.subscriptionInfo = row.subscriptionInfo;
  profile.autoUpdate = row.autoUpdate;
  profile.selectedMap = row.selectedMap;
  profile.unfoldSet = row.unfoldSet;
  profile.extendType = row.extendType;
  profile.scriptId = row.scriptId;
  profile.matchTarget = row.matchTarget;
  profile.order = row.order;
  profile.overrides = row.overrides.value_or(models::ProfileOverrides{});
  return profile;
}

ProfilesCompanion toCompanion(const models::Profile& profile, std::optional<std::int64_t> order, KeyColumn keyColumn) {
  ProfilesCompanion c;
  c.id = profile.id;
  c.type = profile.type;
  c.label = profile.label;
  c.currentGroupName = profile.currentGroupName;
  c.url = profile.url;
  std::optional<Secret<std::string>> key;
  if (keyColumn == KeyColumn::legacy && profile.ageSecretKey && !profile.ageSecretKey->empty()) key = *profile.ageSecretKey;
  c.ageSecretKey = key;
  c.lastUpdateDate = profile.lastUpdateDate;
  c.extendType = profile.extendType;
  c.scriptId = profile.scriptId;
  c.matchTarget = profile.matchTarget;
  c.autoUpdateDurationMillis =
      std::chrono::duration_cast<std::chrono::milliseconds>(profile.autoUpdateDuration).count();
  c.subscriptionInfo = profile.subscriptionInfo;
  c.autoUpdate = profile.autoUpdate;
  c.selectedMap = profile.selectedMap;
  c.unfoldSet = profile.unfoldSet;
  c.order = order ? order : profile.order;
  c.overrides = std::optional<models::ProfileOverrides>(profile.overrides);
  return c;
}

Selectable<models::Profile> ProfilesDao::selectAll() const {
  return _db.selectReadable<ProfilesTable, models::Profile>(
      _profiles, &toProfile, std::nullopt, {{"order", false, true}, {"id"}}, "ProfilesDao.selectAll");
}

Selectable<std::int64_t> ProfilesDao::customProfileIds() const {
  return _db.selectRows<std::int64_t>(
      selectStatement(profilesInfo(), columnEquals("type", std::string("custom")), {}, std::nullopt, {"id"}),
      [](const SqlRow& row) { return row.readInt("id"); }, "ProfilesDao.ids");
}

Selectable<std::int64_t> ProfilesDao::allIds() const {
  return _db.selectRows<std::int64_t>(selectStatement(profilesInfo(), std::nullopt, {}, std::nullopt, {"id"}),
                                      [](const SqlRow& row) { return row.readInt("id"); }, "ProfilesDao.ids");
}

void ProfilesDao::putAll(Batch& batch, const std::vector<ProfilesCompanion>& companions) const {
  for (const auto& companion : companions) batch.insertOnConflictUpdate(_profiles, companion);
}

int ProfilesDao::compare(const models::Profile& a, const models::Profile& b) {
  if (a.order && b.order && *a.order != *b.order) return *a.order < *b.order ? -1 : 1;
  if (a.order.has_value() != b.order.has_value()) return a.order ? -1 : 1;
  return a.id < b.id ? -1 : (a.id > b.id ? 1 : 0);
}

void ProfilesDao::replaceAll(Batch& batch, const List<models::Profile>& profiles, KeyColumn keyColumn) const {
  std::vector<ProfilesCompanion> rows;
  std::vector<std::int64_t> ids;
  rows.reserve(profiles.size());
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    rows.push_back(toCompanion(profiles[i], static_cast<std::int64_t>(i), keyColumn));
    ids.push_back(profiles[i].id);
  }
  syncRows(columnNotIn("id", sqlValuesOf(ids)), rows, batch, _profiles);
}

}  // namespace korvel::database
