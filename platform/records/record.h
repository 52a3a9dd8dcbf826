#pragma once

// The one mechanism behind every immutable record: a struct lists its fields once and gets
// equality by content, a hash that agrees with it, the text form "Kind(field: value, ...)",
// and copies with fields replaced (`with`, `update`). The header declares; comparison, text
// and JSON bodies live in the record's source file, defined there by one line:
//
//   // change_proxy.h                          // change_proxy.cpp
//   struct ChangeProxyParams {                  KORVEL_RECORD_IMPL(ChangeProxyParams)
//     std::string groupName;
//     std::string proxyName;
//     KORVEL_RECORD(ChangeProxyParams, groupName, proxyName)
//   };
//
// KORVEL_JSON_RECORD also declares toJson/fromJson; its KORVEL_RECORD_JSON_IMPL (json.h)
// defines the record bodies as well, so it is the only line needed. KORVEL_RECORD(Type)
// with no fields is a kind whose values are all equal. A class template that is a record
// uses KORVEL_TEMPLATE_RECORD and keeps its bodies inline.
//
// The IMPL line checks at build time that the field list names every member, and equality
// is memberwise (`= default`), so a floating field is a korvel::Real (real.h), which follows
// the value rule. Records are aggregates: build them with designated initializers; fields
// left out take their default member initializers. Collections are List/Set/Map (shared,
// immutable). JSON reading and writing is in platform/records/json.h, for .cpp files only.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/base/redact.h"
#include "platform/records/any_value.h"
#include "platform/records/collections.h"
#include "platform/records/datetime.h"
#include "platform/records/enums.h"
#include "platform/records/field_types.h"
#include "platform/records/pp.h"
#include "platform/records/real.h"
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
  else if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, Real>) return "double";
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
// The walks below are type-erased: a record's own code only lists where its fields are and
// which function serves each field's type; the loops are compiled once, in the library.
struct TextSlot {
  const char* name;
  const void* at;
  void (*append)(std::string&, const void*);
};
void appendFieldsText(std::string& out, std::string_view kind, const TextSlot* fieldSlots, std::size_t count);

template <class M>
void appendErased(std::string& out, const void* at) {
  appendText(out, *static_cast<const M*>(at));
}

template <class R>
void appendRecordText(std::string& out, const R& r) {
  R::applyFields([&](const auto&... f) {
    const TextSlot fieldSlots[] = {
        TextSlot{f.name, &(r.*(f.member)), &appendErased<typename std::remove_cvref_t<decltype(f)>::Type>}...,
        TextSlot{}};
    appendFieldsText(out, recordKindName<R>(), fieldSlots, sizeof...(f));
  });
}
}  // namespace detail

template <class T>
void appendText(std::string& out, const T& v) {
  if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) out += v;
  else if constexpr (std::is_same_v<T, bool>) out += v ? "true" : "false";
  else if constexpr (std::is_integral_v<T>) out += std::to_string(v);
  else if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, Real>) detail::appendDouble(out, double(v));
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
      // Maps keyed by text carry outside data (proxy definitions): secrets never print.
      if constexpr (std::is_convertible_v<const typename T::key_type&, std::string_view>) {
        if (isSecretKey(k)) {
          out += kMasked;
          continue;
        }
      }
      appendText(out, e);
    }
    out += '}';
  } else if constexpr (isSecret<T>) out += "***";
  else if constexpr (isConstant<T>) appendText(out, v.get());
  else if constexpr (isCallback<T>) out += v ? "Closure" : "null";
  else if constexpr (std::is_same_v<T, DateTime>) out += v.toIso8601();
  else if constexpr (isDuration<T>) out += durationText(std::chrono::duration_cast<Duration>(v));
  else if constexpr (std::is_same_v<T, AnyValue>) out += v.text();
  else if constexpr (requires { v.toString(); }) out += v.toString();  // records: their own body
  else static_assert(sizeof(T) == 0, "no text form for this field type");
}

