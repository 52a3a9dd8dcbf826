#pragma once

// Row records and companions. A row record holds one stored row exactly as its columns hold
// it; a companion holds a partial row for a write, each slot absent or present. Both list
// their fields once, in column order; a field's column is its name in snake case. Reading
// and writing go through the column converters (converter.h).

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "korvel_app/database/converter.h"
#include "korvel_app/database/mapping/schema.h"
#include "platform/records/record.h"

namespace korvel::database {

// "currentGroupName" -> "current_group_name".
std::string columnNameOf(std::string_view field);

namespace detail {

template <class T>
inline constexpr bool kIsCollection = records::isList<T> || records::isSet<T> || records::isMap<T>;

template <class T>
bool sameCollection(const T& a, const T& b) {
  if constexpr (records::isList<T>) {
    return a.sharesStorageWith(b);
  } else {
    if (a.size() != b.size()) return false;
    return a.empty() || &*a.begin() == &*b.begin();
  }
}

// Collections compare by identity (the same stored collection), everything else by value.
template <class T>
bool rowFieldEquals(const T& a, const T& b) {
  if constexpr (kIsCollection<T>) {
    return sameCollection(a, b);
  } else if constexpr (records::isOptional<T>) {
    if constexpr (kIsCollection<typename T::value_type>) {
      if (a.has_value() != b.has_value()) return false;
      return !a || sameCollection(*a, *b);
    } else {
      return records::valueEquals(a, b);
    }
  } else {
    return records::valueEquals(a, b);
  }
}

template <class R>
const std::vector<std::string>& columnNamesOf() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    R::applyFields([&](const auto&... f) { (out.push_back(columnNameOf(f.name)), ...); });
    return out;
  }();
  return names;
}

template <class T>
struct ValueSlot {
  static constexpr bool kIsSlot = false;
};
template <class T>
struct ValueSlot<Value<T>> {
  static constexpr bool kIsSlot = true;
  using Type = T;
};

}  // namespace detail

template <class R>
bool rowEquals(const R& a, const R& b) {
  if (&a == &b) return true;
  return R::applyFields(
      [&](const auto&... f) { return (detail::rowFieldEquals(a.*(f.member), b.*(f.member)) && ... && true); });
}

// Calls fn(column name, member) for each field of a row record or companion, in field order.
template <class R, class Self, class Fn>
void forEachColumn(Self& record, Fn&& fn) {
  const auto& names = detail::columnNamesOf<R>();
  std::size_t i = 0;
  R::applyFields([&](const auto&... f) { (fn(names[i++], record.*(f.member)), ...); });
}

// Builds a row record from a result row; with a prefix every column is read under
// prefix + "." + column. A NULL in a field that cannot be null, an unknown enum name or a
// strict converter's failure throws.
template <class R>
R readRow(const SqlRow& row, std::optional<std::string_view> prefix = std::nullopt) {
  R record{};
  forEachColumn<R>(record, [&](const std::string& column, auto& member) {
    using M = std::remove_cvref_t<decltype(member)>;
    member = fromSqlValue<M>(row.find(prefix, column), column);
  });
  return record;
}

// The columns of a row record used as an insertable: every field but the null ones.
template <class R>
ColumnValues rowColumnValues(const R& record) {
  ColumnValues values;
  values.reserve(detail::columnNamesOf<R>().size());
  forEachColumn<R>(record, [&](const std::string& column, const auto& value) {
    if constexpr (records::isOptional<std::remove_cvref_t<decltype(value)>>) {
      if (!value) return;
    }
    values.emplace_back(column, toSqlValue(value));
  });
  return values;
}

// The columns of a companion: its present slots (a present null writes NULL).
template <class C>
ColumnValues companionColumnValues(const C& companion) {
  ColumnValues values;
  values.reserve(detail::columnNamesOf<C>().size());
  forEachColumn<C>(companion, [&](const std::string& column, const auto& slot) {
    if (slot.present()) values.emplace_back(column, toSqlValue(slot.value()));
  });
  return values;
}

// Traits of a table whose rows and companions follow the field rules above.
template <class R, class C, const TableInfo& (*Info)()>
struct RowTraits {
  using Row = R;
  using Companion = C;
  static const TableInfo& info() { return Info(); }
  static Row read(const SqlRow& row, std::optional<std::string_view> prefix) { return readRow<R>(row, prefix); }
  static ColumnValues columnValues(const Companion& c) { return companionColumnValues(c); }
};

}  // namespace korvel::database

// A row record: the record mechanism's text form and hash, equality with collections
// compared by identity, and the row JSON; its bodies are defined by KORVEL_ROW_JSON_IMPL.
#define KORVEL_DATABASE_DETAIL_ROW_MEMBERS(Type) \
  KORVEL_DETAIL_OUT_OF_LINE(Type)                \
  ::korvel::Json toJson() const;
#define KORVEL_ROW_RECORD(Type, ...) \
  KORVEL_DETAIL_RECORD(KORVEL_DATABASE_DETAIL_ROW_MEMBERS, Type, #Type, __VA_ARGS__)
