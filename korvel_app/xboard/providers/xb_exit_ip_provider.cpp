#include "korvel_app/xboard/providers/xb_exit_ip_provider.h"

#include <array>
#include <chrono>
#include <utility>

#include <QHostAddress>
#include <QString>

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/providers/route_state.h"
#include "korvel_app/providers/terms_gate.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"

namespace korvel::xboard {

namespace {

using namespace std::chrono_literals;

constexpr auto kLookupDelay = 300ms;

// Private, shared, documentation, benchmark and multicast space: never an address the
// support agent can use to find the user's connection.
constexpr std::array<std::pair<const char*, int>, 13> kNonPublicIpv4 = {{
    {"0.0.0.0", 8},
    {"10.0.0.0", 8},
    {"100.64.0.0", 10},
    {"127.0.0.0", 8},
    {"169.254.0.0", 16},
    {"172.16.0.0", 12},
    {"192.0.0.0", 24},
    {"192.0.2.0", 24},
    {"192.88.99.0", 24},
    {"192.168.0.0", 16},
    {"198.18.0.0", 15},
    {"198.51.100.0", 24},
    {"203.0.113.0", 24},
}};

bool isPublicIpv4(const QHostAddress& address) {
  for (const auto& [network, prefix] : kNonPublicIpv4) {
    if (address.isInSubnet(QHostAddress(QString::fromLatin1(network)), prefix)) return false;
  }
  // 224.0.0.0 and above: multicast and reserved.
  return address.toIPv4Address() < 0xE0000000u;
}

}  // namespace

std::optional<std::string> supportExitIpOf(const std::optional<XbExitIpResult>& result) {
  if (!result || result->countryCode != "CN") return std::nullopt;
  const QString text = QString::fromStdString(result->ip);
  QHostAddress address;
  if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol) return std::nullopt;
  // Only the canonical spelling: no leading zeros, no shortened forms.
  if (address.toString() != text || !isPublicIpv4(address)) return std::nullopt;
  return result->ip;
}

const container::NotifierProvider<SupportExitIp> supportExitIpProvider("supportExitIpProvider",
                                                                       container::Lifetime::autoDispose);

const container::Provider<XbExitIpProbeFactory> xbExitIpProbeFactoryProvider(
    "xbExitIpProbeFactoryProvider", [](container::Ref) -> XbExitIpProbeFactory {
      return [] { return std::make_shared<XbExitIpProbe>(); };
    });

const container::Provider<XbUpdateRegionLookupFactory> xbUpdateRegionLookupFactoryProvider(
    "xbUpdateRegionLookupFactoryProvider", [](container::Ref) -> XbUpdateRegionLookupFactory {
      return [] { return std::make_shared<XbUpdateRegionLookup>(); };
    });

const container::NotifierProvider<XbExitIpNotifier> xbExitIpProvider("xbExitIpProvider",
                                                                      container::Lifetime::autoDispose);

XbExitIpState XbExitIpNotifier::build() {
  const container::Ref r = ref();
  _refreshedSinceBuild = false;
  // Held while this notifier lives, so that the support chat sees what it last wrote.
  r.listen(supportExitIpProvider, [](const std::optional<std::string>&) {});
  const std::shared_ptr<providers::RouteTracker> tracker = r.read(providers::routeTrackerProvider.notifier());

  r.onDispose([this, tracker] {
    _setSupportIp(std::nullopt);
    _cancelRound();
    if (_registered) {
      _registered = false;
      if (tracker->mounted()) tracker->release();
    }
  });

  const auto anyChange = [this](const auto&) { refresh(); };
  r.listen(providers::isStartProvider, anyChange);
  r.listen(providers::suspendProvider, anyChange);
  r.listen(providers::patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.mode; }),
           anyChange);
  r.listen(providers::patchClashConfigProvider.select([](const models::PatchClashConfig& c) { return c.mixedPort; }),
           anyChange);
  r.listen(providers::networkSettingProvider.select([](const models::NetworkProps& n) { return n.authentication; }),
           anyChange);
  r.listen(verifiedRouteEpochProvider, [this](const std::int64_t&) { refresh(false, true); });
  // Heard only when the map's contents differ.
  r.listen(providers::selectedMapProvider, anyChange);
  r.listen(providers::routeTrackerProvider,
           [this](const std::optional<providers::RouteState>& previous, const providers::RouteState& next) {
             if (previous && previous->coreEpoch == next.coreEpoch && previous->routeVersion == next.routeVersion &&
                 previous->hostEpoch == next.hostEpoch) {
               return;
             }
             bool isNew = !previous || previous->coreEpoch != next.coreEpoch || previous->hostEpoch != next.hostEpoch;
             // The first sync after start-up is the route the lookup already sees.
             if (previous && !previous->synced && previous->coreEpoch == 0 && next.synced) isNew = false;
             refresh(false, !isNew);
           });
  // A first start looks nothing up while the terms are asked; the lookup goes once they are accepted.
  r.listen(providers::termsPendingProvider, [this](const bool& pending) {
    if (!pending && _stale) refresh(false, true);
  });
  r.listen(providers::appVisibleProvider, [this](const bool& visible) {
    if (visible) {
      if (_stale) refresh(false, true);
      return;
    }
    _cancelRound();
    XbExitIpState current = state();
    current.loading = false;
    setState(std::move(current));
  });

  async::scheduleMicrotask([this, r, tracker] {
    if (!r.mounted()) return;
    if (!_registered) {
      _registered = true;
      tracker->retain();
    }
    if (!_refreshedSinceBuild) refresh();
  });
  return XbExitIpState{};
}

