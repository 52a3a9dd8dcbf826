#include "korvel_app/providers/updating_action.h"

#include <vector>

#include "korvel_app/common/print.h"
#include "korvel_app/providers/app.h"

namespace korvel::providers {

const container::NotifierProvider<UpdatingAction> updatingActionProvider("updatingActionProvider");

void UpdatingAction::build() {
  ref().onDispose([this] { _cancelSweep(); });
  ref().listen(updatingKeysProvider, [this](const Set<std::string>& keys) {
    std::erase_if(_ages, [&](const auto& entry) { return !keys.contains(entry.first); });
    if (keys.empty()) _cancelSweep();
    else if (!_sweepTimer.active()) _scheduleSweep();
  });
}

void UpdatingAction::sweepStale() {
  auto marks = ref().read(updatingKeysProvider.notifier());
  const Set<std::string> keys = ref().read(updatingKeysProvider);
  std::vector<std::string> stale;
  std::string names;
  for (const auto& key : keys) {
    if (marks->scopeOf(key) != models::UpdatingScope::core) continue;
    auto& age = _ages[key];
    age += kSweepInterval;
    if (age < kStaleAge) continue;
    names += (names.empty() ? "" : ", ") + key;
    stale.push_back(key);
  }
  if (stale.empty()) return;
  common::commonPrint().log("discard stale updating state: " + names, models::LogLevel::warning);
  marks->removeKeys(stale);
}

void UpdatingAction::_cancelSweep() { _sweepTimer.cancel(); }

void UpdatingAction::_scheduleSweep() {
  // One-shot timers, re-armed after each sweep while keys remain.
  const container::MountedFlag alive = mountedFlag();
  _sweepTimer = ref().container().clock().startTimer(kSweepInterval, [this, alive] {
    if (!alive) return;
    sweepStale();
    if (alive && !ref().read(updatingKeysProvider).empty() && !_sweepTimer.active()) _scheduleSweep();
  });
}

}  // namespace korvel::providers
