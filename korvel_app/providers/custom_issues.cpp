// The issue check of a whole custom profile.

#include <utility>

#include "korvel_app/common/custom_checks.h"
#include "korvel_app/providers/custom_state.h"
#include "korvel_app/providers/database.h"

namespace korvel::providers {

CustomProfileIssuesState::CustomProfileIssuesState()
    : _checker(std::make_unique<common::CustomProfileIssuesChecker>([this](const models::CustomProfileIssues& issues) {
        // A result computed at once is the build's own value; a later one is set here.
        if (!_building) setState(issues);
      })) {}

CustomProfileIssuesState::~CustomProfileIssuesState() = default;

models::CustomProfileIssues CustomProfileIssuesState::build(const std::int64_t& profileId) {
  const container::Ref r = ref();
  // A check still running for the input of this build is dropped with the build.
  r.onDispose([checker = _checker.get()] { checker->cancel(); });
  std::optional<models::CustomProfileData> data = r.watch(customProfileDataProvider(profileId));
  const auto proxies = r.watch(customProxiesProvider);
  const auto rules = r.watch(profileRulesProvider(profileId));
  const std::optional<models::Profile> profile = r.watch(profileProvider(profileId));

  std::optional<models::CustomCheckInput> input;
  if (data) {
    const List<models::CustomProxy>* loadedProxies = proxies.valueOrNull();
    const List<models::Rule>* loadedRules = rules.valueOrNull();
    input = models::customCheckInputOf(std::move(*data), loadedProxies ? *loadedProxies : List<models::CustomProxy>{},
                                       loadedRules ? *loadedRules : List<models::Rule>{},
                                       models::overridesOf(profile));
  }
  _building = true;
  _checker->recheck(std::move(input));
  _building = false;
  return _checker->issues();
}

const container::NotifierProviderFamily<CustomProfileIssuesState> customProfileIssuesProvider(
    "customProfileIssuesProvider", container::Lifetime::autoDispose);

}  // namespace korvel::providers
