#include "platform/http/http_client.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <mutex>

#include <qcoro/qcoronetworkreply.h>
#include <zlib.h>

#include "platform/base/describe_error.h"
#include "platform/base/log.h"
#include "platform/http/http_error.h"
#include "platform/http/redacted_url.h"

namespace korvel::http {
namespace {

using Type = HttpClientErrorType;

constexpr const char* kAcceptedEncodings = "gzip, deflate";
// What Qt holds of a body that is not read yet. Past it Qt stops reading the socket, so a
// body that comes faster than it is taken, or after the exchange has failed, waits in the
// peer instead of in memory.
constexpr qint64 kReadBufferBytes = 256 * 1024;
// Past this a body held in memory grows to its limit at once, up to the ceiling.
constexpr std::int64_t kGrowInOneStepBytes = 1LL << 20;
constexpr std::int64_t kGrowInOneStepCeiling = 256LL << 20;
// The most one read hands on at a time once decoded.
constexpr std::size_t kDecodedPieceBytes = 64 * 1024;

// A gzip or deflate body decoded as it arrives, handed on in pieces, so that a small body that
// inflates hugely never sits in memory whole.
class BodyDecoder {
 public:
  using Piece = std::function<bool(const char* data, qsizetype size)>;

  // Nothing for an encoding left as it is (none, identity, or one we did not ask for).
  static std::unique_ptr<BodyDecoder> forEncoding(const QByteArray& contentEncoding) {
    const QByteArray name = contentEncoding.trimmed().toLower();
    if (name == "gzip" || name == "x-gzip") return std::unique_ptr<BodyDecoder>(new BodyDecoder("gzip"));
    if (name == "deflate") return std::unique_ptr<BodyDecoder>(new BodyDecoder("deflate"));
    return nullptr;
  }
  ~BodyDecoder() { inflateEnd(&_stream); }
  BodyDecoder(const BodyDecoder&) = delete;
  BodyDecoder& operator=(const BodyDecoder&) = delete;

  // Decodes `chunk`, handing each decoded piece to `piece`, which answers false to stop.
  // Answers what is wrong with the stream, if anything is.
  std::optional<std::string> feed(const QByteArray& chunk, const Piece& piece) {
    _fed = true;
    _stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.constData()));
    _stream.avail_in = static_cast<uInt>(chunk.size());
    char out[kDecodedPieceBytes];
    while (_stream.avail_in > 0) {
      // Members of a gzip body one after another are one body.
      if (_ended) {
        if (inflateReset(&_stream) != Z_OK) return _broken("it could not be read on");
        _ended = false;
      }
      _stream.next_out = reinterpret_cast<Bytef*>(out);
      _stream.avail_out = sizeof(out);
      const int status = inflate(&_stream, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        return _broken(_stream.msg ? _stream.msg : "zlib " + std::to_string(status));
      }
      const auto size = static_cast<qsizetype>(sizeof(out) - _stream.avail_out);
      if (size > 0 && !piece(out, size)) return std::nullopt;
      if (status == Z_STREAM_END) _ended = true;
      else if (status == Z_BUF_ERROR) break;
    }
    return std::nullopt;
  }
  // At the end of the body: what is wrong when a stream began and did not end.
  std::optional<std::string> finish() const {
    if (_fed && !_ended) return "The " + _name + " body ends before its end";
    return std::nullopt;
  }

 private:
  explicit BodyDecoder(std::string name) : _name(std::move(name)) {
    // 32: a zlib or a gzip header, whichever comes, as servers send either as "deflate".
    if (inflateInit2(&_stream, MAX_WBITS + 32) != Z_OK) throw std::bad_alloc();
  }
  std::string _broken(const std::string& why) const { return "The " + _name + " body is corrupt (" + why + ")"; }

  std::string _name;
  z_stream _stream{};
  bool _fed = false;
  bool _ended = false;
};

std::mutex& overridesMutex() {
  static std::mutex mutex;
  return mutex;
}
std::shared_ptr<HttpOverrides>& installedOverrides() {
  static std::shared_ptr<HttpOverrides> overrides;
  return overrides;
}

