#include "korvel_app/xboard/shell/adapters/xb_nodes_adapter.h"

#include <array>
#include <exception>
#include <memory>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "korvel_app/core/interface.h"
#include "korvel_app/common/task_pool.h"
#include "korvel_app/common/text_helpers.h"
#include "korvel_app/core/method.h"
#include "korvel_app/models/proxy_selection.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/home_latency_provider.h"
#include "platform/async/detach.h"
#include "platform/base/subscription.h"

namespace korvel::xboard {

namespace {

constexpr const char* kGlobal = "GLOBAL";

XbGroupKind kindOf(models::GroupType type) {
  switch (type) {
    case models::GroupType::URLTest: return XbGroupKind::urlTest;
    case models::GroupType::Fallback: return XbGroupKind::fallback;
    case models::GroupType::LoadBalance: return XbGroupKind::loadBalance;
    case models::GroupType::Relay: return XbGroupKind::relay;
    default: return XbGroupKind::selector;
  }
}

const std::string* selectionOf(const models::SelectedMap& selected, const std::string& group) {
  const std::string* chosen = selected.find(group);
  return chosen && !chosen->empty() ? chosen : nullptr;
}

}  // namespace

bool isBuiltInPolicyName(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kBuiltIn{"DIRECT", "REJECT", "GLOBAL", "PASS", "COMPATIBLE"};
  for (std::string_view builtIn : kBuiltIn)
    if (name == builtIn) return true;
  return false;
}

XbGroupSummary toGroupSummary(const models::Group& group) {
  return {.name = group.name,
          .now = group.now.value_or(std::string()),
          .kind = kindOf(group.type),
          .items = XbNodeItems(group.all, group.testUrl)};
}

XbNodesView nodesViewOf(const models::ProxiesTabState& view, models::Mode mode) {
  XbNodesView nodes{.isGlobal = mode == models::Mode::global,
                    .currentGroupName = mode == models::Mode::global ? std::optional<std::string>(kGlobal)
                                                                     : view.currentGroupName};
  nodes.groups.reserve(view.groups.size());
  for (const models::Group& group : view.groups) nodes.groups.push_back(toGroupSummary(group));
  return nodes;
}

XbCurrentRoute currentRouteOf(const List<models::Group>& groups, models::Mode mode,
                              const models::SelectedMap& selected) {
  if (groups.empty()) return {};
  std::unordered_map<std::string_view, const models::Group*> byName;
  byName.reserve(groups.size());
  // The first group of a name is the one the walk enters.
  for (const models::Group& group : groups) byName.emplace(group.name, &group);

  const models::Group* group = &groups.front();
  if (mode == models::Mode::global) {
    if (auto it = byName.find(kGlobal); it != byName.end()) group = it->second;
  } else {
    for (const models::Group& candidate : groups)
      if (!candidate.hidden.value_or(false) && candidate.name != kGlobal) {
        group = &candidate;
        break;
      }
  }

  XbCurrentRoute route;
  std::set<std::string_view> visited;
  while (group && visited.insert(group->name).second) {
    const std::string* chosen = selectionOf(selected, group->name);
    std::string name = models::currentSelectedName(*group, chosen ? *chosen : std::string());
    if (name.empty() || (isBuiltInPolicyName(name) && !chosen)) {
      for (const models::Proxy& member : group->all)
        if (!isBuiltInPolicyName(member.name)) {
          name = member.name;
          break;
        }
    }
    if (name.empty()) break;
    route = {group->name, name};
    auto next = byName.find(name);
    group = next == byName.end() ? nullptr : next->second;
  }

  if (!route.node) return {};
  if (!isBuiltInPolicyName(*route.node)) return route;
  const std::string* chosen = selectionOf(selected, *route.group);
  if (chosen && isBuiltInPolicyName(*chosen)) return route;
  return {};
}

namespace detail {

VerifiedDelayMap VerifiedDelays::build() {
  const container::Ref r = ref();
  r.watch(verifiedRouteEpochProvider);
  r.watch(authStateProvider);
  r.watch(providers::currentProfileIdProvider);
  return {};
}

void VerifiedDelays::record(const VerifiedDelayKey& key, std::int64_t delay) {
  // One copy of the state: its iterators must stay within it.
  VerifiedDelayMap next = state();
  if (auto it = next.find(key); it != next.end() && it->second == delay) return;
  next[key] = delay;
  setState(std::move(next));
}

const container::NotifierProvider<VerifiedDelays> verifiedNodeDelaysProvider("verifiedNodeDelaysProvider");

}  // namespace detail

container::AnySelection<models::Mode> XbNodesAdapter::modeOf() {
  return providers::patchClashConfigProvider.select([](const models::PatchClashConfig& patch) { return patch.mode; });
}

void XbNodesAdapter::selectNode(container::ProviderContainer& container, const std::string& group,
                                const std::string& node, bool automatic) {
  std::string chosen = node;
  if (automatic && container.read(providers::proxyNameProvider(group)) == node) chosen.clear();
  container.read(providers::proxiesActionProvider.notifier())->selectProxy(group, chosen);
  // Measured at once: the selection reaches the core after the action's debounce.
  async::detach(measureCurrentLatency(container, {}, chosen));
}

namespace {

// A probe without a value: the core did not answer or answered nothing.
bool isEmptyProbe(const std::exception_ptr& error) {
  if (core::isCoreUnreachable(error)) return true;
  try {
    std::rethrow_exception(error);
  } catch (const core::CoreMethodException& e) {
    return e.code() == core::CoreErrorCode::emptyResult;
  } catch (...) {
    return false;
  }
}

}  // namespace

QCoro::Task<> XbNodesAdapter::measureCurrentLatency(container::ProviderContainer& container,
                                                    std::function<bool()> active, std::string explicitNode) {
  const auto latency = container.read(homeLatencyProvider.notifier());
  if (active) {
    if (!active()) co_return;
    if (container.read(homeLatencyProvider).measured) co_return;
  }
  const auto signedIn = [&container] { return container.read(authStateProvider) == AuthState::authenticated; };
  if (!container.read(providers::isStartProvider) || container.read(providers::suspendProvider) || !signedIn()) {
    latency->reset();
    co_return;
  }
  detail::ContainerReader reader{container};
  const std::optional<LatencyTarget> target = resolveLatencyTarget(
      container, explicitNode, [&reader] { return XbNodesAdapter::currentRoute(reader).node; });
  if (!target) {
    if (!active) latency->reset();
    co_return;
  }

  const std::function<bool()> standing = container.standing();
  const auto session = container.read(authStateProvider.notifier())->session();
  const int sessionGeneration = session->sessionGeneration();
  const auto handler = container.read(providers::coreHandlerProvider);
  const auto proxies = container.read(providers::proxiesActionProvider.notifier());
  const std::int64_t generation = latency->begin();
  const std::int64_t epoch = container.read(verifiedRouteEpochProvider);

  Subscription selections = container.listen(
      providers::selectedMapProvider,
      [latency, generation, explicitNode](const std::optional<models::SelectedMap>& previous,
                                          const models::SelectedMap& next) {
        if (!previous || *previous == next || !latency->isCurrent(generation)) return;
        if (!explicitNode.empty()) {
          int changed = 0;
          bool toExplicit = false;
          for (const auto& [group, node] : next)
            if (const std::string* before = previous->find(group); !before || *before != node) {
              ++changed;
              toExplicit = node == explicitNode;
            }
          for (const auto& [group, node] : *previous)
            if (!next.contains(group)) ++changed;
          // The selection that started this measurement.
          if (changed == 1 && toExplicit) return;
        }
        latency->reset();
      });

  const auto stillCurrent = [&] {
    return latency->isCurrent(generation) && standing() && container.read(verifiedRouteEpochProvider) == epoch &&
           (!active || active()) && container.read(providers::isStartProvider) &&
           !container.read(providers::suspendProvider) && signedIn() &&
           container.read(authStateProvider.notifier())->session() == session &&
           session->sessionGeneration() == sessionGeneration;
  };
  const std::int64_t timeoutMs = container.read(providers::appSettingProvider).delayTestTimeout;
  const auto measuring = container.read(xbMeasuringNodesProvider.notifier());
  // Keeps the set alive while this measurement is in it.
  const Subscription keepMeasuring = container.listen(xbMeasuringNodesProvider, [](const Set<std::string>&) {});
  measuring->add(target->proxyName);

  const models::TestDelayParams params{.proxyName = target->proxyName, .testUrl = target->testUrl, .timeout = timeoutMs};
  std::optional<std::int64_t> best;
  bool finished = false;
  bool faulted = false;
  try {
    for (int probe = 0; probe < 3; ++probe) {
      if (!stillCurrent()) break;
      std::optional<std::int64_t> value;
      std::exception_ptr failure;
      try {
        // Named, not temporaries: they must outlive the suspension.
        auto testing = handler->testDelay(params);
        const models::Delay delay = co_await std::move(testing);
        value = delay.value;
      } catch (...) {
        failure = std::current_exception();
      }
      if (failure && !isEmptyProbe(failure)) std::rethrow_exception(failure);
      if (!standing() || !stillCurrent()) break;
      if (value && *value > 0 && (!best || *value < *best)) best = value;
      if (probe == 2) {
        proxies->recordDelay(models::Delay{target->proxyName, target->testUrl, best.value_or(-1)});
        latency->finish(generation, best);
        finished = true;
      }
    }
  } catch (...) {
    faulted = true;
  }
  if (!standing()) co_return;
  if (faulted && (!active || active())) latency->finish(generation, std::nullopt);
  selections.cancel();
  measuring->remove(target->proxyName);
  if (!finished && latency->isCurrent(generation)) {
    if (active && !active())
      latency->reset();
    else
      latency->finish(generation, std::nullopt);
  }
}

namespace {

// What a delay may be verified under: the container, the verified route, the sign-in and the
// profile as they were when the test began.
class VerifyGuard {
 public:
  explicit VerifyGuard(container::ProviderContainer& container)
      : _container(container),
        _standing(container.standing()),
        _epoch(container.read(verifiedRouteEpochProvider)),
        _auth(container.read(authStateProvider.notifier())),
        _session(_auth->session()),
        _generation(_session->sessionGeneration()),
        _profile(container.read(providers::currentProfileIdProvider)) {}

