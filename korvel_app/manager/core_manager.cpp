#include "korvel_app/manager/core_manager.h"

#include <exception>
#include <optional>
#include <string>

#include "korvel_app/common/debounce.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/print.h"
#include "korvel_app/core/event.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/manager/core_recovery.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/mitm_modules.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/config_roads.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/feed.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/profile_state.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/providers/route_state.h"
#include "korvel_app/providers/updating_action.h"
#include "korvel_app/providers/view_state.h"
#include "platform/base/describe_error.h"
#include "platform/base/subscription_group.h"
#include "platform/container/container.h"

namespace korvel::manager {

namespace {

using providers::globalState;

// "log.start" or "log.stop"; a failure is only logged.
QCoro::Task<> sendLogState(std::shared_ptr<core::CoreHandlerInterface> handler, bool open) {
  std::exception_ptr failure;
  try {
    auto call = open ? handler->startLog() : handler->stopLog();
    co_await std::move(call);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure)
    common::commonPrint().log(std::string(open ? "log.start" : "log.stop") + " failed: " + describeError(failure),
                              common::LogLevel::warning);
}

QCoro::Task<> runFullSetup(container::ProviderContainer* container) {
  auto setup = container->read(providers::setupActionProvider.notifier());
  auto running = setup->fullSetup();
  co_await std::move(running);
}

}  // namespace

// The events the store feed does not take: route changes and dialer loops.
class RouteAndLoopListener : public core::CoreEventListener {
 public:
  RouteAndLoopListener(container::ProviderContainer& container, common::Throttler& throttler,
                       providers::GlobalState& state)
      : _container(container), _throttler(throttler), _state(state) {}

  void onRouteChanged(const models::RouteSnapshot& snapshot) override {
    _container.read(providers::routeTrackerProvider.notifier())->applySnapshot(snapshot);
  }
  void onDialerLoop(const std::string& proxy) override {
    common::Sentence text{
        "dialerProxyLoopStopped", {proxy},
        "Dialing through " + proxy + " leads back to the proxy that uses it, so the connection was stopped"};
    _throttler.call(
        models::FunctionTag::dialerLoopNotifier, [this, text] { _state.showErrorBanner(text); }, CoreManager::kBannerWindow, true);
  }

 private:
  container::ProviderContainer& _container;
  common::Throttler& _throttler;
  providers::GlobalState& _state;
};

struct CoreManager::Private {
  container::ProviderContainer& container;
  core::CoreEventManager& events;
  Options options;
  std::unique_ptr<CoreRecovery> recovery;
  std::unique_ptr<providers::CoreStateFeed> feed;
  std::unique_ptr<RouteAndLoopListener> routes;
  std::unique_ptr<providers::CoreConfigRoads> roads;
  SubscriptionGroup listening;
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);

  void syncLogs() {
    using namespace providers;
    if (container.read(coreStatusProvider) != models::CoreStatus::connected) return;
    sendLogState(container.read(coreHandlerProvider), container.read(appSettingProvider).openLogs);
  }
};

CoreManager::CoreManager(container::ProviderContainer& container, core::CoreEventManager& events,
                         common::Debouncer& debouncer, common::Throttler& throttler, Options options)
    : _d(std::make_unique<Private>(Private{.container = container, .events = events, .options = std::move(options)})) {
  using namespace providers;
  GlobalState& state = _d->options.state ? *_d->options.state : globalState();
  _d->recovery = std::make_unique<CoreRecovery>(container, state);
  CoreStateFeed::Hooks hooks{
      .showErrorBanner = [&state](const std::string& text) { state.showErrorBanner(text); },
      .scheduleUpdateGroups = [&container] { container.read(proxiesActionProvider.notifier())->scheduleUpdateGroups(); },
      .recordDelay = [&container](const models::Delay& delay) {
        container.read(proxiesActionProvider.notifier())->recordDelay(delay);
      },
      .isForeground = [&container] { return container.read(appVisibleProvider); },
      .coreLost = [recovery = _d->recovery.get()](const std::string& message) { recovery->onCoreLost(message); },
  };
  _d->feed = std::make_unique<CoreStateFeed>(container, throttler, debouncer, std::move(hooks), &events);
  _d->routes = std::make_unique<RouteAndLoopListener>(container, throttler, state);
  events.addListener(_d->routes.get());
  _d->roads = std::make_unique<CoreConfigRoads>(container, debouncer, CoreConfigRoads::setupActions(container));

  // Held for the manager's life: the sweep of marks that nobody ended.
  _d->listening += container.listen(updatingActionProvider, [](const auto&) {});

  _d->listening += container.listen(currentProfileIdProvider, [this](const std::optional<std::int64_t>&) {
    auto run = [container = &_d->container, alive = std::weak_ptr<bool>(_d->alive)] {
      if (alive.expired()) return;
      runFullSetup(container);
    };
    if (_d->options.runAfterFrame) _d->options.runAfterFrame(std::move(run));
    else run();
  });

  _d->listening += container.listen(
      globalRulesProvider, [&container](const auto& previous, const auto& next) {
        if (!previous || !previous->hasValue() || !next.hasValue()) return;
        const std::optional<models::Profile> profile = container.read(currentProfileProvider);
        if (!profile || profile->type == models::ProfileType::custom ||
            profile->extendType != models::ExtendType::standard)
          return;
        container.read(setupActionProvider.notifier())->applyProfileDebounce();
      });

  // Traffic inspection switched on: the modules' start-up step runs (it does nothing further
  // while the feature is off in the build).
  _d->listening += container.listen(
      patchClashConfigProvider, [&container](const auto& previous, const models::PatchClashConfig& next) {
        if (previous && !previous->mitm.enable && next.mitm.enable)
          container.read(mitmModulesActionProvider.notifier())->init();
      });

  _d->listening += container.listen(appSettingProvider, [this](const std::optional<models::AppSettingProps>& previous,
                                                              const models::AppSettingProps& next) {
    if (previous && previous->openLogs == next.openLogs) return;
    _d->syncLogs();
  });
  _d->listening += container.listen(
      coreStatusProvider,
      [this](const std::optional<models::CoreStatus>& previous, const models::CoreStatus& next) {
        if (next == models::CoreStatus::connected && previous != models::CoreStatus::connected) _d->syncLogs();
      },
      true);
}

CoreManager::~CoreManager() {
  _d->events.removeListener(_d->routes.get());
}

}  // namespace korvel::manager
