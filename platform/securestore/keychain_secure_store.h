#pragma once

#include <QString>
#include <chrono>
#include <memory>

#include "platform/securestore/secure_store.h"

namespace korvel::securestore {

// Secrets in the desktop keyring through qtkeychain, under one service name.
//
// Each call starts a keyring job and waits for it in a local event loop, so it needs a Qt
// application object and must be called where re-entrant event processing is safe: at
// start-up or in the handler of a user action, not inside painting or while another local
// loop waits. A job still running after `timeout` fails the call with kErrorUnavailable; the
// job is left to finish and delete itself.
class KeychainSecureStore final : public SecureStore {
 public:
  explicit KeychainSecureStore(QString service, std::chrono::milliseconds timeout = std::chrono::seconds(10));

  Result<std::optional<std::string>> read(std::string_view key) override;
  Result<void> write(std::string_view key, std::string_view secret) override;
  Result<void> remove(std::string_view key) override;

  // Whether a keyring service answers on this machine (a read of a probe key succeeds or
  // finds nothing).
  bool serviceRuns();

 private:
  QString _service;
  std::chrono::milliseconds _timeout;
};

// The keyring store when a keyring service runs; otherwise a FileSecureStore at
// `fallbackPath`, and a log line (once per process) says so.
std::unique_ptr<SecureStore> openSecureStore(const QString& service, const QString& fallbackPath);

}  // namespace korvel::securestore
