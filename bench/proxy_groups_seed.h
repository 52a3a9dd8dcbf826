#pragma once

// The proxies pages' benchmark state: `groups` selector groups of `members` proxies each, a
// third of the proxies with a delay, shown in a 1000 × 680 view under one profile that
// `profile` finishes (its unfolded groups, its current group).

#include <functional>
#include <string>
#include <vector>

#include "korvel_app/models/profile.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::bench {

inline void seedProxyGroups(screens::entry::ScreensFixture& fixture, int groups, int members,
                            const std::function<void(models::Profile&, const std::vector<std::string>& names)>& profile) {
  const char* types[] = {"Shadowsocks", "Vmess", "Trojan", "Hysteria2", "Vless", "TUIC"};
  std::vector<models::Group> list;
  std::vector<std::string> names;
  std::vector<models::Delay> delays;
  const std::string url = std::string(models::kDefaultTestUrl);
  for (int g = 0; g < groups; ++g) {
    std::vector<models::Proxy> all;
    for (int m = 0; m < members; ++m) {
      const std::string name = "Node " + std::to_string(g) + "-" + std::to_string(m);
      all.push_back(models::Proxy{.name = name, .type = types[m % 6]});
      if (m % 3 == 0) delays.push_back(models::Delay{.name = name, .url = url, .value = 40 + m * 13});
    }
    names.push_back("Group " + std::to_string(g));
    list.push_back(models::Group{.all = List<models::Proxy>(std::move(all)), .hidden = false, .name = names.back()});
  }
  models::Profile shown;
  shown.id = 1;
  shown.label = "Bench";
  profile(shown, names);
  fixture.setProfiles(List<models::Profile>({shown}), shown.id);
  auto& container = fixture.container();
  container.read(providers::viewSizeProvider.notifier())->setValue(providers::Size{.width = 1000, .height = 680});
  container.read(providers::groupsProvider.notifier())->setValue(List<models::Group>(std::move(list)));
  container.read(providers::delayDataSourceProvider.notifier())->applyDelays(delays);
}

}  // namespace korvel::bench
