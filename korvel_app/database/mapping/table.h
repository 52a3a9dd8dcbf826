#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel_app/database/mapping/schema.h"

namespace korvel::database {

// A table object: its declaration, the value check before writes, its row mapper and the
// statements that write it. Traits give the declaration (`info`), the row reader (`read`),
// and the column values of a companion (`columnValues`). Bound to the database that made it;
// an alias gives a second name for the same table.
template <class Traits>
class Table {
 public:
  using Row = typename Traits::Row;
  using Companion = typename Traits::Companion;
  using RowMapper = std::function<Row(const SqlRow&, std::optional<std::string_view>)>;

  explicit Table(const void* database = nullptr, std::optional<std::string> alias = std::nullopt)
      : _database(database), _alias(std::move(alias)) {}

  static const TableInfo& info() { return Traits::info(); }
  std::string_view tableName() const { return info().name; }
  std::string_view actualTableName() const { return _alias ? std::string_view(*_alias) : tableName(); }
  const std::optional<std::string>& alias() const { return _alias; }
  std::span<const ColumnInfo> columns() const { return info().columns; }
  std::span<const std::string_view> primaryKey() const { return info().primaryKey; }
  const void* database() const { return _database; }

  std::vector<VerificationFailure> verifyValues(const Companion& values, bool isInserting) const {
    return database::verifyValues(info(), Traits::columnValues(values), isInserting);
  }

  Row map(const SqlRow& row, std::optional<std::string_view> tablePrefix = std::nullopt) const {
    return Traits::read(row, tablePrefix);
  }
  RowMapper rowMapper() const {
    return [](const SqlRow& row, std::optional<std::string_view> prefix) { return Traits::read(row, prefix); };
  }

  Table withAlias(std::string alias) const { return Table(_database, std::move(alias)); }

  // Write statements, value-checked first (RowValidationError, nothing written).
  WriteStatement insertOf(const Companion& values) const { return insertStatement(info(), _checked(values, true)); }
  WriteStatement upsertOf(const Companion& values) const { return upsertStatement(info(), _checked(values, true)); }
  WriteStatement updateOf(const Companion& values, const Condition& where) const {
    return updateStatement(info(), _checked(values, false), where);
  }
  WriteStatement deleteOf(const Condition& where) const { return deleteStatement(info(), where); }

  friend bool operator==(const Table& a, const Table& b) {
    return a.actualTableName() == b.actualTableName() && a._database == b._database;
  }
  std::size_t hash() const {
    std::size_t h = std::hash<std::string_view>{}(actualTableName());
    h = h * 31 + std::hash<std::string_view>{}(tableName());
    return h * 31 + std::hash<const void*>{}(_database);
  }

 private:
  static ColumnValues _checked(const Companion& values, bool isInserting) {
    ColumnValues columns = Traits::columnValues(values);
    auto failures = database::verifyValues(info(), columns, isInserting);
    if (!failures.empty()) throw RowValidationError(values.toString(), failures);
    return columns;
  }

  const void* _database;
  std::optional<std::string> _alias;
};

// Statements collected to run together in one transaction (or inside one, through its handle).
class Batch {
 public:
  void add(WriteStatement statement) { _statements.push_back(std::move(statement)); }
  // Room for `count` more statements.
  void reserve(std::size_t count) { _statements.reserve(_statements.size() + count); }
  template <class Tb>
  void insertOnConflictUpdate(const Tb& table, const typename Tb::Companion& values) {
    add(table.upsertOf(values));
  }
  // The same for a row whose key is most likely free, as after a DELETE of the rows it replaces.
  template <class Tb>
  void insertLikelyNewOnConflictUpdate(const Tb& table, const typename Tb::Companion& values) {
    WriteStatement statement = table.upsertOf(values);
    statement.likelyNew = true;
    add(std::move(statement));
  }
  template <class Tb>
  void deleteWhere(const Tb& table, const Condition& where) {
    add(table.deleteOf(where));
  }

  const std::vector<WriteStatement>& statements() const { return _statements; }
  std::vector<WriteStatement> take() { return std::exchange(_statements, {}); }

 private:
  std::vector<WriteStatement> _statements;
};

}  // namespace korvel::database
