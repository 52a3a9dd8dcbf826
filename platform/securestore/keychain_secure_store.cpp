#include "platform/securestore/keychain_secure_store.h"

#include <QTimer>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

#include "platform/async/completer.h"
#include "platform/base/loaded_library.h"
#include "platform/base/log.h"
#include "platform/base/session_bus.h"
#include "platform/securestore/file_secure_store.h"
#include "platform/securestore/keyring_module.h"

namespace korvel::securestore {
namespace {

constexpr auto kProbeKey = "korvel.securestore.probe";

struct JobOutcome {
  bool finished = false;
  int status = korvelKeyringFailed;
  std::string errorString;
  std::string data;  // what a read found
};

// The keyring module, opened at the first call that needs it and kept open; or why it cannot be.
struct KeyringModule {
  std::unique_ptr<LoadedLibrary> library;
  KorvelKeyringStart start = nullptr;
  std::string failure;
};

// The module in the lib folder beside the program's folder, else in the program's folder.
std::string defaultModulePath() {
  std::error_code error;
  const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return kKorvelKeyringModuleName;
  const auto folder = program.parent_path();
  const auto besideLib = folder.parent_path() / "lib" / kKorvelKeyringModuleName;
  if (std::filesystem::exists(besideLib, error)) return besideLib.string();
  return (folder / kKorvelKeyringModuleName).string();
}

// One load per path for the process; event-loop thread only.
const KeyringModule& keyringModule(const QString& path) {
  static std::map<QString, KeyringModule> modules;
  auto [found, added] = modules.try_emplace(path);
  KeyringModule& module = found->second;
  if (!added) return module;
  try {
    module.library = std::make_unique<LoadedLibrary>(path.isEmpty() ? defaultModulePath() : path.toStdString());
    module.library->bind(kKorvelKeyringStartSymbol, module.start);
  } catch (const std::exception& failure) {
    module.start = nullptr;
    module.failure = failure.what();
    platformLog(LogSeverity::warning, "The keyring cannot be reached: " + module.failure);
  }
  return module;
}

void jobAnswered(void* context, const KorvelKeyringAnswer* answer) {
  const std::unique_ptr<async::Completer<JobOutcome>> answered(static_cast<async::Completer<JobOutcome>*>(context));
  answered->complete(JobOutcome{.finished = true,
                                .status = answer->status,
                                .errorString = std::string(answer->error, answer->errorSize),
                                .data = std::string(answer->data, answer->dataSize)});
}

// Starts the keyring job and ends when it answers or `timeout` passes, whichever comes first.
// A job that answers after the time-out still finds its context, and frees it.
QCoro::Task<JobOutcome> runJob(KorvelKeyringStart start, KorvelKeyringRequest request,
                               std::chrono::milliseconds timeout) {
  async::Completer<JobOutcome> answered;
  request.done = &jobAnswered;
  request.context = new async::Completer<JobOutcome>(answered);
  start(&request);
  QTimer::singleShot(timeout, [answered]() mutable { answered.complete(JobOutcome{}); });
  JobOutcome outcome = co_await answered;
  co_return outcome;
}

Error errorOf(const JobOutcome& outcome, std::string_view operation, std::string_view key) {
  const std::string context = std::string(operation) + " " + std::string(key);
  if (!outcome.finished) {
    return Error{
        .code = SecureStoreError::unavailable, .message = "the keyring did not answer in time", .context = context};
  }
  switch (outcome.status) {
    case korvelKeyringAccessDenied:
      return Error{.code = SecureStoreError::accessDenied, .message = outcome.errorString, .context = context};
    case korvelKeyringNoBackend:
      return Error{.code = SecureStoreError::unavailable, .message = outcome.errorString, .context = context};
    default:
      return Error{.code = operation == "read" ? SecureStoreError::readFailed : SecureStoreError::writeFailed,
                   .message = outcome.errorString,
                   .context = context};
  }
}

// One keyring job; a keyring that cannot be reached (no session bus, no module) answers as
// one without a backend, at once, and the module is not loaded where no bus runs.
QCoro::Task<JobOutcome> keyringCall(QString modulePath, std::chrono::milliseconds timeout, int operation,
                                    std::string service, std::string key, std::string secret = {}) {
  if (!sessionBusLikely()) {
    co_return JobOutcome{.finished = true, .status = korvelKeyringNoBackend, .errorString = "no session bus runs"};
  }
  const KeyringModule& module = keyringModule(modulePath);
  if (!module.start) co_return JobOutcome{.finished = true, .status = korvelKeyringNoBackend, .errorString = module.failure};
  const KorvelKeyringRequest request{.operation = operation,
                                     .service = service.data(),
                                     .serviceSize = service.size(),
                                     .key = key.data(),
                                     .keySize = key.size(),
                                     .secret = secret.data(),
                                     .secretSize = secret.size(),
                                     .done = nullptr,
                                     .context = nullptr};
  auto running = runJob(module.start, request, timeout);
  JobOutcome outcome = co_await std::move(running);
  co_return outcome;
}

// Whether a store has said that it keeps secrets in the file; once per process.
bool& fallbackNoticeGiven() {
  static bool given = false;
  return given;
}

// The keyring when a service answers, else the user-only file; chosen once, at the first
// call. Shared with the calls in flight, so that a store dropped while they wait leaves
// them something to finish with.
struct Homes {
  Homes(const QString& service, const QString& fallbackPath, const QString& modulePath)
      : keychain(service, kKeyringCallLimit, modulePath), file(fallbackPath) {}
  KeychainSecureStore keychain;
  FileSecureStore file;
  std::optional<async::Completer<SecureStore*>> choice;
};

QCoro::Task<SecureStore*> chosenHome(std::shared_ptr<Homes> homes) {
  if (homes->choice) {
    SecureStore* home = co_await *homes->choice;
    co_return home;
  }
  homes->choice.emplace();
  auto probing = homes->keychain.serviceRuns();
  const bool runs = co_await std::move(probing);
  SecureStore* home = &homes->keychain;
  if (!runs) {
    if (!std::exchange(fallbackNoticeGiven(), true)) {
      platformLog(LogSeverity::warning,
                  "No keyring service runs; secrets are kept in the user-only file " + homes->file.path().toStdString());
    }
    home = &homes->file;
  }
  homes->choice->complete(home);
  co_return home;
}

// `call` on the chosen home, once it is chosen.
template <class R, class Call>
QCoro::Task<R> inChosenHome(std::shared_ptr<Homes> homes, Call call) {
  auto choosing = chosenHome(homes);
  SecureStore* home = co_await std::move(choosing);
  auto calling = call(*home);
  R result = co_await std::move(calling);
  co_return result;
}

class ChosenSecureStore final : public SecureStore {
 public:
  ChosenSecureStore(const QString& service, const QString& fallbackPath, const QString& modulePath)
      : _homes(std::make_shared<Homes>(service, fallbackPath, modulePath)) {}

