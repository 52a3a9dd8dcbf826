#pragma once

// An HTTP server on loopback for tests of what fetches over HTTP: it answers each path as told,
// with a body and a status, a body that never ends, a length it never sends, or silence.
// Unknown paths get 404.

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <map>
#include <vector>

namespace korvel::testing {

class LoopbackHttpServer : public QTcpServer {
 public:
  enum class Kind { body, endless, announcedHuge, silent };
  struct Route {
    QByteArray status = "200 OK";
    QByteArray body;
    Kind kind = Kind::body;
    QByteArray headers;
  };

  LoopbackHttpServer() {
    listen(QHostAddress::LocalHost);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++closed; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
      }
    });
  }
  QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path); }

  std::map<QByteArray, Route> routes;
  int requests = 0;
  // The request target (path and query) of every request, in arrival order.
  std::vector<QByteArray> targets;
  // Connections that ended, by either side.
  int closed = 0;

 private:
  void answer(QTcpSocket* socket) {
    // The request so far lives on the socket, so a new socket at a freed address starts empty.
    const QByteArray seen = socket->property("request").toByteArray() + socket->readAll();
    socket->setProperty("request", seen);
    if (!seen.contains("\r\n\r\n") || socket->property("answered").toBool()) return;
    socket->setProperty("answered", true);
    ++requests;
    const QByteArray path = seen.split(' ').value(1);
    targets.push_back(path);
    const auto found = routes.find(path);
    const Route route = found == routes.end() ? Route{"404 Not Found", "no such thing"} : found->second;
    if (route.kind == Kind::silent) return;
    QByteArray head = "HTTP/1.1 " + route.status + "\r\nConnection: close\r\n" + route.headers;
    if (route.kind == Kind::body) head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    if (route.kind == Kind::announcedHuge) head += "Content-Length: 1000000000000\r\n";
    socket->write(head + "\r\n" + route.body);
    if (route.kind == Kind::endless) {
      // Writes on for as long as the client reads.
      connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() < 256 * 1024) socket->write(QByteArray(256 * 1024, 'x'));
      });
    } else if (route.kind == Kind::body) {
      socket->disconnectFromHost();
    }
  }
};

// A port on loopback on which nothing listens.
inline quint16 closedLoopbackPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  return probe.serverPort();
}

}  // namespace korvel::testing
