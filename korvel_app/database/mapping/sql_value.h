#pragma once

// Values, result rows and conditions of the mapping layer. Every value of a statement is a
// bound parameter; identifiers come from the schema's own constants and are quoted.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvel::database {

// One SQL value as SQLite takes or hands it over. The schema itself has no REAL or BLOB
// columns; a REAL read from a damaged file is kept as a double, a BLOB as its bytes.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool isNull(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }
SqlValue sqlBool(bool v);
// A short text of the value for error messages and watch keys ("NULL", "42", "'text'").
std::string sqlValueText(const SqlValue& v);

// One result row: values addressed by the result's column names. Rows of one result share
// their name list.
class SqlRow {
 public:
  SqlRow() = default;
  SqlRow(std::shared_ptr<const std::vector<std::string>> names, std::vector<SqlValue> values);

  // The value under `key`, or nullptr when the result has no such column.
  const SqlValue* find(std::string_view key) const;
  // The value under prefix + "." + column when a prefix is given, else under column.
  const SqlValue* find(std::optional<std::string_view> prefix, std::string_view column) const;

  const std::vector<std::string>& names() const;
  const std::vector<SqlValue>& values() const { return _values; }
  std::vector<SqlValue>& mutableValues() { return _values; }

  // Typed reads of named columns; a missing column or a value of another kind throws
  // std::runtime_error, a NULL throws for the non-optional forms.
  std::int64_t readInt(std::string_view key) const;
  std::optional<std::int64_t> readIntOrNull(std::string_view key) const;
  std::string readText(std::string_view key) const;
  std::optional<std::string> readTextOrNull(std::string_view key) const;
  bool readBool(std::string_view key) const;

 private:
  std::shared_ptr<const std::vector<std::string>> _names;
  std::vector<SqlValue> _values;
};

// "name" with inner double quotes doubled.
std::string quoteIdentifier(std::string_view name);

// A WHERE expression with its bound arguments, in placeholder order.
class Condition {
 public:
  explicit Condition(std::string sql, std::vector<SqlValue> args = {});

  const std::string& sql() const { return _sql; }
  const std::vector<SqlValue>& args() const { return _args; }

  friend Condition operator&&(const Condition& a, const Condition& b);
  friend Condition operator||(const Condition& a, const Condition& b);
  friend Condition operator!(const Condition& a);

 private:
  std::string _sql;
  std::vector<SqlValue> _args;
};

// Conditions on one column of the statement's table.
Condition always();
Condition columnEquals(std::string_view column, SqlValue value);
Condition columnIsNull(std::string_view column);
Condition columnIsNotNull(std::string_view column);
// An empty list gives a condition that holds for no row (IN) or for every row (NOT IN).
Condition columnIn(std::string_view column, std::vector<SqlValue> values);
Condition columnNotIn(std::string_view column, std::vector<SqlValue> values);
Condition columnLike(std::string_view column, std::string pattern);
Condition columnBetween(std::string_view column, SqlValue low, SqlValue high);

struct OrderTerm {
  std::string column;
  bool descending = false;
  bool nullsLast = false;
};

}  // namespace korvel::database
