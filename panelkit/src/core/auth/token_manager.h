#pragma once

// Holds the panel access token and the library's authentication session. Every read and write
// of the token runs in one queue, in call order, after the restore of the stored token; an
// operation that fails never blocks the next. Each new session state takes the next value of
// one process-wide revision counter, and the *IfRevision operations act only while the session
// still has the revision their caller saw: the test and the change happen in one queued step,
// so a login result that arrives after a logout, or a 401 of an older session, changes nothing.

#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/auth/auth_session.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "platform/async/stream.h"

namespace korvel::panelkit {

class TokenManager {
 public:
  // Over the default storage (the platform's secure store).
  TokenManager();
  // Starts restoring the stored token at once.
  explicit TokenManager(std::shared_ptr<TokenStorage> storage);
  ~TokenManager();
  TokenManager(const TokenManager&) = delete;
  TokenManager& operator=(const TokenManager&) = delete;

  // Completes when the restore has finished; it never fails.
  QCoro::Task<void> ready() const;

  QCoro::Task<std::optional<std::string>> getToken();
  QCoro::Task<AuthRequestCredentials> readCredentials();
  // Stores the token (without a leading "Bearer ") and signs in: the new snapshot, or nothing
  // when the session no longer has `revision`. A failed write fails the call and changes nothing.
  QCoro::Task<std::optional<AuthSessionSnapshot>> saveTokenIfRevision(std::string token, int revision);
  // Signs out when the session still has `revision`. A failed deletion still ends the session,
  // then fails the call.
  QCoro::Task<bool> clearSessionIfRevision(int revision);
  // Ends an authenticated session that still has `revision`; a failed deletion is only logged.
  QCoro::Task<bool> expireSessionIfRevision(int revision);

  AuthSessionSnapshot currentSnapshot() const;
  AuthState authState() const;
  // Every transition, never the restore.
  async::Stream<AuthSessionChange> sessionChanges() const;
  // Every change of the state, the restore's included.
  async::Stream<AuthState> authStateChanges() const;

  // What the queued operations share; it outlives the manager while they run.
  struct State;

 private:
  std::shared_ptr<State> _state;
};

}  // namespace korvel::panelkit
