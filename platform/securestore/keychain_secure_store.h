#pragma once

#include <QString>
#include <chrono>
#include <memory>

#include "platform/securestore/secure_store.h"

namespace korvel::securestore {

// How long a keyring call may take unless its store says otherwise.
inline constexpr std::chrono::seconds kKeyringCallLimit{10};

// Secrets in the desktop keyring, under one service name, through the keyring module
// (keyring_module.h) that the first call opens from `modulePath`, by default the program's lib
// folder. Where no session bus can be reached, or the module cannot be opened, every call
// fails with SecureStoreError::unavailable and nothing is loaded.
//
// Each call starts a keyring job and suspends until the job answers, so it needs a Qt
// application object and a running event loop, and never processes events itself. A job
// still running after `timeout` fails the call with SecureStoreError::unavailable; the job is left to
// finish and delete itself.
class KeychainSecureStore final : public SecureStore {
 public:
  explicit KeychainSecureStore(QString service, std::chrono::milliseconds timeout = kKeyringCallLimit,
                               QString modulePath = {});

  QCoro::Task<Result<std::optional<std::string>>> read(std::string key) override;
  QCoro::Task<Result<void>> write(std::string key, std::string secret) override;
  QCoro::Task<Result<void>> remove(std::string key) override;

  // Whether a keyring service answers on this machine (a read of a probe key succeeds or
  // finds nothing).
  QCoro::Task<bool> serviceRuns();

 private:
  QString _service;
  std::chrono::milliseconds _timeout;
  QString _modulePath;
};

// A store that, at its first call, asks whether a keyring service runs: the keyring store
// when one does; otherwise a FileSecureStore at `fallbackPath`, and a log line (once per
// process) says so. Calls made while it asks wait for the one answer. `keyringModulePath` as
// for KeychainSecureStore.
std::unique_ptr<SecureStore> openSecureStore(const QString& service, const QString& fallbackPath,
                                             const QString& keyringModulePath = {});

namespace detail {
// For tests: the next store that falls back to the file says so again.
void forgetFallbackNotice();
}  // namespace detail

}  // namespace korvel::securestore
