#pragma once

// The notifiers of the record an editing screen works on. They have no value of their own:
// the screen that edits one record overrides them, by build, in its own provider scope with
// that record, and reading one elsewhere is a state error.

#include <utility>

#include "korvel_app/models/profile_overrides.h"
#include "korvel_app/providers/state_notifier.h"
#include "platform/container/providers.h"

namespace korvel::providers {

// The options of one proxy provider, as the options editor changes them.
class ProxyProviderOptionsProvider : public StateNotifier<models::ProxyProviderOptions> {
 public:
  models::ProxyProviderOptions build() override;

  // Applies `builder` to the options being edited; stores the result when it differs.
  template <class F>
  void update(F&& builder) {
    updateState(std::forward<F>(builder));
  }
};

extern const container::NotifierProvider<ProxyProviderOptionsProvider> proxyProviderOptionsProvider;

}  // namespace korvel::providers
