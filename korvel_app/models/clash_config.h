#pragma once

// Proxy groups and their members as the running core reports them in its proxy list.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "korvel_app/models/enums.h"
#include "platform/records/record.h"

namespace korvel::models {

// One member of a group: a proxy, or another group (which then reports its current choice
// in `now`).
struct Proxy {
  std::string name;
  std::string type;  // the core's proxy type, as reported
  std::optional<std::string> now;
  std::optional<std::string> providerName;
  KORVEL_JSON_RECORD(Proxy, name, type, now, providerName)
  KORVEL_REQUIRED(name, type)
  static constexpr std::pair<std::string_view, std::string_view> kJsonRenames[] = {{"providerName", "provider-name"}};
};

// A group of the core's proxy list with its members in the core's order. Reading accepts
// the core's own type names ("Selector", "urltest", ...) as well as the configuration's;
// writing uses the configuration's, so that a written group reads back the same.
struct Group {
  GroupType type = GroupType::Selector;
  List<Proxy> all;
  std::optional<std::string> now;
  std::optional<bool> hidden;
  std::optional<std::string> testUrl;
  std::string icon;
  std::string name;
  KORVEL_JSON_RECORD(Group, type, all, now, hidden, testUrl, icon, name)
  KORVEL_REQUIRED(name)
};

}  // namespace korvel::models
