#include "korvel_app/models/clash_config.h"

#include "platform/records/json.h"

namespace korvel::models {

namespace {

// The group type for a type text of the core's proxy list, compared after lower-casing.
std::optional<GroupType> groupTypeOfReported(std::string_view type) {
  std::string lower(type);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  static constexpr std::pair<std::string_view, GroupType> kAccepted[] = {
      {"select", GroupType::Selector},        {"selector", GroupType::Selector},
      {"url-test", GroupType::URLTest},       {"urltest", GroupType::URLTest},
      {"fallback", GroupType::Fallback},      {"load-balance", GroupType::LoadBalance},
      {"loadbalance", GroupType::LoadBalance}, {"relay", GroupType::Relay},
  };
  for (const auto& [text, value] : kAccepted)
    if (text == lower) return value;
  return std::nullopt;
}

}  // namespace

KORVEL_RECORD_JSON_IMPL(Proxy)

Json Group::toJson() const { return records::recordToJson(*this); }

Group Group::fromJson(const Json& json) {
  if (!json.is_object()) records::detail::throwTypeError("Map", json);
  auto type = json.find("type");
  if (type == json.end()) throw records::DecodeError("missing required key \"type\"", "type");
  if (!type->is_string()) {
    throw records::DecodeError("type '" + records::jsonTypeName(*type) + "' is not a subtype of type 'String'", "type");
  }
  const auto& text = type->get_ref<const std::string&>();
  auto value = groupTypeOfReported(text);
  if (!value) throw records::DecodeError("group type `" + text + "` is not implemented", "type");

  // The generic reader takes the type by its wire name; hand it the canonical one.
  Json canonical = json;
  canonical["type"] = std::string(records::enumWireName(*value));
  return records::recordFromJson<Group>(canonical);
}

}  // namespace korvel::models
