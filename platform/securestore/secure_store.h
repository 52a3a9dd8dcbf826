#pragma once

// Secure storage of secrets (tokens, passwords, keys) by key. One interface, three homes:
// the desktop keyring through qtkeychain (keychain_secure_store.h), a user-only file where
// no keyring service runs (file_secure_store.h), and memory for tests
// (memory_secure_store.h). openSecureStore() picks between the first two.
//
// Every call is a task on the event loop: the keyring answers asynchronously, and waiting
// for it must not hold up the work queued behind the caller. A failure comes back as the
// task's error value, never as an exception.

#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "platform/base/result.h"

namespace korvel::securestore {

// Error codes of a store (Error::code), "securestore.<value>" as text.
enum class SecureStoreError { unavailable, accessDenied, readFailed, writeFailed, damaged };
const ErrorDomain& errorDomain(SecureStoreError);

// A store must outlive the tasks of its calls.
class SecureStore {
 public:
  virtual ~SecureStore() = default;

  // The secret under `key`; nothing when none is stored.
  virtual QCoro::Task<Result<std::optional<std::string>>> read(std::string key) = 0;
  // Stores `secret` under `key`, replacing what was there.
  virtual QCoro::Task<Result<void>> write(std::string key, std::string secret) = 0;
  // Removes the secret under `key`; removing one that is not there succeeds.
  virtual QCoro::Task<Result<void>> remove(std::string key) = 0;
};

}  // namespace korvel::securestore
