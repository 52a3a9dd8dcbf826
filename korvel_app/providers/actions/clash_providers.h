#pragma once

// The action behind the rule and proxy providers of custom profiles: for now the re-apply
// after a provider change that touches the current profile.

#include <cstdint>
#include <functional>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "korvel_app/providers/action.h"
#include "platform/records/collections.h"

namespace korvel::models {
struct Profile;
}

namespace korvel::providers {

// Event-loop thread only.
class ClashProvidersAction : public container::Notifier<void> {
 public:
  void build() override {}

  // A debounced re-apply (forced with `force`) when the current profile is a custom one and
  // `affects` answers true for its id.
  QCoro::Task<> reapplyIfCurrentAffected(std::function<QCoro::Task<bool>(std::int64_t profileId)> affects,
                                         bool force = false);

  // The profiles that use the provider of that name, in list order: for `rule`, custom
  // profiles with a rule or an override naming the rule set; for `proxy`, profiles with a
  // proxy group whose "use" list holds the name.
  QCoro::Task<List<models::Profile>> profilesUsingProvider(models::ProviderKind kind, std::string name);
};

}  // namespace korvel::providers
