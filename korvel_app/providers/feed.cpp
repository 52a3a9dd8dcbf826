#include "korvel_app/providers/feed.h"

#include <utility>

#include "korvel_app/common/print.h"
#include "korvel_app/core/method.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/actions/geo_resource.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "platform/base/redact.h"

namespace korvel::providers {

// ---- core events ----

CoreStateFeed::CoreStateFeed(container::ProviderContainer& container, common::Throttler& throttler,
                             common::Debouncer& debouncer, Hooks hooks, core::CoreEventManager* manager)
    : _container(container),
      _throttler(throttler),
      _debouncer(debouncer),
      _hooks(std::move(hooks)),
      _manager(manager),
      _alive(std::make_shared<CoreStateFeed*>(this)) {
  if (_manager) _manager->addListener(this);
}

CoreStateFeed::~CoreStateFeed() {
  if (_manager) _manager->removeListener(this);
  _debouncer.cancel(models::FunctionTag::loadedProvider);
  _debouncer.cancel(models::FunctionTag::updateDelay);
}

void CoreStateFeed::onLog(const models::Log& log) {
  // The core's lines name the links it fetches, tokens and all: they are redacted as the
  // application's own lines are before the logs view or a banner shows them.
  models::Log shown = log;
  shown.payload = redactedText(log.payload);
  _container.read(logsProvider.notifier())->add(shown);
  if (shown.logLevel != models::LogLevel::error || !_hooks.showErrorBanner) return;
  // One banner per window however many errors arrive.
  _throttler.call(
      models::FunctionTag::coreErrorNotifier,
      [show = _hooks.showErrorBanner, text = std::move(shown.payload)] { show(text); }, kErrorBannerWindow, true);
}

void CoreStateFeed::onDelay(const models::Delay& delay) {
  if (_hooks.recordDelay) _hooks.recordDelay(delay);
  if (_hooks.scheduleUpdateGroups)
    _debouncer.call(models::FunctionTag::updateDelay, _hooks.scheduleUpdateGroups, kGroupsReloadDelay);
}

void CoreStateFeed::onRequest(const models::TrackerInfo& connection) {
  _container.read(requestsProvider.notifier())->add(connection);
  _container.read(requestCountProvider.notifier())->updateState([](std::int64_t n) { return n + 1; });
}

void CoreStateFeed::onRequestTraffic(const core::RequestTraffic& traffic) {
  TrafficUpdates updates;
  updates.reserve(traffic.size());
  for (const auto& [id, counters] : traffic)
    updates.emplace(id, TrafficUpdate{.download = counters.first, .upload = counters.second});
  _container.read(requestsProvider.notifier())->updateTraffic(updates);
}

void CoreStateFeed::onDns(const models::DnsQuery& query) {
  _container.read(dnsQueriesProvider.notifier())->add(query);
  _container.read(dnsQueryCountProvider.notifier())->updateState([](std::int64_t n) { return n + 1; });
}

void CoreStateFeed::onLoaded(const std::string& providerName) { reloadProvider(_alive, providerName); }

QCoro::Task<> CoreStateFeed::reloadProvider(std::weak_ptr<CoreStateFeed*> self, std::string name) {
  std::optional<models::ExternalProvider> provider;
  try {
    std::shared_ptr<core::CoreHandlerInterface> handler;
    if (auto alive = self.lock()) handler = (*alive)->_container.read(coreHandlerProvider);
    else co_return;
    provider = co_await handler->getExternalProvider(name);
  } catch (...) {
    // No reload of the groups when the core could not be asked.
    const auto error = std::current_exception();
    common::commonPrint().log("Unable to dispatch Core event loaded: " + describeError(error),
                              core::coreFailureLogLevel(error));
    co_return;
  }
  auto alive = self.lock();
  if (!alive) co_return;
  CoreStateFeed* feed = *alive;
  feed->_container.read(providersProvider.notifier())->replaceProvider(provider);
  if (feed->_hooks.scheduleUpdateGroups)
    feed->_debouncer.call(models::FunctionTag::loadedProvider, feed->_hooks.scheduleUpdateGroups, kGroupsReloadDelay);
}

void CoreStateFeed::onCrash(const std::string& message) {
  auto status = _container.read(coreStatusProvider.notifier());
  if (status->value() != models::CoreStatus::connected) return;
  status->setValue(models::CoreStatus::disconnected);
  if (_hooks.coreLost) {
    _hooks.coreLost(message);
    return;
  }
  if (_hooks.isForeground && _hooks.isForeground() && _hooks.showErrorBanner) _hooks.showErrorBanner(message);
}

void CoreStateFeed::onGeoUpdate(const std::string& type, bool updating, bool skipped,
                                const std::optional<std::string>& error) {
  _container.read(geoResourceActionProvider.notifier())->onGeoUpdate(type, updating, skipped, error);
}

// ---- traffic ----

TrafficSampler::TrafficSampler(container::ProviderContainer& container) : _container(container) {}

TrafficSampler::~TrafficSampler() = default;

QCoro::Task<> TrafficSampler::updateTraffic() { return sample(_busy, &_container); }

namespace {

QCoro::Task<std::optional<models::Traffic>> sampleOrNone(QCoro::Task<models::Traffic> call) {
  try {
    co_return co_await std::move(call);
  } catch (...) {
    const auto error = std::current_exception();
    common::commonPrint().log("updateTraffic error: " + describeError(error), core::coreFailureLogLevel(error));
    co_return std::nullopt;
  }
}

}  // namespace

QCoro::Task<> TrafficSampler::sample(std::weak_ptr<bool> busyFlag, container::ProviderContainer* container) {
  if (auto busy = busyFlag.lock(); !busy || *busy) co_return;
  else *busy = true;
  std::optional<QCoro::Task<std::optional<models::Traffic>>> current;
  std::optional<QCoro::Task<std::optional<models::Traffic>>> total;
  try {
    const bool onlyProxy = container->read(appSettingProvider).onlyStatisticsProxy;
    auto handler = container->read(coreHandlerProvider);
    // Both calls go out together; each failure costs only its own value.
    current.emplace(sampleOrNone(handler->getCurrentTraffic(onlyProxy)));
    total.emplace(sampleOrNone(handler->getTotalTraffic(onlyProxy)));
  } catch (...) {
    if (auto busy = busyFlag.lock()) *busy = false;
    const auto error = std::current_exception();
    common::commonPrint().log("updateTraffic error: " + describeError(error), core::coreFailureLogLevel(error));
    co_return;
  }
  const std::optional<models::Traffic> currentSample = co_await std::move(*current);
  const std::optional<models::Traffic> totalSample = co_await std::move(*total);
  // Its owner is gone, and with it the reason to write.
  auto busy = busyFlag.lock();
  if (!busy) co_return;
  *busy = false;
  if (currentSample) container->read(trafficsProvider.notifier())->add(*currentSample);
  if (totalSample) container->read(totalTrafficProvider.notifier())->setValue(*totalSample);
}

// ---- resets and visibility ----

void clearTrafficState(container::ProviderContainer& container) {
  container.read(trafficsProvider.notifier())->clear();
  container.read(totalTrafficProvider.notifier())->setValue(models::Traffic{});
}

bool resetStateForFullSetup(container::ProviderContainer& container) {
  if (!container.read(initProvider)) return false;
  container.read(delayDataSourceProvider.notifier())->setValue({});
  container.read(logsProvider.notifier())->setValue(container::FixedList<models::Log>(kLogsCapacity));
  container.read(requestsProvider.notifier())->setValue(container::FixedList<models::TrackerInfo>(kRequestsCapacity));
  container.read(dnsQueriesProvider.notifier())->setValue(container::FixedList<models::DnsQuery>(kDnsQueriesCapacity));
  container.read(dnsQueryCountProvider.notifier())->setValue(0);
  container.read(requestCountProvider.notifier())->setValue(0);
  return true;
}

void updateAppVisible(container::ProviderContainer& container, std::optional<AppLifecycleState> state) {
  const bool visible = !state || *state == AppLifecycleState::resumed || *state == AppLifecycleState::inactive;
  container.read(appVisibleProvider.notifier())->setValue(visible);
}

}  // namespace korvel::providers
