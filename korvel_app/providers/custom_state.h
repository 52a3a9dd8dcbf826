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
