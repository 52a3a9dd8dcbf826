#include "korvel_app/xboard/sdk/secure_storage_token_storage.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QUrl>
#include <nlohmann/json.hpp>
#include <utility>

#include "korvel_app/common/preferences.h"
#include "korvel_app/models/secure_random.h"
#include "korvel_app/startup/xboard_config.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/async/race.h"
#include "platform/async/timeout.h"
#include "platform/prefs/prefs_store.h"
#include "platform/securestore/file_secure_store.h"
#include "platform/securestore/keychain_secure_store.h"
#include "platform/securestore/secure_store.h"

namespace korvel::xboard {

namespace {

using securestore::SecureStore;

constexpr const char* kProbeText = "xboard-storage-probe";
constexpr const char* kSecureBackend = "secure";
constexpr const char* kFallbackBackend = "fallback";
constexpr std::size_t kItemRandomBytes = 18;

enum class Backend { secure, fallback };

struct TokenRecord {
  Backend backend = Backend::secure;
  std::optional<std::string> key;
};

[[noreturn]] void fail(const char* text) { throw TokenStorageError(text); }

template <class T>
T valueOrThrow(Result<T> result) {
  if (!result.ok()) throw panelkit::SecureStoreException(result.error());
  if constexpr (!std::is_void_v<T>) return std::move(result).value();
}

// 18 random bytes in unpadded URL-safe base64: 24 characters.
std::string randomItemSuffix() {
  const std::vector<unsigned char> bytes = models::detail::secureRandomBytes(kItemRandomBytes);
  const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
  return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

QCoro::Task<std::optional<std::string>> limitedRead(std::shared_ptr<SecureStore> store, std::string name,
                                                    async::Clock& clock) {
  Result<std::optional<std::string>> read = co_await async::withTimeout(store->read(name), kTokenStoreCallLimit, clock);
  co_return valueOrThrow(std::move(read));
}

QCoro::Task<void> writeAndReadBack(std::shared_ptr<SecureStore> store, std::string name, std::string text,
                                   async::Completer<void> written) {
  Result<void> outcome = co_await store->write(name, text);
  written.complete();
  valueOrThrow(std::move(outcome));
  Result<std::optional<std::string>> back = co_await store->read(name);
  if (!back.ok() || back.value() != text) fail(kTokenWriteVerificationFailed);
}

// `settled` holds no producer of the write's signal: a write that ends without giving it
// (its call failed or went away) breaks the wait instead of leaving this suspended for ever.
QCoro::Task<void> deleteWhenSettled(std::shared_ptr<SecureStore> store, std::string name, QCoro::Task<void> settled) {
  try {
    co_await std::move(settled);
  } catch (...) {
  }
  [[maybe_unused]] const Result<void> removed = co_await store->remove(std::move(name));
}

// Write and read-back together within the limit. A failed or late write leaves no item
// behind: the item goes once the pending write has settled.
QCoro::Task<void> verifiedWrite(std::shared_ptr<SecureStore> store, std::string name, std::string text,
                                async::Clock& clock) {
  async::Completer<void> written;
  try {
    co_await async::withTimeout(writeAndReadBack(store, name, std::move(text), written), kTokenStoreCallLimit, clock);
  } catch (...) {
    async::detach(deleteWhenSettled(store, name, written.future()));
    throw;
  }
}

QCoro::Task<void> verifiedDelete(std::shared_ptr<SecureStore> store, std::optional<std::string> name,
                                 async::Clock& clock) {
  if (!name) co_return;
  Result<void> removed = co_await async::withTimeout(store->remove(*name), kTokenStoreCallLimit, clock);
  valueOrThrow(std::move(removed));
  if (co_await limitedRead(store, *name, clock)) fail(kTokenDeleteVerificationFailed);
}

QCoro::Task<void> quietDelete(std::shared_ptr<SecureStore> store, std::optional<std::string> name,
                              async::Clock& clock) {
  try {
    co_await verifiedDelete(std::move(store), std::move(name), clock);
  } catch (...) {
  }
}

std::optional<TokenRecord> parseRecord(const std::string& text, const std::string& baseName) {
  const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) return std::nullopt;
  const auto version = document.find("version");
  if (version == document.end() || !version->is_number_integer() || version->get<std::int64_t>() != kTokenRecordVersion)
    return std::nullopt;
  const auto backend = document.find("backend");
  if (backend == document.end() || !backend->is_string()) return std::nullopt;
  TokenRecord record;
  if (*backend == kSecureBackend) {
    record.backend = Backend::secure;
  } else if (*backend == kFallbackBackend) {
    record.backend = Backend::fallback;
  } else {
    return std::nullopt;
  }
  // A record never carries the token; one that does is not this storage's.
  if (document.contains("value")) return std::nullopt;
  if (const auto key = document.find("key"); key != document.end()) {
    if (!key->is_string()) return std::nullopt;
    std::string name = key->get<std::string>();
    if (!name.starts_with(baseName + "_")) return std::nullopt;
    record.key = std::move(name);
  }
  return record;
}

}  // namespace

std::string tokenBaseName(std::string_view flavourId) {
  const QByteArray encoded = QUrl::toPercentEncoding(
      QString::fromUtf8(flavourId.data(), static_cast<qsizetype>(flavourId.size())), "!'()*");
  return "xb_access_token_v1_" + encoded.toStdString();
}

std::string xbTokenRecordKey(std::string_view flavourId) { return tokenBaseName(flavourId) + "_record_v2"; }

struct RecoveringTokenStorage::State {
  explicit State(TokenStorageSettings s)
      : settings(std::move(s)),
        baseName(tokenBaseName(settings.flavourId)),
        recordKey(xbTokenRecordKey(settings.flavourId)) {}