QNetworkProxy proxyOf(std::string_view directive) {
  const auto parsed = parseProxyDirective(directive);
  if (!parsed) return QNetworkProxy(QNetworkProxy::NoProxy);
  return QNetworkProxy(QNetworkProxy::HttpProxy, parsed->host, parsed->port, parsed->user, parsed->password);
}

bool isWebRequest(const QNetworkProxyQuery& query) {
  const QString scheme = query.url().scheme();
  return query.queryType() == QNetworkProxyQuery::UrlRequest && (scheme == "http" || scheme == "https");
}

// A resolver that fails must not take the request with it; the request goes direct.
QNetworkProxy resolve(const std::function<std::string(const QUrl&)>& findProxy, const QUrl& url) {
  try {
    return proxyOf(findProxy(url));
  } catch (...) {
    platformLog(LogSeverity::warning, "proxy lookup failed for " + redactedUrl(url) + ": " +
                                          describeError(std::current_exception()));
    return QNetworkProxy(QNetworkProxy::NoProxy);
  }
}

std::function<std::string(const QUrl&)> overridesResolver() {
  return [](const QUrl& url) {
    const auto overrides = httpOverrides();
    return overrides ? overrides->findProxy(url) : std::string("DIRECT");
  };
}

// Every other client of the process: asked for each URL request, once overrides are installed.
class ApplicationProxyFactory : public QNetworkProxyFactory {
 public:
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    if (!isWebRequest(query)) return {QNetworkProxy(QNetworkProxy::NoProxy)};
    return {resolve(overridesResolver(), query.url())};
  }
};

// Our own clients: no loopback exemption of Qt's, so the rule alone decides.
class ClientProxyFactory : public QNetworkProxyFactory {
 public:
  explicit ClientProxyFactory(std::function<std::string(const QUrl&)> findProxy) : _findProxy(std::move(findProxy)) {}
  QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
    if (!isWebRequest(query)) return {QNetworkProxy(QNetworkProxy::NoProxy)};
    if (!_findProxy && !httpOverrides()) return QNetworkProxyFactory::proxyForQuery(query);
    return {resolve(_findProxy ? _findProxy : overridesResolver(), query.url())};
  }

 private:
  std::function<std::string(const QUrl&)> _findProxy;
};

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) ==
                                                std::tolower(static_cast<unsigned char>(y)); });
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(a.scheme() == "https" ? 443 : 80) == b.port(b.scheme() == "https" ? 443 : 80);
}

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

struct ReplyDeleter {
  void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

HttpClientException failure(Type type, std::string message, const QUrl& url,
                            std::optional<std::chrono::milliseconds> timeout = std::nullopt,
                            std::optional<int> status = std::nullopt) {
  return HttpClientException(
      {.type = type, .message = std::move(message), .status = status, .url = redactedUrl(url), .timeout = timeout});
}

}  // namespace

std::shared_ptr<HttpOverrides> setHttpOverrides(std::shared_ptr<HttpOverrides> overrides) {
  const bool install = overrides != nullptr;
  std::shared_ptr<HttpOverrides> previous;
  {
    std::lock_guard lock(overridesMutex());
    previous = std::exchange(installedOverrides(), std::move(overrides));
  }
  QNetworkProxyFactory::setApplicationProxyFactory(install ? new ApplicationProxyFactory : nullptr);
  return previous;
}

std::shared_ptr<HttpOverrides> httpOverrides() {
  std::lock_guard lock(overridesMutex());
  return installedOverrides();
}

