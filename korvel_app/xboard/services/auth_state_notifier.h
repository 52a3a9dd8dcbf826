#pragma once

// The application's sign-in state, bound to the panel library's session: logging in is an attempt
// that later results can be checked against; a session is established for one token and one
// library revision; it ends through one cleanup, shared by everyone who asks for it at once.
// Counters let work started before a change see that it is stale.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/services/xboard_service.h"
#include "panelkit/src/core/auth/auth_session.h"
#include "platform/async/completer.h"
#include "platform/base/subscription.h"

namespace korvel::panelkit {
class XBoardSDK;
}

namespace korvel::xboard {

// The application's own state; the library's has no logging in.
enum class AuthState { unauthenticated, authenticating, authenticated };
const char* authStateName(AuthState state);

// What the state reaches beyond itself: the providers it rebuilds and the clean-ups it starts.
struct AuthStateHooks {
  // The panel service of the moment; it may throw.
  std::function<std::shared_ptr<XboardService>()> readService;
  std::function<void()> invalidateService;
  std::function<void()> invalidateSubscriptionService;
  // The subscription service's clean-up of the owner's profiles; none: the owner is derived from
  // the token still stored.
  std::function<QCoro::Task<void>(std::optional<std::string> owner)> cleanUpProfiles;
  // The account's providers: profile, pending order, invitations, commission, withdrawal settings.
  std::function<void()> invalidateAccount;
  // The subscription refresh triggers forget what they deferred.
  std::function<void()> resetRefreshTriggers;
  std::function<void(AuthState)> onStateChanged;
  // A session ended because the panel expired it; called after the state fell to unauthenticated.
  std::function<void()> raiseExpiryNotice;
};

class AuthStateNotifier {
 public:
  explicit AuthStateNotifier(AuthStateHooks hooks = {});
  ~AuthStateNotifier();
  AuthStateNotifier(const AuthStateNotifier&) = delete;
  AuthStateNotifier& operator=(const AuthStateNotifier&) = delete;

  AuthState state() const { return _state; }
  int sessionGeneration() const { return _sessionGeneration; }
  int authAttempt() const { return _authAttempt; }
  std::optional<int> boundRevision() const { return _boundRevision; }
  const std::optional<std::string>& sessionOwner() const { return _sessionOwner; }
  // The sign-in's per-user scope key: the whole digest of its token; none without a session or
  // for an empty token.
  const std::optional<std::string>& userScope() const { return _ownerDigest; }
  // Grows by one whenever a session ended because the panel expired it.
  int expiryNotices() const { return _expiryNotices; }

  void bindSdkSessions(panelkit::XBoardSDK& sdk);
  void unbindSdkSessions();
  // Its provider let it go: no attempt of it is current any more and nothing is bound by it,
  // though a sheet may still hold it.
  void dispose();

  // Ends the local session; concurrent callers share one cleanup.
  QCoro::Task<void> clearSession(bool expired, bool tokenAlreadyCleared = false);
  QCoro::Task<void> logout() { return clearSession(false); }

  // Ends when the session clearing under way, if any, has finished.
  QCoro::Task<void> whenCleared();

  int beginAttempt();
  bool isAttemptCurrent(int attempt) const;
  // Ends an attempt that bound nothing: back to the session still bound, else signed out. The
  // sheets call this the attempt's finish; it is one operation under either name.
  void settleAttempt(int attempt);
  // Binds the library's stored session for `token` (compared without "Bearer "); true means
  // authenticated for it. Never throws. The sheets' "establish the session" step is this.
  QCoro::Task<bool> establish(std::optional<int> attempt = std::nullopt, std::optional<std::string> token = std::nullopt);

 private:
  void setState(AuthState state);
  void fallBack();
  void onSessionChange(const panelkit::AuthSessionChange& change);
  QCoro::Task<bool> runEstablish(std::optional<int> attempt, std::optional<std::string> token);
  QCoro::Task<void> runCleanup(async::Completer<void> done, int serial, std::shared_ptr<XboardService> service,
                               std::optional<std::string> owner, std::optional<int> revision, bool expired,
                               bool tokenAlreadyCleared);

  AuthStateHooks _hooks;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  AuthState _state = AuthState::unauthenticated;
  panelkit::XBoardSDK* _sdk = nullptr;
  Subscription _sessionChanges;
  int _sessionGeneration = 0;
  int _authAttempt = 0;
  std::optional<int> _boundRevision;
  std::optional<std::string> _sessionOwner;
  std::optional<std::string> _ownerDigest;
  std::optional<async::Completer<void>> _cleanup;
  int _cleanupSerial = 0;
  int _expiryNotices = 0;
};

}  // namespace korvel::xboard