  TokenStorageSettings settings;
  std::string baseName;
  std::string recordKey;
  async::SerialQueue queue;
  bool checked = false;
  bool degradationReported = false;
  // The item name and token of the last successful keyring read or write.
  std::optional<std::pair<std::string, std::string>> cached;

  async::Clock& clock() const { return *settings.clock; }
  const std::shared_ptr<SecureStore>& storeOf(Backend backend) const {
    return backend == Backend::secure ? settings.secure : settings.fallback;
  }
  std::string newItemName() const { return baseName + "_" + randomItemSuffix(); }

  void reportDegradation() {
    if (degradationReported) return;
    degradationReported = true;
    if (settings.onDegraded) settings.onDegraded();
  }

  prefs::PrefsStore* preferences() const {
    if (!settings.preferences) return nullptr;
    settings.preferences->reload();
    return settings.preferences->store();
  }

  void writeRecord(Backend backend, std::optional<std::string> key) {
    nlohmann::json document = {{"version", kTokenRecordVersion},
                               {"backend", backend == Backend::secure ? kSecureBackend : kFallbackBackend}};
    if (key) document["key"] = *key;
    const std::string text = document.dump();
    if (backend == Backend::fallback || !key) cached.reset();
    prefs::PrefsStore* store = preferences();
    if (!store || !store->setString(recordKey, text).ok()) {
      preferences();
      fail(kTokenCommitRejected);
    }
    store = preferences();
    if (!store || store->getString(recordKey) != text) fail(kTokenCommitVerificationFailed);
  }

  // A damaged record is replaced by an empty file record: the token is lost.
  std::optional<TokenRecord> readRecord() {
    prefs::PrefsStore* store = preferences();
    if (!store || !store->contains(recordKey)) return std::nullopt;
    const std::optional<std::string> text = store->getString(recordKey);
    std::optional<TokenRecord> record = text ? parseRecord(*text, baseName) : std::nullopt;
    if (record) return record;
    writeRecord(Backend::fallback, std::nullopt);
    reportDegradation();
    return TokenRecord{.backend = Backend::fallback};
  }

  QCoro::Task<void> probe() {
    const std::string name = newItemName();
    std::exception_ptr error;
    try {
      co_await verifiedWrite(settings.secure, name, kProbeText, clock());
      co_await verifiedDelete(settings.secure, name, clock());
    } catch (...) {
      error = std::current_exception();
    }
    if (!error) co_return;
    co_await quietDelete(settings.secure, name, clock());
    std::rethrow_exception(error);
  }

  QCoro::Task<void> firstUse() {
    if (const std::optional<TokenRecord> record = readRecord()) {
      if (record->backend == Backend::fallback) reportDegradation();
      co_return;
    }
    bool secureWorks = true;
    try {
      co_await probe();
      writeRecord(Backend::secure, std::nullopt);
    } catch (...) {
      secureWorks = false;
    }
    if (!secureWorks) {
      writeRecord(Backend::fallback, std::nullopt);
      reportDegradation();
    }
  }

  // Runs `job` after the earlier operations, the first-use check first.
  template <class Job>
  auto enqueue(std::shared_ptr<State> self, Job job) {
    return queue.enqueue([self, job = std::move(job)]() mutable -> decltype(job()) {
      if (!self->checked) {
        co_await self->firstUse();
        self->checked = true;
      }
      co_return co_await job();
    });
  }

  // Moves `token` to a new item of the file and the record to it; none: an empty file record.
  QCoro::Task<void> toFallback(std::optional<std::string> token) {
    std::optional<std::string> name;
    if (token) {
      name = newItemName();
      co_await verifiedWrite(settings.fallback, *name, *token, clock());
    }
    co_await recordOrDrop(Backend::fallback, name);
  }

  // Switches the record to the new item `name`; when that fails, the item goes unless the
  // stored record names it after all.
  QCoro::Task<void> recordOrDrop(Backend backend, std::optional<std::string> name) {
    std::exception_ptr error;
    try {
      writeRecord(backend, name);
    } catch (...) {
      error = std::current_exception();
    }
    if (!error) co_return;
    prefs::PrefsStore* store = preferences();
    const std::optional<std::string> text = store ? store->getString(recordKey) : std::nullopt;
    const std::optional<TokenRecord> stored = text ? parseRecord(*text, baseName) : std::nullopt;
    if (!stored || stored->key != name) co_await quietDelete(storeOf(backend), name, clock());
    std::rethrow_exception(error);
  }