template <class T>
std::string textOf(const T& v) {
  std::string out;
  appendText(out, v);
  return out;
}

// ---- equality and hash ----

// Field by field under the value rule; for records whose fields are not all memberwise
// comparable (class templates).
template <RecordType R>
bool recordEquals(const R& a, const R& b) {
  if (&a == &b) return true;
  return R::applyFields([&](const auto&... f) { return (valueEquals(a.*(f.member), b.*(f.member)) && ... && true); });
}

template <RecordType R>
std::size_t recordHash(const R& r) {
  return r.contentHash();
}

namespace detail {

template <class R>
std::string recordText(const R& r) {
  std::string out;
  appendRecordText(out, r);
  return out;
}

struct HashSlot {
  const void* at;
  std::size_t (*hash)(const void*);
};
std::size_t combineFieldHashes(std::size_t seed, const HashSlot* fieldSlots, std::size_t count);

template <class M>
std::size_t hashErased(const void* at) {
  return hashOf(*static_cast<const M*>(at));
}

template <class R>
std::size_t computeRecordHash(const R& r) {
  static const std::size_t kindHash = std::hash<std::string>{}(recordKindName<R>());
  return R::applyFields([&](const auto&... f) {
    const HashSlot fieldSlots[] = {HashSlot{&(r.*(f.member)), &hashErased<typename std::remove_cvref_t<decltype(f)>::Type>}...,
                              HashSlot{}};
    return combineFieldHashes(kindHash, fieldSlots, sizeof...(f));
  });
}

// ---- build-time checks, instantiated once, by the record's IMPL line ----

// Converts to any member type; only asked whether an initialisation would compile.
struct AnyMember {
  template <class T>
  operator T() const;  // NOLINT
};

template <class R, std::size_t... I>
constexpr bool initializesWith(std::index_sequence<I...>) {
  return requires { R{(void(I), AnyMember{})...}; };
}

template <class R>
constexpr std::size_t fieldCount() {
  return R::applyFields([](const auto&... f) { return sizeof...(f); });
}

// An aggregate takes as many initialisers as it has members and no more, so two checks
// tell whether the field list names every member.
template <class R>
consteval bool checkFieldList() {
  static_assert(std::is_aggregate_v<R>, "a record must be an aggregate, so that its field list can be checked");
  constexpr std::size_t count = fieldCount<R>();
  static_assert(initializesWith<R>(std::make_index_sequence<count>{}) &&
                    !initializesWith<R>(std::make_index_sequence<count + 1>{}),
                "every member of a record must be in its field list");
  return true;
}

template <class T>
inline constexpr bool isRawFloating = std::is_floating_point_v<T>;
template <class T>
inline constexpr bool isRawFloating<std::optional<T>> = std::is_floating_point_v<T>;

// Memberwise equality follows the value rule only where floating fields are Real.
template <class R>
consteval bool checkMemberwiseEquality() {
  constexpr bool rawFloating = R::applyFields(
      [](const auto&... f) { return (isRawFloating<typename std::remove_cvref_t<decltype(f)>::Type> || ... || false); });
  static_assert(!rawFloating, "a floating field of a record must be a korvel::Real");
  return true;
}

}  // namespace detail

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

// The one record body. Policy(Type) adds the members that differ between kinds of record:
// declarations for bodies defined out of line, or inline bodies for class templates.
#define KORVEL_DETAIL_RECORD(Policy, Type, NameText, ...)                                              \
 public:                                                                                                \
  static constexpr std::string_view kRecordName = NameText;                                             \
  /* Calls fn with every field (its name and member pointer). A template, so that only the */       \
  /* sources that walk the fields pay for them; no tuple, whose instantiation is costly. */           \
  template <class Self = Type, class Fn>                                                                \
  static constexpr decltype(auto) applyFields(Fn&& fn) {                                                \
    return std::forward<Fn>(fn)(KORVEL_PP_FOR_EACH(KORVEL_DETAIL_FIELD, Self, __VA_ARGS__));            \
  }                                                                                                     \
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
  }                                                                                                     \
  Policy(Type)

