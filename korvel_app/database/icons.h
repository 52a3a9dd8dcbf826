#pragma once

// The icon_sets table (icon sets the user added) and the icon_records table (the icon
// addresses used most recently, kept to a bounded number).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/database/mapping/selectable.h"
#include "korvel_app/database/mapping/table.h"
#include "korvel_app/database/rows.h"
#include "korvel_app/models/resources.h"

namespace korvel::database {

class DatabaseAccess;

struct IconRecord {
  std::string url;
  std::int64_t lastAccessed = 0;  // milliseconds since the epoch
  KORVEL_ROW_RECORD(IconRecord, url, lastAccessed)
};

struct IconRecordsCompanion {
  Value<std::string> url;
  Value<std::int64_t> lastAccessed;
  Value<std::int64_t> rowid;
  KORVEL_RECORD(IconRecordsCompanion, url, lastAccessed, rowid)

  static IconRecordsCompanion insert(std::string url, std::int64_t lastAccessed);
};

struct RawIconSet {
  std::int64_t id = 0;
  std::string name;
  std::string url;
  List<models::IconSetIcon> icons;
  std::optional<DateTime> lastUpdateTime;
  std::optional<std::int64_t> order;
  KORVEL_ROW_RECORD(RawIconSet, id, name, url, icons, lastUpdateTime, order)
};

struct IconSetsCompanion {
  Value<std::int64_t> id;
  Value<std::string> name;
  Value<std::string> url;
  Value<List<models::IconSetIcon>> icons;
  Value<std::optional<DateTime>> lastUpdateTime;
  Value<std::optional<std::int64_t>> order;
  KORVEL_RECORD(IconSetsCompanion, id, name, url, icons, lastUpdateTime, order)

  static IconSetsCompanion insert(std::string name, std::string url, List<models::IconSetIcon> icons);
};

const TableInfo& iconRecordsInfo();
const TableInfo& iconSetsInfo();
using IconRecordsTable = Table<RowTraits<IconRecord, IconRecordsCompanion, &iconRecordsInfo>>;
using IconSetsTable = Table<RowTraits<RawIconSet, IconSetsCompanion, &iconSetsInfo>>;

models::IconSet toIconSet(const RawIconSet& row);
IconSetsCompanion toCompanion(const models::IconSet& set, std::optional<std::int64_t> order = std::nullopt);
// An inline ("data:") image has no name; any other is named by the last non-empty segment of
// its address's path.
models::IconSetIcon toIconSetIcon(const IconRecord& record);

class IconSetsDao {
 public:
  IconSetsDao(DatabaseAccess& db, const IconSetsTable& iconSets) : _db(db), _iconSets(iconSets) {}

  Selectable<models::IconSet> selectAll() const;
  QCoro::Task<void> upsertAll(std::vector<IconSetsCompanion> companions) const;

 private:
  DatabaseAccess& _db;
  IconSetsTable _iconSets;
};

class IconRecordsDao {
 public:
  static constexpr std::int64_t kMaxRecords = 1000;

  IconRecordsDao(DatabaseAccess& db, const IconRecordsTable& iconRecords, std::int64_t maxRecords)
      : _db(db), _iconRecords(iconRecords), _maxRecords(maxRecords) {}

  std::int64_t maxRecords() const { return _maxRecords; }
  // Most recently used first.
  QCoro::Task<List<IconRecord>> recentRecords() const;
  QCoro::Task<std::int64_t> deleteRecord(std::string url) const;
  // Stamps the address with the current time and drops the least recently used records
  // beyond the cap, in one transaction.
  QCoro::Task<void> recordUse(std::string url) const;
  // The same inside the caller's transaction.
  QCoro::Task<void> recordUse(Tx& tx, std::string url) const;

 private:
  Selectable<IconRecord> _recentQuery() const;

  DatabaseAccess& _db;
  IconRecordsTable _iconRecords;
  std::int64_t _maxRecords;
};

}  // namespace korvel::database
