#include "korvel_app/database/icons.h"

#include <QString>
#include <QUrl>

#include "korvel_app/database/access.h"
#include "korvel_app/database/row_json.h"

namespace korvel::database {

KORVEL_ROW_JSON_IMPL(IconRecord)
KORVEL_ROW_JSON_IMPL(RawIconSet)
KORVEL_RECORD_IMPL(IconRecordsCompanion)
KORVEL_RECORD_IMPL(IconSetsCompanion)

namespace {

constexpr ColumnInfo kRecordColumns[] = {
    {"url", "url", SqlType::text, false},
    {"last_accessed", "lastAccessed", SqlType::integer, false},
};
constexpr std::string_view kRecordKey[] = {"url"};
constexpr TableInfo kRecordTable{"icon_records", kRecordColumns, kRecordKey};

constexpr ColumnInfo kSetColumns[] = {
    {"id", "id", SqlType::integer, false},
    {"name", "name", SqlType::text, false},
    {"url", "url", SqlType::text, false},
    {"icons", "icons", SqlType::text, false, {}, {}, true},
    {"last_update_time", "lastUpdateTime", SqlType::integer, true},
    {"order", "order", SqlType::integer, true},
};
constexpr std::string_view kSetKey[] = {"id"};
constexpr TableInfo kSetTable{"icon_sets", kSetColumns, kSetKey};

// One DELETE with a sub-query removes the least recently used surplus, not a loop over rows.
Condition leastRecentlyUsed(std::int64_t count) {
  return Condition("\"url\" IN (SELECT \"url\" FROM \"icon_records\" ORDER BY \"last_accessed\" ASC LIMIT ?)",
                   {count});
}

}  // namespace

const TableInfo& iconRecordsInfo() { return kRecordTable; }
const TableInfo& iconSetsInfo() { return kSetTable; }

IconRecordsCompanion IconRecordsCompanion::insert(std::string url, std::int64_t lastAccessed) {
  IconRecordsCompanion c;
  c.url = std::move(url);
  c.lastAccessed = lastAccessed;
  return c;
}

IconSetsCompanion IconSetsCompanion::insert(std::string name, std::string url, List<models::IconSetIcon> icons) {
  IconSetsCompanion c;
  c.name = std::move(name);
  c.url = std::move(url);
  c.icons = std::move(icons);
  return c;
}

models::IconSet toIconSet(const RawIconSet& row) {
  return models::IconSet{.id = row.id,
                         .name = row.name,
                         .url = row.url,
                         .icons = row.icons,
                         .lastUpdateTime = row.lastUpdateTime,
                         .order = row.order};
}

IconSetsCompanion toCompanion(const models::IconSet& set, std::optional<std::int64_t> order) {
  IconSetsCompanion c = IconSetsCompanion::insert(set.name, set.url, set.icons);
  c.id = set.id;
  c.lastUpdateTime = set.lastUpdateTime;
  c.order = order ? order : set.order;
  return c;
}

models::IconSetIcon toIconSetIcon(const IconRecord& record) {
  if (record.url.starts_with("data:")) return models::IconSetIcon{.name = "", .url = record.url};
  const QStringList segments = QUrl(QString::fromStdString(record.url)).path().split(u'/', Qt::SkipEmptyParts);
  return models::IconSetIcon{.name = segments.isEmpty() ? std::string() : segments.last().toStdString(),
                             .url = record.url};
}

Selectable<models::IconSet> IconSetsDao::selectAll() const {
  return _db.selectReadable<IconSetsTable, models::IconSet>(_iconSets, &toIconSet, std::nullopt,
                                                            {{"order", false, true}, {"id"}}, "IconSetsDao.selectAll");
}

QCoro::Task<void> IconSetsDao::upsertAll(std::vector<IconSetsCompanion> companions) const {
  std::function<void(Batch&)> fill = [&](Batch& batch) {
    for (const auto& companion : companions) batch.insertOnConflictUpdate(_iconSets, companion);
  };
  auto call = _db.batch(std::move(fill));
  co_await std::move(call);
}

QCoro::Task<List<IconRecord>> IconRecordsDao::recentRecords() const {
  // Built before the await: GCC 12 cannot keep some temporaries alive across one.
  const auto query = _recentQuery();
  auto call = query.get();
  co_return co_await std::move(call);
}

Selectable<IconRecord> IconRecordsDao::_recentQuery() const {
  return _db.selectReadable<IconRecordsTable, IconRecord>(_iconRecords, &sameRow<IconRecord>, std::nullopt,
                                                          {{"last_accessed", true}}, "IconRecordsDao.recent");
}

QCoro::Task<std::int64_t> IconRecordsDao::deleteRecord(std::string url) const {
  auto call = _db.deleteWhere(_iconRecords, columnEquals("url", url));
  co_return co_await std::move(call);
}

QCoro::Task<void> IconRecordsDao::recordUse(std::string url) const {
  std::function<QCoro::Task<void>(Tx&)> body = [this, url](Tx& tx) { return recordUse(tx, url); };
  auto call = _db.transaction(std::move(body));
  co_await std::move(call);
}

QCoro::Task<void> IconRecordsDao::recordUse(Tx& tx, std::string url) const {
  const std::int64_t stamp = _db.now().millisecondsSinceEpoch();
  auto stampIt = tx.buildWrite([&] { return _iconRecords.upsertOf(IconRecordsCompanion::insert(url, stamp)); });
  co_await std::move(stampIt);
  const auto counting = _db.rowCount(_iconRecords, std::nullopt);
  auto countIt = counting.getSingleOrNull(tx);
  const auto count = co_await std::move(countIt);
  const std::int64_t surplus = count.value_or(0) - _maxRecords;
  if (surplus <= 0) co_return;
  auto prune = tx.buildWrite([&] { return _iconRecords.deleteOf(leastRecentlyUsed(surplus)); });
  co_await std::move(prune);
}

}  // namespace korvel::database
