#pragma once

// The action that saves the user's configuration and, when the stored data is reset, clears
// the core's stored effects of the profiles.

#include <cstdint>

#include <qcoro/qcorotask.h>

#include "korvel_app/providers/action.h"

namespace korvel::providers {

// Event-loop thread only.
class StoreAction : public container::Notifier<void> {
 public:
  void build() override;

  // Saves the configuration of the moment under "config" once calls have paused for 600 ms
  // (debouncer tag savePreferences). A failed write is logged and shown as an error banner.
  void savePreferences();

  // Asks the core to forget what it stored for the profile; a failure is logged and dropped.
  QCoro::Task<> clearEffect(std::int64_t profileId);
  // Before the stored data is reset: clears, all at once, the effects of every stored profile
  // and of every profile that left a providers directory ("profiles/providers/<id>", id a
  // whole number of at least 1); ends when all have ended.
  QCoro::Task<> clearAllEffects();
};

}  // namespace korvel::providers
