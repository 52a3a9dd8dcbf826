#pragma once

// The action behind the rule and proxy providers of custom profiles: for now the re-apply
// after a provider change that touches the current profile.

#include <cstdint>
#include <functional>

#include <qcoro/qcorotask.h>

#include "korvel_app/providers/action.h"

namespace korvel::providers {

// Event-loop thread only.
class ClashProvidersAction : public container::Notifier<void> {
 public:
  void build() override {}

  // A debounced re-apply (forced with `force`) when the current profile is a custom one and
  // `affects` answers true for its id.
  QCoro::Task<> reapplyIfCurrentAffected(std::function<QCoro::Task<bool>(std::int64_t profileId)> affects,
                                         bool force = false);
};

}  // namespace korvel::providers
