#pragma once

// Enumerations with names: KORVEL_ENUM declares an enum class and its name table;
// KORVEL_ENUM_WIRE gives wire names where the stored form differs from the value names.
// A value whose name is a C++ keyword is written with a trailing underscore (`default_`)
// and named without it.

#include <array>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/records/pp.h"

namespace korvel::records {

constexpr std::string_view stripKeywordSuffix(std::string_view name) {
  if (!name.empty() && name.back() == '_') name.remove_suffix(1);
  return name;
}

template <class E, std::size_t N>
struct EnumInfo {
  std::string_view typeName;
  std::array<E, N> values;
  std::array<std::string_view, N> names;
};

template <class E, std::size_t N>
constexpr EnumInfo<E, N> makeEnumInfo(std::string_view typeName, std::array<E, N> values,
                                      std::array<std::string_view, N> names) {
  return {typeName, values, names};
}

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires { korvelEnumInfo(static_cast<E*>(nullptr)); };

template <class E>
concept WireEnum = NamedEnum<E> && requires { korvelEnumWire(static_cast<E*>(nullptr)); };

template <class E>
concept PartlyWrittenEnum = NamedEnum<E> && requires { korvelEnumUnwritten(static_cast<E*>(nullptr)); };

template <NamedEnum E>
inline constexpr auto kEnumInfo = korvelEnumInfo(static_cast<E*>(nullptr));

// Whether the value has a stored form: every value but those KORVEL_ENUM_UNWRITTEN names.
template <NamedEnum E>
constexpr bool enumHasWireName(E v) {
  if constexpr (PartlyWrittenEnum<E>) {
    for (E u : korvelEnumUnwritten(static_cast<E*>(nullptr)))
      if (u == v) return false;
  }
  return true;
}

template <NamedEnum E>
constexpr const auto& enumInfo() {
  return kEnumInfo<E>;
}

template <NamedEnum E>
constexpr std::string_view enumTypeName() {
  return enumInfo<E>().typeName;
}

template <NamedEnum E>
constexpr const auto& enumValues() {
  return kEnumInfo<E>.values;
}

template <NamedEnum E>
constexpr std::size_t enumIndex(E v) {
  const auto& values = enumValues<E>();
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i] == v) return i;
  return values.size();
}

// The value's own name ("rule").
template <NamedEnum E>
constexpr std::string_view enumName(E v) {
  auto i = enumIndex(v);
  return i < kEnumInfo<E>.names.size() ? kEnumInfo<E>.names[i] : std::string_view{};
}

// The stored and configuration form: the wire name where one is declared, else the name;
// "" for a value without one.
template <NamedEnum E>
constexpr std::string_view enumWireName(E v) {
  if (!enumHasWireName(v)) return {};
  if constexpr (WireEnum<E>) {
    constexpr auto wire = korvelEnumWire(static_cast<E*>(nullptr));
    auto i = enumIndex(v);
    return i < wire.size() ? wire[i] : std::string_view{};
  } else {
    return enumName(v);
  }
}

// The wire name of a value that is written; a value without one is a program error.
template <NamedEnum E>
std::string writtenWireName(E v) {
  if (!enumHasWireName(v))
    throw std::logic_error(std::string(enumTypeName<E>()) + "." + std::string(enumName(v)) + " has no stored form");
  return std::string(enumWireName(v));
}

template <NamedEnum E>
constexpr auto enumWireNames() {
  std::array<std::string_view, enumValues<E>().size()> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = enumWireName(enumValues<E>()[i]);
  return out;
}

template <NamedEnum E>
constexpr std::optional<E> enumFromWire(std::string_view wire) {
  for (E v : enumValues<E>())
    if (enumHasWireName(v) && enumWireName(v) == wire) return v;
  return std::nullopt;
}

template <NamedEnum E>
constexpr std::optional<E> enumFromName(std::string_view name) {
  for (E v : enumValues<E>())
    if (enumName(v) == name) return v;
  return std::nullopt;
}

// The wire names joined by ", ", as error texts list them.
template <NamedEnum E>
std::string enumWireNamesJoined() {
  std::string out;
  bool first = true;
  for (E v : enumValues<E>()) {
    if (!enumHasWireName(v)) continue;
    if (!first) out += ", ";
    first = false;
    out += enumWireName(v);
  }
  return out;
}

}  // namespace korvel::records

#define KORVEL_DETAIL_ENUM_VALUE(E, x) E::x
#define KORVEL_DETAIL_ENUM_NAME(E, x) ::korvel::records::stripKeywordSuffix(#x)

#define KORVEL_ENUM(Name, ...)                                                                   \
  enum class Name { __VA_ARGS__ };                                                               \
  [[maybe_unused]] constexpr auto korvelEnumInfo(Name*) {                                        \
    return ::korvel::records::makeEnumInfo(                                                     \
        #Name, std::array{KORVEL_PP_FOR_EACH(KORVEL_DETAIL_ENUM_VALUE, Name, __VA_ARGS__)},       \
        std::array{KORVEL_PP_FOR_EACH(KORVEL_DETAIL_ENUM_NAME, Name, __VA_ARGS__)});             \
  }

// Wire names in the order of the values, one for each.
#define KORVEL_ENUM_WIRE(Name, ...)                                                              \
  [[maybe_unused]] constexpr auto korvelEnumWire(Name*) {                                        \
    constexpr auto wire = std::to_array<std::string_view>({__VA_ARGS__});                        \
    static_assert(wire.size() == korvelEnumInfo(static_cast<Name*>(nullptr)).values.size(),      \
                  "one wire name per enum value");                                               \
    return wire;                                                                                 \
  }

// Values that live only in the program: no text reads as them and writing one fails.
#define KORVEL_ENUM_UNWRITTEN(Name, ...)                                                         \
  [[maybe_unused]] constexpr auto korvelEnumUnwritten(Name*) {                                   \
    return std::array{KORVEL_PP_FOR_EACH(KORVEL_DETAIL_ENUM_VALUE, Name, __VA_ARGS__)};          \
  }