  QCoro::Task<Result<std::optional<std::string>>> read(std::string key) override {
    return inChosenHome<Result<std::optional<std::string>>>(
        _homes, [key = std::move(key)](SecureStore& home) mutable { return home.read(std::move(key)); });
  }

  QCoro::Task<Result<void>> write(std::string key, std::string secret) override {
    return inChosenHome<Result<void>>(_homes, [key = std::move(key), secret = std::move(secret)](
                                                  SecureStore& home) mutable {
      return home.write(std::move(key), std::move(secret));
    });
  }

  QCoro::Task<Result<void>> remove(std::string key) override {
    return inChosenHome<Result<void>>(
        _homes, [key = std::move(key)](SecureStore& home) mutable { return home.remove(std::move(key)); });
  }

 private:
  std::shared_ptr<Homes> _homes;
};

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service, std::chrono::milliseconds timeout, QString modulePath)
    : _service(std::move(service)), _timeout(timeout), _modulePath(std::move(modulePath)) {}

// The call's inputs are copied before the first suspension; after it, nothing of this object is used.
QCoro::Task<Result<std::optional<std::string>>> KeychainSecureStore::read(std::string key) {
  auto running = keyringCall(_modulePath, _timeout, korvelKeyringRead, _service.toStdString(), key);
  const JobOutcome outcome = co_await std::move(running);
  if (outcome.finished && outcome.status == korvelKeyringNotFound) co_return std::optional<std::string>();
  if (!outcome.finished || outcome.status != korvelKeyringOk) co_return Result<std::optional<std::string>>(errorOf(outcome, "read", key));
  co_return std::optional<std::string>(outcome.data);
}

QCoro::Task<Result<void>> KeychainSecureStore::write(std::string key, std::string secret) {
  auto running = keyringCall(_modulePath, _timeout, korvelKeyringWrite, _service.toStdString(), key, std::move(secret));
  const JobOutcome outcome = co_await std::move(running);
  if (!outcome.finished || outcome.status != korvelKeyringOk) co_return Result<void>(errorOf(outcome, "write", key));
  co_return Result<void>();
}

QCoro::Task<Result<void>> KeychainSecureStore::remove(std::string key) {
  auto running = keyringCall(_modulePath, _timeout, korvelKeyringRemove, _service.toStdString(), key);
  const JobOutcome outcome = co_await std::move(running);
  if (outcome.finished && (outcome.status == korvelKeyringOk || outcome.status == korvelKeyringNotFound)) {
    co_return Result<void>();
  }
  co_return Result<void>(errorOf(outcome, "remove", key));
}

QCoro::Task<bool> KeychainSecureStore::serviceRuns() {
  auto reading = read(kProbeKey);
  const auto found = co_await std::move(reading);
  co_return found.ok() || found.error().code == SecureStoreError::accessDenied;
}

namespace detail {
void forgetFallbackNotice() { fallbackNoticeGiven() = false; }
}  // namespace detail

std::unique_ptr<SecureStore> openSecureStore(const QString& service, const QString& fallbackPath,
                                             const QString& keyringModulePath) {
  return std::make_unique<ChosenSecureStore>(service, fallbackPath, keyringModulePath);
}

}  // namespace korvel::securestore