std::optional<ProxyDirective> parseProxyDirective(std::string_view directive) {
  constexpr std::string_view kPrefix = "PROXY ";
  if (!directive.starts_with(kPrefix)) return std::nullopt;
  std::string_view rest = directive.substr(kPrefix.size());
  ProxyDirective out;
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) {
    const std::string_view credentials = rest.substr(0, at);
    const auto colon = credentials.find(':');
    out.user = QString::fromUtf8(credentials.substr(0, colon).data(),
                                 static_cast<qsizetype>(credentials.substr(0, colon).size()));
    if (colon != std::string_view::npos) {
      const std::string_view password = credentials.substr(colon + 1);
      out.password = QString::fromUtf8(password.data(), static_cast<qsizetype>(password.size()));
    }
    rest = rest.substr(at + 1);
  }
  const auto colon = rest.rfind(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view port = rest.substr(colon + 1);
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (error != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535) return std::nullopt;
  out.host = QString::fromUtf8(rest.data(), static_cast<qsizetype>(colon));
  out.port = static_cast<quint16>(value);
  return out;
}

// ---- cancellation ----

struct CancelToken::State {
  bool cancelled = false;
  std::uint64_t nextId = 0;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
};

CancelToken::CancelToken() : _state(std::make_shared<State>()) {}

void CancelToken::cancel() {
  if (_state->cancelled) return;
  _state->cancelled = true;
  auto callbacks = std::move(_state->callbacks);
  _state->callbacks.clear();
  for (auto& [id, callback] : callbacks) callback();
}

bool CancelToken::isCancelled() const { return _state->cancelled; }

Subscription CancelToken::onCancel(std::function<void()> callback) const {
  if (_state->cancelled) {
    callback();
    return {};
  }
  const std::uint64_t id = _state->nextId++;
  _state->callbacks.emplace_back(id, std::move(callback));
  return Subscription([weak = std::weak_ptr<State>(_state), id] {
    if (auto state = weak.lock()) {
      std::erase_if(state->callbacks, [id](const auto& entry) { return entry.first == id; });
    }
  });
}

// ---- responses ----

std::optional<std::string> HttpResponse::header(std::string_view name) const {
  std::optional<std::string> value;
  for (const auto& [key, text] : headers) {
    if (!equalsIgnoringCase(key, name)) continue;
    value = value ? *value + ", " + text : text;
  }
  return value;
}

// ---- the client ----

struct HttpClient::Shared {
  HttpClientOptions options;
  std::unique_ptr<QNetworkAccessManager> manager;

  QNetworkRequest makeRequest(const QUrl& url, const Headers& headers) const {
    QNetworkRequest request(url);
    // Redirects are followed here, so that the limit, the downgrade check and the credentials
    // that must not travel to another origin are ours to decide.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto* list : {&options.defaultHeaders, &headers}) {
      for (const auto& [name, value] : *list) request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    if (options.userAgent) request.setRawHeader("User-Agent", QByteArray::fromStdString(options.userAgent()));
    // Announced here, so that Qt leaves the body as it came and the decoding is ours: Qt's
    // takes a corrupt or cut-short stream for a whole one. A caller's own header means the
    // caller decodes.
    if (!request.hasRawHeader("Accept-Encoding")) request.setRawHeader("Accept-Encoding", kAcceptedEncodings);
    return request;
  }

};

namespace {

struct ExchangeFlags {
  bool cancelled = false;
  bool timedOut = false;
  bool tooLarge = false;
  bool sinkFailed = false;
  bool badBody = false;
  bool any() const { return cancelled || timedOut || tooLarge || sinkFailed || badBody; }
};

// Ends a reply from a fresh turn of the event loop, so that its finished signal never resumes
// the exchange inside the timer or the token that asked.
void abortLater(const QPointer<QNetworkReply>& reply) {
  if (reply) QTimer::singleShot(0, reply.data(), [reply] { if (reply) reply->abort(); });
}

}  // namespace

