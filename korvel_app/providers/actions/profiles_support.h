#pragma once

// Operations of the profiles action that serve other screens: the memory of the proxy
// selected in each group of the current profile, the profiles that use a profile as proxy
// provider, and the two halves of importing a configuration into a custom profile (reading
// it against what the application holds, and writing the result with its loads).

#include <cstdint>
#include <functional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/providers/custom_import.h"
#include "korvel_app/models/profile.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::providers {

// What the import's loads need of the profiles action.
struct ImportLoads {
  // Updates a subscription profile from its URL with the loading mark shown.
  std::function<QCoro::Task<>(models::Profile profile)> updateProfile;
  // Stores the bytes as the profile's file through the profile file validator; the profile
  // as stamped by the store.
  std::function<QCoro::Task<models::Profile>(models::Profile profile, std::string bytes)> saveProfileFile;
};

// The profiles that use a provider of a kind and name, in list order.
using ProviderUsers = std::function<QCoro::Task<List<models::Profile>>(models::ProviderKind kind, std::string name)>;

// Remembers the proxy selected in a group of the current profile; nothing without a current
// profile or when it is already remembered.
void setSelectedProxy(container::ProviderContainer& container, const std::string& groupName,
                      const std::string& proxyName);

// The other profiles that use this one as a proxy provider by its shown name; none for a
// custom profile.
QCoro::Task<List<models::Profile>> profilesUsingAsProxyProvider(models::Profile profile, ProviderUsers usersOf);

// What the application holds, as the import reader sees it for a custom profile.
QCoro::Task<CustomImportApp> customImportContext(container::ProviderContainer& container,
                                                             std::int64_t profileId);

// Reads a document for the custom profile in a background worker. A reading failure becomes
// a common::MessageException with the sentence shown to the user.
QCoro::Task<CustomProfileImport> loadCustomProfileImport(container::ProviderContainer& container,
                                                                 std::int64_t profileId, std::string text);

// Writes an import into the custom profile: creates its subscription profiles and rule
// providers, adds its proxies, replaces the profile's groups, rules, dialers and overrides,
// then loads the created profiles and providers at most four at a time, showing the failures
// together. Completes when every load has ended.
QCoro::Task<> applyCustomProfileImport(container::ProviderContainer& container, std::int64_t profileId,
                                       CustomProfileImport import, ImportLoads loads);

}  // namespace korvel::providers