  bool holds() const {
    // Once the container is gone nothing of it may be read.
    if (!_standing()) return false;
    return _container.read(verifiedRouteEpochProvider) == _epoch &&
           _container.read(authStateProvider.notifier()) == _auth && _auth->session() == _session &&
           _session->sessionGeneration() == _generation &&
           _container.read(providers::currentProfileIdProvider) == _profile;
  }
  std::int64_t epoch() const { return _epoch; }

 private:
  container::ProviderContainer& _container;
  std::function<bool()> _standing;
  std::int64_t _epoch;
  std::shared_ptr<AuthStateHolder> _auth;
  std::shared_ptr<AuthStateNotifier> _session;
  int _generation;
  std::optional<std::int64_t> _profile;
};

std::int64_t verifiedValueOf(const std::optional<models::Delay>& delay) {
  return delay && delay->value ? *delay->value : -1;
}

}  // namespace

QCoro::Task<std::optional<models::Delay>> XbNodesAdapter::verifyNode(container::ProviderContainer& container,
                                                                     std::string node,
                                                                     std::optional<std::string> testUrl,
                                                                     std::string type) {
  const VerifyGuard guard(container);
  const auto proxies = container.read(providers::proxiesActionProvider.notifier());
  auto testing = proxies->testProxyDelay(models::Proxy{.name = node, .type = type}, testUrl);
  std::optional<models::Delay> delay = co_await std::move(testing);
  if (guard.epoch() != 0 && guard.holds())
    container.read(detail::verifiedNodeDelaysProvider.notifier())->record({node, testUrl}, verifiedValueOf(delay));
  co_return delay;
}

QCoro::Task<> XbNodesAdapter::testGroup(container::ProviderContainer& container, std::string group,
                                        GroupProgress progress) {
  const models::ProxiesTabState view = container.read(providers::proxiesTabStateProvider);
  const models::Group* found = nullptr;
  for (const models::Group& candidate : view.groups)
    if (candidate.name == group) {
      found = &candidate;
      break;
    }
  if (!found) throw std::invalid_argument("group not found: " + group);
  const models::Group target = *found;

  struct Run {
    VerifyGuard guard;
    int total = 0;
    int done = 0;
    // After the first failure no member starts.
    bool failed = false;
  };
  const auto run = std::make_shared<Run>(Run{.guard = VerifyGuard(container), .total = int(target.all.size())});
  const auto proxies = container.read(providers::proxiesActionProvider.notifier());
  const auto measuring = container.read(xbMeasuringNodesProvider.notifier());
  const auto verified = container.read(detail::verifiedNodeDelaysProvider.notifier());
  const auto delays = container.read(providers::delayDataSourceProvider.notifier());
  // Keep the sets alive while members are in them.
  const Subscription keepMeasuring = container.listen(xbMeasuringNodesProvider, [](const Set<std::string>&) {});
  const Subscription keepVerified =
      container.listen(detail::verifiedNodeDelaysProvider, [](const detail::VerifiedDelayMap&) {});
  const std::string groupUrl = container.read(providers::realTestUrlProvider(target.testUrl));

  const auto member = [&container, run, proxies, measuring, verified, delays, progress, groupUrl,
                       groupTestUrl = target.testUrl](models::Proxy proxy) -> QCoro::Task<> {
    if (run->failed || !run->guard.holds()) co_return;
    const models::SelectedProxyState resolved =
        models::resolveSelectedProxy(proxy.name, models::GroupIndex(container.read(providers::groupsProvider)),
                                     container.read(providers::selectedMapProvider));
    const std::string url = common::firstNonBlank(resolved.testUrl, {groupUrl});
    measuring->add(proxy.name);
    std::optional<std::int64_t> value;
    std::exception_ptr failure;
    for (int attempt = 0; attempt < kGroupTestAttempts; ++attempt) {
      if (!run->guard.holds()) break;
      std::optional<models::Delay> delay;
      try {
        auto testing = proxies->testProxyDelay(models::Proxy{.name = resolved.proxyName, .type = proxy.type}, url);
        delay = co_await std::move(testing);
      } catch (...) {
        if (run->guard.holds()) failure = std::current_exception();
        break;
      }
      if (!run->guard.holds()) break;
      if (delay && delay->value && *delay->value >= 0) {
        value = delay->value;
        break;
      }
    }
    if (!failure) {
      const bool holds = run->guard.holds();
      if (!value && holds && !resolved.proxyName.empty())
        delays->applyDelays({models::Delay{.name = resolved.proxyName, .url = url, .value = -1}});
      if (run->guard.epoch() != 0 && holds) verified->record({proxy.name, groupTestUrl}, value.value_or(-1));
    }
    // Does nothing once the container is gone.
    measuring->remove(proxy.name);
    if (failure) {
      run->failed = true;
      std::rethrow_exception(failure);
    }
    ++run->done;
    if (run->guard.holds() && progress) progress(run->done, run->total);
  };

  common::TaskPool pool(kGroupTestConcurrency);
  std::vector<QCoro::Task<>> members;
  members.reserve(target.all.size());
  for (const models::Proxy& proxy : target.all) members.push_back(pool.run([member, proxy] { return member(proxy); }));
  std::exception_ptr first;
  for (auto& task : members) {
    try {
      co_await std::move(task);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

}  // namespace korvel::xboard
