#pragma once

// Small servers on loopback for the HTTP tests: a forward proxy that answers itself, a server
// that answers late or never, a TLS server with a self-signed certificate, and a server that
// answers with raw bytes the way a broken or hostile server would.

#include <QByteArray>
#include <QList>
#include <QSslServer>
#include <QTcpServer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvel::testing {

// Answers each request head with "via proxy", also those that come through a tunnel it opened
// for CONNECT. With credentials set, a request or CONNECT without the matching
// Proxy-Authorization gets 407.
class FakeProxy {
 public:
  FakeProxy();
  quint16 port() const { return _server.serverPort(); }
  void requireCredentials(QByteArray user, QByteArray password);
  // The request lines it answered outside a tunnel, such as "CONNECT localhost:1234 HTTP/1.1".
  const std::vector<std::string>& requests() const { return _requests; }
  int refused() const { return _refused; }

 private:
  QTcpServer _server;
  std::optional<QByteArray> _expectedAuthorization;
  std::vector<std::string> _requests;
  int _refused = 0;
};

// A CONNECT proxy that really tunnels: each CONNECT opens a connection to its target and the bytes
// flow both ways, so TLS runs end to end through it.
class TunnelProxy {
 public:
  TunnelProxy();
  quint16 port() const { return _server.serverPort(); }
  // The CONNECT lines it served, such as "CONNECT localhost:1234 HTTP/1.1".
  const std::vector<std::string>& requests() const { return _requests; }
  // Called as each tunnel opens, just before the client hears that it did.
  void onTunnel(std::function<void()> callback) { _onTunnel = std::move(callback); }

 private:
  QTcpServer _server;
  std::vector<std::string> _requests;
  std::function<void()> _onTunnel;
};

// Accepts connections and answers each request only after `delay` (never without one).
class LateServer {
 public:
  explicit LateServer(std::optional<std::chrono::milliseconds> delay = std::nullopt);
  quint16 port() const { return _server.serverPort(); }
  int answered() const { return _answered; }

 private:
  QTcpServer _server;
  std::optional<std::chrono::milliseconds> _delay;
  int _answered = 0;
};

// HTTPS with a self-signed certificate for 127.0.0.1; answers "secret" to any request.
class SelfSignedTlsServer {
 public:
  SelfSignedTlsServer();
  quint16 port() const { return _server.serverPort(); }

 private:
  QSslServer _server;
};

// A raw answer: what is written once the request head has come, and what follows it.
struct RawAnswer {
  QByteArray head;
  // Then written again and again: as fast as the peer reads (an endless body), or once per
  // `every` (a slow drip). Either goes on until the peer closes.
  QByteArray repeat;
  std::optional<std::chrono::milliseconds> every;
  enum class End { close, abort, stayOpen };
  // After `head` when nothing repeats: a graceful close, a reset, or an open connection
  // (which then answers its next request the same way).
  End end = End::close;
};

// Hostile answers of a server, each the bytes of one response (see hostileAnswer).
enum class HostileKind {
  shortBody,         // 10 of the 1000 bytes announced, then a close
  shortGzipBody,     // half of a gzip body whose length is announced, then a close
  corruptGzip,       // "Content-Encoding: gzip" over bytes that are no gzip
  unendedGzip,       // half of a gzip body without a length, then a close
  closedMidBody,     // 5 of the 1000 bytes announced, then a reset (which may take the 5 along)
  closedBeforeAnswer,  // the request read, the connection closed without a word
  chunkSizeNoNumber,       // a chunk size line that is no hex number, at the start of the body
  chunkSizeNoNumberLater,  // the same after a good chunk
  chunkWithoutCrlf,        // a chunk's data followed by the next size line instead of CRLF
  chunkLongerThanSize,     // more data than the chunk's size says
  closedBeforeLastChunk,   // good chunks, then a close before the terminal chunk
  oversizedChunkSizeLine,  // a chunk size line with an extension of 10,000 bytes
  endlessChunks,     // 64 KiB chunks for ever, as fast as they are read
  endlessUnsized,    // no length, no chunks: bytes for ever until the close
  hugeLength,        // a 1 TiB Content-Length, then a drip
  overflowingLength,  // a Content-Length beyond 64 bits
  slowDrip,          // one byte every 20 ms of 1000 announced
  emptyBody,         // 200 with Content-Length 0
  redirectLoop,      // 302 to itself, for ever
};
RawAnswer hostileAnswer(HostileKind kind);

// gzip framing of `data`, for bodies sent with "Content-Encoding: gzip".
QByteArray gzipped(const QByteArray& data);

// Answers every request with its RawAnswer; counts the bytes it wrote.
class RawHttpServer {
 public:
  explicit RawHttpServer(RawAnswer answer);
  ~RawHttpServer();
  quint16 port() const { return _server.serverPort(); }
  QUrl url(const QString& path = QStringLiteral("/")) const;
  std::int64_t written() const { return _written; }
  // Bytes read from its peers, over all connections.
  std::int64_t received() const { return _received; }
  int requests() const { return _requests; }
  // The request heads it read, without their blank line.
  const std::vector<QByteArray>& heads() const { return _heads; }
  // Connections still open on the server's side.
  int open() const { return _open; }

 private:
  void _respond(QTcpSocket* socket);

  RawAnswer _script;
  QTcpServer _server;
  std::int64_t _written = 0;
  std::int64_t _received = 0;
  int _requests = 0;
  std::vector<QByteArray> _heads;
  int _open = 0;
};

// Sends an endless chunked body from a thread of its own, as fast as the peer's side takes it,
// whatever the event loop of the test does; counts what it sent. One connection at a time.
class FloodServer {
 public:
  FloodServer();
  ~FloodServer();
  FloodServer(const FloodServer&) = delete;
  FloodServer& operator=(const FloodServer&) = delete;
  QUrl url() const;
  std::int64_t sent() const { return _sent; }

 private:
  void _serve();

  int _fd = -1;
  quint16 _port = 0;
  std::atomic<std::int64_t> _sent = 0;
  std::atomic<bool> _stopping = false;
  std::thread _thread;
};

// Answers each request with `answer` from a thread of its own, whatever the event loop of the
// test does, then closes; counts the request heads it read whole. One connection at a time.
class ThreadedServer {
 public:
  explicit ThreadedServer(std::string answer);
  ~ThreadedServer();
  ThreadedServer(const ThreadedServer&) = delete;
  ThreadedServer& operator=(const ThreadedServer&) = delete;
  QUrl url() const;
  int requests() const { return _requests; }

 private:
  void _serve();

  std::string _answer;
  int _fd = -1;
  quint16 _port = 0;
  std::atomic<int> _requests = 0;
  std::atomic<bool> _stopping = false;
  std::thread _thread;
};

}  // namespace korvel::testing
