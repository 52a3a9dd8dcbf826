#pragma once

// Where the panel access token is kept between runs. The token manager is the only user: it
// waits for ready(), reads the token once at start-up, writes it after a login and deletes it
// when the session ends. Failures are thrown through the tasks.

#include <optional>
#include <stdexcept>
#include <string>

#include <qcoro/qcorotask.h>

#include "platform/base/result.h"

namespace korvel::panelkit {

class TokenStorage {
 public:
  virtual ~TokenStorage() = default;

  // Completes when the storage can be used. It may fail; every later call then fails alike.
  virtual QCoro::Task<void> ready() = 0;
  // The stored token; nothing when none is stored.
  virtual QCoro::Task<std::optional<std::string>> readToken() = 0;
  virtual QCoro::Task<void> writeToken(std::string token) = 0;
  // Succeeds whether or not a token was stored.
  virtual QCoro::Task<void> deleteToken() = 0;
};

// Nothing survives the process.
class MemoryTokenStorage final : public TokenStorage {
 public:
  // Every memory storage shares one completed readiness.
  QCoro::Task<void> ready() override;
  QCoro::Task<std::optional<std::string>> readToken() override;
  QCoro::Task<void> writeToken(std::string token) override;
  QCoro::Task<void> deleteToken() override;

 private:
  std::optional<std::string> _token;
};

// A failure of the secure store a token storage keeps the token in.
class SecureStoreException : public std::runtime_error {
 public:
  explicit SecureStoreException(Error error) : std::runtime_error(error.toString()), _error(std::move(error)) {}
  const Error& error() const { return _error; }

 private:
  Error _error;
};

}  // namespace korvel::panelkit
