#pragma once

// The action behind the rule providers: storing a provider with its rule-set file (written
// from the user's content, or fetched and compiled by the core), deciding whether the core
// reloads a changed provider or the current custom profile is applied again, and answering
// whether that profile uses given providers or proxies.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/providers/action.h"
#include "platform/records/collections.h"

namespace korvel::models {
struct ExternalProvider;
struct Profile;
}

namespace korvel::core {
class CoreHandlerInterface;
}
namespace korvel::container {
class ProviderContainer;
}

namespace korvel::providers {

// A new rule provider: a fresh id from the process's id source, classical behaviour, YAML.
models::ClashProvider newClashProvider(std::string label, std::string url = {});

// `content`: the rule set the user supplied, written instead of fetching. `previous`: the
// provider as it was, whose files go when the URL changed. `refresh`: fetch again even when
// the URL is unchanged.
struct PutProviderOptions {
  std::optional<std::string> content;
  std::optional<models::ClashProvider> previous;
  bool refresh = false;
};

// Event-loop thread only.
class ClashProvidersAction : public container::Notifier<void> {
 public:
  void build() override {}

  // Stores the provider, its file made new when content is given or the URL is to be
  // fetched. When the stored record changed hands meanwhile (deleted, or its URL changed
  // elsewhere), this call's files go and the newer record is answered, nothing written.
  // A new file for the same record reloads the provider in the core; anything else
  // re-applies the current custom profile when it uses the old or new label. Compile,
  // file-system and database failures reach the caller.
  QCoro::Task<models::ClashProvider> putProvider(models::ClashProvider provider, PutProviderOptions options = {});

  // Has the core fetch (with `useUrl`) and compile the provider's file; the provider with the
  // behavior and format the core found. A compiled file the new form does not need goes.
  // Failures are passed on.
  static QCoro::Task<models::ClashProvider> compileProvider(std::shared_ptr<core::CoreHandlerInterface> core,
                                                            std::string dataDir, models::ClashProvider provider,
                                                            bool useUrl);
  QCoro::Task<models::ClashProvider> compileProvider(models::ClashProvider provider, bool useUrl);

  // Writes `bytes` as the provider's file through a temporary file that the core compiles
  // first; the files are replaced only once the core has read the rule set. No temporary
  // file outlives the call.
  QCoro::Task<models::ClashProvider> writeContent(models::ClashProvider provider, std::string bytes);

  // Deletes the plain and the compiled file when they exist.
  void deleteFiles(const models::ClashProvider& provider);

  // The stored provider with that id: from the loaded list, else from the database.
  QCoro::Task<std::optional<models::ClashProvider>> readStored(std::int64_t id);

  // When the current custom profile uses the provider, asks the core to reload it; a failed
  // reload is logged and the profile applied again (forced). Never fails.
  QCoro::Task<> reloadProvider(models::ClashProvider provider);

  QCoro::Task<> reapplyIfProvidersUsed(models::ProviderKind kind, Set<std::string> names, bool force);
  // For a change of custom proxy names: when a group of the current profile lists one.
  QCoro::Task<> reapplyIfGroupsUseProxies(Set<std::string> names);

  // A debounced re-apply (forced with `force`) when the current profile is a custom one and
  // `affects` answers true for its id.
  QCoro::Task<> reapplyIfCurrentAffected(std::function<QCoro::Task<bool>(std::int64_t profileId)> affects,
                                         bool force = false);

  // The profiles that use the provider of that name, in list order: for `rule`, custom
  // profiles with a rule or an override naming the rule set; for `proxy`, profiles with a
  // proxy group whose "use" list holds the name.
  QCoro::Task<List<models::Profile>> profilesUsingProvider(models::ProviderKind kind, std::string name);

  // The stored remote rule provider whose core file the core reports `provider` from: only
  // for a "Rule" provider of vehicle "File" with a path; the first in stored order.
  QCoro::Task<std::optional<models::ClashProvider>> storedRuleProviderOf(models::ExternalProvider provider);
  // The same lookup under the name the providers view asks it by.
  QCoro::Task<std::optional<models::ClashProvider>> storedProviderFor(models::ExternalProvider provider);
  // Fetches and compiles the stored provider again from its URL. True when the record came
  // back unchanged; otherwise the new record is stored, the current profile applied again
  // (forced) when it uses the provider, and false.
  QCoro::Task<bool> refreshRuleProvider(models::ClashProvider provider);

 private:
  std::string _dataDir();
  // The stored rule providers in stored order: the loaded list, else the database's.
  QCoro::Task<List<models::ClashProvider>> _storedRuleProviders();
};

// Whether the profile uses a provider of `names`: for proxy providers, a group's `use` lists
// one; for rule providers, its overrides or one of its rules refer to one.
QCoro::Task<bool> customProfileUsesProviders(container::ProviderContainer& container, std::int64_t profileId,
                                             models::ProviderKind kind, Set<std::string> names);

}  // namespace korvel::providers
