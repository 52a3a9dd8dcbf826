#pragma once

// The action that saves the user's configuration, resets all stored data (clearing the core's
// stored effects of the profiles first) and prunes the files nothing refers to any more.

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

  // "Clear data": drops the pending save, clears the core's effects of every known profile,
  // wipes everything the application keeps (the environment's reset: preferences, every file
  // of the data directory, the caches with the update downloads, the secure-storage entries)
  // and exits without saving. A failing wipe is logged; the exit still happens, since the
  // state in memory no longer matches anything on disk.
  QCoro::Task<> clearData();
  // Deletes the profile, per-profile provider, rule and script files that no stored or listed
  // profile, rule provider or script refers to; ends when all are deleted.
  QCoro::Task<> pruneCache();
};

}  // namespace korvel::providers
