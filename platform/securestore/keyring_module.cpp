// The keyring module: qtkeychain's jobs behind the plain entry point of keyring_module.h.

#include "platform/securestore/keyring_module.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace {

int statusOf(QKeychain::Error error) {
  switch (error) {
    case QKeychain::NoError: return korvelKeyringOk;
    case QKeychain::EntryNotFound: return korvelKeyringNotFound;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser: return korvelKeyringAccessDenied;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return korvelKeyringNoBackend;
    default: return korvelKeyringFailed;
  }
}

QKeychain::Job* jobFor(const KorvelKeyringRequest& request) {
  const QString service = QString::fromUtf8(request.service, qsizetype(request.serviceSize));
  QKeychain::Job* job = nullptr;
  switch (request.operation) {
    case korvelKeyringRead: job = new QKeychain::ReadPasswordJob(service); break;
    case korvelKeyringWrite: {
      auto* write = new QKeychain::WritePasswordJob(service);
      write->setBinaryData(QByteArray(request.secret, qsizetype(request.secretSize)));
      job = write;
      break;
    }
    case korvelKeyringRemove: job = new QKeychain::DeletePasswordJob(service); break;
    default: return nullptr;
  }
  job->setInsecureFallback(false);
  job->setKey(QString::fromUtf8(request.key, qsizetype(request.keySize)));
  return job;
}

void answer(KorvelKeyringDone done, void* context, int status, const QByteArray& data, const QByteArray& error) {
  const KorvelKeyringAnswer answered{.status = status,
                                     .data = data.constData(),
                                     .dataSize = size_t(data.size()),
                                     .error = error.constData(),
                                     .errorSize = size_t(error.size())};
  done(context, &answered);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void korvel_keyring_start_v1(const KorvelKeyringRequest* request) {
  const KorvelKeyringDone done = request->done;
  void* const context = request->context;
  QKeychain::Job* job = jobFor(*request);
  if (!job) {
    // Still answered from the loop, as the entry point promises.
    QTimer::singleShot(0, [done, context] { answer(done, context, korvelKeyringFailed, {}, "unknown keyring operation"); });
    return;
  }
  job->setAutoDelete(false);
  QObject::connect(job, &QKeychain::Job::finished, job, [done, context](QKeychain::Job* finished) {
    QByteArray data;
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished); read && finished->error() == QKeychain::NoError)
      data = read->binaryData();
    answer(done, context, statusOf(finished->error()), data, finished->errorString().toUtf8());
    finished->deleteLater();
  });
  job->start();
}