HttpClient::HttpClient(HttpClientOptions options) : _shared(std::make_shared<Shared>()) {
  _shared->options = std::move(options);
  _shared->manager = std::make_unique<QNetworkAccessManager>();
  _shared->manager->setProxyFactory(new ClientProxyFactory(_shared->options.findProxy));
  const CertificatePolicy policy = _shared->options.certificates;
  QObject::connect(_shared->manager.get(), &QNetworkAccessManager::sslErrors,
                   [policy](QNetworkReply* reply, const QList<QSslError>& errors) {
                     if (policy != CertificatePolicy::askOverrides || errors.isEmpty()) return;
                     const auto overrides = httpOverrides();
                     if (!overrides) return;
                     const QUrl url = reply->url();
                     QSslCertificate certificate = errors.first().certificate();
                     if (certificate.isNull()) certificate = reply->sslConfiguration().peerCertificate();
                     try {
                       if (overrides->acceptUntrustedCertificate(certificate, url.host(), url.port(443))) {
                         reply->ignoreSslErrors(errors);
                       }
                     } catch (...) {
                       // Refused: an answer that could not be had is no acceptance.
                       platformLog(LogSeverity::warning, "certificate decision failed: " +
                                                             describeError(std::current_exception()));
                     }
                   });
}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, HttpRequestOptions options) {
  auto exchange = _exchange(_shared, "GET", std::move(url), {}, std::move(options), BodySink());
  co_return co_await exchange;
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QUrl url, QByteArray body, HttpRequestOptions options) {
  auto exchange = _exchange(_shared, std::move(method), std::move(url), std::move(body), std::move(options), BodySink());
  co_return co_await exchange;
}

namespace {

// The phase limits of one exchange. Only one phase runs at a time, so one timer serves: the
// connect limit from the start (again when Qt starts a connection, so that a request waiting
// for a free connection is not charged for it), the send limit over each silent stretch while
// the request goes out, the receive limit over each silent stretch after that.
class PhaseWatch {
 public:
  using Expired = std::function<void(Type, std::chrono::milliseconds)>;

  PhaseWatch(const HttpRequestOptions& options, Expired expired)
      : _limits{options.connectTimeout, options.sendTimeout, options.receiveTimeout}, _expired(std::move(expired)) {
    _timer.setSingleShot(true);
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      const auto index = static_cast<std::size_t>(_phase);
      static constexpr Type kTypes[] = {Type::connectionTimeout, Type::sendTimeout, Type::receiveTimeout};
      _expired(kTypes[index], *_limits[index]);
    });
  }

  // `hasBody`: the request goes out only once its body has, whatever Qt signals before.
  void watch(QNetworkReply* reply, bool hasBody) {
    _bodySent = !hasBody;
    _arm();
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &_timer, [this] {
      if (_phase == Phase::connecting) _arm();
    });
    QObject::connect(reply, &QNetworkReply::encrypted, &_timer, [this] { _enter(Phase::sending); });
    QObject::connect(reply, &QNetworkReply::uploadProgress, &_timer, [this](qint64 sent, qint64 total) {
      if (total > 0 && sent >= total) _bodySent = true;
      _enter(Phase::sending);
    });
    QObject::connect(reply, &QNetworkReply::requestSent, &_timer,
                     [this] { _enter(_bodySent ? Phase::receiving : Phase::sending); });
    // An answer ends sending, even one that comes before the whole body went out.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &_timer, [this] { _enter(Phase::receiving); });
    QObject::connect(reply, &QNetworkReply::readyRead, &_timer, [this] { _enter(Phase::receiving); });
    QObject::connect(reply, &QNetworkReply::finished, &_timer, [this] { _timer.stop(); });
  }

 private:
  enum class Phase { connecting, sending, receiving };

  // A later phase starts its own limit; the same phase starts its stretch again.
  void _enter(Phase phase) {
    if (phase < _phase) phase = _phase;
    _phase = phase;
    _arm();
  }
  void _arm() {
    const auto& limit = _limits[static_cast<std::size_t>(_phase)];
    if (limit) _timer.start(*limit);
    else _timer.stop();
  }

  std::optional<std::chrono::milliseconds> _limits[3];
  Expired _expired;
  Phase _phase = Phase::connecting;
  bool _bodySent = true;
  QTimer _timer;
};

