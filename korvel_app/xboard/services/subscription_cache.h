#pragma once

// Where the facade leaves the last subscription it read, per owner, for the account display before
// the next read. The cache masks what it stores itself; the facade hands it the value as read.

#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/models/xb_domain_subscription.h"

namespace korvel::xboard {

class SubscriptionCache {
 public:
  virtual ~SubscriptionCache() = default;
  // Stores `subscription` under the owner of `token` (the anonymous owner for none); `isCurrent` is
  // asked before the write and after it, and a write it refuses leaves nothing behind.
  virtual QCoro::Task<void> save(XbDomainSubscription subscription, std::function<bool()> isCurrent,
                                 std::optional<std::string> token) = 0;
  // Removes the entry of `owner` (an owner key), after any write of it still running.
  virtual QCoro::Task<void> clearOwner(std::string owner) = 0;
};

}  // namespace korvel::xboard
