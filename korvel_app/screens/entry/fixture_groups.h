#pragma once

// Proxy groups of the panel's pictures: every member a Shadowsocks line.

#include <string>
#include <utility>
#include <vector>

#include "korvel_app/models/clash_config.h"

namespace korvel::screens::entry {

inline models::Group fixtureGroup(const std::string& name, models::GroupType type, std::vector<std::string> members,
                                  std::string now = {}) {
  models::Group g;
  g.name = name;
  g.type = type;
  g.hidden = false;
  g.now = std::move(now);
  std::vector<models::Proxy> all;
  for (auto& m : members) all.push_back(models::Proxy{.name = m, .type = "Shadowsocks"});
  g.all = List<models::Proxy>(std::move(all));
  return g;
}

}  // namespace korvel::screens::entry