std::string phaseTimeoutMessage(Type type, std::chrono::milliseconds limit) {
  const std::string ms = std::to_string(limit.count()) + " ms";
  switch (type) {
    case Type::connectionTimeout: return "No connection within " + ms;
    case Type::sendTimeout: return "The request could not be sent for " + ms;
    default: return "Nothing received for " + ms;
  }
}

// Errors Qt gives for an answer it got whole, by its status (not for a broken exchange). Qt
// files 400 among the protocol errors, apart from the other statuses.
bool isStatusError(QNetworkReply::NetworkError error, int status) {
  const int code = static_cast<int>(error);
  return (code >= 201 && code <= 299) || (code >= 401 && code <= 499) ||
         (status == 400 && error == QNetworkReply::ProtocolInvalidOperationError);
}

}  // namespace

// The frame holds `shared`, so the manager outlives every request under way.
QCoro::Task<HttpResponse> HttpClient::_exchange(std::shared_ptr<Shared> shared, QByteArray method, QUrl url,
                                                QByteArray body, HttpRequestOptions options, BodySink sink) {
  ExchangeFlags flags;
  std::optional<std::pair<Type, std::chrono::milliseconds>> phaseExpired;
  QPointer<QNetworkReply> current;
  QTimer deadline;
  deadline.setSingleShot(true);
  if (options.timeout) {
    QObject::connect(&deadline, &QTimer::timeout, [&flags, &current] {
      flags.timedOut = true;
      abortLater(current);
    });
    deadline.start(*options.timeout);
  }
  Subscription cancelled;
  if (options.cancelToken) {
    cancelled = options.cancelToken->onCancel([&flags, &current] {
      flags.cancelled = true;
      abortLater(current);
    });
  }
  std::function<bool(int)> validStatus = options.validateStatus;
  if (!validStatus) validStatus = [](int status) { return status >= 200 && status < 300; };
  const std::int64_t limit = options.maxBodyBytes;
  Headers headers = options.headers;

  for (int redirects = 0;; ++redirects) {
    if (flags.cancelled) throw failure(Type::cancel, "The request was cancelled", url);
    if (flags.timedOut) {
      throw failure(Type::receiveTimeout, "No complete response within " + std::to_string(options.timeout->count()) + " ms",
                    url, options.timeout);
    }
    const QNetworkRequest request = shared->makeRequest(url, headers);
    std::unique_ptr<QNetworkReply, ReplyDeleter> reply(
        method == "GET" && body.isEmpty() ? shared->manager->get(request)
                                          : shared->manager->sendCustomRequest(request, method, body));
    current = reply.get();
    PhaseWatch phases(options, [&flags, &phaseExpired, &current](Type type, std::chrono::milliseconds after) {
      flags.timedOut = true;
      phaseExpired.emplace(type, after);
      abortLater(current);
    });
    phases.watch(reply.get(), !body.isEmpty());
    QByteArray responseBody;
    // Body bytes as they came on the wire, and as handed on once decoded.
    std::int64_t wireReceived = 0;
    std::int64_t received = 0;
    std::int64_t total = 0;
    bool lengthUnreadable = false;
    bool redirecting = false;
    std::unique_ptr<BodyDecoder> decoder;
    std::optional<std::string> bodyProblem;
    QNetworkReply* raw = reply.get();
    raw->setReadBufferSize(kReadBufferBytes);
    const auto store = [&](const char* data, qsizetype size) {
      received += size;
      if (received > limit) {
        flags.tooLarge = true;
        abortLater(current);
        return false;
      }
      if (sink) {
        if (!sink(QByteArray::fromRawData(data, size))) {
          flags.sinkFailed = true;
          abortLater(current);
          return false;
        }
      } else {
        // A body of unknown length grows to the limit in one step once past its first MiB: grown
        // by doubling, the last copy would hold it twice.
        const std::int64_t needed = responseBody.size() + size;
        if (needed > responseBody.capacity() && needed > kGrowInOneStepBytes &&
            needed <= std::min(limit, kGrowInOneStepCeiling)) {
          responseBody.reserve(static_cast<qsizetype>(std::min(limit, kGrowInOneStepCeiling)));
        }
        responseBody.append(data, size);
      }
      return true;
    };
    const auto take = [&, raw] {
      // Once the exchange is ending nothing more is read; what Qt holds stays within its buffer.
      if (!raw->isOpen() || flags.any()) return;  // aborted, or ending
      const QByteArray chunk = raw->readAll();
      if (redirecting || chunk.isEmpty()) return;
      wireReceived += chunk.size();
      if (decoder) {
        bodyProblem = decoder->feed(chunk, store);
        if (bodyProblem) {
          flags.badBody = true;
          abortLater(current);
          return;
        }
      } else if (!store(chunk.constData(), chunk.size())) {
        return;
      }
      if (options.onProgress && !flags.any()) options.onProgress(received, total);
    };
    QObject::connect(raw, &QNetworkReply::metaDataChanged, [&, raw] {
      const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
      redirecting = options.followRedirects && status.isValid() && isRedirect(status.toInt()) &&
                    raw->hasRawHeader("Location");
      const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
      total = length.isValid() ? length.toLongLong() : 0;
      // A length that is no number leaves the end of the body unknown.
      lengthUnreadable = !redirecting && !length.isValid() && raw->hasRawHeader("Content-Length");
      if (!decoder && !redirecting) decoder = BodyDecoder::forEncoding(raw->rawHeader("Content-Encoding"));
      // An announced length over the limit fails before a byte is stored; a decoded body is
      // checked as it grows as well.
      if (!redirecting && (total > limit || lengthUnreadable)) {
        flags.badBody = lengthUnreadable;
        flags.tooLarge = !lengthUnreadable;
        abortLater(current);
      } else if (!sink && !redirecting && !decoder && total > 0) {
        responseBody.reserve(static_cast<qsizetype>(total));
      }
    });
    QObject::connect(raw, &QNetworkReply::readyRead, take);
    co_await qCoro(raw).waitForFinished();
    take();
    current = nullptr;

    if (flags.cancelled) throw failure(Type::cancel, "The request was cancelled", url);
    if (phaseExpired) {
      throw failure(phaseExpired->first, phaseTimeoutMessage(phaseExpired->first, phaseExpired->second), url,
                    phaseExpired->second);
    }
    if (flags.timedOut) {
      throw failure(Type::receiveTimeout, "No complete response within " + std::to_string(options.timeout->count()) + " ms",
                    url, options.timeout);
    }
    if (flags.tooLarge) {
      throw failure(Type::unknown, "The response is larger than its limit of " + std::to_string(limit) + " bytes", url);
    }
    if (flags.sinkFailed) throw failure(Type::unknown, "The response could not be stored", url);
    if (lengthUnreadable) {
      throw failure(Type::unknown, "The response's Content-Length is no length: " +
                                       raw->rawHeader("Content-Length").left(64).toStdString(), url);
    }
    if (bodyProblem) throw failure(Type::unknown, *bodyProblem, url);

    const QVariant statusValue = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusValue.toInt();
    // Qt makes errors of statuses of 400 and above; those the caller accepts are responses.
    // An error beside any other status is a transfer that broke.
    const bool acceptedAnswer =
        statusValue.isValid() && status >= 400 && isStatusError(raw->error(), status) && validStatus(status);
    // A connection cut mid-body is a failed transfer, never a short success, whether Qt
    // noticed (a reset) or not (a close before the announced length).
    const bool bodiless = method == "HEAD" || status == 204 || status == 304 || (status >= 100 && status < 200);
    const bool closedEarly = raw->error() == QNetworkReply::NoError && !bodiless && total > 0 && wireReceived < total;
    if (!redirecting && statusValue.isValid() && (closedEarly || raw->error() == QNetworkReply::RemoteHostClosedError)) {
      const std::string closed = closedEarly ? "Connection closed" : raw->errorString().toStdString();
      throw HttpClientException({.type = Type::connectionError,
                                 .message = "The connection closed after " + std::to_string(wireReceived) +
                                            (total > 0 ? " of " + std::to_string(total) : std::string()) +
                                            " bytes of the body",
                                 .inner = std::make_exception_ptr(SocketError(closed)),
                                 .url = redactedUrl(url)});
    }
    if (raw->error() != QNetworkReply::NoError && !(statusValue.isValid() && isRedirect(status)) && !acceptedAnswer) {
      throw HttpClientException::fromReply(*raw);
    }
    if (decoder && !redirecting) {
      if (const auto problem = decoder->finish()) throw failure(Type::unknown, *problem, url);
    }
    if (redirecting) {
      if (redirects >= shared->options.maxRedirects) {
        throw failure(Type::unknown, "Too many redirects (more than " + std::to_string(shared->options.maxRedirects) + ")",
                      url);
      }
      const QUrl next = url.resolved(QUrl::fromEncoded(raw->rawHeader("Location")));
      if (next.scheme() != "http" && next.scheme() != "https") {
        throw failure(Type::unknown, "Redirect to an unsupported address refused", url);
      }
      if (url.scheme() == "https" && next.scheme() == "http") {
        throw failure(Type::unknown, "Redirect from HTTPS to HTTP refused", url);
      }
      // Credentials were given for this origin only.
      if (!sameOrigin(url, next)) {
        std::erase_if(headers, [](const auto& entry) {
          return equalsIgnoringCase(entry.first, "authorization") || equalsIgnoringCase(entry.first, "cookie");
        });
      }
      // See other: fetch the answer. After POST, 301 and 302 do the same, as browsers do.
      if ((status == 303 && method != "HEAD") || ((status == 301 || status == 302) && method == "POST")) {
        method = "GET";
        body.clear();
        std::erase_if(headers, [](const auto& entry) {
          return equalsIgnoringCase(entry.first, "content-type") || equalsIgnoringCase(entry.first, "content-length");
        });
      }
      url = next;
      continue;
    }
    if (!validStatus(status)) {
      throw failure(Type::badResponse, "The server answered HTTP " + std::to_string(status), url, std::nullopt, status);
    }
    HttpResponse response{.status = status,
                          .url = url,
                          .body = std::move(responseBody),
                          .reasonPhrase = raw->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString().toStdString()};
    for (const auto& [name, value] : raw->rawHeaderPairs()) response.headers.emplace_back(name.toStdString(), value.toStdString());
    co_return response;
  }
}