// Policy: bodies defined in the source file by an IMPL line.
#define KORVEL_DETAIL_OUT_OF_LINE(Type)                            \
  friend bool operator==(const Type&, const Type&);                \
  std::string toString() const;                                    \
  friend std::ostream& operator<<(std::ostream& os, const Type& r); \
  std::size_t contentHash() const;

// Policy: out of line, with the JSON members.
#define KORVEL_DETAIL_JSON_MEMBERS(Type) \
  KORVEL_DETAIL_OUT_OF_LINE(Type)        \
  ::korvel::Json toJson() const;         \
  static Type fromJson(const ::korvel::Json& json);

// Policy: inline bodies, for class templates (no source file to hold them).
#define KORVEL_DETAIL_INLINE_BODIES(Type)                                                               \
  friend bool operator==(const Type& a, const Type& b) {                                                \
    static_assert(::korvel::records::detail::checkFieldList<Type>());                                   \
    return ::korvel::records::recordEquals(a, b);                                                       \
  }                                                                                                     \
  std::string toString() const { return ::korvel::records::detail::recordText(*this); }                 \
  friend std::ostream& operator<<(std::ostream& os, const Type& r) { return os << r.toString(); }       \
  std::size_t contentHash() const { return ::korvel::records::detail::computeRecordHash(*this); }

#define KORVEL_RECORD(Type, ...) KORVEL_DETAIL_RECORD(KORVEL_DETAIL_OUT_OF_LINE, Type, #Type, __VA_ARGS__)

// A record that also reads and writes JSON; define it in its .cpp file with
// KORVEL_RECORD_JSON_IMPL(Type) after including platform/records/json.h.
#define KORVEL_JSON_RECORD(Type, ...) KORVEL_DETAIL_RECORD(KORVEL_DETAIL_JSON_MEMBERS, Type, #Type, __VA_ARGS__)

// A class template that is a record; needs no IMPL line.
#define KORVEL_TEMPLATE_RECORD(Type, ...) \
  KORVEL_DETAIL_RECORD(KORVEL_DETAIL_INLINE_BODIES, Type, #Type, __VA_ARGS__)

// The text form and hash of an out-of-line record, after the field list check. In the
// record's namespace, in its source file (maybe_unused: a test's record in an anonymous
// namespace need not use every body).
#define KORVEL_DETAIL_RECORD_BODIES(Type)                                                                 \
  static_assert(::korvel::records::detail::checkFieldList<Type>());                                       \
  [[maybe_unused]] std::string Type::toString() const { return ::korvel::records::detail::recordText(*this); } \
  [[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Type& r) { return os << r.toString(); } \
  [[maybe_unused]] std::size_t Type::contentHash() const {                                                \
    return ::korvel::records::detail::computeRecordHash(*this);                                           \
  }

// Defines the bodies of KORVEL_RECORD(Type, ...): equality is memberwise.
#define KORVEL_RECORD_IMPL(Type)                                             \
  KORVEL_DETAIL_RECORD_BODIES(Type)                                          \
  static_assert(::korvel::records::detail::checkMemberwiseEquality<Type>()); \
  [[maybe_unused]] bool operator==(const Type&, const Type&) = default;

// Marks fields that decoding requires (no default).
#define KORVEL_REQUIRED(...) \
  static constexpr std::string_view kRequiredFields[] = {KORVEL_PP_FOR_EACH(KORVEL_DETAIL_STR, _, __VA_ARGS__)};
#define KORVEL_DETAIL_STR(ctx, x) #x

template <korvel::records::RecordType R>
struct std::hash<R> {
  std::size_t operator()(const R& r) const { return r.contentHash(); }
};
