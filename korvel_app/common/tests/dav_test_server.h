#pragma once

// A WebDAV stand-in on loopback: it records every request whole (method, path, headers, and
// the body read by its content-length) and answers them with a scripted sequence of replies,
// 500 once the script has run out. Replies can be held back to let a later request overtake.

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

namespace korvel::testing {

class DavFakeServer {
 public:
  struct Reply {
    int status = 200;
    QByteArray reason = "OK";
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
  };
  struct Request {
    QByteArray method;
    QByteArray path;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // By case-insensitive name; nothing when absent.
    std::optional<QByteArray> header(const QByteArray& name) const {
      for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
      return std::nullopt;
    }
  };

  DavFakeServer() {
    _server.listen(QHostAddress::LocalHost);
    QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
      while (QTcpSocket* socket = _server.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { _read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }

  quint16 port() const { return _server.serverPort(); }
  QString url(const QString& path, const QString& host = QStringLiteral("127.0.0.1")) const {
    return QStringLiteral("http://%1:%2%3").arg(host).arg(port()).arg(path);
  }

  void script(std::vector<Reply> replies) {
    for (auto& reply : replies) _script.push_back(std::move(reply));
  }
  const std::vector<Request>& requests() const { return _requests; }

  // Requests wait unanswered until release().
  void hold() { _held = true; }
  void release() {
    _held = false;
    auto waiting = std::exchange(_waiting, {});
    for (const auto& socket : waiting)
      if (socket) _answer(socket);
  }

 private:
  void _read(QTcpSocket* socket) {
    QByteArray buffer = socket->property("davBuffer").toByteArray() + socket->readAll();
    for (;;) {
      const qsizetype end = buffer.indexOf("\r\n\r\n");
      if (end < 0) break;
      Request request;
      const QList<QByteArray> lines = buffer.left(end).split('\n');
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      request.method = first.value(0);
      request.path = first.value(1);
      qsizetype length = 0;
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = lines[i].left(colon).trimmed();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) length = value.toLongLong();
        request.headers.emplace_back(name, value);
      }
      if (buffer.size() < end + 4 + length) break;
      request.body = buffer.mid(end + 4, length);
      buffer.remove(0, end + 4 + length);
      _requests.push_back(std::move(request));
      if (_held) _waiting.emplace_back(socket);
      else _answer(socket);
    }
    socket->setProperty("davBuffer", buffer);
  }

  void _answer(QTcpSocket* socket) {
    Reply reply{.status = 500, .reason = "Script Ended"};
    if (!_script.empty()) {
      reply = std::move(_script.front());
      _script.pop_front();
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reply.reason + "\r\n";
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
    socket->write(head + "\r\n" + reply.body);
    // One exchange per connection keeps the record in the order the client sent.
    socket->disconnectFromHost();
  }

  QTcpServer _server;
  std::deque<Reply> _script;
  std::vector<Request> _requests;
  std::vector<QPointer<QTcpSocket>> _waiting;
  bool _held = false;
};

}  // namespace korvel::testing
