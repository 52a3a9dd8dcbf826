#pragma once

// The commission dialogs' hold on their login's write slot. A transfer, a withdrawal, the
// withdrawal's checks and the review take the slot through a hold, which frees it exactly once
// on every way out, exceptions and abandoned coroutines included, and wait for the commission
// reads still running before they send anything.

#include <memory>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/providers/invite_provider.h"

namespace korvel::xboard {

class CommissionWriteHold {
 public:
  // Not held.
  CommissionWriteHold() = default;
  // Takes the slot of `session` when it is free (see CommissionSession::tryBeginWrite).
  static CommissionWriteHold take(std::shared_ptr<CommissionSession> session, bool reconciliation = false);
  CommissionWriteHold(CommissionWriteHold&& other) noexcept;
  CommissionWriteHold& operator=(CommissionWriteHold&& other) noexcept;
  CommissionWriteHold(const CommissionWriteHold&) = delete;
  CommissionWriteHold& operator=(const CommissionWriteHold&) = delete;
  ~CommissionWriteHold() { release(); }

  bool held() const { return _session != nullptr; }
  explicit operator bool() const { return held(); }
  // Frees the slot now; nothing once freed.
  void release();

 private:
  std::shared_ptr<CommissionSession> _session;
};

// Completes once no commission read of `session` runs; at once when none does.
QCoro::Task<void> waitForCommissionReads(std::shared_ptr<CommissionSession> session);

}  // namespace korvel::xboard
