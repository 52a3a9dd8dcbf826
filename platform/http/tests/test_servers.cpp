#include "platform/http/tests/test_servers.h"

#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include "platform/http/tests/self_signed.h"

namespace korvel::testing {
namespace {

QByteArray response(int status, const QByteArray& reason, const QByteArray& body, const QByteArray& extra = {}) {
  return "HTTP/1.1 " + QByteArray::number(status) + " " + reason + "\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// Calls `onHead` with each complete request head that arrives on `socket`; counts the bytes
// read into `received` when given.
template <class F>
void readHeads(QTcpSocket* socket, F onHead, std::int64_t* received = nullptr) {
  auto buffer = std::make_shared<QByteArray>();
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer, onHead, received] {
    const QByteArray bytes = socket->readAll();
    if (received) *received += bytes.size();
    buffer->append(bytes);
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
      auto tunnelled = std::make_shared<bool>(false);
      readHeads(socket, [this, socket, tunnelled](const QByteArray& head) {
        if (*tunnelled) {
          socket->write(response(200, "OK", "via proxy"));
          return;
        }
        if (_expectedAuthorization && headerOf(head, "Proxy-Authorization") != *_expectedAuthorization) {
          ++_refused;
          socket->write(response(407, "Proxy Authentication Required", {},
                                 "Proxy-Authenticate: Basic realm=\"test\"\r\n"));
          return;
        }
        _requests.push_back(head.left(head.indexOf('\r')).toStdString());
        if (head.startsWith("CONNECT ")) {
          *tunnelled = true;
          socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
          return;
        }
        socket->write(response(200, "OK", "via proxy"));
      });
    }
  });
}

TunnelProxy::TunnelProxy() {
  _server.listen(QHostAddress::LocalHost);
  QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
    while (QTcpSocket* client = _server.nextPendingConnection()) {
      auto buffer = std::make_shared<QByteArray>();
      QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
      QObject::connect(client, &QTcpSocket::readyRead, client, [this, client, buffer] {
        buffer->append(client->readAll());
        const qsizetype end = buffer->indexOf("\r\n\r\n");
        if (end < 0) return;
        QObject::disconnect(client, &QTcpSocket::readyRead, client, nullptr);
        const QByteArray line = buffer->left(buffer->indexOf('\r'));
        _requests.push_back(line.toStdString());
        const QByteArray target = line.split(' ').value(1);
        const qsizetype colon = target.lastIndexOf(':');
        auto* upstream = new QTcpSocket(client);
        const QByteArray rest = buffer->mid(end + 4);
        QObject::connect(upstream, &QTcpSocket::connected, client, [this, client, upstream, rest] {
          if (_onTunnel) _onTunnel();
          client->write("HTTP/1.1 200 Connection established\r\n\r\n");
          if (!rest.isEmpty()) upstream->write(rest);
          QObject::connect(client, &QTcpSocket::readyRead, upstream,
                           [client, upstream] { upstream->write(client->readAll()); });
        });
        QObject::connect(upstream, &QTcpSocket::readyRead, client,
                         [client, upstream] { client->write(upstream->readAll()); });
        QObject::connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
        QObject::connect(upstream, &QTcpSocket::errorOccurred, client, [client] { client->disconnectFromHost(); });
        upstream->connectToHost(QString::fromLatin1(target.left(colon)).remove('[').remove(']'),
                                target.mid(colon + 1).toUShort());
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
  _server.setSslConfiguration(selfSignedServerConfiguration());
  _server.listen(QHostAddress::LocalHost);
  QObject::connect(&_server, &QTcpServer::pendingConnectionAvailable, &_server, [this] {
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
      readHeads(socket, [socket](const QByteArray&) { socket->write(response(200, "OK", "secret")); });
    }
  });
}

QByteArray gzipped(const QByteArray& data) {
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY);  // 31: gzip framing
  QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(data.size())) + 32), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(static_cast<qsizetype>(stream.total_out));
  deflateEnd(&stream);
  return out;
}

