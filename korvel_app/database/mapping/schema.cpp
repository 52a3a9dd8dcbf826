#include "korvel_app/database/mapping/schema.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/base/soft_assert.h"

namespace korvel::database {

namespace {
thread_local bool tBuildsStatements = false;
}  // namespace

bool buildsStatements() { return tBuildsStatements; }

StatementBuildingScope::StatementBuildingScope() : _previous(std::exchange(tBuildsStatements, true)) {}
StatementBuildingScope::~StatementBuildingScope() { tBuildsStatements = _previous; }

std::string columnDefinition(const ColumnInfo& column) {
  std::string sql = quoteIdentifier(column.name);
  sql += column.type == SqlType::integer ? " INTEGER" : " TEXT";
  sql += column.nullable ? " NULL" : " NOT NULL";
  if (!column.defaultSql.empty()) {
    sql += " DEFAULT ";
    sql += column.defaultSql;
  }
  if (!column.constraint.empty()) {
    sql += ' ';
    sql += column.constraint;
  }
  return sql;
}

std::string createTableStatement(const TableInfo& table) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + quoteIdentifier(table.name) + " (";
  bool first = true;
  for (const ColumnInfo& column : table.columns) {
    if (!first) sql += ", ";
    first = false;
    sql += columnDefinition(column);
  }
  sql += ", PRIMARY KEY (";
  for (std::size_t i = 0; i < table.primaryKey.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += quoteIdentifier(table.primaryKey[i]);
  }
  sql += "));";
  return sql;
}

const ColumnInfo* findColumn(const TableInfo& table, std::string_view name) {
  for (const ColumnInfo& column : table.columns)
    if (column.name == name) return &column;
  return nullptr;
}

bool isRequiredOnInsert(const TableInfo& table, const ColumnInfo& column) {
  if (column.nullable || !column.defaultSql.empty()) return false;
  const bool rowKey =
      table.primaryKey.size() == 1 && table.primaryKey[0] == column.name && column.type == SqlType::integer;
  return !rowKey;
}

std::vector<VerificationFailure> verifyValues(const TableInfo& table, const ColumnValues& values, bool isInserting) {
  std::vector<VerificationFailure> failures;
  // Values usually come in column order: the one after the last found is tried first.
  auto next = values.begin();
  for (const ColumnInfo& column : table.columns) {
    if (column.converted) continue;
    auto given = next != values.end() && next->first == column.name
                     ? next
                     : std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == column.name; });
    if (given != values.end()) next = given + 1;
    if (given != values.end()) {
      if (!column.nullable && isNull(given->second))
        failures.push_back({std::string(column.field), std::string(kNullNotAllowed)});
    } else if (isInserting && isRequiredOnInsert(table, column)) {
      failures.push_back({std::string(column.field), std::string(kRequiredMissing)});
    }
  }
  return failures;
}

namespace {
std::string validationMessage(const std::string& companionText, const std::vector<VerificationFailure>& failures) {
  std::string message = "Sorry, " + companionText + " cannot be used for that because: \n";
  for (const auto& failure : failures) message += "\xE2\x80\xA2 " + failure.field + ": " + failure.message + "\n";
  return message;
}
}  // namespace

RowValidationError::RowValidationError(const std::string& companionText,
                                       const std::vector<VerificationFailure>& failures)
    : std::runtime_error(validationMessage(companionText, failures)) {}

namespace {

// The text of a write of `columns` (names in placeholder order) to `table`.
std::string writeText(const TableInfo& table, StatementKind kind, const std::vector<std::string_view>& columns,
                      std::string_view where) {
  const std::string name = quoteIdentifier(table.name);
  std::string sql;
  if (kind == StatementKind::remove) {
    sql = "DELETE FROM " + name + " WHERE ";
    sql += where;
    return sql;
  }
  if (kind == StatementKind::update) {
    if (columns.empty()) throw std::invalid_argument("An update must set at least one column");
    sql = "UPDATE " + name + " SET ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) sql += ", ";
      sql += quoteIdentifier(columns[i]) + " = ?";
    }
    sql += " WHERE ";
    sql += where;
    return sql;
  }
  if (columns.empty()) return "INSERT INTO " + name + " DEFAULT VALUES";
  std::string names;
  std::string placeholders;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) {
      names += ", ";
      placeholders += ", ";
    }
    names += quoteIdentifier(columns[i]);
    placeholders += "?";
  }
  sql = "INSERT INTO " + name + " (" + names + ") VALUES (" + placeholders + ")";
  if (kind != StatementKind::upsert) return sql;
  sql += " ON CONFLICT (";
  for (std::size_t i = 0; i < table.primaryKey.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += quoteIdentifier(table.primaryKey[i]);
  }
  sql += ") DO UPDATE SET ";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) sql += ", ";
    const std::string column = quoteIdentifier(columns[i]);
    sql += column + " = \"excluded\"." + column;
  }
  return sql;
}

constexpr std::size_t kNoColumn = static_cast<std::size_t>(-1);
// A shape keeps its columns as the bits of one word.
constexpr std::size_t kMaxShapedColumns = 64;

