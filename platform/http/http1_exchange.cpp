#include "platform/http/http1_exchange.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHostAddress>
#include <QHostInfo>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <deque>
#include <mutex>

#include "platform/async/before_frame.h"
#include "platform/async/microtask.h"
#include "platform/base/describe_error.h"
#include "platform/base/log.h"
#include "platform/http/http_error.h"
#include "platform/http/redacted_url.h"

namespace korvel::http {
namespace {

using Type = HttpClientErrorType;

// What the socket holds of a response not read yet. Past it the socket is not read, so a body
// that comes faster than it is taken waits in the peer instead of in memory.
constexpr qint64 kReadBufferBytes = 256 * 1024;
constexpr qint64 kReadPieceBytes = 64 * 1024;
// The request goes out a piece at a time, so a large body is not copied whole into the socket.
constexpr qint64 kWritePieceBytes = 64 * 1024;
constexpr qint64 kWriteAheadBytes = 256 * 1024;
constexpr qsizetype kMaxHeadLineBytes = 64 * 1024;
constexpr std::int64_t kMaxHeadBytes = 256 * 1024;
constexpr qsizetype kMaxChunkSizeLineBytes = 4096;
// 15 hex digits stay far below the int64 range.
constexpr int kMaxChunkSizeDigits = 15;

std::string_view trimmedView(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A line of the peer's as it may be shown: bounded, and nothing unprintable.
std::string shown(std::string_view text) {
  std::string out;
  for (const char c : text.substr(0, 64)) out += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
  if (text.size() > 64) out += "...";
  return out;
}

std::string phaseTimeoutMessage(Type type, std::chrono::milliseconds limit) {
  const std::string ms = std::to_string(limit.count()) + " ms";
  switch (type) {
    case Type::connectionTimeout: return "No connection within " + ms;
    case Type::sendTimeout: return "The request could not be sent for " + ms;
    default: return "Nothing received for " + ms;
  }
}

bool bodiless(const QByteArray& method, int status) { return method == "HEAD" || status == 204 || status == 304; }

QByteArray originForm(const QUrl& url) {
  QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
  if (target.isEmpty()) target = "/";
  if (url.hasQuery()) target += "?" + url.query(QUrl::FullyEncoded).toLatin1();
  return target;
}

int defaultPort(const QUrl& url) { return url.scheme() == "https" ? 443 : 80; }

QByteArray authorityOf(const QUrl& url, bool withDefaultPort) {
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':')) host = "[" + host + "]";
  const int port = url.port(defaultPort(url));
  return withDefaultPort || port != defaultPort(url) ? host + ":" + QByteArray::number(port) : host;
}

}  // namespace

