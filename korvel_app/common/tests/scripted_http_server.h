#pragma once

// An HTTP server on loopback for download tests, written on a bare socket so that it can do
// what a well-behaved server would not: repeat a header, or close the connection in the
// middle of the body. Each path answers with the reply set for it (404 otherwise); replies can
// be held back to see how many requests are in flight at once.

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::testing {

class ScriptedHttpServer {
 public:
  struct Reply {
    int status = 200;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Closes the connection after this many bytes of the body, the whole length announced.
    std::optional<qsizetype> cutAfter;
  };

  ScriptedHttpServer() {
    _server.listen(QHostAddress::LocalHost);
    QObject::connect(&_server, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { _onRead(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  quint16 port() const { return _server.serverPort(); }
  std::string url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path).toStdString();
  }

  void serve(const QString& path, Reply reply) { _replies[path] = std::move(reply); }

  // Requests wait unanswered (in flight) until release().
  void hold() { _held = true; }
  void release() {
    _held = false;
    auto waiting = std::exchange(_waiting, {});
    for (auto& [socket, path] : waiting)
      if (socket) _answer(socket, path);
  }

  int inFlight() const { return _inFlight; }
  int maxInFlight() const { return _maxInFlight; }
  const std::vector<QString>& requested() const { return _requested; }

 private:
  void _onRead(QTcpSocket* socket) {
    QByteArray& buffer = _buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return;
    const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
    _buffers.erase(socket);
    _requested.push_back(path);
    ++_inFlight;
    _maxInFlight = std::max(_maxInFlight, _inFlight);
    if (_held) {
      _waiting.emplace_back(socket, path);
      return;
    }
    _answer(socket, path);
  }

  void _answer(QTcpSocket* socket, const QString& path) {
    --_inFlight;
    const auto found = _replies.find(path);
    const Reply reply = found == _replies.end() ? Reply{.status = 404, .body = "not found"} : found->second;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + (reply.status == 200 ? " OK" : " Not Found") +
                      "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    socket->write(head);
    if (reply.cutAfter) {
      socket->write(reply.body.left(*reply.cutAfter));
      socket->flush();
      socket->abort();
      return;
    }
    socket->write(reply.body);
    socket->disconnectFromHost();
  }

  QTcpServer _server;
  std::map<QString, Reply> _replies;
  std::map<QTcpSocket*, QByteArray> _buffers;
  std::vector<std::pair<QPointer<QTcpSocket>, QString>> _waiting;
  std::vector<QString> _requested;
  bool _held = false;
  int _inFlight = 0;
  int _maxInFlight = 0;
};

}  // namespace korvel::testing
