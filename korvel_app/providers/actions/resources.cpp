#include "korvel_app/providers/actions/resources.h"

#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "korvel_app/common/network_error.h"
#include "korvel_app/common/print.h"
#include "korvel_app/providers/actions/clash_providers.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/geo_resource.h"
#include "korvel_app/providers/actions/scripts.h"
#include "korvel_app/providers/actions/icon_sets.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "platform/async/race.h"
#include "platform/base/describe_error.h"
#include "platform/records/enums.h"

namespace korvel::providers {

const container::NotifierProvider<ResourcesAction> resourcesActionProvider("resourcesActionProvider");
const container::Provider<ResourceUpdaters> resourceUpdatersProvider("resourceUpdatersProvider", [](container::Ref ref) {
  ResourceUpdaters updaters;
  updaters.script = [scripts = ref.read(scriptsActionProvider.notifier())](models::Script script) -> QCoro::Task<> {
    auto syncing = scripts->syncScript(std::move(script));
    co_await std::move(syncing);
  };
  updaters.iconSet = [container = &ref.container()](models::IconSet set) -> QCoro::Task<> {
    auto syncing = container->read(iconSetsActionProvider.notifier())->syncIconSet(std::move(set));
    co_await std::move(syncing);
  };
  return updaters;
});

namespace {

// The list of a stream provider once it has loaded.
template <class T, class P>
QCoro::Task<T> loadedList(container::ProviderContainer& container, P provider) {
  auto loading = keepLoaded(container, provider);
  const Subscription keep = co_await std::move(loading);
  co_return *container.read(provider).valueOrNull();
}

std::optional<DateTime> modificationTime(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  if (!info.exists()) return std::nullopt;
  return DateTime::fromMillisecondsSinceEpoch(info.lastModified().toMSecsSinceEpoch());
}

bool hasUrl(const std::optional<std::string>& url) { return url && !url->empty(); }

// Runs one update of a batch and appends its failure, if any, as it ends.
QCoro::Task<> collectFailure(std::shared_ptr<std::vector<models::UpdatingMessage>> messages,
                       QCoro::Task<std::optional<models::UpdatingMessage>> update) {
  std::optional<models::UpdatingMessage> message = co_await std::move(update);
  if (message) messages->push_back(std::move(*message));
}

}  // namespace

std::string iconSetUpdateKey(const models::IconSet& iconSet) { return "icon_set_" + std::to_string(iconSet.id); }
std::string ruleProviderUpdateKey(const models::ClashProvider& provider) {
  return "rule_provider_" + std::to_string(provider.id);
}
std::string mitmModuleUpdateKey(const models::MitmModule& module) { return "mitm_module_" + std::to_string(module.id); }

bool resourceIsDue(const std::optional<DateTime>& lastUpdate, std::chrono::hours interval, DateTime now) {
  return !lastUpdate || lastUpdate->add(interval).isBefore(now);
}

bool ResourcesAction::isBeforeNow(DateTime time) { return time.isBefore(DateTime::now()); }

bool ResourcesAction::isDue(const std::optional<DateTime>& lastUpdate) const {
  return resourceIsDue(lastUpdate, _interval, DateTime::now());
}

QCoro::Task<> ResourcesAction::updateRuleProvider(models::ClashProvider provider) {
  auto clashProviders = ref().read(clashProvidersActionProvider.notifier());
  return withUpdatingKey(ref().read(updatingKeysProvider.notifier()), ruleProviderUpdateKey(provider),
                         [clashProviders, provider]() -> QCoro::Task<> {
                           auto putting = clashProviders->putProvider(provider, {.previous = provider, .refresh = true});
                           co_await std::move(putting);
                         });
}

QCoro::Task<> ResourcesAction::updateIconSet(models::IconSet iconSet) {
  auto update = ref().read(resourceUpdatersProvider).iconSet;
  return withUpdatingKey(ref().read(updatingKeysProvider.notifier()), iconSetUpdateKey(iconSet),
                         [update, iconSet]() -> QCoro::Task<> {
                           if (!update) throw std::logic_error("Icon sets cannot be downloaded in this build");
                           auto updating = update(iconSet);
                           co_await std::move(updating);
                         });
}

QCoro::Task<std::optional<models::UpdatingMessage>> ResourcesAction::_update(std::string key, std::string label,
                                                                            std::function<QCoro::Task<>()> task) {
  if (ref().read(updatingKeysProvider).contains(key)) co_return std::nullopt;
  const common::TextLookup texts = ref().read(actionEnvironmentProvider)->state->texts();
  try {
    auto running = task();
    co_await std::move(running);
  } catch (...) {
    co_return models::UpdatingMessage{.label = label, .message = common::localizedErrorText(std::current_exception(), texts)};
  }
  co_return std::nullopt;
}

QCoro::Task<List<models::UpdatingMessage>> ResourcesAction::updateAll() {
  const container::MountedFlag alive = mountedFlag();
  container::ProviderContainer& container = ref().container();
  auto readingIconSets = loadedList<List<models::IconSet>>(container, iconSetsProvider);
  auto readingScripts = loadedList<List<models::Script>>(container, scriptsProvider);
  auto readingProviders = loadedList<List<models::ClashProvider>>(container, clashProvidersProvider);
  auto iconSetsDone = async::settled(std::move(readingIconSets));
  auto scriptsDone = async::settled(std::move(readingScripts));
  auto providersDone = async::settled(std::move(readingProviders));
  const List<models::IconSet> iconSets = co_await iconSetsDone;
  const List<models::Script> scripts = co_await scriptsDone;
  const List<models::ClashProvider> providers = co_await providersDone;
  if (!alive) co_return {};

  // Failures are kept in the order they happen, not the order the updates started.
  auto messages = std::make_shared<std::vector<models::UpdatingMessage>>();
  std::vector<async::Completer<void>> running;
  const auto start = [&](std::string key, std::string label, std::function<QCoro::Task<>()> task) {
    running.push_back(async::settled(collectFailure(messages, _update(std::move(key), std::move(label), std::move(task)))));
  };
  auto geo = ref().read(geoResourceActionProvider.notifier());
  for (models::GeoResource resource : records::enumValues<models::GeoResource>()) {
    start(geoResourceUpdateKey(resource), std::string(records::enumName(resource)),
          [geo, resource] { return geo->update(resource, false); });
  }
  for (const auto& iconSet : iconSets) {
    if (iconSet.url.empty()) continue;
    start(iconSetUpdateKey(iconSet), iconSet.name, [this, iconSet] { return updateIconSet(iconSet); });
  }
  for (const auto& provider : providers) {
    if (provider.url.empty()) continue;
    start(ruleProviderUpdateKey(provider), provider.label,
          [this, provider] { return updateRuleProvider(provider); });
  }
  auto updateScript = ref().read(resourceUpdatersProvider).script;
  for (const auto& script : scripts) {
    if (!hasUrl(script.url)) continue;
    start(script.updatingKey(), script.label, [updateScript, script]() -> QCoro::Task<> {
      if (!updateScript) throw std::logic_error("Scripts cannot be downloaded in this build");
      auto updating = updateScript(script);
      co_await std::move(updating);
    });
  }

  for (auto& done : running) co_await done;
  co_return List<models::UpdatingMessage>(std::move(*messages));
}

QCoro::Task<> ResourcesAction::autoUpdate() {
  const models::PatchClashConfig patch = ref().read(patchClashConfigProvider);
  if (!patch.geoAutoUpdate || _autoUpdating) co_return;
  _autoUpdating = true;
  _interval = std::chrono::hours(patch.geoUpdateInterval);
  const container::MountedFlag alive = mountedFlag();
  const auto logFailure = [](const std::string& label, const std::exception_ptr& failure) {
    common::commonPrint().log("auto update " + label + ": " + describeError(failure), common::LogLevel::warning);
  };
  // Runs one update; its failure is logged.
  const auto attempt = [&logFailure](const std::string& label, QCoro::Task<> update) -> QCoro::Task<> {
    try {
      co_await std::move(update);
    } catch (...) {
      logFailure(label, std::current_exception());
    }
  };

  try {
    container::ProviderContainer& container = ref().container();
    auto readingIconSets = loadedList<List<models::IconSet>>(container, iconSetsProvider);
    const List<models::IconSet> iconSets = co_await std::move(readingIconSets);
    for (const auto& iconSet : iconSets) {
      if (!alive) co_return;
      if (iconSet.url.empty() || !isDue(iconSet.lastUpdateTime)) continue;
      auto updating = attempt(iconSet.name, updateIconSet(iconSet));
      co_await std::move(updating);
    }

    if (!alive) co_return;
    auto readingScripts = loadedList<List<models::Script>>(container, scriptsProvider);
    const List<models::Script> scripts = co_await std::move(readingScripts);
    auto updateScript = alive ? ref().read(resourceUpdatersProvider).script : nullptr;
    for (const auto& script : scripts) {
      if (!alive) co_return;
      if (!hasUrl(script.url) || !isDue(script.lastUpdateTime)) continue;
      if (!updateScript) {
        logFailure(script.label, std::make_exception_ptr(std::logic_error("Scripts cannot be downloaded in this build")));
        continue;
      }
      auto updating = attempt(script.label, updateScript(script));
      co_await std::move(updating);
    }

    if (!alive) co_return;
    auto readingProviders = loadedList<List<models::ClashProvider>>(container, clashProvidersProvider);
    const List<models::ClashProvider> providers = co_await std::move(readingProviders);
    const std::string dataDir = alive ? ref().read(actionEnvironmentProvider)->dataDir().toStdString() : std::string();
    for (const auto& provider : providers) {
      if (!alive || ref().read(coreStatusProvider) != models::CoreStatus::connected) break;
      if (provider.url.empty() || !isDue(modificationTime(provider.filePath(dataDir)))) continue;
      auto updating = attempt(provider.label, updateRuleProvider(provider));
      co_await std::move(updating);
    }
  } catch (...) {
    logFailure("resources", std::current_exception());
  }
  if (alive) _autoUpdating = false;
}

}  // namespace korvel::providers
