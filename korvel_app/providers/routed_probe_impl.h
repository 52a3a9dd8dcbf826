#pragma once

// The members of RoutedProbe, for the sources that instantiate a probe.

#include <algorithm>
#include <exception>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "korvel_app/common/print.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/routed_probe.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"

namespace korvel::providers {

namespace detail {

inline void logProbeFailure(const char* prefix, const std::exception_ptr& error) {
  common::commonPrint().log(prefix + describeError(error), core::coreFailureLogLevel(error));
}

// Whether a result of `stamp` was measured on the route `route` names (its version aside).
inline bool onSameRoute(const RouteStamp& stamp, const RouteState& route) {
  return stamp.coreEpoch == route.coreEpoch && stamp.hostEpoch == route.hostEpoch && stamp.proxied == route.proxied;
}

}  // namespace detail

template <class K, class V>
typename RoutedProbe<K, V>::State RoutedProbe<K, V>::build() {
  const container::Ref r = this->ref();
  r.onDispose([this] {
    _settleTimer.cancel();
    for (auto& [key, timer] : _cooldowns) timer.cancel();
    _cooldowns.clear();
  });
  _route = r.read(routeTrackerProvider);
  r.listen(routeTrackerProvider,
           [this](const std::optional<RouteState>& previous, const RouteState& next) { _onRoute(previous, next); });
  r.listen(appVisibleProvider, [this](bool visible) {
    if (!visible) return;
    if (!_pending.empty()) _scheduleLaunch();
    if (!_needsCheck.empty()) _checkRoute();
  });
  return State{};
}

// ---- holding and requesting ----

template <class K, class V>
void RoutedProbe<K, V>::hold(const K& key) {
  if (++_holds[key] > 1) return;
  if (_holds.size() == 1) _tracker().retain();
  if (this->state().entryFor(key).phase != models::ProbePhase::fresh && !_unconfirmed.contains(key)) request(key);
}

template <class K, class V>
void RoutedProbe<K, V>::releaseHold(const K& key) {
  const auto held = _holds.find(key);
  if (held == _holds.end()) return;
  if (held->second >= 2) {
    --held->second;
    return;
  }
  _holds.erase(held);
  if (const auto pending = _pending.find(key); pending != _pending.end() && !pending->second.forced) {
    _pending.erase(pending);
    async::scheduleMicrotask([this, alive = this->mountedFlag(), key] {
      if (!alive || _holds.contains(key) || _pending.contains(key) || _inflight.contains(key) ||
          _unconfirmed.contains(key))
        return;
      Entries entries = _entries();
      const auto entry = entries.find(key);
      if (entry == entries.end() || entry->second.phase != models::ProbePhase::probing) return;
      entries.erase(entry);
      _publish(entries);
    });
  }
  if (_holds.empty() && this->mounted()) _tracker().release();
}

template <class K, class V>
void RoutedProbe<K, V>::request(const K& key, ProbeRequestOptions options) {
  if (_inflight.contains(key)) return;
  PendingRequest merged{.forced = options.forced, .keepValue = options.keepValue};
  if (const auto pending = _pending.find(key); pending != _pending.end()) {
    merged.forced = merged.forced || pending->second.forced;
    merged.keepValue = merged.keepValue || pending->second.keepValue;
    merged.supersede = pending->second.supersede;
  }
  _pending[key] = merged;
  _scheduleLaunch();
}

template <class K, class V>
void RoutedProbe<K, V>::refresh(const std::vector<K>& keys) {
  for (const K& key : keys) request(key, {.forced = true, .keepValue = true});
}

template <class K, class V>
QCoro::Task<models::RouteCheck> RoutedProbe<K, V>::checkRoutes(List<List<models::RouteHit>> routes) {
  const std::shared_ptr<core::CoreHandlerInterface> core = this->ref().read(coreHandlerProvider);
  const models::CheckRoutesParams params{.routes = std::move(routes)};
  auto call = core->checkRoutes(params);
  co_return co_await std::move(call);
}

// ---- launching ----

template <class K, class V>
void RoutedProbe<K, V>::_scheduleLaunch() {
  if (_launchScheduled) return;
  _launchScheduled = true;
  async::scheduleMicrotask([this, alive = this->mountedFlag()] {
    if (alive) _launch();
  });
}

template <class K, class V>
void RoutedProbe<K, V>::_launch() {
  _launchScheduled = false;
  if (!this->mounted() || !_route.live || !_appVisible()) return;
  std::vector<K> started;
  Entries entries = _entries();
  std::map<K, PendingRequest> stay;
  for (const auto& [key, pending] : _pending) {
    if (!pending.forced && !_holds.contains(key)) continue;
    if (_inflight.contains(key) && !pending.supersede) continue;
    const auto cooldown = _cooldowns.find(key);
    const bool throttled =
        !pending.forced && !pending.supersede && cooldown != _cooldowns.end() && cooldown->second.active();
    if ((pending.settle && _settleTimer.active()) || throttled) {
      stay.emplace(key, pending);
      continue;
    }
    started.push_back(key);
    _unconfirmed.erase(key);
    _needsCheck.erase(key);
    Entry entry{.phase = models::ProbePhase::probing};
    if (pending.keepValue) {
      if (const auto previous = entries.find(key); previous != entries.end()) entry.value = previous->second.value;
    }
    entries[key] = std::move(entry);
  }
  _pending = std::move(stay);
  if (started.empty()) return;
  _publish(entries);
  const std::int64_t generation = ++_generation;
  for (const K& key : started) {
    _inflight[key] = generation;
    _startCooldown(key);
  }
  const RouteState launch = _route;
  for (const K& key : started) _probe(key, launch, generation);
}

template <class K, class V>
void RoutedProbe<K, V>::_startCooldown(const K& key) {
  _cooldowns[key] = this->ref().container().clock().startTimer(kCooldown, [this, alive = this->mountedFlag(), key] {
    if (!alive) return;
    _cooldowns.erase(key);
    if (_pending.contains(key)) _scheduleLaunch();
  });
}

// ---- one probe ----

template <class K, class V>
QCoro::Task<> RoutedProbe<K, V>::_probe(K key, RouteState launch, std::int64_t generation) {
  const container::MountedFlag alive = this->mountedFlag();
  Answers answers;
  try {
    auto fetch = _fetch(key, launch);
    answers = co_await std::move(fetch);
  } catch (...) {
    // A probe that was disposed meanwhile ended its fetches itself: no failure to report.
    if (alive) detail::logProbeFailure("probe failed: ", std::current_exception());
  }
  if (!alive) co_return;
  const auto inflight = _inflight.find(key);
  if (inflight == _inflight.end() || inflight->second != generation) co_return;
  _inflight.erase(inflight);
  const RouteState current = _route;
  Entries entries = _entries();

  const auto own = answers.find(key);
  const RouteStamp stamp = _stampOf(own == answers.end() ? Answer{} : own->second, launch);
  if (!current.synced || !detail::onSameRoute(stamp, current)) {
    // Measured on another route: probed again once per route state, then given up.
    if (const auto retried = _retriedAt.find(key); retried != _retriedAt.end() && retried->second == current) {
      if (_holds.contains(key)) entries[key] = Entry{.phase = models::ProbePhase::failed, .stamp = stamp};
      else entries.erase(key);
    } else {
      _retriedAt[key] = current;
      _invalidate(key, entries);
    }
  } else {
    _retriedAt.erase(key);
    Entry entry = _answerEntry(own == answers.end() ? std::nullopt : own->second.value, stamp);
    if (stamp.routeVersion == current.routeVersion) {
      entries[key] = std::move(entry);
    } else {
      _unconfirmed[key] = std::move(entry);
      _needsCheck.insert(key);
    }
  }

  const bool launchOnRoute = launch.hostEpoch == current.hostEpoch && launch.proxied == current.proxied;
  for (const auto& [other, answer] : answers) {
    if (other == key || !_usable(answer.value)) continue;
    const RouteStamp otherStamp = _stampOf(answer, launch);
    if (!current.synced || !launchOnRoute || otherStamp.coreEpoch != current.coreEpoch ||
        otherStamp.routeVersion != current.routeVersion)
      continue;
    _inflight.erase(other);
    _pending.erase(other);
    _unconfirmed.erase(other);
    _needsCheck.erase(other);
    entries[other] = Entry{.phase = models::ProbePhase::fresh, .value = answer.value, .stamp = otherStamp};
  }
  _publish(entries);

  if (stamp.coreEpoch > current.coreEpoch || stamp.routeVersion > current.routeVersion) _tracker().watch();
  if (!_pending.empty()) _scheduleLaunch();
  if (!_unconfirmed.empty()) _checkRoute();
}

// ---- the route moves ----

template <class K, class V>
void RoutedProbe<K, V>::_onRoute(const std::optional<RouteState>& previous, const RouteState& next) {
  _route = next;
  Entries entries = _entries();
  const bool resumed = previous && previous->resumes != next.resumes;
  const bool changed = previous && (previous->coreEpoch != next.coreEpoch || previous->hostEpoch != next.hostEpoch ||
                                    previous->proxied != next.proxied);

  std::vector<K> stale;
  for (const auto& [key, entry] : _unconfirmed)
    if (!entry.stamp || !detail::onSameRoute(*entry.stamp, next)) stale.push_back(key);
  for (const K& key : stale) _invalidate(key, entries);

  const State shown = this->state();
  for (const auto& [key, entry] : shown.entries) {
    if (_inflight.contains(key)) {
      if (changed) _invalidate(key, entries);
    } else if (!entry.stamp) {
      continue;
    } else if (!detail::onSameRoute(*entry.stamp, next)) {
      _invalidate(key, entries);
    } else if (resumed && entry.phase == models::ProbePhase::failed && _holds.contains(key)) {
      // A failure is retried once the application is back in the foreground.
      _pending[key] = PendingRequest{};
    } else if (entry.stamp->routeVersion != next.routeVersion) {
      _needsCheck.insert(key);
    }
  }

  if (changed && _settleTimer.active()) _settle(kRouteChangeSettle);
  if (!_needsCheck.empty()) _settle(kRouteCheckSettle);
  _publish(entries);
  if (!_pending.empty()) _scheduleLaunch();
}

template <class K, class V>
void RoutedProbe<K, V>::_invalidate(const K& key, Entries& entries) {
  _unconfirmed.erase(key);
  _needsCheck.erase(key);
  if (_holds.contains(key)) {
    entries[key] = Entry{.phase = models::ProbePhase::probing};
    _pending[key] = PendingRequest{.settle = true, .supersede = true};
    _settle(kRouteChangeSettle);
  } else {
    _inflight.erase(key);
    entries.erase(key);
  }
}

// ---- route checks ----

template <class K, class V>
QCoro::Task<> RoutedProbe<K, V>::_checkRoute() {
  if (_checking) {
    _checkAgain = true;
    co_return;
  }
  if (!this->mounted() || !_route.live || !_appVisible()) co_return;

  struct Sent {
    K key;
    RouteStamp stamp;
  };
  std::vector<Sent> sent;
  const State shown = this->state();
  const std::vector<K> waiting(_needsCheck.begin(), _needsCheck.end());
  for (const K& key : waiting) {
    const auto unconfirmed = _unconfirmed.find(key);
    if (_settleTimer.active() && unconfirmed == _unconfirmed.end()) continue;
    _needsCheck.erase(key);
    const Entry* candidate = unconfirmed != _unconfirmed.end() ? &unconfirmed->second : shown.entries.find(key);
    if (!candidate || !candidate->stamp || _inflight.contains(key)) continue;
    sent.push_back({key, *candidate->stamp});
  }
  if (sent.empty()) co_return;

  _checking = true;
  _checkAgain = false;
  const container::MountedFlag alive = this->mountedFlag();
  std::vector<List<models::RouteHit>> routes;
  routes.reserve(sent.size());
  for (const Sent& item : sent) routes.push_back(item.stamp.hits);
  std::optional<models::RouteCheck> result;
  try {
    auto check = checkRoutes(List<List<models::RouteHit>>(std::move(routes)));
    result = co_await std::move(check);
  } catch (...) {
    if (alive) detail::logProbeFailure("route check failed: ", std::current_exception());
  }
  if (!alive) co_return;
  _checking = false;

  const RouteState current = _route;
  Entries entries = _entries();
  for (std::size_t i = 0; i < sent.size(); ++i) {
    const auto& [key, stamp] = sent[i];
    const auto unconfirmed = _unconfirmed.find(key);
    const auto shownEntry = entries.find(key);
    std::optional<Entry> candidate;
    if (unconfirmed != _unconfirmed.end()) candidate = unconfirmed->second;
    else if (shownEntry != entries.end()) candidate = shownEntry->second;
    if (!candidate || candidate->stamp != stamp || _inflight.contains(key)) continue;
    _unconfirmed.erase(key);
    if (!detail::onSameRoute(stamp, current)) {
      _invalidate(key, entries);
    } else if (result && result->coreEpoch == stamp.coreEpoch && i < result->held.size() && result->held[i]) {
      const std::int64_t version = std::max(stamp.routeVersion, result->routeVersion);
      candidate->stamp->routeVersion = version;
      entries[key] = *candidate;
      if (version != current.routeVersion && version > stamp.routeVersion) _needsCheck.insert(key);
    } else if (_holds.contains(key)) {
      entries[key] = Entry{.phase = models::ProbePhase::probing};
      _pending[key] = PendingRequest{};
    } else {
      entries.erase(key);
    }
  }
  _publish(entries);
  if (result && (result->coreEpoch > current.coreEpoch || result->routeVersion > current.routeVersion))
    _tracker().watch();

  if (!_pending.empty()) _scheduleLaunch();
  if (_checkAgain) _checkRoute();
  else if (!_needsCheck.empty()) _settle(kRouteCheckSettle);
}

// ---- settling ----

template <class K, class V>
void RoutedProbe<K, V>::_settle(std::chrono::milliseconds delay) {
  if (_settleTimer.active() && _settleDelay <= delay) return;
  _settleDelay = delay;
  _settleTimer = this->ref().container().clock().startTimer(delay, [this, alive = this->mountedFlag()] {
    if (alive) _settled();
  });
}

template <class K, class V>
void RoutedProbe<K, V>::_settled() {
  _settleTimer = Subscription();
  if (!_needsCheck.empty()) _checkRoute();
  if (!_pending.empty()) _scheduleLaunch();
}

// ---- small helpers ----

template <class K, class V>
typename RoutedProbe<K, V>::Entries RoutedProbe<K, V>::_entries() const {
  const State current = this->state();
  return Entries(current.entries.begin(), current.entries.end());
}

template <class K, class V>
void RoutedProbe<K, V>::_publish(const Entries& entries) {
  State next{.entries = Map<K, Entry>(std::vector<std::pair<K, Entry>>(entries.begin(), entries.end()))};
  this->setState(std::move(next));
}

template <class K, class V>
bool RoutedProbe<K, V>::_appVisible() const {
  return this->ref().read(appVisibleProvider);
}

template <class K, class V>
RouteTracker& RoutedProbe<K, V>::_tracker() const {
  return *this->ref().read(routeTrackerProvider.notifier());
}

template <class K, class V>
RouteStamp RoutedProbe<K, V>::_stampOf(const Answer& answer, const RouteState& launch) const {
  return RouteStamp{.coreEpoch = answer.coreEpoch.value_or(launch.coreEpoch),
                    .routeVersion = answer.routeVersion.value_or(launch.routeVersion),
                    .hostEpoch = launch.hostEpoch,
                    .proxied = launch.proxied,
                    .hits = answer.hits};
}

}  // namespace korvel::providers
