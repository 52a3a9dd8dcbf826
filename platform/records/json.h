#pragma once

// Generic JSON writing and strict reading of records. Include only in .cpp files: it pulls
// in the whole JSON library.
//
// Keys are the field names, unless the record declares
//   static constexpr auto kJsonKeyStyle = korvel::records::KeyStyle::kebab;   (mixedPort -> mixed-port)
//   static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"windowProps", "windowGeometry"}};
// A type with its own format specialises korvel::records::JsonCodec<T> with
//   static Json encode(const T&);  static T decode(const Json&);

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include "platform/records/json_instances.h"
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/describe_error.h"
#include "platform/records/record.h"

namespace korvel::records {

// A strict decoding failure. what() is the message alone; path() says where it happened, and
// the description puts it in front ("path: message").
class DecodeError : public std::runtime_error, public DescribedException {
 public:
  explicit DecodeError(const std::string& message, std::string path = {})
      : std::runtime_error(message), _path(std::move(path)) {}
  const std::string& path() const { return _path; }
  std::string description() const override { return _path.empty() ? std::string(what()) : _path + ": " + what(); }
  DecodeError within(std::string_view key) const {
    return DecodeError(what(), _path.empty() ? std::string(key) : std::string(key) + "." + _path);
  }

 private:
  std::string _path;
};

template <class T>
struct JsonCodec;  // specialise for custom formats

template <class T>
concept HasJsonCodec = requires(const T& v, const Json& j) {
  { JsonCodec<T>::encode(v) } -> std::convertible_to<Json>;
  { JsonCodec<T>::decode(j) } -> std::convertible_to<T>;
};

// ---- parsing ----

namespace detail {
// Where `text` first opens a list or map deeper than kMaxNestingDepth, if it does.
std::optional<std::size_t> excessNestingAt(std::string_view text);
[[noreturn]] void throwNestedTooDeep(std::size_t position);
// The library's own error for a number beyond the double range (1e400) as a parse error.
[[noreturn]] void throwAsParseError(std::string_view text, const std::exception& error);
}  // namespace detail

// `text` read as J::parse reads it, except that a document nested deeper than
// kMaxNestingDepth is refused before its value is built: it throws J::parse_error ("nested
// deeper than 512 levels"), or, without exceptions, gives the discarded value as any text
// that is not JSON does. Every text it does not read fails with J::parse_error, a number
// too large for a double too.
template <class J = Json>
J parseJson(std::string_view text, bool allowExceptions = true) {
  if (const auto position = detail::excessNestingAt(text)) {
    if (!allowExceptions) return J(J::value_t::discarded);
    detail::throwNestedTooDeep(*position);
  }
  try {
    return J::parse(text, nullptr, allowExceptions);
  } catch (const typename J::out_of_range& e) {
    detail::throwAsParseError(text, e);
  }
}

std::string kebabCase(std::string_view camel);
std::string jsonTypeName(const Json& j);

// Fails decoding: `value`, found under `path` (none: at the top), is not of the `expected` type.
[[noreturn]] void throwWrongType(const Json& value, std::string_view expected, std::string_view path = {});

namespace detail {
// How one record names its keys and which it requires: plain data, so that the field loops
// are compiled once in the library instead of once per record.
struct KeyRules {
  KeyStyle style = KeyStyle::fieldName;
  const std::pair<std::string_view, std::string_view>* renames = nullptr;
  std::size_t renameCount = 0;
  const std::string_view* required = nullptr;
  std::size_t requiredCount = 0;
};

template <class R>
constexpr KeyRules keyRulesOf() {
  KeyRules rules;
  if constexpr (requires { R::kJsonRenames; }) {
    rules.renames = std::data(R::kJsonRenames);
    rules.renameCount = std::size(R::kJsonRenames);
  }
  if constexpr (requires { R::kJsonKeyStyle; }) rules.style = R::kJsonKeyStyle;
  if constexpr (requires { R::kRequiredFields; }) {
    rules.required = std::data(R::kRequiredFields);
    rules.requiredCount = std::size(R::kRequiredFields);
  }
  return rules;
}

std::string keyOf(const KeyRules& rules, std::string_view field);
bool isRequired(const KeyRules& rules, std::string_view field);
}  // namespace detail

template <class R>
std::string jsonKeyOf(std::string_view field) {
  return detail::keyOf(detail::keyRulesOf<R>(), field);
}

template <class R>
constexpr bool isRequiredField(std::string_view field) {
  return detail::isRequired(detail::keyRulesOf<R>(), field);
}

// ---- writing ----

template <class T>
Json encodeValue(const T& v);

namespace detail {
struct WriteSlot {
  const char* name;
  const void* at;
  Json (*encode)(const void*);
};
Json writeFields(const KeyRules& rules, const WriteSlot* fieldSlots, std::size_t count);

template <class M>
Json encodeErased(const void* at) {
  return encodeValue(*static_cast<const M*>(at));
}
}  // namespace detail

template <RecordType R>
Json recordToJson(const R& r) {
  return R::applyFields([&](const auto&... f) {
    const detail::WriteSlot fieldSlots[] = {
        detail::WriteSlot{f.name, &(r.*(f.member)), &detail::encodeErased<typename std::remove_cvref_t<decltype(f)>::Type>}...,
        detail::WriteSlot{}};
    return detail::writeFields(detail::keyRulesOf<R>(), fieldSlots, sizeof...(f));
  });
}

template <class K>
std::string encodeKey(const K& k) {
  if constexpr (std::is_same_v<K, std::string>) return k;
  else if constexpr (NamedEnum<K>) return writtenWireName(k);
  else if constexpr (std::is_integral_v<K>) return std::to_string(k);
  else static_assert(sizeof(K) == 0, "map key type has no JSON form");
}

template <class T>
Json encodeValue(const T& v) {
  if constexpr (HasJsonCodec<T>) return JsonCodec<T>::encode(v);
  else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool>) return v;
  else if constexpr (std::is_integral_v<T>) return static_cast<std::int64_t>(v);
  else if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, Real>) return static_cast<double>(v);
  else if constexpr (NamedEnum<T>) return writtenWireName(v);
  else if constexpr (isOptional<T>) return v ? encodeValue(*v) : Json();
  else if constexpr (isList<T> || isSet<T>) {
    Json out = Json::array();
    for (const auto& e : v) out.push_back(encodeValue(e));
    return out;
  } else if constexpr (isMap<T>) {
    Json out = Json::object();
    for (const auto& [k, e] : v) out[encodeKey(k)] = encodeValue(e);
    return out;
  } else if constexpr (isSecret<T>) return encodeValue(v.reveal());
  else if constexpr (isConstant<T>) return encodeValue(v.get());
  else if constexpr (std::is_same_v<T, DateTime>) return v.toIso8601();
  else if constexpr (isDuration<T>) return static_cast<std::int64_t>(std::chrono::duration_cast<Duration>(v).count());
  else if constexpr (std::is_same_v<T, AnyValue>) return v.json();
  else if constexpr (RecordType<T>) return recordToJson(v);
  else static_assert(sizeof(T) == 0, "field type has no JSON form");
}

