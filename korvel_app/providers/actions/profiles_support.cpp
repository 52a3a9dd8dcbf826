#include "korvel_app/providers/actions/profiles_support.h"

#include <algorithm>

#include <chrono>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/common/localized_text.h"
#include "korvel_app/common/snowflake.h"
#include "korvel_app/database/database.h"
#include "korvel_app/providers/actions/clash_providers.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/resources.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/proxies_state.h"
#include "platform/async/background.h"
#include "platform/async/race.h"

namespace korvel::providers {

namespace {

using models::CustomImportIssue;

database::Database& databaseOf(container::ProviderContainer& container) {
  database::Database* db = container.read(databaseBindingProvider).db;
  if (!db) throw std::logic_error("No database for the custom import");
  return *db;
}

common::TextLookup textsOf(container::ProviderContainer& container) {
  const GlobalState* state = container.read(actionEnvironmentProvider)->state;
  return state ? state->texts() : common::TextLookup();
}

// The sentence the user reads for a reading failure.
std::string importFailureText(const CustomImportException& e, const common::TextLookup& texts) {
  const auto failedItem = [&](const std::string& message) {
    return common::localizedText(texts, "failedItem", {e.entry(), message}, e.entry() + ": " + message);
  };
  switch (e.issue()) {
    case CustomImportIssue::unreadable: {
      std::string text =
          common::localizedText(texts, "importConfigInvalid", {}, "This file is not a config that can be imported");
      // Only a document over the reader's caps says why.
      if (!e.message().empty()) text += " (" + e.message() + ")";
      return text;
    }
    case CustomImportIssue::ruleType:
      return failedItem(common::localizedText(texts, "ruleTextInvalid", {},
                                              "The rule must start with a supported type, such as DOMAIN,example.com,DIRECT"));
    case CustomImportIssue::entry:
      return failedItem(e.message());
  }
  return e.what();
}

// The profile as the store holds it now.
models::Profile storedProfile(container::ProviderContainer& container, std::int64_t id, const std::string& label) {
  const std::optional<models::Profile> profile = container.read(profileProvider(id));
  if (!profile) throw common::MessageException("The profile " + label + " was removed before it was loaded");
  return *profile;
}

}  // namespace

void setSelectedProxy(container::ProviderContainer& container, const std::string& groupName,
                      const std::string& proxyName) {
  const std::optional<models::Profile> profile = container.read(currentProfileProvider);
  if (!profile) return;
  if (const std::string* selected = profile->selectedMap.find(groupName); selected && *selected == proxyName) return;
  // An update of the stored profile, so that the label stays as it is.
  container.read(profilesProvider.notifier())->updateProfile(profile->id, [&](const models::Profile& stored) {
    std::vector<std::pair<std::string, std::string>> entries = stored.selectedMap.toVector();
    auto at = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.first == groupName; });
    if (at != entries.end()) at->second = proxyName;
    else entries.emplace_back(groupName, proxyName);
    models::Profile next = stored;
    next.selectedMap = models::SelectedMap(std::move(entries));
    return next;
  });
}

QCoro::Task<List<models::Profile>> profilesUsingAsProxyProvider(models::Profile profile, ProviderUsers usersOf) {
  if (profile.type == models::ProfileType::custom) co_return List<models::Profile>();
  auto asking = usersOf(models::ProviderKind::proxy, profile.displayLabel());
  const List<models::Profile> users = co_await std::move(asking);
  std::vector<models::Profile> others;
  for (const auto& user : users)
    if (user.id != profile.id) others.push_back(user);
  co_return List<models::Profile>(std::move(others));
}

QCoro::Task<CustomImportApp> customImportContext(container::ProviderContainer& container, std::int64_t profileId) {
  database::Database& db = databaseOf(container);
  const List<models::Profile> profiles = container.read(profilesProvider);
  auto providersDone = async::settled(db.clashProvidersDao().ruleProviders().get());
  auto proxiesDone = async::settled(db.customProxiesDao().selectAll().get());
  auto groupNamesDone = async::settled(db.proxyGroupsDao().groupNames(profileId).get());
  const List<models::ClashProvider> providers = co_await providersDone;
  const List<models::CustomProxy> proxies = co_await proxiesDone;
  const List<std::string> groupNames = co_await groupNamesDone;

  std::vector<std::string> labels;
  std::vector<std::pair<ProviderSource, std::string>> profileSources;
  for (const auto& profile : profiles) {
    const std::string shown = profile.displayLabel();
    labels.push_back(profile.label);
    labels.push_back(shown);
    if (profile.type != models::ProfileType::url) continue;
    const std::string key = profile.ageSecretKey ? profile.ageSecretKey->reveal() : std::string();
    profileSources.emplace_back(ProviderSource{.ageSecretKey = key, .url = profile.url}, shown);
  }
  std::vector<Map<std::string, AnyValue>> definitions;
  for (const auto& proxy : proxies) definitions.push_back(proxy.definition);
  std::vector<std::string> providerLabels;
  std::vector<std::pair<ProviderSource, std::string>> providerSources;
  for (const auto& provider : providers) {
    providerLabels.push_back(provider.label);
    if (!provider.url.empty()) providerSources.emplace_back(ProviderSource{.url = provider.url}, provider.label);
  }
  co_return CustomImportApp{
      .groupNames = Set<std::string>(groupNames.toVector()),
      .profileLabels = Set<std::string>(std::move(labels)),
      .profileSources = Map<ProviderSource, std::string>(std::move(profileSources)),
      .proxies = List<Map<std::string, AnyValue>>(std::move(definitions)),
      .ruleProviderLabels = Set<std::string>(std::move(providerLabels)),
      .ruleProviderSources = Map<ProviderSource, std::string>(std::move(providerSources)),
  };
}

