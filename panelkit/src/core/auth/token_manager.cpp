#include "panelkit/src/core/auth/token_manager.h"

#include <atomic>
#include <exception>
#include <string_view>
#include <utility>

#include "panelkit/src/core/auth/shared_preferences_token_storage.h"
#include "panelkit/src/core/logging/sdk_logger.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/async/serial_queue.h"

namespace korvel::panelkit {

std::string toString(AuthState state) {
  return state == AuthState::authenticated ? "AuthState.authenticated" : "AuthState.unauthenticated";
}

std::string toString(AuthSessionChangeReason reason) {
  switch (reason) {
    case AuthSessionChangeReason::signedIn: return "AuthSessionChangeReason.signedIn";
    case AuthSessionChangeReason::signedOut: return "AuthSessionChangeReason.signedOut";
    case AuthSessionChangeReason::expired: return "AuthSessionChangeReason.expired";
  }
  return "AuthSessionChangeReason.unknown";
}

struct TokenManager::State {
  std::shared_ptr<TokenStorage> storage;
  AuthState authState = AuthState::unauthenticated;
  std::optional<std::string> token;
  AuthSessionSnapshot snapshot;
  async::StreamController<AuthState> states;
  async::StreamController<AuthSessionChange> changes;
  async::SerialQueue _operations;
  async::Completer<void> ready;
};

namespace {

using State = TokenManager::State;

// Shared by every token manager of the process, so that a revision names one session change.
int nextRevision() {
  static std::atomic<int> counter{0};
  return ++counter;
}

constexpr std::string_view kBearerPrefix = "Bearer ";

void setState(State& state, AuthState authState) {
  if (state.authState == authState) return;
  state.authState = authState;
  state.states.add(authState);
}

AuthSessionSnapshot transition(State& state, AuthState authState, AuthSessionChangeReason reason) {
  const AuthSessionSnapshot previous = state.snapshot;
  state.snapshot = AuthSessionSnapshot{.revision = nextRevision(), .state = authState};
  setState(state, authState);
  state.changes.add(AuthSessionChange{.previous = previous, .current = state.snapshot, .reason = reason});
  return state.snapshot;
}

QCoro::Task<void> restore(std::shared_ptr<State> state) {
  try {
    co_await state->storage->ready();
    std::optional<std::string> stored = co_await state->storage->readToken();
    if (stored && !stored->empty()) {
      state->token = std::move(stored);
      state->snapshot = AuthSessionSnapshot{.revision = nextRevision(), .state = AuthState::authenticated};
      setState(*state, AuthState::authenticated);
    } else {
      setState(*state, AuthState::unauthenticated);
    }
  } catch (...) {
    SdkLogger::log(LogLevel::error, "[TokenManager] _initializeTokenState failed", std::current_exception());
    setState(*state, AuthState::unauthenticated);
  }
  state->ready.complete();
}

}  // namespace

TokenManager::TokenManager() : TokenManager(std::make_shared<SharedPreferencesTokenStorage>()) {}

TokenManager::TokenManager(std::shared_ptr<TokenStorage> storage) : _state(std::make_shared<State>()) {
  _state->storage = std::move(storage);
  async::detach(_state->_operations.enqueue([state = _state] { return restore(state); }));
}

TokenManager::~TokenManager() {
  _state->states.close();
  _state->changes.close();
}

QCoro::Task<void> TokenManager::ready() const { return _state->ready.future(); }

QCoro::Task<std::optional<std::string>> TokenManager::getToken() {
  return _state->_operations.enqueue([state = _state]() -> QCoro::Task<std::optional<std::string>> {
    // A copy: QCoro moves from an lvalue given to co_return.
    co_return std::optional<std::string>(state->token);
  });
}

QCoro::Task<AuthRequestCredentials> TokenManager::readCredentials() {
  return _state->_operations.enqueue([state = _state]() -> QCoro::Task<AuthRequestCredentials> {
    AuthRequestCredentials credentials{.token = state->token, .revision = state->snapshot.revision};
    co_return credentials;
  });
}

QCoro::Task<std::optional<AuthSessionSnapshot>> TokenManager::saveTokenIfRevision(std::string token, int revision) {
  using Saved = std::optional<AuthSessionSnapshot>;
  return _state->_operations.enqueue([state = _state, token = std::move(token), revision]() mutable -> QCoro::Task<Saved> {
    if (state->snapshot.revision != revision) co_return std::nullopt;
    if (std::string_view(token).starts_with(kBearerPrefix)) token.erase(0, kBearerPrefix.size());
    co_await state->storage->writeToken(token);
    const bool signedIn = !token.empty();
    state->token = std::move(token);
    co_return transition(*state, signedIn ? AuthState::authenticated : AuthState::unauthenticated,
                         AuthSessionChangeReason::signedIn);
  });
}

QCoro::Task<bool> TokenManager::clearSessionIfRevision(int revision) {
  return _state->_operations.enqueue([state = _state, revision]() -> QCoro::Task<bool> {
    if (state->snapshot.revision != revision) co_return false;
    std::exception_ptr failure;
    try {
      co_await state->storage->deleteToken();
    } catch (...) {
      failure = std::current_exception();
    }
    // The session ends in memory even when the stored token could not be deleted.
    state->token.reset();
    transition(*state, AuthState::unauthenticated, AuthSessionChangeReason::signedOut);
    if (failure) std::rethrow_exception(failure);
    co_return true;
  });
}

QCoro::Task<bool> TokenManager::expireSessionIfRevision(int revision) {
  return _state->_operations.enqueue([state = _state, revision]() -> QCoro::Task<bool> {
    if (state->snapshot.revision != revision || state->authState != AuthState::authenticated) co_return false;
    try {
      co_await state->storage->deleteToken();
    } catch (...) {
      SdkLogger::log(LogLevel::error, "[TokenManager] expired session storage deletion failed",
                     std::current_exception());
    }
    state->token.reset();
    transition(*state, AuthState::unauthenticated, AuthSessionChangeReason::expired);
    co_return true;
  });
}

AuthSessionSnapshot TokenManager::currentSnapshot() const { return _state->snapshot; }

AuthState TokenManager::authState() const { return _state->authState; }

async::Stream<AuthSessionChange> TokenManager::sessionChanges() const { return _state->changes.stream(); }

async::Stream<AuthState> TokenManager::authStateChanges() const { return _state->states.stream(); }

}  // namespace korvel::panelkit