// The declared position of the column, looked for first at `hint` (values come in column order).
std::size_t columnIndex(const TableInfo& table, std::string_view name, std::size_t hint) {
  if (hint < table.columns.size() && table.columns[hint].name == name) return hint;
  for (std::size_t i = 0; i < table.columns.size(); ++i)
    if (table.columns[i].name == name) return i;
  return kNoColumn;
}

// A write of `values`: shaped, with its arguments in column order, when every value names a
// declared column once; otherwise with a text of its own, the arguments as given.
WriteStatement writeOf(const TableInfo& table, StatementKind kind, ColumnValues values, const Condition* where) {
  KORVEL_SOFT_ASSERT(buildsStatements());
  WriteStatement statement;
  StatementShape shape{&table, kind, 0, where ? where->sql() : std::string()};
  std::array<std::size_t, kMaxShapedColumns> valueAt{};  // the value that each written column takes
  bool shaped = table.columns.size() <= kMaxShapedColumns;
  std::size_t previous = kNoColumn;
  for (std::size_t i = 0; shaped && i < values.size(); ++i) {
    const std::size_t column = columnIndex(table, values[i].first, previous + 1);
    shaped = column != kNoColumn && (shape.columns & (std::uint64_t{1} << column)) == 0;
    if (!shaped) break;
    shape.columns |= std::uint64_t{1} << column;
    valueAt[column] = i;
    previous = column;
  }
  statement.args.reserve(values.size() + (where ? where->args().size() : 0));
  if (shaped) {
    for (std::size_t column = 0; column < table.columns.size(); ++column)
      if (shape.columns & (std::uint64_t{1} << column)) statement.args.push_back(std::move(values[valueAt[column]].second));
    statement.shape = std::move(shape);
  } else {
    std::vector<std::string_view> names;
    names.reserve(values.size());
    for (auto& [name, value] : values) {
      names.push_back(name);
      statement.args.push_back(std::move(value));
    }
    statement.sql = writeText(table, kind, names, shape.where);
  }
  if (where) statement.args.insert(statement.args.end(), where->args().begin(), where->args().end());
  return statement;
}

}  // namespace

std::string statementText(const StatementShape& shape) {
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < shape.table->columns.size(); ++i)
    if (shape.columns & (std::uint64_t{1} << i)) names.push_back(shape.table->columns[i].name);
  return writeText(*shape.table, shape.kind, names, shape.where);
}

WriteStatement insertStatement(const TableInfo& table, ColumnValues values) {
  WriteStatement statement = writeOf(table, StatementKind::insert, std::move(values), nullptr);
  statement.updates = {{std::string(table.name), UpdateKind::insert}};
  return statement;
}

WriteStatement upsertStatement(const TableInfo& table, ColumnValues values) {
  WriteStatement statement = writeOf(table, StatementKind::upsert, std::move(values), nullptr);
  statement.updates = {{std::string(table.name), UpdateKind::insert}, {std::string(table.name), UpdateKind::update}};
  return statement;
}

WriteStatement updateStatement(const TableInfo& table, ColumnValues values, const Condition& where) {
  if (values.empty()) throw std::invalid_argument("An update must set at least one column");
  WriteStatement statement = writeOf(table, StatementKind::update, std::move(values), &where);
  statement.updates = {{std::string(table.name), UpdateKind::update}};
  return statement;
}

WriteStatement deleteStatement(const TableInfo& table, const Condition& where) {
  WriteStatement statement = writeOf(table, StatementKind::remove, {}, &where);
  statement.updates = {{std::string(table.name), UpdateKind::remove}};
  return statement;
}

SelectQuery selectStatement(const TableInfo& table, const std::optional<Condition>& where,
                            const std::vector<OrderTerm>& orderBy, std::optional<std::int64_t> limit,
                            const std::vector<std::string>& columns) {
  SelectQuery query;
  query.readsFrom = {std::string(table.name)};
  query.sql = "SELECT ";
  if (columns.empty()) {
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      if (i > 0) query.sql += ", ";
      query.sql += quoteIdentifier(table.columns[i].name);
    }
  } else {
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i > 0) query.sql += ", ";
      query.sql += quoteIdentifier(columns[i]);
    }
  }
  query.sql += " FROM " + quoteIdentifier(table.name);
  if (where) {
    query.sql += " WHERE " + where->sql();
    query.args = where->args();
  }
  for (std::size_t i = 0; i < orderBy.size(); ++i) {
    query.sql += i == 0 ? " ORDER BY " : ", ";
    query.sql += quoteIdentifier(orderBy[i].column);
    query.sql += orderBy[i].descending ? " DESC" : " ASC";
    if (orderBy[i].nullsLast) query.sql += " NULLS LAST";
  }
  if (limit) {
    query.sql += " LIMIT ?";
    query.args.emplace_back(*limit);  // built in place: GCC 12 misreads a moved temporary at -O3
  }
  return query;
}

SelectQuery countStatement(const TableInfo& table, const std::optional<Condition>& where) {
  SelectQuery query;
  query.readsFrom = {std::string(table.name)};
  query.sql = "SELECT COUNT(*) AS \"count\" FROM " + quoteIdentifier(table.name);
  if (where) {
    query.sql += " WHERE " + where->sql();
    query.args = where->args();
  }
  return query;
}

}  // namespace korvel::database