  QCoro::Task<std::optional<std::string>> read() {
    const std::optional<TokenRecord> record = readRecord();
    if (!record || !record->key) co_return std::nullopt;
    if (record->backend == Backend::fallback) {
      std::optional<std::string> token = co_await limitedRead(settings.fallback, *record->key, clock());
      if (!token) writeRecord(Backend::fallback, std::nullopt);
      co_return token;
    }
    std::optional<std::string> token;
    try {
      token = co_await limitedRead(settings.secure, *record->key, clock());
      if (!token) fail(kTokenItemMissing);
    } catch (...) {
      token.reset();
    }
    if (token) {
      cached.emplace(*record->key, *token);
      co_return token;
    }
    // The keyring lost the item or failed: keep the token this storage last saw there.
    std::optional<std::string> keep;
    if (cached && cached->first == *record->key) keep = cached->second;
    bool moved = true;
    try {
      co_await toFallback(keep);
    } catch (...) {
      moved = false;
    }
    // The session goes on with the token in memory even when the file took nothing.
    if (!moved) writeRecord(Backend::fallback, std::nullopt);
    reportDegradation();
    co_await quietDelete(settings.secure, record->key, clock());
    co_return keep;
  }

  QCoro::Task<void> write(std::string token) {
    const std::optional<TokenRecord> record = readRecord();
    const std::optional<std::string> previous = record ? record->key : std::nullopt;
    if (record && record->backend == Backend::fallback) {
      co_await toFallback(token);
      co_await quietDelete(settings.fallback, previous, clock());
      co_return;
    }
    const std::string name = newItemName();
    bool written = true;
    try {
      co_await verifiedWrite(settings.secure, name, token, clock());
    } catch (...) {
      written = false;
    }
    if (!written) {
      co_await toFallback(token);
      reportDegradation();
      co_await quietDelete(settings.secure, previous, clock());
      co_return;
    }
    co_await recordOrDrop(Backend::secure, name);
    cached.emplace(name, std::move(token));
    co_await quietDelete(settings.secure, previous, clock());
  }

  QCoro::Task<void> remove() {
    const std::optional<TokenRecord> record = readRecord();
    const Backend backend = record ? record->backend : Backend::secure;
    writeRecord(backend, std::nullopt);
    if (record) co_await quietDelete(storeOf(backend), record->key, clock());
  }
};

RecoveringTokenStorage::RecoveringTokenStorage(TokenStorageSettings settings)
    : _state(std::make_shared<State>(std::move(settings))) {}

RecoveringTokenStorage::~RecoveringTokenStorage() = default;

QCoro::Task<void> RecoveringTokenStorage::ready() {
  return _state->enqueue(_state, []() -> QCoro::Task<void> { co_return; });
}

QCoro::Task<std::optional<std::string>> RecoveringTokenStorage::readToken() {
  return _state->enqueue(_state, [state = _state] { return state->read(); });
}

QCoro::Task<void> RecoveringTokenStorage::writeToken(std::string token) {
  return _state->enqueue(_state, [state = _state, token = std::move(token)] { return state->write(token); });
}

QCoro::Task<void> RecoveringTokenStorage::deleteToken() {
  return _state->enqueue(_state, [state = _state] { return state->remove(); });
}

QCoro::Task<void> UnavailableTokenStorage::ready() { co_return; }

QCoro::Task<std::optional<std::string>> UnavailableTokenStorage::readToken() {
  fail(kTokenConfigurationUnavailable);
  co_return std::nullopt;
}

QCoro::Task<void> UnavailableTokenStorage::writeToken(std::string) {
  fail(kTokenConfigurationUnavailable);
  co_return;
}

QCoro::Task<void> UnavailableTokenStorage::deleteToken() {
  fail(kTokenConfigurationUnavailable);
  co_return;
}

QString xboardKeyringService() {
  const QString service = QCoreApplication::applicationName();
  return service.isEmpty() ? QStringLiteral("XBoardSDK") : service;
}

std::shared_ptr<panelkit::TokenStorage> createXboardTokenStorage(
    const startup::XboardConfig& config, common::Preferences& preferences, std::function<void()> onDegraded,
    std::function<void(std::string_view label, std::exception_ptr error)> reportFailure,
    std::shared_ptr<securestore::SecureStore> keyring) {
  try {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) throw TokenStorageError("no data folder for the token's secret file");
    if (!keyring) keyring = std::make_shared<securestore::KeychainSecureStore>(xboardKeyringService(), kTokenStoreCallLimit);
    return std::make_shared<RecoveringTokenStorage>(TokenStorageSettings{
        .flavourId = config.flavorId,
        .preferences = &preferences,
        .secure = std::move(keyring),
        .fallback = std::make_shared<securestore::FileSecureStore>(folder + QStringLiteral("/xb_token_store.json")),
        .onDegraded = std::move(onDegraded)});
  } catch (...) {
    if (reportFailure) reportFailure("token storage create failed", std::current_exception());
    return std::make_shared<UnavailableTokenStorage>();
  }
}

}  // namespace korvel::xboard
