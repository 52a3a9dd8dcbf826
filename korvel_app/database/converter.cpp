#include "korvel_app/database/converter.h"

#include <vector>

#include "korvel_app/models/lenient.h"
#include "platform/records/json.h"

namespace korvel::database {

namespace {

Json requireKind(Json json, bool object) {
  if (object ? !json.is_object() : !json.is_array()) records::detail::throwTypeError(object ? "Map" : "List", json);
  return json;
}

std::vector<std::string> textElements(const Json& array) {
  std::vector<std::string> items;
  items.reserve(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (!array[i].is_string()) {
      try {
        records::detail::throwTypeError("String", array[i]);
      } catch (const records::DecodeError& e) {
        throw e.within("[" + std::to_string(i) + "]");
      }
    }
    items.push_back(array[i].get<std::string>());
  }
  return items;
}

}  // namespace

namespace detail {

void throwNoValue(std::string_view column) {
  throw std::runtime_error("The column \"" + std::string(column) + "\" holds no value");
}

void throwWrongKind(std::string_view column, const SqlValue& value, std::string_view expected) {
  throw std::runtime_error("The column \"" + std::string(column) + "\" holds " + sqlValueText(value) + ", not " +
                           std::string(expected));
}

SqlValue optionalText(const std::optional<std::string>& text) { return text ? SqlValue(*text) : SqlValue{}; }

std::optional<std::string> textOrNull(const SqlValue& value, std::string_view column) {
  if (isNull(value)) return std::nullopt;
  if (auto* text = std::get_if<std::string>(&value)) return *text;
  throwWrongKind(column, value, "a text");
}

}  // namespace detail

std::string StringMapConverter::toSql(const Map<std::string, std::string>& value) {
  return records::encodeValue(value).dump();
}

Map<std::string, std::string> StringMapConverter::fromSql(const std::string& text) {
  return models::decodeOrDefault(
      "string map",
      [&] {
        const Json json = requireKind(records::parseJson(text), true);
        std::vector<std::pair<std::string, std::string>> entries;
        entries.reserve(json.size());
        for (auto it = json.begin(); it != json.end(); ++it) {
          if (!it->is_string()) {
            try {
              records::detail::throwTypeError("String", *it);
            } catch (const records::DecodeError& e) {
              throw e.within(it.key());
            }
          }
          entries.emplace_back(it.key(), it->get<std::string>());
        }
        return Map<std::string, std::string>(std::move(entries));
      },
      [] { return Map<std::string, std::string>(); });
}

std::string StringListConverter::toSql(const List<std::string>& value) { return records::encodeValue(value).dump(); }

List<std::string> StringListConverter::fromSql(const std::string& text) {
  return models::decodeOrDefault(
      "string list", [&] { return List<std::string>(textElements(requireKind(records::parseJson(text), false))); },
      [] { return List<std::string>(); });
}

std::string StringSetConverter::toSql(const Set<std::string>& value) { return records::encodeValue(value).dump(); }

Set<std::string> StringSetConverter::fromSql(const std::string& text) {
  return models::decodeOrDefault(
      "string set", [&] { return Set<std::string>(textElements(requireKind(records::parseJson(text), false))); },
      [] { return Set<std::string>(); });
}

std::string JsonMapConverter::toSql(const Map<std::string, AnyValue>& value) {
  return records::encodeValue(value).dump();
}

Map<std::string, AnyValue> JsonMapConverter::fromSql(const std::string& text) {
  return records::decodeValue<Map<std::string, AnyValue>>(requireKind(records::parseJson(text), true));
}

std::string IconSetIconsConverter::toSql(const List<models::IconSetIcon>& value) {
  Json out = Json::array();
  for (const auto& icon : value) out.push_back(Json{{"name", icon.name}, {"url", icon.url}});
  return out.dump();
}

List<models::IconSetIcon> IconSetIconsConverter::fromSql(const std::string& text) {
  return records::decodeValue<List<models::IconSetIcon>>(requireKind(records::parseJson(text), false));
}

std::string IpQualityConverter::toSql(const models::IpQuality& value) { return value.toJson().dump(); }

models::IpQuality IpQualityConverter::fromSql(const std::string& text) {
  return models::IpQuality::fromJson(requireKind(records::parseJson(text), true));
}

std::optional<std::string> SubscriptionInfoConverter::toSql(const std::optional<models::SubscriptionInfo>& value) {
  if (!value) return std::nullopt;
  return value->toJson().dump();
}

std::optional<models::SubscriptionInfo> SubscriptionInfoConverter::fromSql(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return models::decodeOrDefault(
      "subscription info",
      [&]() -> std::optional<models::SubscriptionInfo> {
        return models::SubscriptionInfo::fromJson(requireKind(records::parseJson(*text), true));
      },
      []() -> std::optional<models::SubscriptionInfo> { return std::nullopt; });
}

std::optional<std::string> ProfileOverridesConverter::toSql(const std::optional<models::ProfileOverrides>& value) {
  if (!value || value->isDefault()) return std::nullopt;
  return value->toJson().dump();
}

std::optional<models::ProfileOverrides> ProfileOverridesConverter::fromSql(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return models::decodeOrDefault(
      "profile overrides",
      [&]() -> std::optional<models::ProfileOverrides> {
        const Json json = requireKind(records::parseJson(*text), true);
        return models::decodeDiscardingDamaged(
            [](const Json& candidate) { return models::ProfileOverrides::fromJson(candidate); }, json,
            "profile overrides");
      },
      []() -> std::optional<models::ProfileOverrides> { return std::nullopt; });
}

}  // namespace korvel::database
