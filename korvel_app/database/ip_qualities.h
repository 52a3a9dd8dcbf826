#pragma once

// The ip_qualities table: a cache of IP-quality results, one per address, that expire after
// a maximum age.

#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/database/mapping/selectable.h"
#include "korvel_app/database/mapping/table.h"
#include "korvel_app/database/rows.h"
#include "korvel_app/models/ip_quality.h"

namespace korvel::database {

class DatabaseAccess;

struct IpQualityRecord {
  std::string ip;
  models::IpQuality quality;
  DateTime checkedAt;
  KORVEL_ROW_RECORD(IpQualityRecord, ip, quality, checkedAt)
};

struct IpQualitiesCompanion {
  Value<std::string> ip;
  Value<models::IpQuality> quality;
  Value<DateTime> checkedAt;
  Value<std::int64_t> rowid;
  KORVEL_RECORD(IpQualitiesCompanion, ip, quality, checkedAt, rowid)

  static IpQualitiesCompanion insert(std::string ip, models::IpQuality quality, DateTime checkedAt);
};

const TableInfo& ipQualitiesInfo();
using IpQualitiesTable = Table<RowTraits<IpQualityRecord, IpQualitiesCompanion, &ipQualitiesInfo>>;

class IpQualitiesDao {
 public:
  IpQualitiesDao(DatabaseAccess& db, const IpQualitiesTable& ipQualities) : _db(db), _ipQualities(ipQualities) {}

  // The address's result when it was checked between now - maxAge and now (both ends
  // included); nothing otherwise, or when the stored result is unreadable.
  QCoro::Task<std::optional<IpQualityRecord>> freshRecord(std::string ip, Duration maxAge) const;
  // Drops every result outside that window (older, or stamped in the future), then stores
  // this one, in one transaction.
  QCoro::Task<void> saveQuality(models::IpQuality quality, DateTime checkedAt, Duration maxAge) const;

 private:
  DatabaseAccess& _db;
  IpQualitiesTable _ipQualities;
};

}  // namespace korvel::database
