#pragma once

// The invitation page's data. Every login gets one commission session that outlives page
// rebuilds but never crosses a login: it allows one automatic invite-code generation and orders
// commission reads after a commission write in flight.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/models/xb_invite.h"
#include "korvel_app/xboard/services/xboard_service.h"
#include "platform/async/completer.h"
#include "platform/container/providers.h"
#include "platform/records/collections.h"

namespace korvel::xboard {

class CommissionSession {
 public:
  explicit CommissionSession(int generation) : _generation(generation) {}
  CommissionSession(const CommissionSession&) = delete;
  CommissionSession& operator=(const CommissionSession&) = delete;

  // The sign-in's session generation this session belongs to.
  int generation() const { return _generation; }

  // Takes the one automatic generation for the caller: true only when it was still allowed and
  // no earlier generation went unconfirmed. Later callers get false.
  bool takeGenerationAllowance() {
    const bool may = _generationAllowed && !_generationUnconfirmed;
    _generationAllowed = false;
    return may;
  }
  // A generation that never left gives its turn back.
  void giveBackGenerationAllowance() { _generationAllowed = true; }
  bool generationAllowed() const { return _generationAllowed; }
  bool generationUnconfirmed() const { return _generationUnconfirmed; }
  void setGenerationUnconfirmed(bool unconfirmed) { _generationUnconfirmed = unconfirmed; }

  // The write slot: at most one commission write at a time per login, and none while a write
  // whose outcome is unconfirmed is pending (only its read-only review, `reconciliation`, may
  // still take it). There is no queue: a caller that cannot take the slot does nothing.
  bool tryBeginWrite(bool reconciliation = false) {
    if (_writeInFlight) return false;
    if (!reconciliation && _pendingLabel) return false;
    _writeInFlight.emplace();
    return true;
  }
  // Frees the slot and lets the reads waiting on it continue. Called exactly once by every path
  // that took the slot.
  void endWrite() {
    if (!_writeInFlight) return;
    async::Completer<void> write = *_writeInFlight;
    _writeInFlight.reset();
    write.complete();
  }
  // The write in flight, which reads wait for; none while the slot is free.
  const std::optional<async::Completer<void>>& writeInFlight() const { return _writeInFlight; }
  // A transfer or withdrawal whose outcome the panel did not confirm. Never cleared: the rest of
  // the login shows its review instead of new commission writes.
  void markUnconfirmed(std::string label, std::int64_t cents) {
    _pendingLabel = std::move(label);
    _pendingCents = cents;
  }
  const std::optional<std::string>& pendingLabel() const { return _pendingLabel; }
  std::optional<std::int64_t> pendingCents() const { return _pendingCents; }
  int readers() const { return _readers; }
  // Completes when the last read in flight ends; none while no read runs.
  std::optional<QCoro::Task<void>> readersDrained() const {
    if (!_drained) return std::nullopt;
    return _drained->future();
  }

  // Runs `body` once no commission write is in flight, counted among the reads in flight.
  template <class T>
  QCoro::Task<T> read(std::function<QCoro::Task<T>()> body) {
    while (_writeInFlight && !_writeInFlight->isCompleted()) {
      const async::Completer<void> write = *_writeInFlight;
      try {
        auto ended = write.future();
        co_await std::move(ended);
      } catch (...) {
        // A failed write ends the wait as well.
      }
    }
    ++_readers;
    if (!_drained) _drained.emplace();
    try {
      auto running = body();
      T value = co_await std::move(running);
      endRead();
      co_return value;
    } catch (...) {
      endRead();
      throw;
    }
  }

 private:
  void endRead() {
    if (--_readers == 0 && _drained) {
      async::Completer<void> drained = *_drained;
      _drained.reset();
      drained.complete();
    }
  }

  int _generation;
  bool _generationAllowed = true;
  bool _generationUnconfirmed = false;
  int _readers = 0;
  std::optional<async::Completer<void>> _writeInFlight;
  std::optional<std::string> _pendingLabel;
  std::optional<std::int64_t> _pendingCents;
  std::optional<async::Completer<void>> _drained;
};

// Kept alive: the session of the current session generation, the same object across rebuilds.
extern const container::Provider<std::shared_ptr<CommissionSession>> commissionSessionProvider;

// The session and the service a commission view started its load with; a result belongs to the
// present user only while both are still the present ones.
struct CommissionReadOwner {
  std::shared_ptr<CommissionSession> session;
  // None when the service cannot be read.
  std::shared_ptr<XboardService> service;
  bool operator==(const CommissionReadOwner&) const = default;
};
extern const container::Provider<CommissionReadOwner> commissionReadOwnerProvider;

// Disposed with the invitation pages, never retried by the container; requests of a disposed
// page are not sent, and a load that ends after it was disposed is dropped.
extern const container::FutureProvider<XbInviteInfo> inviteInfoProvider;
extern const container::FutureProvider<List<XbCommissionRecord>> commissionRecordsProvider;
// Never fails: a failed read shows no methods.
extern const container::FutureProvider<List<std::string>> withdrawConfigProvider;

}  // namespace korvel::xboard