bool isHttpToken(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

std::optional<std::string> headerValue(const Headers& headers, std::string_view name) {
  std::optional<std::string> value;
  for (const auto& [key, text] : headers) {
    if (!equalsIgnoringCase(key, name)) continue;
    value = value ? *value + ", " + text : text;
  }
  return value;
}

Http1Exchange::Http1Exchange(Http1Request request, HeadHandler onHead, BodyHandler onBody)
    : _request(std::move(request)), _onHead(std::move(onHead)), _onBody(std::move(onBody)) {
  _phaseTimer.setSingleShot(true);
  connect(&_phaseTimer, &QTimer::timeout, this, [this] {
    static constexpr Type kTypes[] = {Type::connectionTimeout, Type::sendTimeout, Type::receiveTimeout};
    const auto index = static_cast<std::size_t>(_phase);
    const std::chrono::milliseconds limit = *_limit();
    _finish(std::make_exception_ptr(HttpClientException({.type = kTypes[index],
                                                         .message = phaseTimeoutMessage(kTypes[index], limit),
                                                         .url = redactedUrl(_request.url),
                                                         .timeout = limit})));
  });
}

Http1Exchange::~Http1Exchange() {
  if (_socket) {
    _socket->disconnect(this);
    _socket->abort();
  }
}

void Http1Exchange::start() {
  const QUrl& url = _request.url;
  const QString scheme = url.scheme();
  if (scheme != "http" && scheme != "https") {
    const std::string message = "Protocol \"" + shown(scheme.toStdString()) + "\" is unknown";
    _finish(std::make_exception_ptr(HttpClientException({.type = Type::connectionError,
                                                         .message = message,
                                                         .inner = std::make_exception_ptr(HttpProtocolError(message)),
                                                         .url = redactedUrl(url)})));
    return;
  }
  if (url.host().isEmpty()) {
    _finish(std::make_exception_ptr(
        HttpClientException({.type = Type::unknown, .message = "The address has no host", .url = redactedUrl(url)})));
    return;
  }
  _tunnelled = _request.proxy.type() == QNetworkProxy::HttpProxy;
  _arm();
  // An https socket starts the TLS backend (OpenSSL, its tables and configuration) when made: a
  // direct connection to a name that does not resolve fails first, with no TLS started for it.
  // The socket's own lookup then finds the answer in Qt's host cache.
  if (scheme == "https" && _request.proxy.type() == QNetworkProxy::NoProxy && QHostAddress(url.host()).isNull()) {
    QHostInfo::lookupHost(url.host(), this, [this](const QHostInfo& info) {
      if (_finished) return;
      if (info.error() != QHostInfo::NoError) {
        _hostNotFound(info.errorString().toStdString());
        return;
      }
      _open();
    });
    return;
  }
  _open();
}

void Http1Exchange::_open() {
  const QUrl& url = _request.url;
  if (url.scheme() == "https") {
    auto tls = std::make_unique<QSslSocket>();
    _tls = tls.get();
    connect(_tls, &QSslSocket::encrypted, this, [this] { _startRequest(); });
    connect(_tls, &QSslSocket::sslErrors, this, &Http1Exchange::_sslErrors);
    _socket = std::move(tls);
  } else {
    _socket = std::make_unique<QTcpSocket>();
  }
  _socket->setReadBufferSize(kReadBufferBytes);
  // Decided here alone: never Qt's application proxy, which our overrides install for others.
  _socket->setProxy(_request.proxy.type() == QNetworkProxy::Socks5Proxy ? _request.proxy
                                                                        : QNetworkProxy(QNetworkProxy::NoProxy));
  connect(_socket.get(), &QAbstractSocket::connected, this, &Http1Exchange::_connected);
  connect(_socket.get(), &QIODevice::bytesWritten, this, &Http1Exchange::_bytesWritten);
  connect(_socket.get(), &QIODevice::readyRead, this, &Http1Exchange::_readable);
  connect(_socket.get(), &QAbstractSocket::errorOccurred, this, &Http1Exchange::_socketError);
  connect(_socket.get(), &QAbstractSocket::disconnected, this, &Http1Exchange::_closed);
  if (_tunnelled)
    _socket->connectToHost(_request.proxy.hostName(), _request.proxy.port());
  else
    _socket->connectToHost(url.host(), static_cast<quint16>(url.port(defaultPort(url))));
}

void Http1Exchange::abort() { _finish(nullptr); }

void Http1Exchange::_connected() {
  if (_finished) return;
  if (_tunnelled) {
    const QByteArray target = authorityOf(_request.url, true);
    QByteArray connectHead = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
    if (!_request.proxy.user().isEmpty()) {
      const QByteArray credentials = (_request.proxy.user() + ":" + _request.proxy.password()).toUtf8();
      connectHead += "Proxy-Authorization: Basic " + credentials.toBase64() + "\r\n";
    }
    _state = State::statusLine;
    _socket->write(connectHead + "\r\n");
    return;
  }
  if (_tls) {
    _startEncryption();
    return;
  }
  _startRequest();
}

// Through a tunnel too, the name checked and sent (SNI) is the origin's.
void Http1Exchange::_startEncryption() {
  _state = State::handshake;
  _tls->setPeerVerifyName(_request.url.host());
  _tls->startClientEncryption();
}

bool Http1Exchange::_mayWrite() {
  if (!_request.beforeWrite) return true;
  std::exception_ptr inner;
  bool allowed = false;
  try {
    allowed = _request.beforeWrite(_request.url);
  } catch (...) {
    inner = std::current_exception();
  }
  // The check may have ended the exchange itself, by a cancellation.
  if (_finished) return false;
  if (allowed) return true;
  _refuse(inner);
  return false;
}

void Http1Exchange::_refuse(std::exception_ptr inner) {
  _finish(std::make_exception_ptr(HttpClientException({.type = Type::cancel,
                                                       .message = "Request became invalid before transport dispatch",
                                                       .inner = inner,
                                                       .url = redactedUrl(_request.url)})));
}

void Http1Exchange::proceed(bool allowed, std::exception_ptr inner) {
  if (_finished || !_gated || _gateOpen) return;
  if (!allowed) {
    _refuse(inner);
    return;
  }
  _gateOpen = true;
  _startRequest();
}

void Http1Exchange::_startRequest() {
  if (_finished) return;
  if (_gated && !_gateOpen) {
    // What comes from here on is the origin's answer.
    _state = State::statusLine;
    emit writeReady();
    return;
  }
  if (!_gated && !_mayWrite()) return;
  const Http1Request& r = _request;
  QByteArray head = r.method + " " + originForm(r.url) + " HTTP/1.1\r\n";
  const auto given = [&](std::string_view name) {
    return std::any_of(r.headers.begin(), r.headers.end(),
                       [&](const auto& field) { return equalsIgnoringCase(field.first.toStdString(), name); });
  };
  if (!given("host")) head += "Host: " + authorityOf(r.url, false) + "\r\n";
  for (const auto& [name, value] : r.headers) {
    const std::string lower = lowered(name.toStdString());
    if (lower == "content-length" || lower == "transfer-encoding" || lower == "connection") continue;
    head += name + ": " + value + "\r\n";
  }
  if (!r.body.isEmpty() || r.method == "POST" || r.method == "PUT") {
    head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
  }
  head += "Connection: close\r\n\r\n";
  _head = std::move(head);
  // Gated, what came while the check ran is already the answer, read as such.
  if (!_gated) _state = State::statusLine;
  _enter(Phase::sending);
  _writeMore();
}

void Http1Exchange::_writeMore() {
  const qint64 total = _head.size() + _request.body.size();
  while (!_finished && _written < total && _socket->bytesToWrite() < kWriteAheadBytes) {
    const bool inHead = _written < _head.size();
    const QByteArray& source = inHead ? _head : _request.body;
    const qint64 offset = inHead ? _written : _written - _head.size();
    const qint64 size = std::min(kWritePieceBytes, source.size() - offset);
    const qint64 n = _socket->write(source.constData() + offset, size);
    if (n <= 0) return;  // the socket's own error follows
    _written += n;
  }
  if (_written == total) _allWritten = true;
}

void Http1Exchange::_bytesWritten() {
  if (_finished || _atProxy() || _state == State::handshake || _state == State::connecting) return;
  if (_phase == Phase::sending) _arm();
  _writeMore();
  if (_allWritten && _socket->bytesToWrite() == 0) _enter(Phase::receiving);
}

void Http1Exchange::setReadPaused(bool paused) {
  if (_readPaused == paused) return;
  _readPaused = paused;
  if (_finished) return;
  _arm();
  if (paused || !_socket) return;
  if (_pos < _buffer.size()) _parse();
  if (!_finished) _readable();
  if (!_finished && _closedWhilePaused) _closed();
}

void Http1Exchange::_readable() {
  while (!_finished && !_readPaused && _socket->bytesAvailable() > 0) {
    const QByteArray piece = _socket->read(kReadPieceBytes);
    if (piece.isEmpty()) break;
    // An answer ends sending, even one that comes before the whole body went out.
    if (!_atProxy()) {
      _enter(Phase::receiving);
      _anyResponse = true;
    }
    _buffer.append(piece);
    _parse();
  }
}

void Http1Exchange::_closed() {
  if (_finished) return;
  if (_readPaused) {
    // What the socket still holds (no more than its buffer) waits for the resume, the close too.
    while (_socket->isOpen() && _socket->bytesAvailable() > 0) {
      const QByteArray piece = _socket->read(kReadPieceBytes);
      if (piece.isEmpty()) break;
      _anyResponse = _anyResponse || !_atProxy();
      _buffer.append(piece);
    }
    _closedWhilePaused = true;
    return;
  }
  if (_socket->isOpen()) _readable();
  if (_finished) return;
  switch (_state) {
    case State::untilClose: _finish(nullptr); return;
    case State::body:
    case State::chunkSize:
    case State::chunkData:
    case State::chunkEnd:
    case State::trailers: {
      const std::string of = _state == State::body ? std::to_string(_received) + " of " +
                                                         std::to_string(*_response.contentLength) + " bytes"
                                                   : std::to_string(_received) + " bytes";
      const std::string before = _state == State::body       ? std::string()
                                 : _state == State::trailers ? ", within its trailer"
                                                             : ", before its last chunk";
      _finish(std::make_exception_ptr(
          HttpClientException({.type = Type::connectionError,
                               .message = "The connection closed after " + of + " of the body" + before,
                               .inner = std::make_exception_ptr(SocketError("Connection closed")),
                               .url = redactedUrl(_request.url)})));
      return;
    }
    default: {
      const std::string message = _atProxy() ? "Connection closed by the proxy before its tunnel was open"
                                  : _anyResponse && _state != State::handshake
                                      ? "Connection closed within the response's head"
                                      : "Connection closed before a response";
      _finish(std::make_exception_ptr(HttpClientException({.type = Type::connectionError,
                                                           .message = message,
                                                           .inner = std::make_exception_ptr(SocketError(message)),
                                                           .url = redactedUrl(_request.url)})));
    }
  }
}

void Http1Exchange::_socketError() {
  if (_finished) return;
  const QAbstractSocket::SocketError error = _socket->error();
  if (error == QAbstractSocket::RemoteHostClosedError) {
    _closed();
    return;
  }
  const bool atProxy = _atProxy();
  const std::string text = _socket->errorString().toStdString();
  std::exception_ptr inner;
  std::string message;
  if (error == QAbstractSocket::HostNotFoundError && !atProxy) {
    _hostNotFound(text);
    return;
  }
  if (error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError ||
      error == QAbstractSocket::SslInvalidUserDataError) {
    message = "TLS handshake failed: " + (_tlsProblems.isEmpty() ? text : _tlsProblems.toStdString());
    inner = std::make_exception_ptr(TlsError(message));
  } else {
    message = atProxy ? "The proxy " + _request.proxy.hostName().toStdString() + ":" +
                            std::to_string(_request.proxy.port()) + " could not be reached: " + text
                      : text;
    inner = std::make_exception_ptr(SocketError(message));
  }
  _finish(std::make_exception_ptr(HttpClientException(
      {.type = Type::connectionError, .message = message, .inner = inner, .url = redactedUrl(_request.url)})));
}

void Http1Exchange::_hostNotFound(const std::string& text) {
  const std::string message = "Failed host lookup: '" + _request.url.host().toStdString() + "' (" + text + ")";
  _finish(std::make_exception_ptr(HttpClientException({.type = Type::connectionError,
                                                       .message = message,
                                                       .inner = std::make_exception_ptr(SocketError(message)),
                                                       .url = redactedUrl(_request.url)})));
}

void Http1Exchange::_sslErrors(const QList<QSslError>& errors) {
  QStringList texts;
  for (const QSslError& error : errors) texts << error.errorString();
  _tlsProblems = texts.join("; ");
  if (_request.certificates != CertificatePolicy::askOverrides || errors.isEmpty()) return;
  const auto overrides = httpOverrides();
  if (!overrides) return;
  QSslCertificate certificate = errors.first().certificate();
  if (certificate.isNull()) certificate = _tls->peerCertificate();
  try {
    if (overrides->acceptUntrustedCertificate(certificate, _request.url.host(), _request.url.port(443))) {
      _tls->ignoreSslErrors(errors);
    }
  } catch (...) {
    // Refused: an answer that could not be had is no acceptance.
    platformLog(LogSeverity::warning, "certificate decision failed: " + describeError(std::current_exception()));
  }
}

// ---- reading ----

void Http1Exchange::_parse() {
  bool progressed = true;
  while (progressed && !_finished) {
    switch (_state) {
      case State::statusLine:
      case State::headers: progressed = _parseHead(); break;
      case State::done: progressed = false; break;
      default: progressed = _parseBody(); break;
    }
  }
  if (_finished) return;
  _buffer.remove(0, _pos);
  _pos = 0;
}

// The next line of the buffer, without its end; none while it is incomplete. Chunk framing takes
// CRLF alone; the head also takes a bare LF, as most clients do.
std::optional<QByteArray> Http1Exchange::_line(qsizetype limit, bool chunked) {
  const qsizetype end = _buffer.indexOf('\n', _pos);
  if (end < 0) {
    if (_buffer.size() - _pos > limit) {
      _malformed(chunked ? "a chunk size line is longer than " + std::to_string(limit) + " bytes"
                         : "a line of the head is longer than " + std::to_string(limit) + " bytes");
    }
    return std::nullopt;
  }
  qsizetype length = end - _pos;
  const bool crlf = length > 0 && _buffer[end - 1] == '\r';
  if (crlf) --length;
  if (length > limit) {
    _malformed(chunked ? "a chunk size line is longer than " + std::to_string(limit) + " bytes"
                       : "a line of the head is longer than " + std::to_string(limit) + " bytes");
    return std::nullopt;
  }
  QByteArray line = _buffer.mid(_pos, length);
  if (chunked && !crlf) {
    _malformed("the chunk size line \"" + shown(line.toStdString()) + "\" does not end with CRLF");
    return std::nullopt;
  }
  _pos = end + 1;
  return line;
}

// The proxy's answer to CONNECT has been read: past a 2xx the connection is the origin's.
bool Http1Exchange::_tunnelAnswered() {
  const int status = _response.status;
  if (status > 299) {
    const std::string message = "The proxy refused the tunnel: HTTP " + std::to_string(status) +
                                (_response.reason.empty() ? std::string() : " " + shown(_response.reason));
    _finish(std::make_exception_ptr(HttpClientException(
        {.type = Type::badResponse, .message = message, .status = status, .url = redactedUrl(_request.url)})));
    return false;
  }
  _tunnelOpen = true;
  _response = {};
  _headBytes = 0;
  if (_tls) {
    // Nothing may come before the origin's side of the handshake.
    if (_buffer.size() > _pos || _socket->bytesAvailable() > 0) {
      _malformed("the proxy sent bytes after its answer");
      return false;
    }
    _buffer.clear();
    _pos = 0;
    _startEncryption();
    return false;
  }
  _startRequest();
  return true;
}

bool Http1Exchange::_parseHead() {
  const auto line = _line(kMaxHeadLineBytes, false);
  if (!line) return false;
  _headBytes += line->size() + 2;
  if (_headBytes > kMaxHeadBytes) {
    _malformed(std::string(_atProxy() ? "the proxy's answer" : "the response's head") + " is longer than " +
               std::to_string(kMaxHeadBytes) + " bytes");
    return false;
  }
  const std::string_view text(line->constData(), static_cast<std::size_t>(line->size()));
  if (_state == State::statusLine) {
    // "HTTP/1.x 200 Reason"; the reason may be empty.
    int status = 0;
    const bool versionOk = text.size() >= 12 && text.starts_with("HTTP/1.") &&
                           std::isdigit(static_cast<unsigned char>(text[7])) && text[8] == ' ';
    const auto [end, error] = versionOk ? std::from_chars(text.data() + 9, text.data() + 12, status)
                                        : std::from_chars_result{text.data(), std::errc::invalid_argument};
    if (!versionOk || error != std::errc() || end != text.data() + 12 || status < 100 ||
        (text.size() > 12 && text[12] != ' ')) {
      _malformed("the status line \"" + shown(text) + "\" is no HTTP/1 status line");
      return false;
    }
    _response = Http1Head{.status = status, .reason = std::string(text.size() > 13 ? text.substr(13) : "")};
    _state = State::headers;
    return true;
  }
  if (!text.empty()) {
    if (text.front() == ' ' || text.front() == '\t') {
      // A value folded onto the next line is one value.
      if (_response.headers.empty()) {
        _malformed("the head starts with a folded line");
        return false;
      }
      _response.headers.back().second += " " + std::string(trimmedView(text));
      return true;
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || !isHttpToken(text.substr(0, colon))) {
      _malformed("the header line \"" + shown(text) + "\" is malformed");
      return false;
    }
    _response.headers.emplace_back(std::string(text.substr(0, colon)),
                                   std::string(trimmedView(text.substr(colon + 1))));
    return true;
  }
  // The end of a head. Interim answers (100 Continue, 103 Early Hints) are passed over.
  if (_response.status < 200) {
    _state = State::statusLine;
    return true;
  }
  return _atProxy() ? _tunnelAnswered() : _beginBody();
}

bool Http1Exchange::_beginBody() {
  const auto fail = [this](std::string message) {
    _finish(std::make_exception_ptr(
        HttpClientException({.type = Type::unknown, .message = std::move(message), .url = redactedUrl(_request.url)})));
    return false;
  };
  bool chunked = false;
  std::optional<std::string> length;
  for (const auto& [name, value] : _response.headers) {
    if (equalsIgnoringCase(name, "transfer-encoding")) {
      std::string_view rest = value;
      while (!rest.empty()) {
        const auto comma = rest.find(',');
        const std::string coding = lowered(trimmedView(rest.substr(0, comma)));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        if (coding.empty() || coding == "identity") continue;
        if (coding != "chunked" || chunked)
          return fail("The response's transfer coding is not supported: " + shown(value));
        chunked = true;
      }
    } else if (equalsIgnoringCase(name, "content-length")) {
      // Repeated, the lengths must agree.
      if (length && *length != value)
        return fail("The response's Content-Length is no length: " + shown(*length + ", " + value));
      length = value;
    }
  }
  if (length && !chunked) {
    std::int64_t value = -1;
    const auto [end, error] = std::from_chars(length->data(), length->data() + length->size(), value);
    if (error != std::errc() || end != length->data() + length->size() || value < 0 ||
        !std::isdigit(static_cast<unsigned char>(length->front()))) {
      return fail("The response's Content-Length is no length: " + shown(*length));
    }
    _response.contentLength = value;
  }
  const bool wanted = _onHead(_response);
  if (_finished) return false;
  if (!wanted || bodiless(_request.method, _response.status)) {
    _finish(nullptr);
    return false;
  }
  if (chunked) {
    _state = State::chunkSize;
  } else if (_response.contentLength) {
    _remaining = *_response.contentLength;
    _state = State::body;
    if (_remaining == 0) _finish(nullptr);
  } else {
    _state = State::untilClose;
  }
  return !_finished;
}

bool Http1Exchange::_parseBody() {
  const qsizetype available = _buffer.size() - _pos;
  switch (_state) {
    case State::untilClose:
      if (available == 0) return false;
      _deliver(available);
      return !_finished;
    case State::body: {
      if (available == 0) return false;
      _deliver(static_cast<qsizetype>(std::min<std::int64_t>(available, _remaining)));
      if (_finished) return false;
      if (_remaining == 0) _finish(nullptr);
      return !_finished;
    }
    case State::chunkSize: {
      const auto line = _line(kMaxChunkSizeLineBytes, true);
      if (!line) return false;
      // 1*HEXDIG, then nothing, or extensions after ";" (with blanks before them).
      const std::string_view text(line->constData(), static_cast<std::size_t>(line->size()));
      std::size_t digits = 0;
      while (digits < text.size() && std::isxdigit(static_cast<unsigned char>(text[digits]))) ++digits;
      const std::string_view rest = trimmedView(text.substr(digits));
      if (digits == 0 || (!rest.empty() && rest.front() != ';')) {
        _malformed("the chunk size line \"" + shown(text) + "\" is no hex number");
        return false;
      }
      const std::string_view number = text.substr(0, digits);
      const std::size_t significant = number.size() - std::min(number.find_first_not_of('0'), number.size());
      if (significant > kMaxChunkSizeDigits) {
        _malformed("the chunk size " + shown(number) + " is too large");
        return false;
      }
      std::int64_t size = 0;
      std::from_chars(number.data(), number.data() + number.size(), size, 16);
      _chunkSize = size;
      _remaining = size;
      _state = size == 0 ? State::trailers : State::chunkData;
      _headBytes = 0;
      return true;
    }
    case State::chunkData:
      if (available == 0) return false;
      _deliver(static_cast<qsizetype>(std::min<std::int64_t>(available, _remaining)));
      if (!_finished && _remaining == 0) _state = State::chunkEnd;
      return !_finished;
    case State::chunkEnd:
      if (available < 2) {
        if (available == 1 && _buffer[_pos] != '\r') break;
        return false;
      }
      if (_buffer[_pos] != '\r' || _buffer[_pos + 1] != '\n') break;
      _pos += 2;
      _state = State::chunkSize;
      return true;
    case State::trailers: {
      const auto line = _line(kMaxHeadLineBytes, true);
      if (!line) return false;
      _headBytes += line->size() + 2;
      if (_headBytes > kMaxHeadBytes) {
        _malformed("its trailer is longer than " + std::to_string(kMaxHeadBytes) + " bytes");
        return false;
      }
      if (line->isEmpty()) _finish(nullptr);
      return !_finished;
    }
    default: return false;
  }
  _malformed("the data of a chunk of " + std::to_string(_chunkSize) + " bytes is not followed by CRLF");
  return false;
}

void Http1Exchange::_deliver(qsizetype size) {
  const char* data = _buffer.constData() + _pos;
  _pos += size;
  _remaining -= size;
  _received += size;
  _onBody(data, size);
}

void Http1Exchange::_malformed(const std::string& what) {
  const bool inBody = _state != State::statusLine && _state != State::headers;
  const std::string message =
      inBody ? "The response's chunked body is malformed: " + what : "The response is malformed: " + what;
  // A head the client cannot read is the protocol broken; a body is the response's own fault.
  _finish(std::make_exception_ptr(
      HttpClientException({.type = inBody ? Type::unknown : Type::connectionError,
                           .message = message,
                           .inner = inBody ? nullptr : std::make_exception_ptr(HttpProtocolError(message)),
                           .url = redactedUrl(_request.url)})));
}

// ---- phases and the end ----

// A later phase starts its own limit; the same phase starts its silent stretch again.
void Http1Exchange::_enter(Phase phase) {
  if (phase < _phase) phase = _phase;
  _phase = phase;
  _arm();
}

std::optional<std::chrono::milliseconds> Http1Exchange::_limit() const {
  switch (_phase) {
    case Phase::connecting: return _request.connectTimeout;
    case Phase::sending: return _request.sendTimeout;
    case Phase::receiving: return _request.receiveTimeout;
  }
  return std::nullopt;
}

void Http1Exchange::_arm() {
  if (_finished) return;
  // The taker's pause is no silence of the peer's.
  if (_readPaused && _phase == Phase::receiving) {
    _phaseTimer.stop();
    return;
  }
  if (const auto limit = _limit())
    _phaseTimer.start(*limit);
  else
    _phaseTimer.stop();
}

void Http1Exchange::_finish(std::exception_ptr failure) {
  if (_finished) return;
  _finished = true;
  _failure = std::move(failure);
  _state = State::done;
  _phaseTimer.stop();
  if (_socket) {
    // Nothing more is read or written; the connection is not kept.
    _socket->disconnect(this);
    _socket->abort();
  }
  QMetaObject::invokeMethod(this, &Http1Exchange::finished, Qt::QueuedConnection);
}

// ---- the exchange with its connection on the network thread ----

namespace {

// Handed over and not yet taken, past this the network side stops reading; it reads again
// once half of it was taken.
constexpr qint64 kRelayAheadBytes = 256 * 1024;

const QEvent::Type kTakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// The thread every relayed connection lives on, for the process's life.
QObject& networkContext() {
  static QObject* context = [] {
    auto* thread = new QThread;
    thread->setObjectName(QStringLiteral("http connections"));
    thread->start();
    auto* object = new QObject;
    object->moveToThread(thread);
    return object;
  }();
  return *context;
}

void onNetwork(std::function<void()> work) {
  QMetaObject::invokeMethod(&networkContext(), std::move(work), Qt::QueuedConnection);
}

// Relays with pieces handed over and not yet taken, of any thread.
std::atomic<int> waitingTakes = 0;

}  // namespace

// The relays of the application's thread, for the take before each frame.
static std::vector<Http1Relay*>& appRelays() {
  static std::vector<Http1Relay*> relays;
  return relays;
}

void Http1Relay::takeBeforeFrames() {
  static const bool added = [] {
    // No frame is painted ahead of an answer already handed over, nor of what it readies.
    async::runBeforeEachFrame(async::FrameStage::answers, [] {
      if (waitingTakes.load() == 0) return;
      std::vector<QPointer<Http1Relay>> live(appRelays().begin(), appRelays().end());
      bool took = false;
      for (const QPointer<Http1Relay>& relay : live) {
        if (relay && relay->_waiting()) {
          relay->_take();
          took = true;
        }
      }
      if (took) async::drainMicrotasksReporting();
    });
    return true;
  }();
  (void)added;
}

struct Http1Relay::Channel {
  struct Piece {
    enum class Kind { head, body, writeReady, end } kind;
    Http1Head head;
    QByteArray bytes;
    std::exception_ptr failure;
  };

  std::mutex mutex;
  // Guarded by the mutex.
  std::deque<Piece> pieces;
  qint64 waiting = 0;
  bool paused = false;
  bool takePosted = false;
  // Null once the relay went.
  Http1Relay* relay = nullptr;

  // The network thread's alone.
  std::unique_ptr<Http1Exchange> exchange;

  void push(Piece piece) {
    std::lock_guard lock(mutex);
    if (piece.kind == Piece::Kind::body) waiting += piece.bytes.size();
    pieces.push_back(std::move(piece));
    if (relay && !takePosted) {
      takePosted = true;
      ++waitingTakes;
      // Ahead of what waits on the caller's thread (a frame to paint), as microtasks go.
      QCoreApplication::postEvent(relay, new QEvent(kTakeEvent), Qt::HighEventPriority);
    }
  }

  // On the network thread.
  void open(Http1Request request, bool gated) {
    exchange = std::make_unique<Http1Exchange>(
        std::move(request),
        [this](const Http1Head& head) {
          push({.kind = Piece::Kind::head, .head = head});
          return true;
        },
        [this](const char* data, qsizetype size) {
          push({.kind = Piece::Kind::body, .bytes = QByteArray(data, size)});
          bool pause = false;
          {
            std::lock_guard lock(mutex);
            if (!paused && waiting > kRelayAheadBytes) pause = paused = true;
          }
          if (pause) exchange->setReadPaused(true);
        });
    exchange->setWriteGated(gated);
    QObject::connect(exchange.get(), &Http1Exchange::writeReady, exchange.get(),
                     [this] { push({.kind = Piece::Kind::writeReady}); });
    QObject::connect(exchange.get(), &Http1Transfer::finished, exchange.get(),
                     [this] { push({.kind = Piece::Kind::end, .failure = exchange->failure()}); });
    exchange->start();
  }
};

Http1Relay::Http1Relay(Http1Request request, HeadHandler onHead, BodyHandler onBody)
    : _channel(std::make_shared<Channel>()),
      _beforeWrite(std::exchange(request.beforeWrite, {})),
      _url(request.url),
      _onHead(std::move(onHead)),
      _onBody(std::move(onBody)) {
  _channel->relay = this;
  // Moved to the network thread at start; kept here until then.
  _request = std::move(request);
  if (QCoreApplication::instance() && thread() == QCoreApplication::instance()->thread()) {
    takeBeforeFrames();
    appRelays().push_back(this);
  }
}

Http1Relay::~Http1Relay() {
  if (QCoreApplication::instance() && thread() == QCoreApplication::instance()->thread())
    std::erase(appRelays(), this);
  {
    std::lock_guard lock(_channel->mutex);
    _channel->relay = nullptr;
    if (_channel->takePosted) --waitingTakes;
    _channel->takePosted = false;
  }
  // The connection goes on its own thread.
  onNetwork([channel = _channel] { channel->exchange.reset(); });
}

void Http1Relay::start() {
  // Without a check to ask, the request goes out as soon as its connection is open.
  onNetwork([channel = _channel, request = std::move(_request), gated = bool(_beforeWrite)]() mutable {
    channel->open(std::move(request), gated);
  });
}

void Http1Relay::abort() {
  if (_end(nullptr)) QMetaObject::invokeMethod(this, &Http1Transfer::finished, Qt::QueuedConnection);
}

bool Http1Relay::event(QEvent* event) {
  if (event->type() != kTakeEvent) return Http1Transfer::event(event);
  _take();
  return true;
}

bool Http1Relay::_end(std::exception_ptr failure) {
  if (_finished) return false;
  _finished = true;
  _failure = std::move(failure);
  onNetwork([channel = _channel] { channel->exchange.reset(); });
  return true;
}

bool Http1Relay::_waiting() const {
  std::lock_guard lock(_channel->mutex);
  return _channel->takePosted;
}

void Http1Relay::_take() {
  std::deque<Channel::Piece> pieces;
  {
    std::lock_guard lock(_channel->mutex);
    pieces.swap(_channel->pieces);
    if (_channel->takePosted) --waitingTakes;
    _channel->takePosted = false;
  }
  qint64 taken = 0;
  // Ended by what came: told at the end of this turn, which is already one of its own.
  bool ended = false;
  for (Channel::Piece& piece : pieces) {
    if (piece.kind == Channel::Piece::Kind::body) taken += piece.bytes.size();
    if (_finished) continue;
    switch (piece.kind) {
      case Channel::Piece::Kind::head:
        if (!_onHead(piece.head) && _end(nullptr)) ended = true;
        break;
      case Channel::Piece::Kind::body: _onBody(piece.bytes.constData(), piece.bytes.size()); break;
      case Channel::Piece::Kind::writeReady: {
        bool allowed = true;
        std::exception_ptr inner;
        if (_beforeWrite) {
          try {
            allowed = _beforeWrite(_url);
          } catch (...) {
            allowed = false;
            inner = std::current_exception();
          }
        }
        // The check may have ended the exchange itself, by a cancellation.
        if (_finished) break;
        onNetwork([channel = _channel, allowed, inner] {
          if (channel->exchange) channel->exchange->proceed(allowed, inner);
        });
        break;
      }
      case Channel::Piece::Kind::end: ended = _end(piece.failure) || ended; break;
    }
  }
  bool resume = false;
  {
    std::lock_guard lock(_channel->mutex);
    _channel->waiting -= taken;
    if (_channel->paused && _channel->waiting <= kRelayAheadBytes / 2) {
      _channel->paused = false;
      resume = true;
    }
  }
  if (resume && !_finished) onNetwork([channel = _channel] {
    if (channel->exchange) channel->exchange->setReadPaused(false);
  });
  // Last: what it sets off may end this relay.
  if (ended) emit finished();
}

}  // namespace korvel::http
