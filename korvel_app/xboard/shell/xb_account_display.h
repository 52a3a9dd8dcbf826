#pragma once

// The account the panel's views show while its read loads or failed recoverably.

#include <optional>

#include "korvel_app/xboard/models/xb_domain_subscription.h"
#include "platform/container/providers.h"

namespace korvel::xboard {

// The last account of this sign-in, else the one kept on disk, and only when made under the
// current sign-in and service; none after a refusal or a business error, and signed out.
extern const container::Provider<std::optional<XbDomainSubscription>> staleAccountDisplayProvider;

}  // namespace korvel::xboard
