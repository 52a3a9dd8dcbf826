#include "korvel_app/database/mapping/schema.h"

#include <algorithm>

namespace korvel::database {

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
  for (const ColumnInfo& column : table.columns) {
    if (column.converted) continue;
    auto given = std::find_if(values.begin(), values.end(), [&](const auto& v) { return v.first == column.name; });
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

std::vector<SqlValue> valuesOf(const ColumnValues& values) {
  std::vector<SqlValue> args;
  args.reserve(values.size());
  for (const auto& [name, value] : values) args.push_back(value);
  return args;
}
}  // namespace

RowValidationError::RowValidationError(const std::string& companionText,
                                       const std::vector<VerificationFailure>& failures)
    : std::runtime_error(validationMessage(companionText, failures)) {}

WriteStatement insertStatement(const TableInfo& table, const ColumnValues& values) {
  WriteStatement statement;
  statement.updates = {{std::string(table.name), UpdateKind::insert}};
  if (values.empty()) {
    statement.sql = "INSERT INTO " + quoteIdentifier(table.name) + " DEFAULT VALUES";
    return statement;
  }
  std::string columns;
  std::string placeholders;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) {
      columns += ", ";
      placeholders += ", ";
    }
    columns += quoteIdentifier(values[i].first);
    placeholders += "?";
  }
  statement.sql = "INSERT INTO " + quoteIdentifier(table.name) + " (" + columns + ") VALUES (" + placeholders + ")";
  statement.args = valuesOf(values);
  return statement;
}

WriteStatement upsertStatement(const TableInfo& table, const ColumnValues& values) {
  WriteStatement statement = insertStatement(table, values);
  statement.updates.push_back({std::string(table.name), UpdateKind::update});
  if (values.empty()) return statement;
  statement.sql += " ON CONFLICT (";
  for (std::size_t i = 0; i < table.primaryKey.size(); ++i) {
    if (i > 0) statement.sql += ", ";
    statement.sql += quoteIdentifier(table.primaryKey[i]);
  }
  statement.sql += ") DO UPDATE SET ";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) statement.sql += ", ";
    const std::string column = quoteIdentifier(values[i].first);
    statement.sql += column + " = \"excluded\"." + column;
  }
  return statement;
}

WriteStatement updateStatement(const TableInfo& table, const ColumnValues& values, const Condition& where) {
  if (values.empty()) throw std::invalid_argument("An update must set at least one column");
  WriteStatement statement;
  statement.updates = {{std::string(table.name), UpdateKind::update}};
  statement.sql = "UPDATE " + quoteIdentifier(table.name) + " SET ";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) statement.sql += ", ";
    statement.sql += quoteIdentifier(values[i].first) + " = ?";
  }
  statement.sql += " WHERE " + where.sql();
  statement.args = valuesOf(values);
  statement.args.insert(statement.args.end(), where.args().begin(), where.args().end());
  return statement;
}

WriteStatement deleteStatement(const TableInfo& table, const Condition& where) {
  return WriteStatement{"DELETE FROM " + quoteIdentifier(table.name) + " WHERE " + where.sql(), where.args(),
                        {{std::string(table.name), UpdateKind::remove}}};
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
    query.args.push_back(*limit);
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