QCoro::Task<HttpResponse> HttpClient::download(QUrl url, QString targetPath, HttpRequestOptions options,
                                               DownloadVerifier verifier) {
  const QFileInfo target(targetPath);
  const QUrl shown = url;
  if (!QDir().mkpath(target.absolutePath())) {
    throw failure(Type::unknown, "Could not create the folder of " + target.fileName().toStdString(), shown);
  }
  // Beside the target, so that the final rename stays on one file system and is atomic.
  QTemporaryFile file(target.absolutePath() + "/." + target.fileName() + ".XXXXXX.part");
  if (!file.open()) {
    throw failure(Type::unknown, "Could not create a file for " + target.fileName().toStdString() + ": " +
                                     file.errorString().toStdString(), shown);
  }
  const BodySink sink = [&file](const QByteArray& chunk) { return file.write(chunk) == chunk.size(); };
  auto exchange = _exchange(_shared, "GET", std::move(url), {}, std::move(options), sink);
  HttpResponse response = co_await exchange;
  if (!file.flush()) {
    throw failure(Type::unknown, "Could not write " + target.fileName().toStdString() + ": " +
                                     file.errorString().toStdString(), shown);
  }
  file.close();
  if (verifier) {
    auto verified = verifier(file.fileName());
    co_await verified;
  }
  std::error_code error;
  std::filesystem::rename(file.fileName().toStdString(), target.absoluteFilePath().toStdString(), error);
  if (error) {
    throw failure(Type::unknown, "Could not move the download to " + target.fileName().toStdString() + ": " +
                                     error.message(), shown);
  }
  file.setAutoRemove(false);
  co_return response;
}

}  // namespace korvel::http
