#pragma once

// Reading and writing the panel's JSON for the records of panel_record.h. Include only in .cpp
// files: it pulls in the whole JSON library. Keys are the fields' names in snake_case unless
// the record lists `kJsonRenames` (field, key). Reading fails with records::DecodeError; the
// endpoint classes wrap it with their prefix.

#include <optional>
#include <string>
#include <string_view>

#include "panelkit/src/core/models/panel_record.h"
#include "platform/records/json.h"

namespace korvel::panelkit {

// ---- reading ----

// The panel flag: a boolean is its own value, the whole number 1 is true, anything else false.
bool panelFlag(const Json& value);

// The longest text a field of the panel's records may hold: far beyond any real answer (an
// e-mail, a name, a trade number, an address), far short of what would cost real memory. The
// long-form fields (a plan's or an article's content, a notice's body, a description, a change
// log) have the larger bound. A longer text refuses the whole answer, wherever it sits inside
// the field.
inline constexpr std::size_t kMaxPanelTextBytes = 64 * 1024;
inline constexpr std::size_t kMaxPanelLongTextBytes = 4 * 1024 * 1024;
// The bound of the field under `key`.
std::size_t panelTextLimitOf(std::string_view key);
// Fails with a DecodeError naming `key` when a text in `value` (at any depth; the members of an
// object by their own keys' bounds) is longer than its bound.
void checkPanelTextBounds(const Json& value, std::string_view key);
// The same with the bound of the field given, for a field whose size is set elsewhere (a
// document's ciphertext, bounded by the body it comes in).
void checkPanelTextBounds(const Json& value, std::string_view key, std::size_t limit);
// checkPanelTextBounds for each member of `object`, by its own key; nothing for any other value.
void checkPanelMemberTextBounds(const Json& object);

// Reads the fields of one JSON object of the panel. "Required" keys must hold the stated kind;
// optional ones give their default (or nothing) when absent or null; whole numbers take any
// JSON number, truncated toward zero.
class PanelJsonReader {
 public:
  // Fails unless `json` is an object.
  explicit PanelJsonReader(const Json& json);

  // The value under `key`; null when absent or JSON null. A text beyond its bound fails.
  const Json* find(std::string_view key) const;

  template <class T>
  T required(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr)
      throw records::DecodeError("missing required key \"" + std::string(key) + "\"", std::string(key));
    return decode<T>(key, *value);
  }

  template <class T>
  std::optional<T> optional(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr) return std::nullopt;
    return decode<T>(key, *value);
  }

  template <class T>
  T orDefault(std::string_view key, T fallback) const {
    const Json* value = find(key);
    if (value == nullptr) return fallback;
    return decode<T>(key, *value);
  }

  // The panel flag under `key`; `absent` when the key is missing or null.
  bool flag(std::string_view key, bool absent = false) const;
  // Unix seconds (a real number is truncated) as a local date-time; nothing when absent or null.
  std::optional<DateTime> time(std::string_view key) const;
  // A text holding an address with its token as the last path segment; nothing when absent or null.
  std::optional<TokenPathUrl> tokenPathUrl(std::string_view key) const;
  // A nested record read by its own fromJson; nothing when absent or null.
  template <class R>
  std::optional<R> record(std::string_view key) const {
    const Json* value = find(key);
    if (value == nullptr) return std::nullopt;
    try {
      return R::fromJson(*value);
    } catch (const records::DecodeError& e) {
      throw e.within(key);
    }
  }

 private:
  template <class T>
  static T decode(std::string_view key, const Json& value) {
    try {
      return records::decodeValue<T>(value);
    } catch (const records::DecodeError& e) {
      throw e.within(key);
    }
  }

  const Json& _json;
};

// ---- writing ----

// camelCase to snake_case: "subscribeUrl" -> "subscribe_url".
std::string snakeCase(std::string_view camel);

template <class R>
std::string panelJsonKeyOf(std::string_view field) {
  if constexpr (requires { R::kJsonRenames; }) {
    for (const auto& [name, key] : R::kJsonRenames)
      if (name == field) return std::string(key);
  }
  return snakeCase(field);
}

template <class T>
Json panelJsonValue(const T& v);

// One entry per field in field order: date-times as Unix seconds, nested records by their own
// toJson, secrets revealed (this is the wire form, never a log line), absent values as null.
template <records::RecordType R>
Json panelRecordToJson(const R& r) {
  Json out = Json::object();
  R::applyFields([&](const auto&... f) { ((out[panelJsonKeyOf<R>(f.name)] = panelJsonValue(r.*(f.member))), ...); });
  return out;
}

template <class T>
Json panelJsonValue(const T& v) {
  if constexpr (std::is_same_v<T, DateTime>) return secondsOf(v);
  else if constexpr (std::is_same_v<T, TokenPathUrl>) return v.value();
  else if constexpr (records::isOptional<T>) return v ? panelJsonValue(*v) : Json();
  else if constexpr (records::isSecret<T>) return panelJsonValue(v.reveal());
  else if constexpr (records::isList<T>) {
    Json out = Json::array();
    for (const auto& e : v) out.push_back(panelJsonValue(e));
    return out;
  } else if constexpr (records::isMap<T>) {
    Json out = Json::object();
    for (const auto& [k, e] : v) out[records::encodeKey(k)] = panelJsonValue(e);
    return out;
  } else if constexpr (records::RecordType<T> && requires { v.toJson(); }) return v.toJson();
  else return records::encodeValue(v);
}

}  // namespace korvel::panelkit
