#pragma once

// One HTTP/1.1 exchange on a connection of its own ("Connection: close"): the request written as
// the socket takes it, the response read strictly as it arrives. A body whose framing is broken
// (a chunk size that is no number, chunk data not closed by CRLF, a close before the body's end)
// fails, never passing as a shorter body. The connection goes direct or through the CONNECT tunnel
// of an HTTP proxy, and carries TLS for https. Failures are HttpClientException.

#include <QByteArray>
#include <QNetworkProxy>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/http_client.h"

class QSslError;
class QSslSocket;
class QTcpSocket;

namespace korvel::http {

// A method or a field name: letters, digits and "!#$%&'*+-.^_`|~".
bool isHttpToken(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
// A header's value by case-insensitive name; repeated headers joined by ", ".
std::optional<std::string> headerValue(const Headers& headers, std::string_view name);

struct Http1Request {
  QByteArray method;
  QUrl url;
  // In the order they go out. Host comes from the URL unless given here; the body's length and
  // "Connection: close" are the exchange's own, and fields of those names given here are left out.
  std::vector<std::pair<QByteArray, QByteArray>> headers;
  QByteArray body;
  // NoProxy, an HttpProxy (tunnelled through with CONNECT) or a Socks5Proxy (the socket's own).
  QNetworkProxy proxy{QNetworkProxy::NoProxy};
  CertificatePolicy certificates = CertificatePolicy::verify;
  std::optional<std::chrono::milliseconds> connectTimeout;
  std::optional<std::chrono::milliseconds> sendTimeout;
  std::optional<std::chrono::milliseconds> receiveTimeout;
  // See HttpRequestOptions::beforeWrite.
  std::function<bool(const QUrl&)> beforeWrite;
};

struct Http1Head {
  int status = 0;
  std::string reason;
  Headers headers;
  // None: the body's end is its framing (chunked) or the close.
  std::optional<std::int64_t> contentLength;
};

// One exchange as its caller drives it, on the caller's thread or with its connection on the
// network thread.
class Http1Transfer : public QObject {
  Q_OBJECT

 public:
  // Called with the final response's head; answers whether its body is wanted (false: done here).
  using HeadHandler = std::function<bool(const Http1Head&)>;
  // Each piece of the body as it comes, framing removed.
  using BodyHandler = std::function<void(const char* data, qsizetype size)>;

  virtual void start() = 0;
  // Ends the exchange with no failure of its own; the caller knows why. Safe inside the handlers.
  virtual void abort() = 0;
  virtual bool isFinished() const = 0;
  // What ended it; null once it completed or was aborted.
  virtual std::exception_ptr failure() const = 0;

 signals:
  // Always from a turn of the event loop of its own, after the exchange finished.
  void finished();
};

class Http1Exchange : public Http1Transfer {
  Q_OBJECT

 public:
  Http1Exchange(Http1Request request, HeadHandler onHead, BodyHandler onBody);
  ~Http1Exchange() override;

  void start() override;
  void abort() override;
  bool isFinished() const override { return _finished; }
  std::exception_ptr failure() const override { return _failure; }

  // While paused nothing more is read: what comes waits in the socket's buffer, then in the peer.
  void setReadPaused(bool paused);
  // Gated, the exchange does not ask the request's beforeWrite: once its connection is open it
  // signals writeReady() and waits for proceed().
  void setWriteGated(bool gated) { _gated = gated; }
  // The answer to writeReady(): written, or refused (with what the check threw, if anything).
  void proceed(bool allowed, std::exception_ptr inner);

 signals:
  void writeReady();

 private:
  enum class State {
    connecting,
    handshake,
    statusLine,
    headers,
    body,
    chunkSize,
    chunkData,
    chunkEnd,
    trailers,
    untilClose,
    done
  };
  enum class Phase { connecting, sending, receiving };

  // The socket made and connecting.
  void _open();
  void _connected();
  void _startEncryption();
  void _startRequest();
  // Whether the request may go out now; when not, the exchange has failed.
  bool _mayWrite();
  void _writeMore();
  void _bytesWritten();
  void _readable();
  void _closed();
  void _socketError();
  void _hostNotFound(const std::string& text);
  void _sslErrors(const QList<QSslError>& errors);
  void _parse();
  bool _tunnelAnswered();
  // Until the proxy's tunnel is open, what comes is the proxy's.
  bool _atProxy() const { return _tunnelled && !_tunnelOpen; }
  bool _parseHead();
  bool _parseBody();
  bool _beginBody();
  std::optional<QByteArray> _line(qsizetype limit, bool chunked);
  void _deliver(qsizetype size);
  void _enter(Phase phase);
  void _arm();
  std::optional<std::chrono::milliseconds> _limit() const;
  void _malformed(const std::string& what);
  void _refuse(std::exception_ptr inner);
  void _finish(std::exception_ptr failure);

  Http1Request _request;
  HeadHandler _onHead;
  BodyHandler _onBody;
  std::unique_ptr<QTcpSocket> _socket;
  // The same socket when the exchange is https.
  QSslSocket* _tls = nullptr;
  bool _tunnelled = false;
  bool _tunnelOpen = false;
  QByteArray _head;
  qint64 _written = 0;
  bool _allWritten = false;
  QByteArray _buffer;
  qsizetype _pos = 0;
  State _state = State::connecting;
  Phase _phase = Phase::connecting;
  QTimer _phaseTimer;
  // The response so far: its head, and its body's bytes (framing excluded).
  Http1Head _response;
  std::int64_t _headBytes = 0;
  bool _anyResponse = false;
  std::int64_t _remaining = 0;
  std::int64_t _received = 0;
  std::int64_t _chunkSize = 0;
  QString _tlsProblems;
  bool _finished = false;
  std::exception_ptr _failure;
  bool _readPaused = false;
  bool _closedWhilePaused = false;
  bool _gated = false;
  bool _gateOpen = false;
};

// An exchange whose connection lives on the network thread, so that connecting, writing and
// reading go on while the caller's thread is busy (painting a frame, say). The request's
// beforeWrite and the handlers still run on the caller's thread, in order, as the pieces are
// handed over; past a quarter MiB handed over and not yet taken, the network side stops reading.
// The network side asks no certificate overrides: for requests that verify certificates only.
class Http1Relay : public Http1Transfer {
  Q_OBJECT

 public:
  Http1Relay(Http1Request request, HeadHandler onHead, BodyHandler onBody);
  ~Http1Relay() override;

  void start() override;
  void abort() override;
  bool isFinished() const override { return _finished; }
  std::exception_ptr failure() const override { return _failure; }

 protected:
  bool event(QEvent* event) override;

 private:
  struct Channel;
  static void takeBeforeFrames();
  bool _waiting() const;
  void _take();
  // False when it had ended already.
  bool _end(std::exception_ptr failure);

  std::shared_ptr<Channel> _channel;
  Http1Request _request;
  std::function<bool(const QUrl&)> _beforeWrite;
  QUrl _url;
  HeadHandler _onHead;
  BodyHandler _onBody;
  bool _finished = false;
  std::exception_ptr _failure;
};

}  // namespace korvel::http
