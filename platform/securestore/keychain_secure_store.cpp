#include "platform/securestore/keychain_secure_store.h"

#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <mutex>
#include <qt6keychain/keychain.h>

#include "platform/base/log.h"
#include "platform/securestore/file_secure_store.h"

namespace korvel::securestore {
namespace {

constexpr auto kProbeKey = "korvel.securestore.probe";

struct JobOutcome {
  bool finished = false;
  QKeychain::Error error = QKeychain::NoError;
  QString errorString;
};

// Starts `job` and waits for it; `collect` takes what it needs from the finished job. On a
// time-out the job is handed over to itself: it deletes itself when it finishes, and nothing
// here hears of it any more (the connection ends with `loop`).
JobOutcome runToCompletion(QKeychain::Job* job, std::chrono::milliseconds timeout,
                           const std::function<void(QKeychain::Job*)>& collect = {}) {
  JobOutcome outcome;
  QEventLoop loop;
  job->setAutoDelete(false);
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
    outcome.finished = true;
    outcome.error = done->error();
    outcome.errorString = done->errorString();
    if (collect) collect(done);
    loop.quit();
  });
  QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
  job->start();
  if (!outcome.finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!outcome.finished) {
    job->setAutoDelete(true);
  } else {
    delete job;
  }
  return outcome;
}

Error errorOf(const JobOutcome& outcome, std::string_view operation, std::string_view key) {
  const std::string context = std::string(operation) + " " + std::string(key);
  if (!outcome.finished) return Error{std::string(kErrorUnavailable), "the keyring did not answer in time", context};
  const std::string message = outcome.errorString.toStdString();
  switch (outcome.error) {
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser: return Error{std::string(kErrorAccessDenied), message, context};
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return Error{std::string(kErrorUnavailable), message, context};
    default:
      return Error{std::string(operation == "read" ? kErrorReadFailed : kErrorWriteFailed), message, context};
  }
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service, std::chrono::milliseconds timeout)
    : _service(std::move(service)), _timeout(timeout) {}

Result<std::optional<std::string>> KeychainSecureStore::read(std::string_view key) {
  auto* job = new QKeychain::ReadPasswordJob(_service);
  job->setInsecureFallback(false);
  job->setKey(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
  std::optional<std::string> secret;
  const JobOutcome outcome = runToCompletion(job, _timeout, [&secret](QKeychain::Job* done) {
    if (done->error() != QKeychain::NoError) return;
    const QByteArray data = static_cast<QKeychain::ReadPasswordJob*>(done)->binaryData();
    secret = std::string(data.constData(), static_cast<std::size_t>(data.size()));
  });
  if (outcome.finished && outcome.error == QKeychain::EntryNotFound) return std::optional<std::string>();
  if (!outcome.finished || outcome.error != QKeychain::NoError) return errorOf(outcome, "read", key);
  return secret;
}

Result<void> KeychainSecureStore::write(std::string_view key, std::string_view secret) {
  auto* job = new QKeychain::WritePasswordJob(_service);
  job->setInsecureFallback(false);
  job->setKey(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
  job->setBinaryData(QByteArray(secret.data(), static_cast<qsizetype>(secret.size())));
  const JobOutcome outcome = runToCompletion(job, _timeout);
  if (!outcome.finished || outcome.error != QKeychain::NoError) return errorOf(outcome, "write", key);
  return {};
}

Result<void> KeychainSecureStore::remove(std::string_view key) {
  auto* job = new QKeychain::DeletePasswordJob(_service);
  job->setInsecureFallback(false);
  job->setKey(QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
  const JobOutcome outcome = runToCompletion(job, _timeout);
  if (outcome.finished && (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)) return {};
  return errorOf(outcome, "remove", key);
}

bool KeychainSecureStore::serviceRuns() {
  auto found = read(kProbeKey);
  return found.ok() || found.error().code == kErrorAccessDenied;
}

std::unique_ptr<SecureStore> openSecureStore(const QString& service, const QString& fallbackPath) {
  auto keychain = std::make_unique<KeychainSecureStore>(service);
  if (keychain->serviceRuns()) return keychain;
  static std::once_flag logged;
  std::call_once(logged, [&] {
    platformLog(LogSeverity::warning,
                "No keyring service runs; secrets are kept in the user-only file " + fallbackPath.toStdString());
  });
  return std::make_unique<FileSecureStore>(fallbackPath);
}

}  // namespace korvel::securestore
