#pragma once

#include <chrono>
#include <string>
#include <unordered_map>

#include "platform/async/clock.h"
#include "platform/container/providers.h"

namespace korvel::providers {

// Sweeps updating marks of scope `core` that nobody ended: every 30 s while any key is
// marked, each such mark ages by 30 s, and one that reaches 180 s is dropped with a warning.
// Marks of scope `local` never age.
class UpdatingAction : public container::Notifier<void> {
 public:
  static constexpr std::chrono::seconds kSweepInterval{30};
  static constexpr std::chrono::seconds kStaleAge{180};

  void build() override;
  void sweepStale();

 private:
  void _cancelSweep();
  void _scheduleSweep();

  std::unordered_map<std::string, std::chrono::seconds> _ages;
  Subscription _sweepTimer;
};

extern const container::NotifierProvider<UpdatingAction> updatingActionProvider;

}  // namespace korvel::providers
