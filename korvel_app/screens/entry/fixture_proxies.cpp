#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "korvel_app/common/group_ordering.h"
#include "korvel_app/core/method.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

namespace {

// Sorted by key, as the core lists its proxies.
using SortedJson = nlohmann::json;

struct FixtureProxy {
  const char* name;
  const char* type;
};

// A subscription of one provider: plain proxies of several protocols, a manual choice, an
// automatic and a fallback group, and two rule groups.
const FixtureProxy kProxies[] = {
    {"🇭🇰 Hong Kong 01", "Shadowsocks"}, {"🇭🇰 Hong Kong 02", "Vmess"},     {"🇯🇵 Tokyo 01", "Trojan"},
    {"🇸🇬 Singapore 01", "Hysteria2"},   {"🇺🇸 Los Angeles 01", "Vless"}, {"🇩🇪 Frankfurt 01", "TUIC"},
    {"🇬🇧 London 01", "WireGuard"},      {"DIRECT", "Direct"},             {"REJECT", "Reject"}};

struct FixtureGroup {
  const char* name;
  const char* type;
  std::vector<const char*> members;
  const char* now;
};

const std::vector<FixtureGroup>& fixtureGroups() {
  static const std::vector<FixtureGroup> groups{
      {"🚀 Proxy",
       "Selector",
       {"⚡ Auto", "🛟 Fallback", "🇭🇰 Hong Kong 01", "🇭🇰 Hong Kong 02", "🇯🇵 Tokyo 01", "🇸🇬 Singapore 01",
        "🇺🇸 Los Angeles 01", "DIRECT"},
       "🇭🇰 Hong Kong 01"},
      {"⚡ Auto", "URLTest", {"🇭🇰 Hong Kong 01", "🇭🇰 Hong Kong 02", "🇯🇵 Tokyo 01", "🇸🇬 Singapore 01"}, "🇭🇰 Hong Kong 01"},
      {"🛟 Fallback", "Fallback", {"🇺🇸 Los Angeles 01", "🇩🇪 Frankfurt 01", "🇬🇧 London 01"}, "🇩🇪 Frankfurt 01"},
      {"📺 Streaming", "Selector", {"🚀 Proxy", "🇯🇵 Tokyo 01", "🇺🇸 Los Angeles 01", "DIRECT"}, "🚀 Proxy"},
      {"🍎 Apple", "Selector", {"DIRECT", "🚀 Proxy"}, "DIRECT"},
      {"🛑 Ads", "Selector", {"REJECT", "DIRECT"}, "REJECT"},
  };
  return groups;
}

// The core's answer to "proxy.list": every proxy and group by name, and the order of "all".
std::string proxyListAnswer() {
  SortedJson proxies = SortedJson::object();
  SortedJson all = SortedJson::array();
  for (const FixtureGroup& group : fixtureGroups()) {
    SortedJson members = SortedJson::array();
    for (const char* member : group.members) members.push_back(member);
    proxies[group.name] = {{"name", group.name}, {"type", group.type}, {"all", members},
                           {"now", group.now},   {"hidden", false},    {"udp", true}};
    all.push_back(group.name);
  }
  for (const FixtureProxy& proxy : kProxies) {
    proxies[proxy.name] = {{"name", proxy.name}, {"type", proxy.type}, {"udp", true}};
    all.push_back(proxy.name);
  }
  return SortedJson{{"proxies", proxies}, {"all", all}}.dump();
}

}  // namespace

void seedProxies(ScreensFixture& fixture) {
  container::ProviderContainer& container = fixture.container();
  const std::string answer = proxyListAnswer();
  fixture.core().answer(core::CoreMethod::proxyList, answer.c_str());
  fixture.core().answer(core::CoreMethod::proxySelect, R"({"changed": false})");

  // A profile to remember the choices and the unfolded groups, unless a page family gave one.
  if (!container.read(providers::currentProfileProvider)) {
    models::Profile profile;
    profile.id = 7001;
    profile.type = models::ProfileType::url;
    profile.label = "Nimbus";
    profile.url = "https://sub.example.net/nimbus";
    profile.selectedMap = models::SelectedMap({{"🚀 Proxy", "🇭🇰 Hong Kong 01"}, {"📺 Streaming", "🚀 Proxy"}});
    profile.unfoldSet = Set<std::string>({"🚀 Proxy", "⚡ Auto"});
    fixture.setProfiles(List<models::Profile>({profile}), profile.id);
  }
  if (container.read(providers::viewSizeProvider).width == 0) {
    container.read(providers::viewSizeProvider.notifier())
        ->setValue(providers::Size{.width = double(kPageSize.width()), .height = double(kPageSize.height())});
  }

  // The groups as the proxies action builds them from that answer.
  models::ComputeGroupsState state{.proxiesData = models::ProxiesData::fromJson(SortedJson::parse(answer)),
                                   .sortType = container.read(providers::proxiesStyleSettingProvider).sortType,
                                   .delayMap = {},
                                   .selectedMap = container.read(providers::selectedMapProvider),
                                   .defaultTestUrl = container.read(providers::patchClashConfigProvider).testUrl};
  container.read(providers::groupsProvider.notifier())->setValue(common::buildGroups(state));

  // The last test batch: fast, slow (above 599 ms), a timeout, a failure; the rest untested.
  const std::string url = container.read(providers::patchClashConfigProvider).testUrl;
  const auto delay = [&url](const char* name, std::int64_t value) {
    return models::Delay{.name = name, .url = url, .value = value};
  };
  container.read(providers::delayDataSourceProvider.notifier())
      ->applyDelays({delay("🇭🇰 Hong Kong 01", 86), delay("🇭🇰 Hong Kong 02", 143), delay("🇯🇵 Tokyo 01", 612),
                     delay("🇸🇬 Singapore 01", -1), delay("🇺🇸 Los Angeles 01", 0), delay("🇩🇪 Frankfurt 01", 231),
                     delay("DIRECT", 2)});
}

void seedProxiesTabs(ScreensFixture& fixture) {
  seedProxies(fixture);
  container::ProviderContainer& container = fixture.container();
  container.read(providers::proxiesStyleSettingProvider.notifier())->updateState([](models::ProxiesStyleProps style) {
    style.type = models::ProxiesType::tab;
    return style;
  });
  if (auto profile = container.read(providers::currentProfileProvider)) {
    profile->currentGroupName = "⚡ Auto";
    fixture.setProfiles(List<models::Profile>({*profile}), profile->id);
  }
}

}  // namespace korvel::screens::entry
