#include "korvel_app/xboard/pages/commission_write_guard.h"

#include <utility>

namespace korvel::xboard {

CommissionWriteHold CommissionWriteHold::take(std::shared_ptr<CommissionSession> session, bool reconciliation) {
  CommissionWriteHold hold;
  if (session && session->tryBeginWrite(reconciliation)) hold._session = std::move(session);
  return hold;
}

CommissionWriteHold::CommissionWriteHold(CommissionWriteHold&& other) noexcept
    : _session(std::exchange(other._session, nullptr)) {}

CommissionWriteHold& CommissionWriteHold::operator=(CommissionWriteHold&& other) noexcept {
  if (this != &other) {
    release();
    _session = std::exchange(other._session, nullptr);
  }
  return *this;
}

void CommissionWriteHold::release() {
  if (std::shared_ptr<CommissionSession> session = std::exchange(_session, nullptr)) session->endWrite();
}

QCoro::Task<void> waitForCommissionReads(std::shared_ptr<CommissionSession> session) {
  // A read that started meanwhile is waited for too.
  while (std::optional<QCoro::Task<void>> drained = session->readersDrained()) {
    try {
      co_await std::move(*drained);
    } catch (...) {
      // The reads' end is what counts, not how they ended.
    }
  }
}

}  // namespace korvel::xboard
