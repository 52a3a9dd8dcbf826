#pragma once

// The row JSON of row records; for .cpp files (it pulls in the JSON library).

#include <tuple>
#include <type_traits>

#include "korvel_app/database/rows.h"
#include "platform/records/json.h"

namespace korvel::database::detail {

template <class T>
Json rowFieldJson(const T& value) {
  if constexpr (records::isOptional<T>) {
    return value ? rowFieldJson(*value) : Json();
  } else if constexpr (std::is_same_v<T, DateTime>) {
    return value.millisecondsSinceEpoch();
  } else if constexpr (records::isSecret<T>) {
    // Row JSON is for reading by people; a secret never appears in it.
    return "***";
  } else if constexpr (records::NamedEnum<T>) {
    return std::string(records::enumName(value));
  } else {
    return records::encodeValue(value);
  }
}

template <class R>
Json rowToJson(const R& row) {
  Json out = Json::object();
  R::applyFields([&](const auto&... f) { ((out[f.name] = rowFieldJson(row.*(f.member))), ...); });
  return out;
}

}  // namespace korvel::database::detail

// Defines the bodies of KORVEL_ROW_RECORD(Type, ...), in the record's namespace.
#define KORVEL_ROW_JSON_IMPL(Type)                                                                   \
  KORVEL_DETAIL_RECORD_BODIES(Type)                                                                  \
  [[maybe_unused]] bool operator==(const Type& a, const Type& b) { return ::korvel::database::rowEquals(a, b); } \
  ::korvel::Json Type::toJson() const { return ::korvel::database::detail::rowToJson(*this); }
