#include "panelkit/src/core/auth/shared_preferences_token_storage.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <exception>
#include <string>
#include <utility>

#include "panelkit/src/core/logging/sdk_logger.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/securestore/keychain_secure_store.h"
#include "platform/securestore/secure_store.h"

namespace korvel::panelkit {

struct SharedPreferencesTokenStorage::State {
  async::Completer<void> ready;
  std::shared_ptr<securestore::SecureStore> store;
};

namespace {

QCoro::Task<std::shared_ptr<securestore::SecureStore>> openPlatformStore() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (folder.isEmpty()) {
    throw SecureStoreException(Error{.code = securestore::SecureStoreError::unavailable,
                                     .message = "no data folder for the secure store's file"});
  }
  QString service = QCoreApplication::applicationName();
  if (service.isEmpty()) service = QStringLiteral("XBoardSDK");
  co_return securestore::openSecureStore(service, folder + QStringLiteral("/secure_store.json"));
}

QCoro::Task<void> initialize(std::shared_ptr<SharedPreferencesTokenStorage::State> state,
                             SharedPreferencesTokenStorage::Opener open) {
  try {
    state->store = co_await open();
    if (!state->store) throw std::invalid_argument("the secure store opener gave no store");
    state->ready.complete();
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    SdkLogger::log(LogLevel::error, "[SharedPreferencesTokenStorage] init failed", error);
    state->ready.completeError(error);
  }
}

std::string tokenKey() { return std::string(SharedPreferencesTokenStorage::kTokenKey); }

// A failed write or delete is logged and fails the caller.
void throwIfFailed(const Result<void>& outcome, std::string_view line) {
  if (outcome.ok()) return;
  const std::exception_ptr error = std::make_exception_ptr(SecureStoreException(outcome.error()));
  SdkLogger::log(LogLevel::error, line, error);
  std::rethrow_exception(error);
}

}  // namespace

SharedPreferencesTokenStorage::SharedPreferencesTokenStorage() : SharedPreferencesTokenStorage(&openPlatformStore) {}

SharedPreferencesTokenStorage::SharedPreferencesTokenStorage(Opener open) : _state(std::make_shared<State>()) {
  async::detach(initialize(_state, std::move(open)));
}

SharedPreferencesTokenStorage::~SharedPreferencesTokenStorage() = default;

QCoro::Task<void> SharedPreferencesTokenStorage::ready() { return _state->ready.future(); }

QCoro::Task<std::optional<std::string>> SharedPreferencesTokenStorage::readToken() {
  const std::shared_ptr<State> state = _state;
  co_await state->ready;
  Result<std::optional<std::string>> read = co_await state->store->read(tokenKey());
  if (!read.ok()) {
    SdkLogger::log(LogLevel::error, "[SharedPreferencesTokenStorage] readToken failed",
                   std::make_exception_ptr(SecureStoreException(read.error())));
    co_return std::nullopt;
  }
  co_return std::move(read).value();
}

QCoro::Task<void> SharedPreferencesTokenStorage::writeToken(std::string token) {
  const std::shared_ptr<State> state = _state;
  co_await state->ready;
  const Result<void> written = co_await state->store->write(tokenKey(), std::move(token));
  throwIfFailed(written, "[SharedPreferencesTokenStorage] writeToken failed");
}

QCoro::Task<void> SharedPreferencesTokenStorage::deleteToken() {
  const std::shared_ptr<State> state = _state;
  co_await state->ready;
  const Result<void> removed = co_await state->store->remove(tokenKey());
  throwIfFailed(removed, "[SharedPreferencesTokenStorage] deleteToken failed");
}

}  // namespace korvel::panelkit
