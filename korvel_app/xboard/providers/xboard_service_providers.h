#pragma once

// The panel service facade as the screens reach it, and the e-mail suffix list of the sign-up
// sheet with its failure flag.

#include <memory>
#include <string>

#include "korvel_app/xboard/services/prefs_subscription_cache.h"
#include "korvel_app/xboard/services/xboard_service.h"
#include "platform/container/notifier.h"
#include "platform/container/providers.h"
#include "platform/records/collections.h"

namespace korvel::xboard {

// The subscription cache in the application's preferences, which the facade fills and the
// account card reads; none while the preferences are not open.
extern const container::Provider<std::shared_ptr<PrefsSubscriptionCache>> xbSubscriptionCacheProvider;

// Fails with a state error until the library is published; rebuilt when the library or the race
// controller holder changes.
extern const container::Provider<std::shared_ptr<XboardService>> xboardServiceProvider;
// The container's panel service object, or null while none can be made (no library yet).
std::shared_ptr<XboardService> xbServiceOrNull(container::ProviderContainer& container);

// True when loading the e-mail suffix list failed.
class SuffixLookupFailed final : public container::Notifier<bool> {
 public:
  bool build() override { return false; }
  void set(bool failed) { setState(failed); }
};
extern const container::NotifierProvider<SuffixLookupFailed> suffixLookupFailedProvider;

// The suffixes the panel accepts; an empty list when the read fails (the flag says so), read
// again when the network comes back after a recoverable failure.
extern const container::FutureProvider<List<std::string>> emailSuffixesProvider;

}  // namespace korvel::xboard
