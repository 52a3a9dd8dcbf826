#include "outside/core/fetch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace korvel::outside {

namespace {

// Qt buffers no more than this between two reads, so the limit holds while data streams in.
constexpr qint64 kReadBuffer = 64 * 1024;

QNetworkAccessManager* network() {
  static QPointer<QNetworkAccessManager> manager;
  if (!manager) {
    manager = new QNetworkAccessManager(QCoreApplication::instance());
    manager->setProxy(QNetworkProxy::NoProxy);
  }
  return manager;
}

QString reasonOf(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::HostNotFoundError:
      return QStringLiteral("dns");
    case QNetworkReply::TimeoutError:
      return QStringLiteral("timeout");
    case QNetworkReply::SslHandshakeFailedError:
      return QStringLiteral("tls");
    default:
      return QStringLiteral("connection");
  }
}

struct Request {
  QPointer<QNetworkReply> reply;
  QTimer deadline;
  QElapsedTimer clock;
  FetchResult result;
  std::function<void(FetchResult)> done;
  std::optional<RequestFailure> ownFailure;  // set when the request was cut short here
  bool finished = false;
  bool cancelled = false;

  void finish() {
    if (std::exchange(finished, true)) return;
    deadline.stop();
    result.milliseconds = std::max<qint64>(1, clock.elapsed());
    if (reply) {
      reply->disconnect();
      // Aborting a reply that has finished (this may run from its own finished signal) makes
      // Qt report its error a second time.
      if (reply->isRunning()) reply->abort();
      reply->deleteLater();
    }
    // The callback goes with the request's end: it may hold, through its captures, whoever
    // holds this request to cancel it, and that circle would never be freed.
    const auto callback = std::exchange(done, nullptr);
    if (!cancelled) callback(std::move(result));
  }
  void fail(RequestFailure failure) {
    result.failure = std::move(failure);
    finish();
  }
};

}  // namespace

RequestFailure RequestFailure::error(const QString& reason, const QString& message) {
  return {QStringLiteral("request_error"), message, QJsonObject{{"reason", reason}}};
}

// The hosts a test lets this core fetch from ("127.0.0.1,localhost"); none named: any.
bool isAllowedHost(const QString& host) {
  const QString allowed = qEnvironmentVariable("KORVEL_CORE_FETCH_HOSTS");
  return allowed.isEmpty() || allowed.split(QLatin1Char(','), Qt::SkipEmptyParts).contains(host, Qt::CaseInsensitive);
}

bool isFetchableUrl(const QUrl& url) {
  return url.isValid() && !url.host().isEmpty() &&
         (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

QString hostOf(const QUrl& url) { return url.port() < 0 ? url.host() : url.host() + ':' + QString::number(url.port()); }

std::function<void()> fetch(const QUrl& url, const FetchOptions& options, std::function<void(FetchResult)> done) {
  auto request = std::make_shared<Request>();
  request->done = std::move(done);
  const QString host = hostOf(url);
  if (!isFetchableUrl(url)) {
    QTimer::singleShot(0, QCoreApplication::instance(), [request, host] {
      request->fail(RequestFailure::error(QStringLiteral("connection"), "not an http or https address: " + host));
    });
    return [request] { request->cancelled = true; };
  }
  if (!isAllowedHost(url.host())) {
    QTimer::singleShot(0, QCoreApplication::instance(), [request, host] {
      request->fail(RequestFailure::error(QStringLiteral("connection"), "fetching from " + host + " is turned off"));
    });
    return [request] { request->cancelled = true; };
  }
  QNetworkRequest message(url);
  message.setAttribute(QNetworkRequest::RedirectPolicyAttribute, options.headersOnly
                                                                     ? QNetworkRequest::ManualRedirectPolicy
                                                                     : QNetworkRequest::NoLessSafeRedirectPolicy);
  message.setMaximumRedirectsAllowed(5);
  // Asking for the identity encoding keeps Qt from inflating a compressed body past the limit.
  message.setRawHeader("Accept-Encoding", "identity");
  message.setRawHeader("User-Agent", "KorvelCore");
  request->clock.start();
  QNetworkReply* reply = network()->get(message);
  request->reply = reply;
  reply->setReadBufferSize(kReadBuffer);

  request->deadline.setSingleShot(true);
  QObject::connect(&request->deadline, &QTimer::timeout, reply, [request, host, options] {
    request->fail(RequestFailure::error(
        QStringLiteral("timeout"),
        QStringLiteral("%1 gave no complete answer within %2 ms").arg(host).arg(options.timeout.count())));
  });
  request->deadline.start(options.timeout);

  const auto tooLarge = [request, host, options] {
    request->fail(RequestFailure::error(
        QStringLiteral("too_large"),
        QStringLiteral("the answer of %1 is larger than %2 bytes").arg(host).arg(options.maxBytes)));
  };
  QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [request, reply, options, tooLarge] {
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) return;
    request->result.status = status.toInt();
    request->result.subscriptionUserInfo = reply->rawHeader("subscription-userinfo");
    if (options.headersOnly) {
      request->finish();
      return;
    }
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > options.maxBytes) tooLarge();
  });
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [request, reply, options, tooLarge] {
    if (options.headersOnly) return;
    request->result.body.append(reply->read(options.maxBytes + 1 - request->result.body.size()));
    if (request->result.body.size() > options.maxBytes) tooLarge();
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [request, reply, host, options] {
    if (request->finished) return;
    if (!options.headersOnly) {
      request->result.body.append(reply->read(options.maxBytes + 1 - request->result.body.size()));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) request->result.status = status.toInt();
    if (status.isValid() && (options.headersOnly || request->result.status < 400)) {
      if (request->result.body.size() > options.maxBytes) {
        request->fail(RequestFailure::error(QStringLiteral("too_large"),
                                            QStringLiteral("the answer of %1 is larger than %2 bytes")
                                                .arg(host)
                                                .arg(options.maxBytes)));
        return;
      }
      request->finish();
      return;
    }
    if (status.isValid()) {
      const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
      request->fail({QStringLiteral("request_bad_response"),
                     QStringLiteral("%1 %2 from %3").arg(request->result.status).arg(phrase, host).simplified(),
                     QJsonObject{{"statusCode", request->result.status}}});
      return;
    }
    request->fail(RequestFailure::error(reasonOf(reply->error()), host + ": " + reply->errorString()));
  });
  return [request] {
    request->cancelled = true;
    request->finish();
  };
}

}  // namespace korvel::outside
