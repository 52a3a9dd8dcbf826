#include "korvel_app/providers/actions/clash_providers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "korvel_app/common/atomic_file.h"
#include "korvel_app/common/print.h"
#include "korvel_app/common/snowflake.h"
#include "korvel_app/core/interface.h"
#include "korvel_app/core/method.h"
#include "korvel_app/database/database.h"
#include "korvel_app/models/core.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/actions/setup.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/proxies_state.h"
#include "platform/base/describe_error.h"

namespace korvel::providers {

models::ClashProvider newClashProvider(std::string label, std::string url) {
  return models::ClashProvider{.id = common::snowflake().nextId(),
                               .label = std::move(label),
                               .url = std::move(url),
                               .behavior = models::RuleProviderBehavior::classical,
                               .format = models::RuleProviderFormat::yaml};
}

const container::NotifierProvider<ClashProvidersAction> clashProvidersActionProvider("clashProvidersActionProvider");

namespace {

namespace fs = std::filesystem;
using models::ClashProvider;
using models::ProviderKind;

void requireAlive(const container::MountedFlag& alive) {
  if (!alive) throw std::logic_error("The rule providers action is gone");
}

bool namesAny(const List<std::string>& list, const Set<std::string>& names) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& name) { return names.contains(name); });
}

void writeBytes(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    throw fs::filesystem_error("cannot write the rule set", fs::path(path),
                               std::make_error_code(std::errc::io_error));
  }
}

