#pragma once

// Column converters: how enums, lists, sets, maps and nested records are stored as TEXT and
// read back. Lists, sets and maps of texts read damaged text as empty, subscription info and
// profile overrides as absent (or without their damaged values), each with one warning; the
// strict converters fail the row instead. toSqlValue/fromSqlValue pick the column form of a
// field by its type, so that every row and companion reads and writes its columns one way.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "korvel_app/database/mapping/sql_value.h"
#include "korvel_app/models/ip_quality.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/profile_overrides.h"
#include "korvel_app/models/resources.h"
#include "platform/records/record.h"

namespace korvel::database {

// Stores an enum value by its name; reading a text that names no value fails.
template <class E>
struct EnumNameConverter {
  static std::string toSql(E value) { return std::string(records::enumName(value)); }
  static E fromSql(std::string_view text) {
    if (auto value = records::enumFromName<E>(text)) return *value;
    throw std::invalid_argument("No enum value with that name: \"" + std::string(text) + "\"");
  }
};

struct StringMapConverter {
  static std::string toSql(const Map<std::string, std::string>& value);
  static Map<std::string, std::string> fromSql(const std::string& text);
};

struct StringListConverter {
  static std::string toSql(const List<std::string>& value);
  static List<std::string> fromSql(const std::string& text);
};

struct StringSetConverter {
  static std::string toSql(const Set<std::string>& value);
  static Set<std::string> fromSql(const std::string& text);
};

struct JsonMapConverter {
  static std::string toSql(const Map<std::string, AnyValue>& value);
  static Map<std::string, AnyValue> fromSql(const std::string& text);
};

struct IconSetIconsConverter {
  static std::string toSql(const List<models::IconSetIcon>& value);
  static List<models::IconSetIcon> fromSql(const std::string& text);
};

struct IpQualityConverter {
  static std::string toSql(const models::IpQuality& value);
  static models::IpQuality fromSql(const std::string& text);
};

struct SubscriptionInfoConverter {
  static std::optional<std::string> toSql(const std::optional<models::SubscriptionInfo>& value);
  static std::optional<models::SubscriptionInfo> fromSql(const std::optional<std::string>& text);
};

// Overrides equal to the defaults are stored as NULL; NULL reads as absent (the defaults).
struct ProfileOverridesConverter {
  static std::optional<std::string> toSql(const std::optional<models::ProfileOverrides>& value);
  static std::optional<models::ProfileOverrides> fromSql(const std::optional<std::string>& text);
};

// ---- column values by field type ----

namespace detail {
template <class T>
inline constexpr bool kSelfNullable = std::is_same_v<T, std::optional<models::SubscriptionInfo>> ||
                                      std::is_same_v<T, std::optional<models::ProfileOverrides>>;

[[noreturn]] void throwNoValue(std::string_view column);
[[noreturn]] void throwWrongKind(std::string_view column, const SqlValue& value, std::string_view expected);
SqlValue optionalText(const std::optional<std::string>& text);
std::optional<std::string> textOrNull(const SqlValue& value, std::string_view column);
}  // namespace detail

template <class T>
SqlValue toSqlValue(const T& v) {
  if constexpr (std::is_same_v<T, std::optional<models::SubscriptionInfo>>) {
    return detail::optionalText(SubscriptionInfoConverter::toSql(v));
  } else if constexpr (std::is_same_v<T, std::optional<models::ProfileOverrides>>) {
    return detail::optionalText(ProfileOverridesConverter::toSql(v));
  } else if constexpr (records::isOptional<T>) {
    return v ? toSqlValue(*v) : SqlValue{};
  } else if constexpr (std::is_same_v<T, bool>) {
    return sqlBool(v);
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<std::int64_t>(v);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return v;
  } else if constexpr (std::is_same_v<T, Secret<std::string>>) {
    return v.reveal();
  } else if constexpr (std::is_same_v<T, DateTime>) {
    return v.secondsSinceEpoch();
  } else if constexpr (records::NamedEnum<T>) {
    return EnumNameConverter<T>::toSql(v);
  } else if constexpr (std::is_same_v<T, Map<std::string, std::string>>) {
    return StringMapConverter::toSql(v);
  } else if constexpr (std::is_same_v<T, List<std::string>>) {
    return StringListConverter::toSql(v);
  } else if constexpr (std::is_same_v<T, Set<std::string>>) {
    return StringSetConverter::toSql(v);
  } else if constexpr (std::is_same_v<T, Map<std::string, AnyValue>>) {
    return JsonMapConverter::toSql(v);
  } else if constexpr (std::is_same_v<T, List<models::IconSetIcon>>) {
    return IconSetIconsConverter::toSql(v);
  } else if constexpr (std::is_same_v<T, models::IpQuality>) {
    return IpQualityConverter::toSql(v);
  } else {
    static_assert(sizeof(T) == 0, "no column form for this field type");
  }
}

// The field value of a column value; `value` is null when the result has no such column.
template <class T>
T fromSqlValue(const SqlValue* value, std::string_view column) {
  if constexpr (std::is_same_v<T, std::optional<models::SubscriptionInfo>>) {
    return SubscriptionInfoConverter::fromSql(value ? detail::textOrNull(*value, column) : std::nullopt);
  } else if constexpr (std::is_same_v<T, std::optional<models::ProfileOverrides>>) {
    return ProfileOverridesConverter::fromSql(value ? detail::textOrNull(*value, column) : std::nullopt);
  } else if constexpr (records::isOptional<T>) {
    if (!value || isNull(*value)) return std::nullopt;
    return fromSqlValue<typename T::value_type>(value, column);
  } else {
    if (!value || isNull(*value)) detail::throwNoValue(column);
    if constexpr (std::is_integral_v<T> || std::is_same_v<T, DateTime>) {
      const auto* n = std::get_if<std::int64_t>(value);
      if (!n) detail::throwWrongKind(column, *value, "an integer");
      if constexpr (std::is_same_v<T, bool>) return *n != 0;
      else if constexpr (std::is_same_v<T, DateTime>) return DateTime::fromSecondsSinceEpoch(*n);
      else return static_cast<T>(*n);
    } else {
      const auto* text = std::get_if<std::string>(value);
      if (!text) detail::throwWrongKind(column, *value, "a text");
      if constexpr (std::is_same_v<T, std::string>) return *text;
      else if constexpr (std::is_same_v<T, Secret<std::string>>) return Secret<std::string>(*text);
      else if constexpr (records::NamedEnum<T>) return EnumNameConverter<T>::fromSql(*text);
      else if constexpr (std::is_same_v<T, Map<std::string, std::string>>) return StringMapConverter::fromSql(*text);
      else if constexpr (std::is_same_v<T, List<std::string>>) return StringListConverter::fromSql(*text);
      else if constexpr (std::is_same_v<T, Set<std::string>>) return StringSetConverter::fromSql(*text);
      else if constexpr (std::is_same_v<T, Map<std::string, AnyValue>>) return JsonMapConverter::fromSql(*text);
      else if constexpr (std::is_same_v<T, List<models::IconSetIcon>>) return IconSetIconsConverter::fromSql(*text);
      else if constexpr (std::is_same_v<T, models::IpQuality>) return IpQualityConverter::fromSql(*text);
      else static_assert(sizeof(T) == 0, "no column form for this field type");
    }
  }
}

}  // namespace korvel::database
