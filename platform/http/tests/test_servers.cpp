#include "platform/http/tests/test_servers.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include "platform/http/tests/self_signed.h"

namespace korvel::testing {
namespace {

QByteArray response(int status, const QByteArray& reason, const QByteArray& body, const QByteArray& extra = {}) {
  return "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// Calls `onHead` with each complete request head that arrives on `socket`.
template <class F>
void readHeads(QTcpSocket* socket, F onHead) {
  auto buffer = std::make_shared<QByteArray>();
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, onHead] {
    buffer->append(socket->readAll());
    qsizetype end = 0;
    while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
      const QByteArray head = buffer->left(end);
      buffer->remove(0, end + 4);
      onHead(head);
    }
  });
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

QByteArray headerOf(const QByteArray& head, const QByteArray& name) {
  for (const QByteArray& line : head.split('\n')) {
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) return line.mid(colon + 1).trimmed();
  }
  return {};
}

}  // namespace

FakeProxy::FakeProxy() {
  _server.listen(QHostAddress::LocalHost);
  QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
      readHeads(socket, [this, socket](const QByteArray& head) {
        if (_expectedAuthorization && headerOf(head, "Proxy-Authorization") != *_expectedAuthorization) {
          ++_refused;
          socket->write(response(407, "Proxy Authentication Required", {},
                                 "Proxy-Authenticate: Basic realm=\"test\"\r\n"));
          return;
        }
        _requests.push_back(head.left(head.indexOf('\r')).toStdString());
        socket->write(response(200, "OK", "via proxy"));
      });
    }
  });
}

void FakeProxy::requireCredentials(QByteArray user, QByteArray password) {
  _expectedAuthorization = "Basic " + (user + ":" + password).toBase64();
}

LateServer::LateServer(std::optional<std::chrono::milliseconds> delay) : _delay(delay) {
  _server.listen(QHostAddress::LocalHost);
  QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
      QPointer<QTcpSocket> guarded(socket);
      readHeads(socket, [this, guarded](const QByteArray&) {
        if (!_delay) return;
        QTimer::singleShot(*_delay, guarded.data(), [this, guarded] {
          if (!guarded) return;
          ++_answered;
          guarded->write(response(200, "OK", "late"));
        });
      });
    }
  });
}

SelfSignedTlsServer::SelfSignedTlsServer() {
  const SelfSigned pair = makeSelfSigned();
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(pair.certificate);
  configuration.setPrivateKey(pair.key);
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  _server.setSslConfiguration(configuration);
  _server.listen(QHostAddress::LocalHost);
  QObject::connect(&_server, &QTcpServer::pendingConnectionAvailable, &_server, [this] {
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
      readHeads(socket, [socket](const QByteArray&) { socket->write(response(200, "OK", "secret")); });
    }
  });
}

}  // namespace korvel::testing
