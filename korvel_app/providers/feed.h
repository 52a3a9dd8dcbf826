#pragma once

// The writers that feed the application state from outside: the core's pushed events, the
// 1 s run-time and traffic ticker while the proxy runs, the reset of the buffers on a full
// setup and the application's visibility. The classes that own them (the core container, the
// common and setup actions) hold these pieces; only their effect on the store is here.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/debounce.h"
#include "korvel_app/core/event.h"
#include "platform/async/clock.h"
#include "platform/base/subscription_group.h"
#include "platform/container/container.h"
#include "platform/records/enums.h"

namespace korvel::providers {

// Writes the core's events into the store: log lines, connections and their traffic, DNS
// queries, provider reloads, geo database updates and crashes. It listens to `manager` (when given) for as long as
// it lives; the asynchronous part of a reload does nothing once it is gone.
class CoreStateFeed : public core::CoreEventListener {
 public:
  struct Hooks {
    // Shows a text as an error banner.
    std::function<void(const std::string&)> showErrorBanner;
    // Reloads the proxy groups (the proxies action).
    std::function<void()> scheduleUpdateGroups;
    // Takes a delay the core measured on its own into the next published batch (the proxies
    // action).
    std::function<void(const models::Delay&)> recordDelay;
    // Whether the application is in the foreground (lifecycle resumed).
    std::function<bool()> isForeground;
    // Takes over a core lost while connected, once the status shows it; with it the crash's
    // own text (a diagnostic such as "core done") is not shown.
    std::function<void(const std::string&)> coreLost;
  };

  static constexpr std::chrono::seconds kErrorBannerWindow{3};
  static constexpr std::chrono::seconds kGroupsReloadDelay{5};

  CoreStateFeed(container::ProviderContainer& container, common::Throttler& throttler, common::Debouncer& debouncer,
                Hooks hooks, core::CoreEventManager* manager = nullptr);
  ~CoreStateFeed() override;

  void onLog(const models::Log& log) override;
  // Records the delay; the groups sorted by delay are rebuilt once the events pause for 5 s.
  void onDelay(const models::Delay& delay) override;
  void onRequest(const models::TrackerInfo& connection) override;
  void onRequestTraffic(const core::RequestTraffic& traffic) override;
  void onDns(const models::DnsQuery& query) override;
  void onLoaded(const std::string& providerName) override;
  void onCrash(const std::string& message) override;
  // Handed to the geo databases' action.
  void onGeoUpdate(const std::string& type, bool updating, bool skipped,
                   const std::optional<std::string>& error) override;

 private:
  static QCoro::Task<> reloadProvider(std::weak_ptr<CoreStateFeed*> self, std::string name);

  container::ProviderContainer& _container;
  common::Throttler& _throttler;
  common::Debouncer& _debouncer;
  Hooks _hooks;
  core::CoreEventManager* _manager;
  // Lets a reload that resumes after this feed is gone do nothing.
  std::shared_ptr<CoreStateFeed*> _alive;
};

// One traffic sample of the core into the store (`Traffics` and `TotalTraffic`). A run that
// starts while the previous one still waits for the core does nothing. A failing call is
// logged ("updateTraffic error: ...", at debug when the core is simply not there) and only
// its own value is skipped.
class TrafficSampler {
 public:
  explicit TrafficSampler(container::ProviderContainer& container);
  ~TrafficSampler();
  TrafficSampler(const TrafficSampler&) = delete;
  TrafficSampler& operator=(const TrafficSampler&) = delete;

  QCoro::Task<> updateTraffic();
  bool isBusy() const { return *_busy; }

 private:
  static QCoro::Task<> sample(std::weak_ptr<bool> busyFlag, container::ProviderContainer* container);

  container::ProviderContainer& _container;
  std::shared_ptr<bool> _busy = std::make_shared<bool>(false);
};

// After the proxy stopped: empty traffic samples and a zero total.
void clearTrafficState(container::ProviderContainer& container);

// The store's part of a full setup: fresh empty logs, requests and DNS queries, both counters
// at 0 and no recorded delays. Nothing happens (false) before the start-up has finished.
bool resetStateForFullSetup(container::ProviderContainer& container);

// The application lifecycle as the platform reports it.
KORVEL_ENUM(AppLifecycleState, detached, resumed, inactive, hidden, paused)

// Visible while resumed, inactive or unknown; hidden otherwise.
void updateAppVisible(container::ProviderContainer& container, std::optional<AppLifecycleState> state);

}  // namespace korvel::providers