void XbExitIpNotifier::refresh(bool immediate, bool preserveResult) {
  if (!mounted()) return;
  _refreshedSinceBuild = true;
  _stale = true;
  _setSupportIp(std::nullopt);
  std::optional<XbExitIpResult> kept;
  if (preserveResult) kept = state().result;
  _cancelRound();
  const std::int64_t generation = _generation;
  if (!_visible()) {
    // Looked up once the application shows again (stale).
    setState({.loading = false, .failed = false, .result = std::move(kept)});
    return;
  }
  setState({.loading = true, .failed = false, .result = std::move(kept)});
  if (immediate) {
    _startLookup(generation);
    return;
  }
  _startTimer = ref().container().clock().startTimer(kLookupDelay, [this, generation, alive = mountedFlag()] {
    if (alive) _startLookup(generation);
  });
}

void XbExitIpNotifier::_cancelRound() {
  _startTimer.cancel();
  if (const std::shared_ptr<XbExitIpProbe> probe = std::exchange(_probe, nullptr)) probe->finish();
  _probeGeneration = -1;
  ++_generation;
}

void XbExitIpNotifier::_startLookup(std::int64_t generation) { async::detach(_lookup(generation)); }

QCoro::Task<> XbExitIpNotifier::_lookup(std::int64_t generation) {
  if (!mounted() || generation != _generation) co_return;
  // Held (hidden, or the terms asked) since the round was planned: looked up once allowed.
  if (!_visible()) {
    setState({.loading = false, .failed = false, .result = state().result});
    co_return;
  }
  const container::MountedFlag alive = mountedFlag();
  std::optional<XbExitIpResult> result;
  bool threw = false;
  try {
    const XbExitIpProbeFactory factory = ref().read(xbExitIpProbeFactoryProvider);
    const std::shared_ptr<XbExitIpProbe> probe = factory();
    _probe = probe;
    _probeGeneration = generation;
    result = co_await probe->start();
  } catch (...) {
    threw = true;
  }
  // Once unmounted the notifier may be gone: nothing of it is touched.
  if (!alive) co_return;
  if (generation == _generation) {
    const std::optional<XbExitIpResult> previous = state().result;
    if (!threw) {
      _stale = !result;
      _setSupportIp(supportExitIpOf(result));
    }
    if (result && !threw) {
      setState({.loading = false, .failed = false, .result = std::move(result)});
    } else {
      setState({.loading = false, .failed = true, .result = previous});
    }
  }
  if (_probeGeneration == generation) {
    _probe.reset();
    _probeGeneration = -1;
  }
}

bool XbExitIpNotifier::_visible() const {
  return ref().read(providers::appVisibleProvider) && !ref().read(providers::termsPendingProvider);
}

void XbExitIpNotifier::_setSupportIp(std::optional<std::string> ip) {
  try {
    const auto holder = ref().container().read(supportExitIpProvider.notifier());
    if (holder->state() != ip) holder->set(std::move(ip));
  } catch (...) {
    // The container is going away: nobody reads the holder any more.
  }
}

}  // namespace korvel::xboard
