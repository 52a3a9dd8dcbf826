#pragma once

// The profiles table: one row per profile.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/database/mapping/selectable.h"
#include "korvel_app/database/mapping/table.h"
#include "korvel_app/database/rows.h"
#include "korvel_app/models/profile.h"

namespace korvel::database {

class DatabaseAccess;

struct RawProfile {
  std::int64_t id = 0;
  models::ProfileType type = models::ProfileType::file;
  std::string label;
  std::optional<std::string> currentGroupName;
  std::string url;
  std::optional<Secret<std::string>> ageSecretKey;
  std::optional<DateTime> lastUpdateDate;
  models::ExtendType extendType = models::ExtendType::standard;
  std::optional<std::int64_t> scriptId;
  std::optional<std::string> matchTarget;
  std::int64_t autoUpdateDurationMillis = 0;
  std::optional<models::SubscriptionInfo> subscriptionInfo;
  bool autoUpdate = false;
  Map<std::string, std::string> selectedMap;
  Set<std::string> unfoldSet;
  std::optional<std::int64_t> order;
  std::optional<models::ProfileOverrides> overrides;
  KORVEL_ROW_RECORD(RawProfile, id, type, label, currentGroupName, url, ageSecretKey, lastUpdateDate, extendType,
                    scriptId, matchTarget, autoUpdateDurationMillis, subscriptionInfo, autoUpdate, selectedMap,
                    unfoldSet, order, overrides)
};

struct ProfilesCompanion {
  Value<std::int64_t> id;
  Value<models::ProfileType> type;
  Value<std::string> label;
  Value<std::optional<std::string>> currentGroupName;
  Value<std::string> url;
  Value<std::optional<Secret<std::string>>> ageSecretKey;
  Value<std::optional<DateTime>> lastUpdateDate;
  Value<models::ExtendType> extendType;
  Value<std::optional<std::int64_t>> scriptId;
  Value<std::optional<std::string>> matchTarget;
  Value<std::int64_t> autoUpdateDurationMillis;
  Value<std::optional<models::SubscriptionInfo>> subscriptionInfo;
  Value<bool> autoUpdate;
  Value<Map<std::string, std::string>> selectedMap;
  Value<Set<std::string>> unfoldSet;
  Value<std::optional<std::int64_t>> order;
  Value<std::optional<models::ProfileOverrides>> overrides;
  KORVEL_RECORD(ProfilesCompanion, id, type, label, currentGroupName, url, ageSecretKey, lastUpdateDate, extendType,
                scriptId, matchTarget, autoUpdateDurationMillis, subscriptionInfo, autoUpdate, selectedMap, unfoldSet,
                order, overrides)

  // The required fields present, the others absent.
  static ProfilesCompanion insert(models::ProfileType type, std::string label, std::string url,
                                  models::ExtendType extendType, std::int64_t autoUpdateDurationMillis,
                                  bool autoUpdate, Map<std::string, std::string> selectedMap,
                                  Set<std::string> unfoldSet);
};

const TableInfo& profilesInfo();
using ProfilesTable = Table<RowTraits<RawProfile, ProfilesCompanion, &profilesInfo>>;

// A NULL key becomes the empty key, NULL overrides the default overrides. A key still in the
// row (written by an older version) is carried; the profile store moves it to secure storage.
models::Profile toProfile(const RawProfile& row);

// What a written row holds in its key column: NULL, the key being in secure storage; or, for
// records restored from an older version's data that still carry a key, that key, so that the
// profile store moves it to secure storage when it reads the row.
enum class KeyColumn { cleared, legacy };

// Every slot present. `order` replaces the profile's own when given.
ProfilesCompanion toCompanion(const models::Profile& profile, std::optional<std::int64_t> order = std::nullopt,
                              KeyColumn keyColumn = KeyColumn::cleared);

// Queries and list writes of the profiles table.
class ProfilesDao {
 public:
  ProfilesDao(DatabaseAccess& db, const ProfilesTable& profiles) : _db(db), _profiles(profiles) {}

  // The order of the profile list: by position (unpositioned last), then by id; negative
  // when `a` comes first.
  static int compare(const models::Profile& a, const models::Profile& b);

  // Ordered by position (unpositioned last), then id; unreadable rows left out.
  Selectable<models::Profile> selectAll() const;
  Selectable<std::int64_t> customProfileIds() const;
  Selectable<std::int64_t> allIds() const;
  void putAll(Batch& batch, const std::vector<ProfilesCompanion>& companions) const;
  // The list becomes the table: positions 0, 1, 2 ... in list order, every other profile
  // deleted (with its rules, groups and dialers).
  void replaceAll(Batch& batch, const List<models::Profile>& profiles, KeyColumn keyColumn = KeyColumn::cleared) const;

 private:
  DatabaseAccess& _db;
  ProfilesTable _profiles;
};

}  // namespace korvel::database