QCoro::Task<CustomProfileImport> loadCustomProfileImport(container::ProviderContainer& container,
                                                         std::int64_t profileId, std::string text) {
  auto gathering = customImportContext(container, profileId);
  CustomImportApp app = co_await std::move(gathering);
  const common::TextLookup texts = textsOf(container);
  std::optional<std::string> failure;
  try {
    auto reading = async::runInBackground(&readCustomProfileImport,
                                          CustomImportInput{.document = std::move(text), .app = std::move(app)});
    co_return co_await std::move(reading);
  } catch (const CustomImportException& e) {
    failure = importFailureText(e, texts);
  }
  throw common::MessageException(*failure);
}

QCoro::Task<> applyCustomProfileImport(container::ProviderContainer& container, std::int64_t profileId,
                                       CustomProfileImport import, ImportLoads loads) {
  // The lists are written at once, so they are loaded first and stay while they are written.
  std::vector<Subscription> keep;
  auto keepingProviders = keepLoaded(container, clashProvidersProvider);
  keep.push_back(co_await std::move(keepingProviders));
  auto keepingProxies = keepLoaded(container, customProxiesProvider);
  keep.push_back(co_await std::move(keepingProxies));
  auto keepingGroups = keepLoaded(container, proxyGroupsProvider(profileId));
  keep.push_back(co_await std::move(keepingGroups));
  auto keepingRules = keepLoaded(container, profileRulesProvider(profileId));
  keep.push_back(co_await std::move(keepingRules));
  auto keepingDialers = keepLoaded(container, proxyDialersProvider(profileId));
  keep.push_back(co_await std::move(keepingDialers));

  common::Snowflake& ids = common::snowflake();
  std::vector<BatchUpdateItem> items;

  auto profiles = container.read(profilesProvider.notifier());
  for (const auto& entry : import.proxyProviders) {
    models::Profile profile{
        .id = ids.nextId(),
        .type = entry.url.empty() ? models::ProfileType::file : models::ProfileType::url,
        .label = entry.label,
        .url = entry.url,
        .ageSecretKey = entry.ageSecretKey,
        .autoUpdateDuration = std::chrono::seconds(86400),
        .autoUpdate = true,
        .extendType = models::ExtendType::standard,
    };
    profiles->put(profile);
    const std::int64_t id = profile.id;
    const std::string content = entry.content;
    items.push_back(BatchUpdateItem{
        .label = entry.label,
        .load = [&container, loads, id, content, label = entry.label]() -> QCoro::Task<> {
          const models::Profile stored = storedProfile(container, id, label);
          if (stored.type == models::ProfileType::url) {
            if (!loads.updateProfile) throw std::logic_error("Profiles cannot be updated here");
            auto updating = loads.updateProfile(stored);
            co_await std::move(updating);
            co_return;
          }
          if (!loads.saveProfileFile) throw std::logic_error("Profile files cannot be stored here");
          auto saving = loads.saveProfileFile(stored, content);
          const models::Profile saved = co_await std::move(saving);
          container.read(profilesProvider.notifier())->put(saved);
        },
    });
  }

  auto clashProviders = container.read(clashProvidersProvider.notifier());
  auto clashProvidersAction = container.read(clashProvidersActionProvider.notifier());
  auto resources = container.read(resourcesActionProvider.notifier());
  for (const auto& entry : import.ruleProviders) {
    const models::ClashProvider provider = newClashProvider(entry.label, entry.url);
    clashProviders->put(provider);
    const std::string content = entry.content;
    items.push_back(BatchUpdateItem{
        .label = entry.label,
        .load = [resources, clashProvidersAction, provider, content]() -> QCoro::Task<> {
          if (!provider.url.empty()) {
            auto updating = resources->updateRuleProvider(provider);
            co_await std::move(updating);
          } else {
            auto putting = clashProvidersAction->putProvider(provider, {.content = content});
            co_await std::move(putting);
          }
        },
    });
  }

  auto customProxies = container.read(customProxiesProvider.notifier());
  std::vector<models::CustomProxy> added;
  for (const auto& definition : import.proxies)
    added.push_back(models::CustomProxy{.id = ids.nextId(), .definition = definition});
  customProxies->appendAll(List<models::CustomProxy>(std::move(added)));
  std::unordered_map<std::string, std::int64_t> proxyIds;
  for (const auto& proxy : customProxies->currentValue()) proxyIds.emplace(proxy.name(), proxy.id);

  std::vector<models::ProxyGroup> groups = import.proxyGroups.toVector();
  for (auto& group : groups) group.id = ids.nextId();
  container.read(proxyGroupsProvider(profileId).notifier())->replaceAll(List<models::ProxyGroup>(std::move(groups)));

  std::vector<models::Rule> rules = import.rules.toVector();
  for (auto& rule : rules) rule.id = ids.nextId();
  container.read(profileRulesProvider(profileId).notifier())->putAllOrdered(List<models::Rule>(std::move(rules)));

  std::vector<std::pair<std::int64_t, std::string>> dialers;
  for (const auto& [proxyName, dialer] : import.dialers)
    if (auto id = proxyIds.find(proxyName); id != proxyIds.end()) dialers.emplace_back(id->second, dialer);
  container.read(proxyDialersProvider(profileId).notifier())->replaceAll(DialerTargets(std::move(dialers)));

  profiles->updateProfile(profileId, [overrides = import.overrides](const models::Profile& profile) {
    models::Profile next = profile;
    next.overrides = overrides;
    return next;
  });

  GlobalState* state = container.read(actionEnvironmentProvider)->state;
  if (!state) throw std::logic_error("No global state to run the import's loads");
  auto loading = state->runBatchUpdate(std::nullopt, std::move(items));
  co_await std::move(loading);
}

}  // namespace korvel::providers
