#pragma once

// Secure storage of secrets (tokens, passwords, keys) by key. One interface, three homes:
// the desktop keyring through qtkeychain (keychain_secure_store.h), a user-only file where
// no keyring service runs (file_secure_store.h), and memory for tests
// (memory_secure_store.h). openSecureStore() picks the first two.
//
// The calls are synchronous. The keyring's own API is asynchronous; its store runs each
// request to completion in a local event loop (see keychain_secure_store.h for where that
// may be called).

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/result.h"

namespace korvel::securestore {

// Error codes (Error::code).
inline constexpr std::string_view kErrorUnavailable = "securestore.unavailable";
inline constexpr std::string_view kErrorAccessDenied = "securestore.access_denied";
inline constexpr std::string_view kErrorReadFailed = "securestore.read_failed";
inline constexpr std::string_view kErrorWriteFailed = "securestore.write_failed";
inline constexpr std::string_view kErrorDamaged = "securestore.damaged";

class SecureStore {
 public:
  virtual ~SecureStore() = default;

  // The secret under `key`; nothing when none is stored.
  virtual Result<std::optional<std::string>> read(std::string_view key) = 0;
  // Stores `secret` under `key`, replacing what was there.
  virtual Result<void> write(std::string_view key, std::string_view secret) = 0;
  // Removes the secret under `key`; removing one that is not there succeeds.
  virtual Result<void> remove(std::string_view key) = 0;
};

}  // namespace korvel::securestore
