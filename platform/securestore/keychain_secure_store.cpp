#include "platform/securestore/keychain_secure_store.h"

#include <QTimer>
#include <mutex>
#include <optional>
#include <qt6keychain/keychain.h>

#include "platform/async/completer.h"
#include "platform/base/log.h"
#include "platform/securestore/file_secure_store.h"

namespace korvel::securestore {
namespace {

constexpr auto kProbeKey = "korvel.securestore.probe";

struct JobOutcome {
  bool finished = false;
  QKeychain::Error error = QKeychain::NoError;
  QString errorString;
  QByteArray data;  // what a read job found
};

// Starts `job` and ends when it answers or `timeout` passes, whichever comes first. The job
// deletes itself once it has answered, also when that is after the time-out; the timer
// goes with it.
QCoro::Task<JobOutcome> runJob(QKeychain::Job* job, std::chrono::milliseconds timeout) {
  async::Completer<JobOutcome> answered;
  job->setAutoDelete(false);
  QObject::connect(job, &QKeychain::Job::finished, job, [answered](QKeychain::Job* done) mutable {
    JobOutcome outcome{.finished = true, .error = done->error(), .errorString = done->errorString()};
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done); read && done->error() == QKeychain::NoError) {
      outcome.data = read->binaryData();
    }
    answered.complete(std::move(outcome));
    done->deleteLater();
  });
  QTimer::singleShot(timeout, job, [answered]() mutable { answered.complete(JobOutcome{}); });
  job->start();
  JobOutcome outcome = co_await answered;
  co_return outcome;
}

Error errorOf(const JobOutcome& outcome, std::string_view operation, std::string_view key) {
  const std::string context = std::string(operation) + " " + std::string(key);
  if (!outcome.finished) {
    return Error{
        .code = SecureStoreError::unavailable, .message = "the keyring did not answer in time", .context = context};
  }
  const std::string message = outcome.errorString.toStdString();
  switch (outcome.error) {
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
      return Error{.code = SecureStoreError::accessDenied, .message = message, .context = context};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
      return Error{.code = SecureStoreError::unavailable, .message = message, .context = context};
    default:
      return Error{.code = operation == "read" ? SecureStoreError::readFailed : SecureStoreError::writeFailed,
                   .message = message,
                   .context = context};
  }
}

QString keyText(const std::string& key) {
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// The keyring when a service answers, else the user-only file; chosen once, at the first
// call. Shared with the calls in flight, so that a store dropped while they wait leaves
// them something to finish with.
struct Homes {
  Homes(const QString& service, const QString& fallbackPath) : keychain(service), file(fallbackPath) {}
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
    static std::once_flag logged;
    std::call_once(logged, [&] {
      platformLog(LogSeverity::warning,
                  "No keyring service runs; secrets are kept in the user-only file " + homes->file.path().toStdString());
    });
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
  ChosenSecureStore(const QString& service, const QString& fallbackPath)
      : _homes(std::make_shared<Homes>(service, fallbackPath)) {}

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

KeychainSecureStore::KeychainSecureStore(QString service, std::chrono::milliseconds timeout)
    : _service(std::move(service)), _timeout(timeout) {}

// The job is set up before the first suspension; after it, nothing of this object is used.
QCoro::Task<Result<std::optional<std::string>>> KeychainSecureStore::read(std::string key) {
  auto* job = new QKeychain::ReadPasswordJob(_service);
  job->setInsecureFallback(false);
  job->setKey(keyText(key));
  auto running = runJob(job, _timeout);
  const JobOutcome outcome = co_await std::move(running);
  if (outcome.finished && outcome.error == QKeychain::EntryNotFound) co_return std::optional<std::string>();
  if (!outcome.finished || outcome.error != QKeychain::NoError) co_return Result<std::optional<std::string>>(errorOf(outcome, "read", key));
  const auto size = static_cast<std::size_t>(outcome.data.size());
  co_return std::optional<std::string>(std::string(outcome.data.constData(), size));
}

QCoro::Task<Result<void>> KeychainSecureStore::write(std::string key, std::string secret) {
  auto* job = new QKeychain::WritePasswordJob(_service);
  job->setInsecureFallback(false);
  job->setKey(keyText(key));
  job->setBinaryData(QByteArray(secret.data(), static_cast<qsizetype>(secret.size())));
  auto running = runJob(job, _timeout);
  const JobOutcome outcome = co_await std::move(running);
  if (!outcome.finished || outcome.error != QKeychain::NoError) co_return Result<void>(errorOf(outcome, "write", key));
  co_return Result<void>();
}

QCoro::Task<Result<void>> KeychainSecureStore::remove(std::string key) {
  auto* job = new QKeychain::DeletePasswordJob(_service);
  job->setInsecureFallback(false);
  job->setKey(keyText(key));
  auto running = runJob(job, _timeout);
  const JobOutcome outcome = co_await std::move(running);
  if (outcome.finished && (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)) {
    co_return Result<void>();
  }
  co_return Result<void>(errorOf(outcome, "remove", key));
}

QCoro::Task<bool> KeychainSecureStore::serviceRuns() {
  auto reading = read(kProbeKey);
  const auto found = co_await std::move(reading);
  co_return found.ok() || found.error().code == SecureStoreError::accessDenied;
}

std::unique_ptr<SecureStore> openSecureStore(const QString& service, const QString& fallbackPath) {
  return std::make_unique<ChosenSecureStore>(service, fallbackPath);
}

}  // namespace korvel::securestore