// ---- strict reading ----

template <class T>
T decodeValue(const Json& j);

namespace detail {
[[noreturn]] void throwTypeError(std::string_view expected, const Json& got);
[[noreturn]] void throwRangeError(const Json& got);
std::string offendingText(const Json& j);

template <class E>
E decodeEnum(const Json& j) {
  if (j.is_string()) {
    if (auto v = enumFromWire<E>(j.get_ref<const std::string&>())) return *v;
  }
  throw DecodeError("`" + offendingText(j) + "` is not one of the supported values: " + enumWireNamesJoined<E>());
}

template <class K>
K decodeKey(const std::string& key) {
  if constexpr (std::is_same_v<K, std::string>) return key;
  else if constexpr (NamedEnum<K>) return decodeEnum<K>(Json(key));
  else if constexpr (std::is_integral_v<K>) {
    std::size_t used = 0;
    long long v = 0;
    try {
      v = std::stoll(key, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != key.size() || key.empty()) throw DecodeError("`" + key + "` is not a whole-number key");
    return static_cast<K>(v);
  } else static_assert(sizeof(K) == 0, "map key type has no JSON form");
}
}  // namespace detail

namespace detail {
struct ReadSlot {
  const char* name;
  void* at;
  void (*decode)(const Json&, void*);  // null: a field that JSON never carries
  std::string (*enumValues)();        // named enums: the supported values, for the missing-value error
};
void readFields(const Json& j, const KeyRules& rules, const ReadSlot* fieldSlots, std::size_t count);

template <class M>
void decodeErased(const Json& j, void* at) {
  *static_cast<M*>(at) = decodeValue<M>(j);
}

template <class M>
ReadSlot readSlot(const char* name, M* at) {
  if constexpr (isConstant<M> || isCallback<M>) return {name, at, nullptr, nullptr};
  else if constexpr (NamedEnum<M>) return {name, at, &decodeErased<M>, &enumWireNamesJoined<M>};
  else return {name, at, &decodeErased<M>, nullptr};
}
}  // namespace detail

template <RecordType R>
R recordFromJson(const Json& j) {
  R r{};
  R::applyFields([&](const auto&... f) {
    const detail::ReadSlot fieldSlots[] = {detail::readSlot(f.name, &(r.*(f.member)))..., detail::ReadSlot{}};
    detail::readFields(j, detail::keyRulesOf<R>(), fieldSlots, sizeof...(f));
  });
  return r;
}

template <class T>
T decodeValue(const Json& j) {
  if constexpr (HasJsonCodec<T>) return JsonCodec<T>::decode(j);
  else if constexpr (std::is_same_v<T, std::string>) {
    if (!j.is_string()) detail::throwTypeError("String", j);
    return j.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!j.is_boolean()) detail::throwTypeError("bool", j);
    return j.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (!j.is_number()) detail::throwTypeError("int", j);
    // Out of range is an error, never a cast: 1e300 or 2^64-1 must not read as garbage.
    if (j.is_number_float()) {
      const double d = std::trunc(j.get<double>());  // 8000.9 reads as 8000
      // Both bounds are powers of two, so exact as doubles; max() + 1 is the first value out.
      constexpr double lowest = static_cast<double>(std::numeric_limits<T>::min());
      constexpr double end = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
      if (!(d >= lowest && d < end)) detail::throwRangeError(j);
      return static_cast<T>(d);
    }
    if (j.is_number_unsigned()) {
      const auto u = j.get<std::uint64_t>();
      if (!std::in_range<T>(u)) detail::throwRangeError(j);
      return static_cast<T>(u);
    }
    const auto i = j.get<std::int64_t>();
    if (!std::in_range<T>(i)) detail::throwRangeError(j);
    return static_cast<T>(i);
  } else if constexpr (std::is_floating_point_v<T> || std::is_same_v<T, Real>) {
    if (!j.is_number()) detail::throwTypeError("double", j);
    return T(j.get<double>());
  } else if constexpr (NamedEnum<T>) return detail::decodeEnum<T>(j);
  else if constexpr (isOptional<T>) {
    if (j.is_null()) return std::nullopt;
    return decodeValue<typename T::value_type>(j);
  } else if constexpr (isList<T> || isSet<T>) {
    if (!j.is_array()) detail::throwTypeError("List", j);
    std::vector<typename T::value_type> items;
    items.reserve(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      try {
        items.push_back(decodeValue<typename T::value_type>(j[i]));
      } catch (const DecodeError& e) {
        throw e.within("[" + std::to_string(i) + "]");
      }
    }
    return T(std::move(items));
  } else if constexpr (isMap<T>) {
    if (!j.is_object()) detail::throwTypeError("Map", j);
    std::vector<typename T::value_type> entries;
    entries.reserve(j.size());
    for (auto it = j.begin(); it != j.end(); ++it) {
      try {
        entries.emplace_back(detail::decodeKey<typename T::key_type>(it.key()),
                             decodeValue<typename T::mapped_type>(it.value()));
      } catch (const DecodeError& e) {
        throw e.within(it.key());
      }
    }
    return T(std::move(entries));
  } else if constexpr (isSecret<T>) {
    return T(decodeValue<std::remove_cvref_t<decltype(std::declval<T>().reveal())>>(j));
  } else if constexpr (std::is_same_v<T, DateTime>) {
    if (!j.is_string()) detail::throwTypeError("DateTime", j);
    auto v = DateTime::parse(j.get_ref<const std::string&>());
    if (!v) throw DecodeError("Invalid date format " + j.get<std::string>());
    return *v;
  } else if constexpr (isDuration<T>) {
    return std::chrono::duration_cast<T>(Duration(decodeValue<std::int64_t>(j)));
  } else if constexpr (std::is_same_v<T, AnyValue>) return AnyValue(j);
  else if constexpr (RecordType<T>) return recordFromJson<T>(j);
  else static_assert(sizeof(T) == 0, "field type has no JSON form");
}

}  // namespace korvel::records

// Defines the bodies of KORVEL_JSON_RECORD(Type, ...): the record's and the JSON members.
#define KORVEL_RECORD_JSON_IMPL(Type)                                                     \
  KORVEL_RECORD_IMPL(Type)                                                                \
  ::korvel::Json Type::toJson() const { return ::korvel::records::recordToJson(*this); } \
  Type Type::fromJson(const ::korvel::Json& json) { return ::korvel::records::recordFromJson<Type>(json); }
