#pragma once

// Probes whose results hold only while the route they were measured under holds: the public
// address of a route, the reachability of services. RoutedProbe is the base of their
// notifiers: it probes only keys somebody holds, coalesces and throttles requests, stamps each
// result with its route, and when the route moves either asks the core whether the result's
// routes still hold or measures again. The member definitions are in routed_probe_impl.h,
// which only the source that instantiates a probe includes.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/core.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/route_state.h"
#include "platform/base/subscription.h"
#include "platform/container/notifier.h"
#include "platform/records/record.h"

namespace korvel::providers {

// The route under which a result was measured, with the route decisions the core reported
// for the probe's own requests (what a route check later re-examines).
struct RouteStamp {
  std::int64_t coreEpoch = 0;
  std::int64_t routeVersion = 0;
  std::int64_t hostEpoch = 0;
  bool proxied = false;
  List<models::RouteHit> hits;
  KORVEL_RECORD(RouteStamp, coreEpoch, routeVersion, hostEpoch, proxied, hits)
};

// One key's result. A probing entry may carry the previous value and has no stamp.
// (The records' type parameters are not named V: the record body uses that name.)
template <class T>
struct ProbeEntry {
  using RecordTypeArgs = records::TypeList<T>;
  models::ProbePhase phase = models::ProbePhase::empty;
  std::optional<T> value;
  std::optional<RouteStamp> stamp;
  KORVEL_TEMPLATE_RECORD(ProbeEntry, phase, value, stamp)
};

// What a probe reports for one key; the default value stands for a missing answer.
template <class V>
struct ProbeAnswer {
  std::optional<V> value;
  std::optional<std::int64_t> coreEpoch;
  std::optional<std::int64_t> routeVersion;
  List<models::RouteHit> hits;
};

template <class Key, class T>
struct RoutedProbeState {
  using RecordTypeArgs = records::TypeList<Key, T>;
  Map<Key, ProbeEntry<T>> entries;
  KORVEL_TEMPLATE_RECORD(RoutedProbeState, entries)

  // The key's entry, or an empty one.
  ProbeEntry<T> entryFor(const Key& key) const {
    const ProbeEntry<T>* entry = entries.find(key);
    return entry ? *entry : ProbeEntry<T>{};
  }
  bool isLoading(const Key& key) const { return entryFor(key).phase == models::ProbePhase::probing; }
};

// How a request for a key is to be launched.
struct ProbeRequestOptions {
  // Passes the cool-down and survives the release of the last holder.
  bool forced = false;
  // The entry keeps showing its value while the key is probed.
  bool keepValue = false;
};

template <class K, class V>
class RoutedProbe : public container::Notifier<RoutedProbeState<K, V>> {
 public:
  using State = RoutedProbeState<K, V>;
  using Entry = ProbeEntry<V>;
  using Answer = ProbeAnswer<V>;
  using Answers = std::map<K, Answer>;

  static constexpr std::chrono::seconds kCooldown{5};
  static constexpr std::chrono::milliseconds kRouteChangeSettle{300};
  static constexpr std::chrono::milliseconds kRouteCheckSettle{1500};

  State build() final;

  // A holder (a shown card or row) wants the key's result; releaseHold: that holder is gone.
  void hold(const K& key);
  void releaseHold(const K& key);
  // Asks for a new measurement of the key; ignored while the key is being probed.
  void request(const K& key, ProbeRequestOptions options = {});
  // A user's refresh: each key forced, keeping its value while it is measured.
  void refresh(const std::vector<K>& keys);

  // Whether the routes of each list of hits still hold ("route.check").
  QCoro::Task<models::RouteCheck> checkRoutes(List<List<models::RouteHit>> routes);

 protected:
  // Runs the probe of `key` under the route captured at launch. The answers may cover other
  // keys too. Failures are thrown.
  virtual QCoro::Task<Answers> _fetch(K key, RouteState route) = 0;
  // The entry of an answer: failed without a usable value, else fresh.
  virtual Entry _answerEntry(const std::optional<V>& value, const RouteStamp& stamp) const = 0;
  // Whether an answer for another key may be taken over.
  virtual bool _usable(const std::optional<V>& value) const = 0;

 private:
  struct PendingRequest {
    bool forced = false;
    bool keepValue = false;
    bool settle = false;
    bool supersede = false;
  };
  using Entries = std::map<K, Entry>;

  Entries _entries() const;
  void _publish(const Entries& entries);
  bool _appVisible() const;
  RouteTracker& _tracker() const;
  RouteStamp _stampOf(const Answer& answer, const RouteState& launch) const;
  void _scheduleLaunch();
  void _launch();
  void _startCooldown(const K& key);
  QCoro::Task<> _probe(K key, RouteState launch, std::int64_t generation);
  void _onRoute(const std::optional<RouteState>& previous, const RouteState& next);
  QCoro::Task<> _checkRoute();
  void _invalidate(const K& key, Entries& entries);
  void _settle(std::chrono::milliseconds delay);
  void _settled();

  std::map<K, int> _holds;
  std::map<K, PendingRequest> _pending;
  std::map<K, std::int64_t> _inflight;
  std::int64_t _generation = 0;
  std::map<K, RouteState> _retriedAt;
  std::set<K> _needsCheck;
  std::map<K, Entry> _unconfirmed;
  std::map<K, Subscription> _cooldowns;
  bool _launchScheduled = false;
  bool _checking = false;
  bool _checkAgain = false;
  Subscription _settleTimer;
  std::chrono::milliseconds _settleDelay{0};
  RouteState _route;
};

}  // namespace korvel::providers