RawAnswer hostileAnswer(HostileKind kind) {
  using End = RawAnswer::End;
  const QByteArray ok = "HTTP/1.1 200 OK\r\n";
  const QByteArray chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'c') + "\r\n";
  const QByteArray gzipBody = gzipped(QByteArray(20'000, 'g') + QByteArray::number(0x5eed, 2).repeated(500));
  switch (kind) {
    case HostileKind::shortBody:
      return {.head = ok + "Content-Length: 1000\r\n\r\n" + QByteArray(10, 's')};
    case HostileKind::shortGzipBody:
      return {.head = ok + "Content-Encoding: gzip\r\nContent-Length: " + QByteArray::number(gzipBody.size()) +
                      "\r\n\r\n" + gzipBody.left(gzipBody.size() / 2)};
    case HostileKind::unendedGzip:
      return {.head = ok + "Content-Encoding: gzip\r\nConnection: close\r\n\r\n" + gzipBody.left(gzipBody.size() / 2)};
    case HostileKind::corruptGzip:
      return {.head = ok + "Content-Encoding: gzip\r\nContent-Length: 24\r\n\r\n" + "\x1f\x8b this is no gzip body"};
    case HostileKind::closedMidBody:
      return {.head = ok + "Content-Length: 1000\r\n\r\nhello", .end = End::abort};
    case HostileKind::closedBeforeAnswer:
      return {.head = {}, .end = End::abort};
    case HostileKind::chunkSizeNoNumber:
      return {.head = chunked + "zz\r\nhello\r\n0\r\n\r\n"};
    case HostileKind::chunkSizeNoNumberLater:
      return {.head = chunked + "5\r\nhello\r\nnext\r\nhello\r\n0\r\n\r\n"};
    case HostileKind::chunkWithoutCrlf:
      return {.head = chunked + "5\r\nhello5\r\nhello\r\n0\r\n\r\n"};
    case HostileKind::chunkLongerThanSize:
      return {.head = chunked + "5\r\nhello, world\r\n0\r\n\r\n"};
    case HostileKind::closedBeforeLastChunk:
      return {.head = chunked + "5\r\nhello\r\n6\r\n world\r\n"};
    case HostileKind::oversizedChunkSizeLine:
      return {.head = chunked + "5;x=" + QByteArray(10'000, 'x') + "\r\nhello\r\n0\r\n\r\n"};
    case HostileKind::endlessChunks:
      return {.head = chunked, .repeat = chunk};
    case HostileKind::endlessUnsized:
      return {.head = ok + "Connection: close\r\n\r\n", .repeat = QByteArray(0x10000, 'u')};
    case HostileKind::hugeLength:
      return {.head = ok + "Content-Length: 1099511627776\r\n\r\n", .repeat = "h", .every = std::chrono::milliseconds(20)};
    case HostileKind::overflowingLength:
      return {.head = ok + "Content-Length: 99999999999999999999999\r\n\r\n", .repeat = "o",
              .every = std::chrono::milliseconds(20)};
    case HostileKind::slowDrip:
      return {.head = ok + "Content-Length: 1000\r\n\r\n", .repeat = "d", .every = std::chrono::milliseconds(20)};
    case HostileKind::emptyBody:
      return {.head = ok + "Content-Length: 0\r\n\r\n", .end = End::stayOpen};
    case HostileKind::redirectLoop:
      return {.head = "HTTP/1.1 302 Found\r\nLocation: /loop\r\nContent-Length: 0\r\n\r\n", .end = End::stayOpen};
  }
  return {};
}

RawHttpServer::RawHttpServer(RawAnswer answer) : _script(std::move(answer)) {
  _server.listen(QHostAddress::LocalHost);
  QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
    while (QTcpSocket* socket = _server.nextPendingConnection()) {
      ++_open;
      QObject::connect(socket, &QObject::destroyed, &_server, [this] { --_open; });
      readHeads(
          socket,
          [this, socket](const QByteArray& head) {
            _heads.push_back(head);
            _respond(socket);
          },
          &_received);
    }
  });
}

RawHttpServer::~RawHttpServer() {
  // Closed here, while what their signals reach still exists.
  for (QTcpSocket* socket : _server.findChildren<QTcpSocket*>()) {
    socket->disconnect();
    delete socket;
  }
}

QUrl RawHttpServer::url(const QString& path) const {
  return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void RawHttpServer::_respond(QTcpSocket* socket) {
  ++_requests;
  const auto write = [this, socket](const QByteArray& bytes) {
    if (socket->state() != QAbstractSocket::ConnectedState) return;
    const qint64 n = socket->write(bytes);
    if (n > 0) _written += n;
  };
  write(_script.head);
  if (!_script.repeat.isEmpty()) {
    if (_script.every) {
      auto* timer = new QTimer(socket);
      QObject::connect(timer, &QTimer::timeout, socket, [write, repeat = _script.repeat] { write(repeat); });
      timer->start(*_script.every);
      return;
    }
    // Kept a few writes ahead of the peer, so the server's own buffer stays small.
    const auto refill = [socket, write, repeat = _script.repeat] {
      while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * repeat.size()) {
        write(repeat);
      }
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
    refill();
    return;
  }
  switch (_script.end) {
    case RawAnswer::End::close: socket->disconnectFromHost(); break;
    case RawAnswer::End::abort:
      socket->flush();
      socket->abort();
      break;
    case RawAnswer::End::stayOpen: break;
  }
}

namespace {

// A listening socket on a free port of loopback.
int listenOnLoopback(quint16& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, 8);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

FloodServer::FloodServer() {
  _fd = listenOnLoopback(_port);
  _thread = std::thread([this] { _serve(); });
}

FloodServer::~FloodServer() {
  _stopping = true;
  ::shutdown(_fd, SHUT_RDWR);
  ::close(_fd);
  _thread.join();
}

QUrl FloodServer::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/flood").arg(_port)); }

void FloodServer::_serve() {
  const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::string chunk = "10000\r\n" + std::string(0x10000, 'f') + "\r\n";
  while (!_stopping) {
    const int client = ::accept(_fd, nullptr, nullptr);
    if (client < 0) continue;
    // The request head is not read: the answer does not depend on it.
    bool open = ::send(client, head.data(), head.size(), MSG_NOSIGNAL) > 0;
    while (open && !_stopping) {
      const ssize_t n = ::send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      _sent += n;
    }
    ::close(client);
  }
}

ThreadedServer::ThreadedServer(std::string answer) : _answer(std::move(answer)) {
  _fd = listenOnLoopback(_port);
  _thread = std::thread([this] { _serve(); });
}

ThreadedServer::~ThreadedServer() {
  _stopping = true;
  ::shutdown(_fd, SHUT_RDWR);
  ::close(_fd);
  _thread.join();
}

QUrl ThreadedServer::url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/threaded").arg(_port)); }

void ThreadedServer::_serve() {
  while (!_stopping) {
    const int client = ::accept(_fd, nullptr, nullptr);
    if (client < 0) continue;
    std::string head;
    char piece[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::recv(client, piece, sizeof piece, 0);
      if (n <= 0) break;
      head.append(piece, static_cast<std::size_t>(n));
    }
    if (head.find("\r\n\r\n") != std::string::npos) {
      ++_requests;
      ::send(client, _answer.data(), _answer.size(), MSG_NOSIGNAL);
    }
    ::close(client);
  }
}

}  // namespace korvel::testing
