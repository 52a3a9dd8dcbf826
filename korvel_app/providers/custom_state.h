#pragma once

// The checks the custom-profile editor's pickers make against a profile's data (the data
// itself, the proxy-provider check and the custom proxies' issues live with the database
// notifiers), and the declaration of the whole profile's issue check.

#include <cstdint>
#include <memory>
#include <string>

#include "korvel_app/models/custom_profile.h"
#include "platform/container/providers.h"
#include "platform/records/record.h"

namespace korvel::common {
class CustomProfileIssuesChecker;
}

namespace korvel::providers {

// A name checked within one custom profile.
struct ProfileName {
  std::int64_t profileId = 0;
  std::string name;
  KORVEL_RECORD(ProfileName, profileId, name)
};

// A rule target of the data, "GLOBAL", or a custom proxy that some group of the data lists.
bool targetExists(const models::CustomProfileData& data, const std::string& name);
// An existing target without "," (which would split the rule line).
bool targetIsValid(const models::CustomProfileData& data, const std::string& name);

// True while the data is not loaded; then whether the name is a known target without ",".
extern const container::ProviderFamily<bool, ProfileName> customProfileTargetIsValidProvider;
extern const container::ProviderFamily<bool, ProfileName> customProfileRuleProviderIsValidProvider;

// The custom proxies a custom profile hands the core: the definitions of those some group
// lists by name (an including-all group lists none), in stored order, each with its dialer
// (`dialers`: custom proxy id -> dialer name) as "dialer-proxy". A dialer that leads back to
// its proxy is dropped with a warning; a "dialer-proxy" the definition itself carries never
// goes through.
List<Map<std::string, AnyValue>> breakDialerLoops(const List<models::CustomProxy>& proxies,
                                                  const Map<std::int64_t, std::string>& dialers,
                                                  const List<models::ProxyGroup>& groups);

// The issue check of a whole custom profile, filled by the issue checker.
class CustomProfileIssuesState;
extern const container::NotifierProviderFamily<CustomProfileIssuesState> customProfileIssuesProvider;

// The issues of a whole custom profile (customProfileIssuesProvider, auto). A check below the
// work limit runs at once; a larger one runs in a background worker on the newest input,
// while the previous issues stand. Empty while the profile's data is loading.
class CustomProfileIssuesState : public container::FamilyNotifier<models::CustomProfileIssues, std::int64_t> {
 public:
  CustomProfileIssuesState();
  ~CustomProfileIssuesState() override;
  models::CustomProfileIssues build(const std::int64_t& profileId) override;

 private:
  std::unique_ptr<common::CustomProfileIssuesChecker> _checker;
  bool _building = false;
};

}  // namespace korvel::providers
