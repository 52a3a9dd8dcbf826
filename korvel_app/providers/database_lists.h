#pragma once

// Watch-only lists of the database that the derived state reads: the number of a profile's
// proxy groups, the proxy-group names of every profile, and a profile's rules.

#include <cstdint>
#include <string>

#include "korvel_app/models/rule.h"
#include "platform/async/stream.h"
#include "platform/container/notifier.h"
#include "platform/container/providers.h"

namespace korvel::providers {

// A profile's rules in stored order.
class ProfileRules : public container::FamilyStreamNotifier<List<models::Rule>, std::int64_t> {
 public:
  async::Stream<List<models::Rule>> build(const std::int64_t& profileId) override;
};

extern const container::StreamNotifierProviderFamily<ProfileRules> profileRulesProvider;
// How many proxy groups a profile has; the profile list shows it.
extern const container::StreamProviderFamily<std::int64_t, std::int64_t> profileGroupsCountProvider;
// The distinct proxy-group names of every profile.
extern const container::StreamProvider<Set<std::string>> customGroupNamesProvider;

}  // namespace korvel::providers
