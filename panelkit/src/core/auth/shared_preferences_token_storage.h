#pragma once

// The library's default token storage: the token lives under "xboard_token" in the
// platform's secure store, never in the plain preferences.

#include <functional>
#include <memory>
#include <string_view>

#include "panelkit/src/core/auth/token_storage.h"

namespace korvel::securestore {
class SecureStore;
}

namespace korvel::panelkit {

class SharedPreferencesTokenStorage final : public TokenStorage {
 public:
  static constexpr std::string_view kTokenKey = "xboard_token";

  // Obtains the store; a throw fails the readiness with that error.
  using Opener = std::function<QCoro::Task<std::shared_ptr<securestore::SecureStore>>()>;

  // Over the platform's secure store: the keyring, else a user-only file in the application's
  // data folder.
  SharedPreferencesTokenStorage();
  // Starts opening at once.
  explicit SharedPreferencesTokenStorage(Opener open);
  ~SharedPreferencesTokenStorage() override;

  QCoro::Task<void> ready() override;
  // A failure of the store reads as no token; a failed readiness is thrown.
  QCoro::Task<std::optional<std::string>> readToken() override;
  QCoro::Task<void> writeToken(std::string token) override;
  QCoro::Task<void> deleteToken() override;

 // What the opening and the calls share; it outlives the storage while they run.
  struct State;

 private:
  std::shared_ptr<State> _state;
};

}  // namespace korvel::panelkit
