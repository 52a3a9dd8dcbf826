#pragma once

// Where the panel's access token lives between runs: in the desktop keyring while it works,
// else in the user-only secret file. The preferences hold only a small record that says which
// of the two holds the token and under which item name, never the token itself.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QString>
#include <qcoro/qcorotask.h>

#include "panelkit/src/core/auth/token_storage.h"
#include "platform/async/clock.h"
#include "platform/async/serial_queue.h"

namespace korvel::common {
class Preferences;
}
namespace korvel::securestore {
class SecureStore;
}
namespace korvel::startup {
struct XboardConfig;
}

namespace korvel::xboard {

// Version 4: the fallback keeps the token in the user-only secret file and the record names its
// item; an older record that carried the enciphered token itself reads as damaged (sign in again).
inline constexpr std::int64_t kTokenRecordVersion = 4;
inline constexpr std::chrono::seconds kTokenStoreCallLimit{5};

// A failure of the token storage, with one of the fixed texts below.
class TokenStorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kTokenWriteVerificationFailed = "Token storage write verification failed";
inline constexpr const char* kTokenDeleteVerificationFailed = "Token storage delete verification failed";
inline constexpr const char* kTokenItemMissing = "Token storage item missing";
inline constexpr const char* kTokenRecordInvalid = "Invalid token storage record";
inline constexpr const char* kTokenCommitRejected = "Token storage commit rejected";
inline constexpr const char* kTokenCommitVerificationFailed = "Token storage commit verification failed";
inline constexpr const char* kTokenConfigurationUnavailable = "Token storage configuration unavailable";

// "xb_access_token_v1_" + the flavour id (URI-component encoded); the prefix of the record key
// and of every item name.
std::string tokenBaseName(std::string_view flavourId);
// The preferences key of the record: the base name + "_record_v2".
std::string xbTokenRecordKey(std::string_view flavourId);

struct TokenStorageSettings {
  std::string flavourId;
  // Holds the record; must outlive the storage.
  common::Preferences* preferences = nullptr;
  // The keyring, where the token normally lives.
  std::shared_ptr<securestore::SecureStore> secure;
  // The user-only file, once the keyring has failed.
  std::shared_ptr<securestore::SecureStore> fallback;
  // Called at most once for this storage, when it is or becomes on the file.
  std::function<void()> onDegraded;
  async::Clock* clock = &async::Clock::system();
};

// Every operation runs through one queue, after a first-use check that probes the keyring
// when no record exists yet. Each write makes a new item, switches the record to it and only
// then deletes the old one, so an interrupted write leaves one of the two tokens reachable.
// Every write and delete is read back within 5 s. A keyring failure moves the storage to the
// file for good; a damaged record costs the token and is replaced by an empty file record.
class RecoveringTokenStorage final : public panelkit::TokenStorage {
 public:
  explicit RecoveringTokenStorage(TokenStorageSettings settings);
  ~RecoveringTokenStorage() override;
  RecoveringTokenStorage(const RecoveringTokenStorage&) = delete;
  RecoveringTokenStorage& operator=(const RecoveringTokenStorage&) = delete;

  QCoro::Task<void> ready() override;
  QCoro::Task<std::optional<std::string>> readToken() override;
  QCoro::Task<void> writeToken(std::string token) override;
  QCoro::Task<void> deleteToken() override;

  // What the queued operations share; it outlives the storage while they run.
  struct State;

 private:
  std::shared_ptr<State> _state;
};

// Used when no secure store can be opened at all: nothing is kept, reads, writes and deletes
// fail with "Token storage configuration unavailable".
class UnavailableTokenStorage final : public panelkit::TokenStorage {
 public:
  QCoro::Task<void> ready() override;
  QCoro::Task<std::optional<std::string>> readToken() override;
  QCoro::Task<void> writeToken(std::string token) override;
  QCoro::Task<void> deleteToken() override;
};

// The keyring service name of the token's items: the application's name.
QString xboardKeyringService();

// The panel's token storage over the keyring and the user-only file in the application's data
// folder. `keyring`: the keyring as the caller reaches it (one whose first call waits, say);
// none: the application's keyring service directly. A failure while building it goes to
// `reportFailure` as "token storage create failed" and gives the unavailable storage.
std::shared_ptr<panelkit::TokenStorage> createXboardTokenStorage(
    const startup::XboardConfig& config, common::Preferences& preferences, std::function<void()> onDegraded,
    std::function<void(std::string_view label, std::exception_ptr error)> reportFailure,
    std::shared_ptr<securestore::SecureStore> keyring = nullptr);

}  // namespace korvel::xboard
