#pragma once

// The route the core really takes while the proxy runs: the leaf node, with the mode and the
// profile it belongs to. The panel module rechecks its endpoints when only the leaf changes.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/enums.h"
#include "platform/base/subscription.h"
#include "platform/container/providers.h"
#include "platform/records/collections.h"

namespace korvel::xboard {

struct ConfirmedRoute {
  std::string leaf;
  models::Mode mode = models::Mode::rule;
  std::optional<std::int64_t> profile;
  bool operator==(const ConfirmedRoute&) const = default;
};

// The leaf the core's groups route through in `mode`, following only what the core reports as
// each group's current member. None in direct mode, on a cycle, through a load-balancing or
// relay group, or when a group's current member is missing.
std::optional<std::string> confirmedLeaf(const List<models::Group>& groups, models::Mode mode);

// None while the proxy is off or suspended, or when no leaf is confirmed.
extern const container::Provider<std::optional<ConfirmedRoute>> xbConfirmedRouteProvider;

// Follows the confirmed route, called at once with the current one: `leafChanged` when only
// the leaf moved within the same mode and profile, `reset` for any other change.
Subscription listenConfirmedRoute(container::ProviderContainer& container, std::function<void()> leafChanged,
                                  std::function<void()> reset);

}  // namespace korvel::xboard
