#include "korvel_app/database/mapping/sql_value.h"

#include <sstream>
#include <stdexcept>
#include <utility>

namespace korvel::database {

SqlValue sqlBool(bool v) { return std::int64_t{v ? 1 : 0}; }

std::string sqlValueText(const SqlValue& v) {
  if (std::holds_alternative<std::monostate>(v)) return "NULL";
  if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (auto* d = std::get_if<double>(&v)) {
    std::ostringstream out;
    out << *d;
    return out.str();
  }
  return "'" + std::get<std::string>(v) + "'";
}

namespace {

const std::vector<std::string>& noNames() {
  static const std::vector<std::string> empty;
  return empty;
}

[[noreturn]] void throwMissing(std::string_view key) {
  throw std::runtime_error("The result has no column \"" + std::string(key) + "\"");
}

}  // namespace

SqlRow::SqlRow(std::shared_ptr<const std::vector<std::string>> names, std::vector<SqlValue> values)
    : _names(std::move(names)), _values(std::move(values)) {}

const std::vector<std::string>& SqlRow::names() const { return _names ? *_names : noNames(); }

const SqlValue* SqlRow::find(std::string_view key) const {
  const auto& names = this->names();
  for (std::size_t i = 0; i < names.size() && i < _values.size(); ++i)
    if (names[i] == key) return &_values[i];
  return nullptr;
}

const SqlValue* SqlRow::find(std::optional<std::string_view> prefix, std::string_view column) const {
  if (!prefix) return find(column);
  const auto& names = this->names();
  const std::size_t size = prefix->size() + 1 + column.size();
  for (std::size_t i = 0; i < names.size() && i < _values.size(); ++i) {
    std::string_view name = names[i];
    if (name.size() == size && name.starts_with(*prefix) && name[prefix->size()] == '.' && name.ends_with(column))
      return &_values[i];
  }
  return nullptr;
}

std::optional<std::int64_t> SqlRow::readIntOrNull(std::string_view key) const {
  const SqlValue* v = find(key);
  if (!v) throwMissing(key);
  if (isNull(*v)) return std::nullopt;
  if (auto* i = std::get_if<std::int64_t>(v)) return *i;
  throw std::runtime_error("Column \"" + std::string(key) + "\" holds " + sqlValueText(*v) + ", not an integer");
}

std::int64_t SqlRow::readInt(std::string_view key) const {
  auto v = readIntOrNull(key);
  if (!v) throw std::runtime_error("Column \"" + std::string(key) + "\" is NULL");
  return *v;
}

std::optional<std::string> SqlRow::readTextOrNull(std::string_view key) const {
  const SqlValue* v = find(key);
  if (!v) throwMissing(key);
  if (isNull(*v)) return std::nullopt;
  if (auto* s = std::get_if<std::string>(v)) return *s;
  throw std::runtime_error("Column \"" + std::string(key) + "\" holds " + sqlValueText(*v) + ", not a text");
}

std::string SqlRow::readText(std::string_view key) const {
  auto v = readTextOrNull(key);
  if (!v) throw std::runtime_error("Column \"" + std::string(key) + "\" is NULL");
  return *v;
}

bool SqlRow::readBool(std::string_view key) const { return readInt(key) != 0; }

std::string quoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

Condition::Condition(std::string sql, std::vector<SqlValue> args) : _sql(std::move(sql)), _args(std::move(args)) {}

namespace {
Condition join(const Condition& a, const Condition& b, std::string_view op) {
  std::vector<SqlValue> args = a.args();
  args.insert(args.end(), b.args().begin(), b.args().end());
  return Condition("(" + a.sql() + ") " + std::string(op) + " (" + b.sql() + ")", std::move(args));
}

Condition listCondition(std::string_view column, std::vector<SqlValue> values, std::string_view op) {
  std::string sql = quoteIdentifier(column) + " " + std::string(op) + " (";
  for (std::size_t i = 0; i < values.size(); ++i) sql += i == 0 ? "?" : ", ?";
  sql += ")";
  return Condition(std::move(sql), std::move(values));
}
}  // namespace

Condition operator&&(const Condition& a, const Condition& b) { return join(a, b, "AND"); }
Condition operator||(const Condition& a, const Condition& b) { return join(a, b, "OR"); }
Condition operator!(const Condition& a) { return Condition("NOT (" + a.sql() + ")", a.args()); }

Condition always() { return Condition("1"); }

Condition columnEquals(std::string_view column, SqlValue value) {
  return Condition(quoteIdentifier(column) + " = ?", {std::move(value)});
}

Condition columnIsNull(std::string_view column) { return Condition(quoteIdentifier(column) + " IS NULL"); }
Condition columnIsNotNull(std::string_view column) { return Condition(quoteIdentifier(column) + " IS NOT NULL"); }

Condition columnIn(std::string_view column, std::vector<SqlValue> values) {
  return listCondition(column, std::move(values), "IN");
}

Condition columnNotIn(std::string_view column, std::vector<SqlValue> values) {
  return listCondition(column, std::move(values), "NOT IN");
}

Condition columnLike(std::string_view column, std::string pattern) {
  return Condition(quoteIdentifier(column) + " LIKE ?", {std::move(pattern)});
}

Condition columnBetween(std::string_view column, SqlValue low, SqlValue high) {
  return Condition(quoteIdentifier(column) + " BETWEEN ? AND ?", {std::move(low), std::move(high)});
}

}  // namespace korvel::database
