#pragma once

// The action that saves the user's configuration.

#include "korvel_app/providers/action.h"

namespace korvel::providers {

// Event-loop thread only.
class StoreAction : public container::Notifier<void> {
 public:
  void build() override;

  // Saves the configuration of the moment under "config" once calls have paused for 600 ms
  // (debouncer tag savePreferences). A failed write is logged and shown as an error banner.
  void savePreferences();
};

}  // namespace korvel::providers
