#pragma once

// The subscription cache in the preferences: the last subscription read of each owner, for the
// offline account card. It is stored masked on purpose: the card shows the e-mail and the uuid
// masked, and the uuid is the proxy credential, which must not lie in the preferences in the
// clear.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/models/xb_domain_subscription.h"
#include "korvel_app/xboard/services/subscription_cache.h"
#include "platform/async/completer.h"
#include "platform/prefs/prefs_store.h"

namespace korvel::xboard {

inline constexpr const char* kSubscriptionCachePrefix = "xb_subscription_cache_v1_";

std::string maskEmail(const std::string& email);
std::string maskUuid(const std::string& uuid);
// The subscription with its e-mail and uuid masked, every other field as it is.
XbDomainSubscription maskedSubscription(const XbDomainSubscription& subscription);

class PrefsSubscriptionCache : public SubscriptionCache {
 public:
  explicit PrefsSubscriptionCache(prefs::PrefsStore& preferences) : _preferences(preferences) {}

  // Queues the masked write for the token's owner; removes it again when `isCurrent` no longer
  // holds right after the write.
  QCoro::Task<void> save(XbDomainSubscription subscription, std::function<bool()> isCurrent,
                         std::optional<std::string> accessToken) override;
  // The owner's entry at sign-out, queued like the writes.
  QCoro::Task<void> clearOwner(std::string owner) override;
  // The owner's entry for the account display; a corrupt entry is removed.
  QCoro::Task<std::optional<XbDomainSubscription>> read(std::string owner);

 private:
  template <class R>
  QCoro::Task<R> _queued(std::string owner, std::function<R()> operation);

  prefs::PrefsStore& _preferences;
  // The tail of each owner's chain of cache operations.
  static std::map<std::string, std::pair<std::uint64_t, async::Completer<void>>> _ownerWrites;
};

}  // namespace korvel::xboard
