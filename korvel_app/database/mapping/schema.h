#pragma once

// Table and index declarations, companion slots (absent or present), the value check that
// runs before a write, and the statements built from them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvel_app/database/mapping/sql_value.h"
#include "platform/records/record.h"

namespace korvel::database {

enum class SqlType { integer, text };

// One column as declared. A converted column stores its value through a converter; the
// value check does not examine it.
struct ColumnInfo {
  std::string_view name;   // SQL name, "current_group_name"
  std::string_view field;  // record field, "currentGroupName"
  SqlType type = SqlType::text;
  bool nullable = false;
  std::string_view defaultSql = {};  // literal after DEFAULT, empty when none
  std::string_view constraint = {};  // CHECK or REFERENCES clause, empty when none
  bool converted = false;
};

struct TableInfo {
  std::string_view name;
  std::span<const ColumnInfo> columns;
  std::span<const std::string_view> primaryKey;
};

struct IndexInfo {
  std::string_view name;
  std::string_view table;
  std::string_view statement;
};

// "c" TYPE NOT NULL DEFAULT ... CHECK ...: one column as CREATE TABLE and ADD COLUMN declare it.
std::string columnDefinition(const ColumnInfo& column);
// CREATE TABLE IF NOT EXISTS "t" ("c" TYPE NOT NULL ..., PRIMARY KEY ("k"));
std::string createTableStatement(const TableInfo& table);
const ColumnInfo* findColumn(const TableInfo& table, std::string_view name);
// NOT NULL without a default, and not the table's integer row key.
bool isRequiredOnInsert(const TableInfo& table, const ColumnInfo& column);

// A companion slot: absent, or present with a value (which may be null when T is optional).
template <class T>
class Value {
 public:
  Value() = default;
  Value(T value) : _value(std::move(value)) {}  // NOLINT: a value given is a present value
  static Value absent() { return Value(); }

  bool present() const { return _value.has_value(); }
  const T& value() const { return *_value; }

  std::string toString() const {
    if (!_value) return "Value.absent()";
    return "Value(" + records::textOf(*_value) + ")";
  }
  friend bool operator==(const Value& a, const Value& b) { return records::valueEquals(a._value, b._value); }
  std::size_t contentHash() const { return records::hashOf(_value); }

 private:
  std::optional<T> _value;
};

// Column name to value, in column order, for the columns a write sets.
using ColumnValues = std::vector<std::pair<std::string, SqlValue>>;

struct VerificationFailure {
  std::string field;
  std::string message;
  friend bool operator==(const VerificationFailure&, const VerificationFailure&) = default;
};

inline constexpr std::string_view kNullNotAllowed =
    "This column is not nullable and doesn't have a default value. Null fields thus can't be inserted.";
inline constexpr std::string_view kRequiredMissing = "This value was required, but isn't present";

// The failures of the values a companion sets, in column order.
std::vector<VerificationFailure> verifyValues(const TableInfo& table, const ColumnValues& values, bool isInserting);

// Raised when the value check refuses a write; nothing was written.
class RowValidationError : public std::runtime_error {
 public:
  RowValidationError(const std::string& companionText, const std::vector<VerificationFailure>& failures);
};

enum class UpdateKind { insert, update, remove };

struct TableUpdate {
  std::string table;
  UpdateKind kind = UpdateKind::update;
};

enum class StatementKind { insert, upsert, update, remove };

// What the text of a write built from a declaration depends on. Writes of one shape share
// their text, built once on the worker, and their prepared statement; each row only binds.
struct StatementShape {
  const TableInfo* table = nullptr;
  StatementKind kind = StatementKind::insert;
  std::uint64_t columns = 0;  // bit i: the table's column i is written
  std::string where;          // the condition of an update or a delete
  friend bool operator==(const StatementShape&, const StatementShape&) = default;
};

// The text of a write of that shape; the written columns take their places in column order.
std::string statementText(const StatementShape& shape);

// Write statements are built where they run: on a database worker's thread, never on the event
// loop, where a large batch or a long id list would stall the interface. Building one on any
// other thread fails a soft assert (fatal in tests). A scope marks its thread as a builder while
// it lives: the worker's own thread, or a test that looks at statements without running them.
bool buildsStatements();
class StatementBuildingScope {
 public:
  StatementBuildingScope();
  ~StatementBuildingScope();
  StatementBuildingScope(const StatementBuildingScope&) = delete;
  StatementBuildingScope& operator=(const StatementBuildingScope&) = delete;

 private:
  bool _previous;
};

// A statement that writes, and the tables it writes for the change notification. Its text is
// `sql`, or built from `shape` when that is given.
struct WriteStatement {
  std::string sql;
  std::vector<SqlValue> args;
  std::vector<TableUpdate> updates;
  std::optional<StatementShape> shape;
  // A shaped upsert of a row that is most likely new (the batch cleared its room first): it is
  // tried as a plain insert, which costs SQLite less, and runs as the upsert only when the
  // row's key is taken.
  bool likelyNew = false;
};

// A statement that reads, and the tables whose writes make a watch read it again.
struct SelectQuery {
  std::string sql;
  std::vector<SqlValue> args;
  std::vector<std::string> readsFrom;
};

// INSERT ... ON CONFLICT (primary key) DO UPDATE SET every given column to the inserted one.
WriteStatement upsertStatement(const TableInfo& table, ColumnValues values);
WriteStatement insertStatement(const TableInfo& table, ColumnValues values);
WriteStatement updateStatement(const TableInfo& table, ColumnValues values, const Condition& where);
WriteStatement deleteStatement(const TableInfo& table, const Condition& where);
// SELECT every column of the table (or `columns` when given).
SelectQuery selectStatement(const TableInfo& table, const std::optional<Condition>& where,
                            const std::vector<OrderTerm>& orderBy, std::optional<std::int64_t> limit = {},
                            const std::vector<std::string>& columns = {});
// SELECT COUNT(*) of the table's rows that match.
SelectQuery countStatement(const TableInfo& table, const std::optional<Condition>& where);

}  // namespace korvel::database
