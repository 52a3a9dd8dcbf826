#include "korvel_app/database/ip_qualities.h"

#include "korvel_app/database/access.h"
#include "korvel_app/database/row_json.h"

namespace korvel::database {

KORVEL_ROW_JSON_IMPL(IpQualityRecord)
KORVEL_RECORD_IMPL(IpQualitiesCompanion)

namespace {

constexpr ColumnInfo kIpQualitiesColumns[] = {
    {"ip", "ip", SqlType::text, false},
    {"quality", "quality", SqlType::text, false, {}, {}, true},
    {"checked_at", "checkedAt", SqlType::integer, false},
};
constexpr std::string_view kIpQualitiesKey[] = {"ip"};
constexpr TableInfo kIpQualitiesTable{"ip_qualities", kIpQualitiesColumns, kIpQualitiesKey};

// checked_at within [now - maxAge, now], both ends included, to the second.
Condition withinWindow(DateTime now, Duration maxAge) {
  return columnBetween("checked_at", toSqlValue(now.add(-maxAge)), toSqlValue(now));
}

}  // namespace

const TableInfo& ipQualitiesInfo() { return kIpQualitiesTable; }

IpQualitiesCompanion IpQualitiesCompanion::insert(std::string ip, models::IpQuality quality, DateTime checkedAt) {
  IpQualitiesCompanion c;
  c.ip = std::move(ip);
  c.quality = std::move(quality);
  c.checkedAt = checkedAt;
  return c;
}

QCoro::Task<std::optional<IpQualityRecord>> IpQualitiesDao::freshRecord(std::string ip, Duration maxAge) const {
  const auto query = _db.selectReadable<IpQualitiesTable, IpQualityRecord>(
      _ipQualities, &sameRow<IpQualityRecord>, columnEquals("ip", ip) && withinWindow(_db.now(), maxAge), {},
      "IpQualitiesDao.fresh");
  auto call = query.getSingleOrNull();
  co_return co_await std::move(call);
}

QCoro::Task<void> IpQualitiesDao::saveQuality(models::IpQuality quality, DateTime checkedAt, Duration maxAge) const {
  const Condition expired = !withinWindow(_db.now(), maxAge);
  std::function<QCoro::Task<void>(Tx&)> body = [this, quality, checkedAt, expired](Tx& tx) -> QCoro::Task<void> {
    auto expire = tx.buildWrite([&] { return _ipQualities.deleteOf(expired); });
    co_await std::move(expire);
    auto store = tx.buildWrite([&] { return _ipQualities.upsertOf(IpQualitiesCompanion::insert(quality.ip, quality, checkedAt)); });
    co_await std::move(store);
  };
  auto call = _db.transaction(std::move(body));
  co_await std::move(call);
}

}  // namespace korvel::database
