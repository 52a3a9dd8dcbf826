#include "korvel_app/xboard/providers/home_latency_provider.h"

#include <array>
#include <string_view>

#include "korvel_app/models/proxy_selection.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"

namespace korvel::xboard {

HomeLatencyState HomeLatencyNotifier::build() {
  const container::Ref r = ref();
  // A test still running when this goes writes nothing.
  r.onDispose([this] { ++_generation; });
  const auto clear = [this](const auto&) { reset(); };
  r.listen(providers::isStartProvider, clear);
  r.listen(verifiedRouteEpochProvider, clear);
  r.listen(providers::suspendProvider, clear);
  r.listen(authStateProvider, clear);
  r.listen(providers::currentProfileIdProvider, clear);
  r.listen(providers::patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.mode; }), clear);
  // A reconnect of the core starts a new route; its other changes do not.
  r.listen(providers::coreStatusProvider, [this](const models::CoreStatus& status) {
    if (status == models::CoreStatus::connecting) reset();
  });
  return {};
}

std::int64_t HomeLatencyNotifier::begin() {
  setState({.measured = true, .testing = true, .resultMs = state().resultMs});
  return ++_generation;
}

void HomeLatencyNotifier::reset() {
  ++_generation;
  setState({});
}

void HomeLatencyNotifier::finish(std::int64_t generation, std::optional<std::int64_t> resultMs) {
  if (!isCurrent(generation)) return;
  ++_generation;
  if (resultMs && *resultMs < 1) resultMs.reset();
  setState({.measured = true, .testing = false, .resultMs = resultMs});
}

const container::NotifierProvider<HomeLatencyNotifier> homeLatencyProvider("homeLatencyProvider");

Set<std::string> XbMeasuringNodesNotifier::build() {
  _counts.clear();
  return {};
}

void XbMeasuringNodesNotifier::add(const std::string& name) {
  if (_counts[name]++ > 0) return;
  std::vector<std::string> names = state().toVector();
  names.push_back(name);
  setState(Set<std::string>(std::move(names)));
}

void XbMeasuringNodesNotifier::remove(const std::string& name) {
  if (!mounted()) return;
  auto it = _counts.find(name);
  if (it == _counts.end()) return;
  if (--it->second > 0) return;
  _counts.erase(it);
  std::vector<std::string> names;
  for (const std::string& n : state().toVector())
    if (n != name) names.push_back(n);
  setState(Set<std::string>(std::move(names)));
}

const container::NotifierProvider<XbMeasuringNodesNotifier> xbMeasuringNodesProvider("xbMeasuringNodesProvider",
                                                                                     container::Lifetime::autoDispose);

namespace {

bool isBuiltInPolicy(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kBuiltIn{"DIRECT", "REJECT", "GLOBAL", "PASS", "COMPATIBLE"};
  for (std::string_view builtIn : kBuiltIn)
    if (name == builtIn) return true;
  return false;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

}  // namespace

std::optional<LatencyTarget> resolveLatencyTarget(container::ProviderContainer& reader, const std::string& explicitNode,
                                                  const CurrentLineNode& currentLine) {
  std::string node = explicitNode;
  if (node.empty() && currentLine) node = currentLine().value_or(std::string());
  if (node.empty() || isBuiltInPolicy(node)) return std::nullopt;
  const models::GroupIndex groups(reader.read(providers::groupsProvider));
  const models::SelectedProxyState used =
      models::resolveSelectedProxy(node, groups, reader.read(providers::selectedMapProvider));
  if (used.proxyName.empty() || isBuiltInPolicy(used.proxyName)) return std::nullopt;
  std::string testUrl = trimmed(used.testUrl.value_or(std::string()));
  if (testUrl.empty()) testUrl = reader.read(providers::realTestUrlProvider(std::nullopt));
  return LatencyTarget{used.proxyName, std::move(testUrl)};
}

}  // namespace korvel::xboard
