#pragma once

// The one mechanism behind every immutable record: a struct lists its fields once with
// KORVEL_RECORD and gets equality by content, a hash that agrees with it, the text form
// "Kind(field: value, ...)", and copies with fields replaced (`with`, `update`).
//
//   struct ChangeProxyParams {
//     std::string groupName;
//     std::string proxyName;
//     KORVEL_RECORD(ChangeProxyParams, groupName, proxyName)
//   };
//
// Records are aggregates: build them with designated initializers; fields left out take
// their default member initializers. Collections are List/Set/Map (shared, immutable).
// JSON reading and writing is in platform/records/json.h, for .cpp files only.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/records/any_value.h"
#include "platform/records/collections.h"
#include "platform/records/datetime.h"
#include "platform/records/enums.h"
#include "platform/records/field_types.h"
#include "platform/records/pp.h"
#include "platform/records/values.h"

namespace korvel::records {

template <class R, class M>
struct Field {
  using Type = M;
  const char* name;
  M R::*member;
};

template <class... T>
struct TypeList {};

// How a record spells its JSON keys: as the field names, or in the core's kebab case.
enum class KeyStyle { fieldName, kebab };

// ---- type names (for the kind of records with type parameters) ----

template <class T>
std::string typeName();

namespace detail {
template <class... T>
std::string joinTypeNames(TypeList<T...>) {
  std::string out;
  ((out += (out.empty() ? "" : ", "), out += typeName<T>()), ...);
  return out;
}
template <class R>
std::string recordKindName() {
  std::string name(R::kRecordName);
  if constexpr (requires { typename R::RecordTypeArgs; })
    name += "<" + joinTypeNames(typename R::RecordTypeArgs{}) + ">";
  return name;
}
}  // namespace detail

template <class T>
std::string typeName() {
  if constexpr (std::is_same_v<T, std::string>) return "String";
  else if constexpr (std::is_same_v<T, bool>) return "bool";
  else if constexpr (std::is_integral_v<T>) return "int";
  else if constexpr (std::is_floating_point_v<T>) return "double";
  else if constexpr (isOptional<T>) return typeName<typename T::value_type>() + "?";
  else if constexpr (isList<T>) return "List<" + typeName<typename T::value_type>() + ">";
  else if constexpr (isSet<T>) return "Set<" + typeName<typename T::value_type>() + ">";
  else if constexpr (isMap<T>) return "Map<" + typeName<typename T::key_type>() + ", " + typeName<typename T::mapped_type>() + ">";
  else if constexpr (RecordType<T>) return detail::recordKindName<T>();
  else if constexpr (NamedEnum<T>) return std::string(enumTypeName<T>());
  else if constexpr (std::is_same_v<T, DateTime>) return "DateTime";
  else if constexpr (isDuration<T>) return "Duration";
  else if constexpr (std::is_same_v<T, AnyValue>) return "dynamic";
  else return "Object";
}

// ---- text form ----

template <class T>
void appendText(std::string& out, const T& v);

namespace detail {
void appendDouble(std::string& out, double v);
template <class R>
void appendRecordText(std::string& out, const R& r) {
  out += recordKindName<R>();
  out += '(';
  bool first = true;
  std::apply(
      [&](const auto&... f) {
        ((out += (first ? "" : ", "), first = false, out += f.name, out += ": ", appendText(out, r.*(f.member))), ...);
      },
      R::recordFields());
  out += ')';
}
}  // namespace detail

template <class T>
void appendText(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) out += v;
  else if constexpr (std::is_same_v<T, bool>) out += v ? "true" : "false";
  else if constexpr (std::is_integral_v<T>) out += std::to_string(v);
  else if constexpr (std::is_floating_point_v<T>) detail::appendDouble(out, double(v));
  else if constexpr (NamedEnum<T>) {
    out += enumTypeName<T>();
    out += '.';
    out += enumName(v);
  } else if constexpr (isOptional<T>) {
    if (v) appendText(out, *v);
    else out += "null";
  } else if constexpr (isList<T> || isSet<T>) {
    out += isList<T> ? '[' : '{';
    bool first = true;
    for (const auto& e : v) {
      if (!first) out += ", ";
      first = false;
      appendText(out, e);
    }
    out += isList<T> ? ']' : '}';
  } else if constexpr (isMap<T>) {
    out += '{';
    bool first = true;
    for (const auto& [k, e] : v) {
      if (!first) out += ", ";
      first = false;
      appendText(out, k);
      out += ": ";
      appendText(out, e);
    }
    out += '}';
  } else if constexpr (isSecret<T>) out += "***";
  else if constexpr (isConstant<T>) appendText(out, v.get());
  else if constexpr (isCallback<T>) out += v ? "Closure" : "null";
  else if constexpr (std::is_same_v<T, DateTime>) out += v.toIso8601();
  else if constexpr (isDuration<T>) out += durationText(std::chrono::duration_cast<Duration>(v));
  else if constexpr (std::is_same_v<T, AnyValue>) out += v.text();
  else if constexpr (RecordType<T>) detail::appendRecordText(out, v);
  else if constexpr (requires { v.toString(); }) out += v.toString();
  else static_assert(sizeof(T) == 0, "no text form for this field type");
}

