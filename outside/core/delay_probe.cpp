#include "outside/core/delay_probe.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace korvel::outside {

namespace {

qint64 roundedUp(const QElapsedTimer& timer) {
  const qint64 nanoseconds = timer.nsecsElapsed();
  return std::max<qint64>(1, (nanoseconds + 999'999) / 1'000'000);
}

}  // namespace

DelayProbe::DelayProbe(QObject* parent) : QObject(parent), _network(new QNetworkAccessManager(this)) {
  _network->setProxy(QNetworkProxy::NoProxy);
}

DelayProbe::~DelayProbe() = default;

void DelayProbe::connectTo(const QString& host, quint16 port, std::chrono::milliseconds timeout, Done done) {
  auto* socket = new QTcpSocket(this);
  socket->setProxy(QNetworkProxy::NoProxy);
  auto* limit = new QTimer(socket);
  limit->setSingleShot(true);
  auto timer = std::make_shared<QElapsedTimer>();
  auto finish = [socket, done, reported = std::make_shared<bool>(false)](qint64 value) {
    if (std::exchange(*reported, true)) return;
    socket->abort();
    socket->deleteLater();
    done(value);
  };
  connect(socket, &QTcpSocket::connected, socket, [finish, timer] { finish(roundedUp(*timer)); });
  connect(socket, &QTcpSocket::errorOccurred, socket, [finish](QAbstractSocket::SocketError) { finish(-1); });
  connect(limit, &QTimer::timeout, socket, [finish] { finish(-1); });
  timer->start();
  limit->start(timeout);
  socket->connectToHost(host, port);
}

void DelayProbe::request(const QString& url, std::chrono::milliseconds timeout, Done done) {
  const QUrl target(url);
  if (!target.isValid() || (target.scheme() != QLatin1String("http") && target.scheme() != QLatin1String("https"))) {
    done(-1);
    return;
  }
  QNetworkRequest request(target);
  request.setTransferTimeout(static_cast<int>(timeout.count()));
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  auto timer = std::make_shared<QElapsedTimer>();
  timer->start();
  QNetworkReply* reply = _network->head(request);
  connect(reply, &QNetworkReply::finished, reply, [reply, timer, done] {
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const qint64 value = answered ? roundedUp(*timer) : -1;
    reply->deleteLater();
    done(value);
  });
}

}  // namespace korvel::outside

// Compiled here rather than in the target's moc unit, which would parse these headers again.
#include "moc_delay_probe.cpp"
