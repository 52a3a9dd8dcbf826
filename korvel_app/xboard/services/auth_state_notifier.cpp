#include "korvel_app/xboard/services/auth_state_notifier.h"

#include "korvel_app/xboard/services/panel_user_key.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "korvel_app/xboard/services/xboard_service_impl.h"
#include "panelkit/src/xboard_sdk.h"
#include "platform/async/detach.h"

namespace korvel::xboard {

namespace {

void call(const std::function<void()>& hook) {
  if (hook) hook();
}

}  // namespace

const char* authStateName(AuthState state) {
  switch (state) {
    case AuthState::unauthenticated:
      return "unauthenticated";
    case AuthState::authenticating:
      return "authenticating";
    case AuthState::authenticated:
      return "authenticated";
  }
  return "unauthenticated";
}

AuthStateNotifier::AuthStateNotifier(AuthStateHooks hooks) : _hooks(std::move(hooks)) {}

AuthStateNotifier::~AuthStateNotifier() { dispose(); }

void AuthStateNotifier::dispose() {
  *_alive = false;
  unbindSdkSessions();
}

void AuthStateNotifier::setState(AuthState state) {
  _state = state;
  SentryBootstrap::setTag("auth.state", authStateName(state));
  if (_hooks.onStateChanged) _hooks.onStateChanged(state);
}

void AuthStateNotifier::fallBack() {
  if (_state == AuthState::unauthenticated) return;
  ++_sessionGeneration;
  setState(AuthState::unauthenticated);
}

void AuthStateNotifier::bindSdkSessions(panelkit::XBoardSDK& sdk) {
  unbindSdkSessions();
  _sdk = &sdk;
  std::weak_ptr<bool> alive = _alive;
  _sessionChanges = sdk.sessionChanges().listen({.onData = [this, alive](panelkit::AuthSessionChange change) {
    if (const auto live = alive.lock(); live && *live) onSessionChange(change);
  }});
}

void AuthStateNotifier::unbindSdkSessions() {
  _sessionChanges = Subscription();
  _sdk = nullptr;
}

void AuthStateNotifier::onSessionChange(const panelkit::AuthSessionChange& change) {
  if (!_boundRevision || !_sessionOwner || change.reason == panelkit::AuthSessionChangeReason::signedIn) return;
  if (!_sdk || _boundRevision != change.previous.revision) return;
  // Only the end of the bound session, as the library holds it now: a late change of an older one
  // ends nothing.
  const panelkit::AuthSessionSnapshot now = _sdk->sessionRevision();
  if (now.revision != change.current.revision || now.state != panelkit::AuthState::unauthenticated) return;
  async::detach(clearSession(change.reason == panelkit::AuthSessionChangeReason::expired, true));
}

QCoro::Task<void> AuthStateNotifier::clearSession(bool expired, bool tokenAlreadyCleared) {
  if (_cleanup) return _cleanup->future();
  if (_state == AuthState::unauthenticated && !_sessionOwner) return [] () -> QCoro::Task<void> { co_return; }();

  const std::optional<std::string> owner = _sessionOwner;
  const std::optional<int> revision = _boundRevision;
  std::shared_ptr<XboardService> service;
  try {
    if (_hooks.readService) service = _hooks.readService();
  } catch (...) {
    SentryBootstrap::captureError(std::current_exception(), {}, "auth cleanup service");
  }
  // Results still in flight for the ending session are dropped from here on.
  if (auto* facade = dynamic_cast<XboardServiceImpl*>(service.get())) facade->invalidateSession();

  ++_sessionGeneration;
  ++_authAttempt;
  _sessionOwner.reset();
  _ownerDigest.reset();
  _boundRevision.reset();
  setState(AuthState::unauthenticated);

  async::Completer<void> done;
  _cleanup = done;
  async::detach(runCleanup(done, ++_cleanupSerial, std::move(service), owner, revision, expired, tokenAlreadyCleared));

  call(_hooks.invalidateAccount);
  call(_hooks.resetRefreshTriggers);
  if (expired) {
    ++_expiryNotices;
    call(_hooks.raiseExpiryNotice);
  }
  return done.future();
}

QCoro::Task<void> AuthStateNotifier::runCleanup(async::Completer<void> done, int serial,
                                                std::shared_ptr<XboardService> service,
                                                std::optional<std::string> owner, std::optional<int> revision,
                                                bool expired, bool tokenAlreadyCleared) {
  const std::shared_ptr<bool> alive = _alive;
  const AuthStateHooks hooks = _hooks;
  auto profiles = [](AuthStateHooks hooks, std::optional<std::string> owner) -> QCoro::Task<void> {
    try {
      if (hooks.cleanUpProfiles) co_await hooks.cleanUpProfiles(owner);
    } catch (...) {
      SentryBootstrap::captureError(std::current_exception(), {}, "auth cleanup profiles");
    }
  };
  auto* facade = dynamic_cast<XboardServiceImpl*>(service.get());
  // Both steps start at once; neither fails the cleanup.
  QCoro::Task<void> profileStep = profiles(hooks, owner);
  bool profilesDone = false;
  try {
    if (facade) {
      auto pending73 = facade->credentialsCleanup(expired || tokenAlreadyCleared, owner, revision);
      co_await std::move(pending73);
    } else if (!expired && !tokenAlreadyCleared) {
      profilesDone = true;
      co_await std::move(profileStep);
      if (service) co_await service->logoutCleanup();
    }
  } catch (...) {
    SentryBootstrap::captureError(std::current_exception(), {}, "auth cleanup credentials");
  }
  if (!profilesDone) co_await std::move(profileStep);
  if (*alive) {
    call(hooks.invalidateSubscriptionService);
    call(hooks.invalidateService);
    if (_cleanupSerial == serial) _cleanup.reset();
  }
  done.complete();
}

QCoro::Task<void> AuthStateNotifier::whenCleared() {
  if (_cleanup) return _cleanup->future();
  return []() -> QCoro::Task<void> { co_return; }();
}

int AuthStateNotifier::beginAttempt() {
  ++_authAttempt;
  // The earlier attempt's service ends with it.
  if (_state == AuthState::authenticating) call(_hooks.invalidateService);
  setState(AuthState::authenticating);
  return _authAttempt;
}

bool AuthStateNotifier::isAttemptCurrent(int attempt) const {
  return *_alive && attempt == _authAttempt && _state == AuthState::authenticating;
}

void AuthStateNotifier::settleAttempt(int attempt) {
  if (!isAttemptCurrent(attempt)) return;
  if (_sessionOwner && _sdk) {
    const panelkit::AuthSessionSnapshot now = _sdk->sessionRevision();
    if (now.revision == _boundRevision && now.state == panelkit::AuthState::authenticated) {
      setState(AuthState::authenticated);
      return;
    }
  }
  fallBack();
  if (_sdk) call(_hooks.invalidateService);
}

QCoro::Task<bool> AuthStateNotifier::establish(std::optional<int> attempt, std::optional<std::string> token) {
  if (attempt && !isAttemptCurrent(*attempt)) co_return false;
  try {
    auto pending74 = runEstablish(attempt, std::move(token));
    co_return co_await std::move(pending74);
  } catch (...) {
    SentryBootstrap::captureError(std::current_exception(), {}, "auth establish");
  }
  co_return false;
}

QCoro::Task<bool> AuthStateNotifier::runEstablish(std::optional<int> attempt, std::optional<std::string> token) {
  const std::shared_ptr<bool> alive = _alive;
  panelkit::XBoardSDK* sdk = _sdk && _sdk->isInitialized() ? _sdk : nullptr;
  const std::optional<panelkit::AuthSessionSnapshot> snapshot =
      sdk ? std::optional(sdk->sessionRevision()) : std::nullopt;
  std::optional<std::string> stored = token;
  if (sdk) {
    auto reading = sdk->getToken();
    stored = co_await std::move(reading);
  }
  if (!*alive) co_return false;
  if (token && withoutBearer(*token) != withoutBearer(stored.value_or(""))) co_return false;
  if (attempt && !isAttemptCurrent(*attempt)) co_return false;
  if (snapshot && (snapshot->state != panelkit::AuthState::authenticated || !stored)) co_return false;
  // Without the library's session only a token can be bound: signed in with none is signed in as nobody.
  if (!snapshot && withoutBearer(stored.value_or("")).empty()) co_return false;

  std::optional<int> expectedAttempt = attempt;
  if (_sessionOwner && snapshot && _boundRevision != snapshot->revision) {
    auto pending75 = clearSession(false);
    co_await std::move(pending75);
    if (!*alive) co_return false;
    if (attempt) expectedAttempt = _authAttempt;
  }
  if (_cleanup) co_await _cleanup->future();
  if (!*alive || (attempt && _authAttempt != expectedAttempt)) co_return false;
  if (sdk) {
    const panelkit::AuthSessionSnapshot now = sdk->sessionRevision();
    if (now.revision != snapshot->revision || now.state != panelkit::AuthState::authenticated) co_return false;
  }
  const std::string normalised = withoutBearer(stored.value_or(""));
  const std::optional<int> revision = snapshot ? std::optional(snapshot->revision) : std::nullopt;
  if (_state == AuthState::authenticated && _boundRevision == revision && _sessionOwner == userIdHash(normalised)) {
    co_return true;
  }
  _sessionOwner = userIdHash(normalised);
  _ownerDigest = normalised.empty() ? std::nullopt : std::optional(userIdHash(normalised, 64));
  _boundRevision = revision;
  ++_authAttempt;
  ++_sessionGeneration;
  if (sdk) {
    call(_hooks.invalidateSubscriptionService);
    call(_hooks.invalidateService);
  }
  setState(AuthState::authenticated);
  co_return true;
}

}  // namespace korvel::xboard