template <class T>
std::string textOf(const T& v) {
  std::string out;
  appendText(out, v);
  return out;
}

// ---- equality and hash ----

template <RecordType R>
bool recordEquals(const R& a, const R& b) {
  if (&a == &b) return true;
  return std::apply(
      [&](const auto&... f) { return (valueEquals(a.*(f.member), b.*(f.member)) && ...); },
      R::recordFields());
}

template <RecordType R>
std::size_t recordHash(const R& r) {
  static const std::size_t kindHash = std::hash<std::string>{}(detail::recordKindName<R>());
  std::size_t h = kindHash;
  std::apply([&](const auto&... f) { ((h = hashCombine(h, hashOf(r.*(f.member)))), ...); }, R::recordFields());
  return h;
}

// ---- copies ----

namespace detail {
template <class T>
inline constexpr bool isNullopt = std::is_same_v<std::remove_cvref_t<T>, std::nullopt_t>;

// Optional field: any value is taken, absent clears it. Required field: an absent value
// counts as not given and keeps the current one.
template <class M, class V>
void assignField(M& field, V&& value) {
  using Vd = std::remove_cvref_t<V>;
  if constexpr (isOptional<M>) {
    field = std::forward<V>(value);
  } else if constexpr (isNullopt<V>) {
    // required field: nothing to do
  } else if constexpr (isOptional<Vd>) {
    if (value.has_value()) field = *std::forward<V>(value);
  } else {
    field = std::forward<V>(value);
  }
}
}  // namespace detail

}  // namespace korvel::records

#define KORVEL_DETAIL_FIELD(Type, f) ::korvel::records::Field<Type, decltype(Type::f)>{#f, &Type::f}

#define KORVEL_RECORD(Type, ...)                                                                       \
 public:                                                                                                \
  static constexpr std::string_view kRecordName = #Type;                                                \
  static constexpr auto recordFields() {                                                                \
    return std::make_tuple(KORVEL_PP_FOR_EACH(KORVEL_DETAIL_FIELD, Type, __VA_ARGS__));                 \
  }                                                                                                     \
  friend bool operator==(const Type& a, const Type& b) { return ::korvel::records::recordEquals(a, b); } \
  std::string toString() const { return ::korvel::records::textOf(*this); }                             \
  friend std::ostream& operator<<(std::ostream& os, const Type& r) { return os << r.toString(); }       \
  /* A copy with one field replaced; see detail::assignField for absent values. */                     \
  template <class M, class V>                                                                           \
  [[nodiscard]] Type with(M Type::*field, V&& value) const {                                            \
    Type copy = *this;                                                                                  \
    ::korvel::records::detail::assignField(copy.*field, std::forward<V>(value));                        \
    return copy;                                                                                        \
  }                                                                                                     \
  /* A copy whose field is fn(current value): the nested copier for record fields. */                  \
  template <class M, class F>                                                                           \
  [[nodiscard]] Type update(M Type::*field, F&& fn) const {                                             \
    Type copy = *this;                                                                                  \
    copy.*field = std::forward<F>(fn)(static_cast<const M&>(this->*field));                             \
    return copy;                                                                                        \
  }

// A record kind without fields: all its values are equal and share one hash.
#define KORVEL_EMPTY_RECORD(Type)                                                              \
 public:                                                                                        \
  static constexpr std::string_view kRecordName = #Type;                                        \
  static constexpr auto recordFields() { return std::tuple<>(); }                               \
  friend bool operator==(const Type&, const Type&) { return true; }                             \
  std::string toString() const { return ::korvel::records::textOf(*this); }                     \
  friend std::ostream& operator<<(std::ostream& os, const Type& r) { return os << r.toString(); }

// A record that also reads and writes JSON; define the two members in a .cpp file with
// KORVEL_RECORD_JSON_IMPL(Type) after including platform/records/json.h.
#define KORVEL_JSON_RECORD(Type, ...)      \
  KORVEL_RECORD(Type, __VA_ARGS__)         \
  ::korvel::Json toJson() const;           \
  static Type fromJson(const ::korvel::Json& json);

// Marks fields that decoding requires (no default).
#define KORVEL_REQUIRED(...) \
  static constexpr std::string_view kRequiredFields[] = {KORVEL_PP_FOR_EACH(KORVEL_DETAIL_STR, _, __VA_ARGS__)};
#define KORVEL_DETAIL_STR(ctx, x) #x

template <korvel::records::RecordType R>
struct std::hash<R> {
  std::size_t operator()(const R& r) const { return korvel::records::recordHash(r); }
};
