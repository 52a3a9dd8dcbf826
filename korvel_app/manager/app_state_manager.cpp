#include "korvel_app/manager/app_state_manager.h"

#include <QGuiApplication>
#include <QObject>
#include <QPointer>

#include <mutex>

#include "korvel_app/common/debounce.h"
#include "korvel_app/common/print.h"
#include "korvel_app/common/system_dns.h"
#include "korvel_app/common/preferences.h"
#include "korvel_app/models/enums.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/proxies.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config_roads.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/on_demand.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/providers/route_state.h"
#include "korvel_app/providers/view_state.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"

namespace korvel::manager {

namespace {

providers::AppLifecycleState lifecycleOf(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      return providers::AppLifecycleState::resumed;
    case Qt::ApplicationInactive:
      return providers::AppLifecycleState::inactive;
    case Qt::ApplicationHidden:
      return providers::AppLifecycleState::hidden;
    case Qt::ApplicationSuspended:
      break;
  }
  return providers::AppLifecycleState::paused;
}

}  // namespace

struct AppStateManager::Private {
  container::ProviderContainer& container;
  common::Debouncer& debouncer;
  Options options;
  std::unique_ptr<providers::ConfigSaves> saves;
  SubscriptionGroup listening;
  std::unique_ptr<QObject> lifecycleContext = std::make_unique<QObject>();
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  // The state last reported; none before the first report. Start-up checks the Wi-Fi name's
  // permission itself, so only a return to the foreground checks it here.
  std::optional<std::optional<providers::AppLifecycleState>> lastLifecycle;
};

AppStateManager::AppStateManager(container::ProviderContainer& container, common::Debouncer& debouncer,
                                 Options options)
    : _d(std::make_unique<Private>(Private{.container = container, .debouncer = debouncer, .options = std::move(options)})) {
  using namespace providers;
  _d->saves = std::make_unique<ConfigSaves>(
      container, debouncer,
      ConfigSaves::toPreferences(_d->options.preferences ? *_d->options.preferences : common::preferences(),
                                 _d->options.state ? *_d->options.state : globalState()));
  _d->listening += container.listen(needUpdateGroupsProvider, [&container](const NeedUpdateGroups&) {
    container.read(proxiesActionProvider.notifier())->scheduleUpdateGroups();
  });
  _d->listening += container.listen(suspendProvider, [&container, &debouncer](const bool&) {
    debouncer.call(models::FunctionTag::suspend, [&container] {
      auto setup = container.read(setupActionProvider.notifier());
      setup->scheduleRuntimeTask([setup]() -> QCoro::Task<> {
        setup->onSuspendChanged();
        co_return;
      });
    });
  });
  if (auto warm = _d->options.warmIcons) {
    _d->listening += container.listen(
        groupsProvider,
        [warm](const List<models::Group>& groups) {
          std::vector<std::string> icons;
          icons.reserve(groups.size());
          for (const models::Group& group : groups) icons.push_back(group.icon);
          warm(std::move(icons));
        },
        true);
    // Also the previous sets while loading or failed.
    _d->listening += container.listen(
        iconSetsProvider,
        [warm](const auto& sets) {
          const auto* list = sets.valueOrNull();
          if (!list) return;
          std::vector<std::string> icons;
          for (const models::IconSet& set : *list) icons.push_back(set.coverIconUrl());
          warm(std::move(icons));
        },
        true);
  }
  if (common::SystemDnsCoordinator* dns = _d->options.systemDns.value_or(common::systemDnsCoordinator())) {
    _d->listening += container.listen(
        shouldPatchSystemDnsProvider, [dns](const bool& patch) { async::detach(dns->setEnabled(patch)); }, true);
  } else {
    static std::once_flag said;
    std::call_once(said, [] {
      common::commonPrint().log("System DNS left alone: this system has no command to set it", common::LogLevel::info);
    });
  }
  if (_d->options.followPlatformLifecycle && qGuiApp) {
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, _d->lifecycleContext.get(),
                     [this](Qt::ApplicationState state) { onLifecycleChanged(lifecycleOf(state)); });
  }
  // Once after the first build: the state as it is now.
  async::scheduleMicrotask([this, alive = std::weak_ptr<bool>(_d->alive)] {
    if (alive.expired()) return;
    if (_d->options.followPlatformLifecycle && qGuiApp) onLifecycleChanged(lifecycleOf(qGuiApp->applicationState()));
    else onLifecycleChanged(std::nullopt);
  });
}

AppStateManager::~AppStateManager() = default;

void AppStateManager::onLifecycleChanged(std::optional<providers::AppLifecycleState> state) {
  using namespace providers;
  updateAppVisible(_d->container, state);
  const bool returned = _d->lastLifecycle && *_d->lastLifecycle != AppLifecycleState::resumed;
  _d->lastLifecycle = state;
  if (state != AppLifecycleState::resumed) return;
  if (returned) async::detach(_d->container.read(locationPermissionsProvider.notifier())->refresh());
  if (!_d->options.runAfterFrame) return;
  _d->options.runAfterFrame([alive = std::weak_ptr<bool>(_d->alive), &container = _d->container] {
    if (alive.expired()) return;
    auto tracker = container.read(routeTrackerProvider.notifier());
    RouteState next = tracker->state();
    ++next.resumes;
    tracker->setState(next);
  });
}

}  // namespace korvel::manager