void removeQuietly(const std::string& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

std::string ClashProvidersAction::_dataDir() { return ref().read(actionEnvironmentProvider)->dataDir().toStdString(); }

QCoro::Task<ClashProvider> ClashProvidersAction::putProvider(ClashProvider provider, PutProviderOptions options) {
  const container::MountedFlag alive = mountedFlag();
  // The list stays loaded while the provider is stored.
  const Subscription keepList = ref().container().listen(clashProvidersProvider, [](const auto&) {});

  auto readingStored = readStored(provider.id);
  const std::optional<ClashProvider> stored = co_await std::move(readingStored);
  requireAlive(alive);
  const bool fetch = !provider.url.empty() &&
                     (options.refresh || !options.previous || options.previous->fileName() != provider.fileName());

  ClashProvider updated = provider;
  if (options.content) {
    auto writing = writeContent(provider, *options.content);
    updated = co_await std::move(writing);
  } else if (fetch) {
    auto compiling = compileProvider(provider, true);
    updated = co_await std::move(compiling);
  }
  requireAlive(alive);

  std::optional<ClashProvider> current;
  if (stored) {
    auto readingCurrent = readStored(provider.id);
    current = co_await std::move(readingCurrent);
    requireAlive(alive);
    // Someone else deleted the record or moved it to another URL meanwhile: theirs stands.
    if (!current || current->fileName() != stored->fileName()) {
      if (!current || updated.fileName() != current->fileName()) deleteFiles(updated);
      co_return current ? *current : updated;
    }
  }

  ClashProvider result = updated;
  if (stored && current) {
    result.id = current->id;
    result.order = current->order;
    if (updated.label == stored->label) result.label = current->label;  // this call did not rename
  }
  auto loading = ref().container().read(clashProvidersProvider.future());
  co_await std::move(loading);
  requireAlive(alive);
  ref().read(clashProvidersProvider.notifier())->put(result);
  if (options.previous && options.previous->fileName() != result.fileName()) deleteFiles(*options.previous);

  const bool changed = options.content.has_value() || fetch;
  if (changed && stored && result == *stored) {
    auto reloading = reloadProvider(result);
    co_await std::move(reloading);
    co_return result;
  }
  std::vector<std::string> labels{result.label};
  if (options.previous) labels.push_back(options.previous->label);
  auto reapplying = reapplyIfProvidersUsed(ProviderKind::rule, Set<std::string>(std::move(labels)), changed);
  co_await std::move(reapplying);
  co_return result;
}

QCoro::Task<ClashProvider> ClashProvidersAction::compileProvider(std::shared_ptr<core::CoreHandlerInterface> core,
                                                                 std::string dataDir, ClashProvider provider,
                                                                 bool useUrl) {
  if (!core) throw std::logic_error("No core to compile the rule set");
  const std::string plainFile = provider.filePath(dataDir);
  fs::create_directories(fs::path(plainFile).parent_path());
  auto compiling = core->compileRuleSet(provider.fileName(), useUrl ? provider.url : std::string());
  const auto [behavior, format] = co_await std::move(compiling);
  provider.behavior = behavior;
  provider.format = format;
  // A compiled file from an earlier form would be read instead of the new one.
  if (!provider.storedConverted()) fs::remove(models::compiledRuleSetPath(plainFile));
  co_return provider;
}

QCoro::Task<ClashProvider> ClashProvidersAction::compileProvider(ClashProvider provider, bool useUrl) {
  return compileProvider(ref().read(coreHandlerProvider), _dataDir(), std::move(provider), useUrl);
}

QCoro::Task<ClashProvider> ClashProvidersAction::writeContent(ClashProvider provider, std::string bytes) {
  const std::string dataDir = _dataDir();
  const std::shared_ptr<core::CoreHandlerInterface> core = ref().read(coreHandlerProvider);
  const common::AtomicWriteOptions fileWrites = ref().read(actionEnvironmentProvider)->fileWrites;
  if (!core) throw std::logic_error("No core to compile the rule set");
  const std::string plainFile = provider.filePath(dataDir);
  const std::string temporary = plainFile + ".new";
  const std::string temporaryCompiled = models::compiledRuleSetPath(temporary);

  std::exception_ptr failure;
  try {
    writeBytes(temporary, bytes);
    auto compiling = core->compileRuleSet(provider.fileName() + ".new", std::string());
    const auto [behavior, format] = co_await std::move(compiling);
    provider.behavior = behavior;
    provider.format = format;
    const std::string compiled = models::compiledRuleSetPath(plainFile);
    if (provider.storedConverted()) {
      if (!fs::exists(temporaryCompiled)) throw std::runtime_error("The core left no compiled rule set");
      auto moving = common::renameWithRetry(temporaryCompiled, compiled, fileWrites);
      co_await std::move(moving);
    } else {
      fs::remove(compiled);
    }
    auto moving = common::renameWithRetry(temporary, plainFile, fileWrites);
    co_await std::move(moving);
  } catch (...) {
    failure = std::current_exception();
  }
  removeQuietly(temporary);
  removeQuietly(temporaryCompiled);
  if (failure) std::rethrow_exception(failure);
  co_return provider;
}

void ClashProvidersAction::deleteFiles(const ClashProvider& provider) {
  const std::string plainFile = provider.filePath(_dataDir());
  fs::remove(plainFile);
  fs::remove(models::compiledRuleSetPath(plainFile));
}

QCoro::Task<List<ClashProvider>> ClashProvidersAction::_storedRuleProviders() {
  container::ProviderContainer& container = ref().container();
  if (container.exists(clashProvidersProvider)) {
    const auto state = container.read(clashProvidersProvider);
    if (const auto* providers = state.valueOrNull()) co_return *providers;
  }
  database::Database* db = ref().read(databaseBindingProvider).db;
  if (!db) throw std::logic_error("No database to read the rule providers from");
  auto reading = db->clashProvidersDao().ruleProviders().get();
  co_return co_await std::move(reading);
}

QCoro::Task<std::optional<ClashProvider>> ClashProvidersAction::readStored(std::int64_t id) {
  auto reading = _storedRuleProviders();
  const List<ClashProvider> providers = co_await std::move(reading);
  for (const auto& provider : providers)
    if (provider.id == id) co_return provider;
  co_return std::nullopt;
}

QCoro::Task<> ClashProvidersAction::reloadProvider(ClashProvider provider) {
  const container::MountedFlag alive = mountedFlag();
  const auto profile = ref().read(currentProfileProvider);
  if (!profile || profile->type != models::ProfileType::custom) co_return;
  bool uses = false;
  try {
    auto asking = customProfileUsesProviders(ref().container(), profile->id, ProviderKind::rule, {provider.label});
    uses = co_await std::move(asking);
  } catch (...) {
    common::commonPrint().log("reload " + provider.label + " failed: " + describeError(std::current_exception()),
                              common::LogLevel::warning);
    co_return;
  }
  if (!alive || !uses) co_return;
  const std::shared_ptr<core::CoreHandlerInterface> core = ref().read(coreHandlerProvider);
  std::exception_ptr failure;
  try {
    auto reloading = core->updateExternalProvider(provider.label);
    co_await std::move(reloading);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  common::commonPrint().log("reload " + provider.label + " failed: " + describeError(failure),
                            core::coreFailureLogLevel(failure));
  if (alive) ref().read(setupActionProvider.notifier())->applyProfileDebounce(true);
}

QCoro::Task<> ClashProvidersAction::reapplyIfProvidersUsed(ProviderKind kind, Set<std::string> names, bool force) {
  container::ProviderContainer& container = ref().container();
  return reapplyIfCurrentAffected(
      [&container, kind, names](std::int64_t profileId) {
        return customProfileUsesProviders(container, profileId, kind, names);
      },
      force);
}

QCoro::Task<> ClashProvidersAction::reapplyIfGroupsUseProxies(Set<std::string> names) {
  database::Database* db = ref().read(databaseBindingProvider).db;
  return reapplyIfCurrentAffected([db, names](std::int64_t profileId) -> QCoro::Task<bool> {
    if (!db) throw std::logic_error("No database to read the proxy groups from");
    auto reading = db->proxyGroupsDao().groupsOfProfile(profileId).get();
    const List<models::ProxyGroup> groups = co_await std::move(reading);
    co_return std::any_of(groups.begin(), groups.end(),
                          [&](const models::ProxyGroup& group) { return group.proxies && namesAny(*group.proxies, names); });
  });
}

QCoro::Task<> ClashProvidersAction::reapplyIfCurrentAffected(std::function<QCoro::Task<bool>(std::int64_t)> affects,
                                                             bool force) {
  const auto profile = ref().read(currentProfileProvider);
  if (!profile || profile->type != models::ProfileType::custom) co_return;
  const container::MountedFlag alive = mountedFlag();
  auto asking = affects(profile->id);
  const bool affected = co_await std::move(asking);
  if (!alive || !affected) co_return;
  ref().read(setupActionProvider.notifier())->applyProfileDebounce(force);
}

QCoro::Task<List<models::Profile>> ClashProvidersAction::profilesUsingProvider(models::ProviderKind kind,
                                                                              std::string name) {
  database::Database* db = ref().read(databaseBindingProvider).db;
  const container::MountedFlag alive = mountedFlag();
  auto reading = kind == models::ProviderKind::rule ? db->rulesDao().profilesUsingRuleProvider(name)
                                                    : db->proxyGroupsDao().profilesUsingProxyProvider(name);
  const Set<std::int64_t> users = co_await std::move(reading);
  if (!alive) co_return List<models::Profile>();
  std::vector<models::Profile> found;
  for (const auto& profile : ref().read(profilesProvider)) {
    const bool byOverrides = kind == models::ProviderKind::rule && profile.type == models::ProfileType::custom &&
                             profile.overrides.ruleSetReferences().contains(name);
    if (users.contains(profile.id) || byOverrides) found.push_back(profile);
  }
  co_return List<models::Profile>(std::move(found));
}

QCoro::Task<bool> customProfileUsesProviders(container::ProviderContainer& container, std::int64_t profileId,
                                             ProviderKind kind, Set<std::string> names) {
  database::Database* db = container.read(databaseBindingProvider).db;
  if (!db) throw std::logic_error("No database to read the custom profile from");
  if (kind == ProviderKind::proxy) {
    auto reading = db->proxyGroupsDao().groupsOfProfile(profileId).get();
    const List<models::ProxyGroup> groups = co_await std::move(reading);
    co_return std::any_of(groups.begin(), groups.end(),
                          [&](const models::ProxyGroup& group) { return group.use && namesAny(*group.use, names); });
  }
  for (const auto& profile : container.read(profilesProvider)) {
    if (profile.id != profileId) continue;
    for (const auto& name : profile.overrides.ruleSetReferences())
      if (names.contains(name)) co_return true;
  }
  auto reading = db->rulesDao().rulesOfProfile(profileId).get();
  const List<models::Rule> rules = co_await std::move(reading);
  co_return std::any_of(rules.begin(), rules.end(),
                        [&](const models::Rule& rule) { return namesAny(rule.ruleSetReferences(), names); });
}

QCoro::Task<std::optional<ClashProvider>> ClashProvidersAction::storedProviderFor(models::ExternalProvider provider) {
  co_return co_await storedRuleProviderOf(std::move(provider));
}

QCoro::Task<std::optional<ClashProvider>> ClashProvidersAction::storedRuleProviderOf(models::ExternalProvider provider) {
  if (provider.type != "Rule" || provider.vehicleType != "File" || !provider.path || provider.path->empty())
    co_return std::nullopt;
  const container::MountedFlag alive = mountedFlag();
  const std::string dataDir = _dataDir();
  auto reading = _storedRuleProviders();
  const List<ClashProvider> stored = co_await std::move(reading);
  requireAlive(alive);
  for (const auto& candidate : stored)
    if (!candidate.url.empty() && candidate.corePath(dataDir) == *provider.path) co_return candidate;
  co_return std::nullopt;
}

QCoro::Task<bool> ClashProvidersAction::refreshRuleProvider(ClashProvider provider) {
  const container::MountedFlag alive = mountedFlag();
  // The list stays loaded while the provider is stored.
  const Subscription keepList = ref().container().listen(clashProvidersProvider, [](const auto&) {});
  auto compiling = compileProvider(provider, true);
  const ClashProvider refreshed = co_await std::move(compiling);
  requireAlive(alive);
  if (refreshed == provider) co_return true;
  auto loading = ref().container().read(clashProvidersProvider.future());
  co_await std::move(loading);
  requireAlive(alive);
  ref().read(clashProvidersProvider.notifier())->put(refreshed);
  auto reapplying = reapplyIfProvidersUsed(ProviderKind::rule, {refreshed.label}, true);
  co_await std::move(reapplying);
  co_return false;
}

}  // namespace korvel::providers
