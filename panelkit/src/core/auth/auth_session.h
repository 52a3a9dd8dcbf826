#pragma once

// The library's authentication session: its state, numbered by a process-wide revision that
// guards against stale work (a request, a login result or a 401 of an older session).

#include <optional>
#include <string>

namespace korvel::panelkit {

// The application's own sign-in state, which adds logging in, is another type.
enum class AuthState { authenticated, unauthenticated };

enum class AuthSessionChangeReason { signedIn, signedOut, expired };

// "AuthState.authenticated", "AuthSessionChangeReason.signedIn", …
std::string toString(AuthState state);
std::string toString(AuthSessionChangeReason reason);

struct AuthSessionSnapshot {
  int revision = 0;
  AuthState state = AuthState::unauthenticated;
  bool operator==(const AuthSessionSnapshot&) const = default;
};

struct AuthSessionChange {
  AuthSessionSnapshot previous;
  AuthSessionSnapshot current;
  AuthSessionChangeReason reason = AuthSessionChangeReason::signedIn;
  bool operator==(const AuthSessionChange&) const = default;
};

// The token and the revision it belongs to, read in one step so that a request never carries
// the token of one session with the revision of another.
struct AuthRequestCredentials {
  std::optional<std::string> token;
  int revision = 0;
  bool operator==(const AuthRequestCredentials&) const = default;
};

}  // namespace korvel::panelkit
