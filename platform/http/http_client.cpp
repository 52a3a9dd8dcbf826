#include "platform/http/http_client.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QPointer>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <limits>
#include <mutex>
#include <stdexcept>

#include <zlib.h>

#include "platform/async/completer.h"
#include "platform/base/describe_error.h"
#include "platform/base/log.h"
#include "platform/http/http1_exchange.h"
#include "platform/http/http_error.h"
#include "platform/http/redacted_url.h"

namespace korvel::http {
namespace {

using Type = HttpClientErrorType;

constexpr const char* kAcceptedEncodings = "gzip, deflate";
// What a request says of its sender when neither the client nor a header names one.
constexpr const char* kPlainUserAgent = "Mozilla/5.0";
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

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         a.port(a.scheme() == "https" ? 443 : 80) == b.port(b.scheme() == "https" ? 443 : 80);
}

bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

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
  std::string reason;
  std::uint64_t nextId = 0;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> callbacks;
};

CancelToken::CancelToken() : _state(std::make_shared<State>()) {}

void CancelToken::cancel(std::string reason) {
  if (_state->cancelled) return;
  _state->cancelled = true;
  _state->reason = std::move(reason);
  auto callbacks = std::move(_state->callbacks);
  _state->callbacks.clear();
  for (auto& [id, callback] : callbacks) callback();
}

bool CancelToken::isCancelled() const { return _state->cancelled; }

const std::string& CancelToken::reason() const { return _state->reason; }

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

std::optional<std::string> HttpResponse::header(std::string_view name) const { return headerValue(headers, name); }

// ---- the client ----

namespace {

// Field names and values go out as they are, so one that could end its line, or name no field,
// would let a value write fields (or a request) of its own.
bool isFieldName(const QByteArray& name) { return isHttpToken(std::string_view(name.constData(), name.size())); }
bool isFieldValue(const QByteArray& value) {
  return std::none_of(value.begin(), value.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

}  // namespace

struct HttpClient::Shared {
  HttpClientOptions options;

  Http1Request makeRequest(const QByteArray& method, const QUrl& url, const Headers& headers,
                           const QByteArray& body) const {
    Http1Request request{.method = method, .url = url, .body = body, .certificates = options.certificates};
    if (!isFieldName(method)) throw failure(Type::unknown, "The request's method is no method", url);
    // A later field of the same name replaces the earlier one, and goes where it was set.
    const auto set = [&](QByteArray name, QByteArray value) {
      if (!isFieldName(name) || !isFieldValue(value)) {
        throw failure(Type::unknown, "The request's header \"" + name.left(64).toStdString() + "\" is malformed", url);
      }
      std::erase_if(request.headers, [&](const auto& field) {
        return equalsIgnoringCase(field.first.toStdString(), name.toStdString());
      });
      request.headers.emplace_back(std::move(name), std::move(value));
    };
    const auto has = [&](std::string_view name) {
      return std::any_of(request.headers.begin(), request.headers.end(),
                         [&](const auto& field) { return equalsIgnoringCase(field.first.toStdString(), name); });
    };
    for (const auto* list : {&options.defaultHeaders, &headers}) {
      for (const auto& [name, value] : *list) set(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
    }
    if (options.userAgent) set("User-Agent", QByteArray::fromStdString(options.userAgent()));
    if (!has("user-agent")) set("User-Agent", kPlainUserAgent);
    // Announced here, so the decoding is ours, and a corrupt or cut-short stream a failure.
    if (!has("accept-encoding")) set("Accept-Encoding", kAcceptedEncodings);
    // Credentials in the address are for its own origin, which a redirect elsewhere leaves.
    if (!url.userName().isEmpty() && !has("authorization")) {
      set("Authorization", "Basic " + (url.userName() + ":" + url.password()).toUtf8().toBase64());
    }
    request.proxy = proxyFor(url);
    return request;
  }

  QNetworkProxy proxyFor(const QUrl& url) const {
    // No loopback exemption: the rule alone decides.
    if (options.findProxy) return resolve(options.findProxy, url);
    if (httpOverrides()) return resolve(overridesResolver(), url);
    const QList<QNetworkProxy> system = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return system.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : system.first();
  }
};

namespace {

struct ExchangeFlags {
  bool cancelled = false;
  bool timedOut = false;
  bool tooLarge = false;
  bool sinkFailed = false;
  bool badBody = false;
  // The sample was complete: the rest of the body is not wanted.
  bool sampled = false;
  bool any() const { return cancelled || timedOut || tooLarge || sinkFailed || badBody || sampled; }
};

}  // namespace

HttpClient::HttpClient(HttpClientOptions options) : _shared(std::make_shared<Shared>()) {
  _shared->options = std::move(options);
}

HttpClient::~HttpClient() = default;

QCoro::Task<HttpResponse> HttpClient::get(QUrl url, HttpRequestOptions options) {
  auto exchange = _exchange(_shared, "GET", std::move(url), {}, std::move(options), BodySink());
  co_return co_await exchange;
}

QCoro::Task<HttpResponse> HttpClient::sample(QUrl url, std::int64_t sampleBytes, HttpRequestOptions options) {
  if (sampleBytes < 1) throw std::invalid_argument("sampleBytes must be at least 1");
  auto exchange = _exchange(_shared, "GET", std::move(url), {}, std::move(options), BodySink(), sampleBytes);
  co_return co_await exchange;
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QUrl url, QByteArray body, HttpRequestOptions options) {
  auto exchange = _exchange(_shared, std::move(method), std::move(url), std::move(body), std::move(options), BodySink());
  co_return co_await exchange;
}

QCoro::Task<HttpResponse> HttpClient::_exchange(std::shared_ptr<Shared> shared, QByteArray method, QUrl url,
                                                QByteArray body, HttpRequestOptions options, BodySink sink,
                                                std::int64_t sampleBytes) {
  ExchangeFlags flags;
  QPointer<Http1Transfer> current;
  // Completed by the exchange's end, or by a cancel: a request whose owner went must not wait for
  // its connection's next turn, which may never come (the application ending), to end its frame.
  std::optional<async::Completer<void>> ended;
  QTimer deadline;
  deadline.setSingleShot(true);
  if (options.timeout) {
    QObject::connect(&deadline, &QTimer::timeout, [&flags, &current] {
      flags.timedOut = true;
      if (current) current->abort();
    });
    deadline.start(*options.timeout);
  }
  Subscription cancelled;
  if (options.cancelToken) {
    cancelled = options.cancelToken->onCancel([&flags, &current, &ended] {
      flags.cancelled = true;
      if (current) current->abort();
      if (ended) ended->complete();
    });
  }
  const auto cancelledFailure = [&] {
    const std::string& reason = options.cancelToken->reason();
    return failure(Type::cancel, reason.empty() ? "The request was cancelled" : reason, url);
  };
  std::function<bool(int)> validStatus = options.validateStatus;
  if (!validStatus) validStatus = [](int status) { return status >= 200 && status < 300; };
  const std::int64_t limit = sampleBytes > 0 ? std::numeric_limits<std::int64_t>::max() : options.maxBodyBytes;
  Headers headers = options.headers;
  const auto timedOut = [&] {
    return failure(Type::receiveTimeout,
                   "No complete response within " + std::to_string(options.timeout->count()) + " ms", url,
                   options.timeout);
  };

  for (int redirects = 0;; ++redirects) {
    if (flags.cancelled) throw cancelledFailure();
    if (flags.timedOut) throw timedOut();
    Http1Request request = shared->makeRequest(method, url, headers, body);
    request.connectTimeout = options.connectTimeout;
    request.sendTimeout = options.sendTimeout;
    request.receiveTimeout = options.receiveTimeout;
    request.beforeWrite = options.beforeWrite;
    QByteArray responseBody;
    Http1Head head;
    // Body bytes as they came on the wire, and as handed on once decoded.
    std::int64_t received = 0;
    std::int64_t total = 0;
    bool redirecting = false;
    std::unique_ptr<BodyDecoder> decoder;
    std::optional<std::string> bodyProblem;
    const auto store = [&](const char* data, qsizetype size) {
      if (flags.sampled) return false;
      if (sampleBytes > 0 && responseBody.size() + size >= sampleBytes) {
        responseBody.append(data, static_cast<qsizetype>(sampleBytes - responseBody.size()));
        received = responseBody.size();
        flags.sampled = true;
        current->abort();
        return false;
      }
      received += size;
      if (received > limit) {
        flags.tooLarge = true;
        current->abort();
        return false;
      }
      if (sink) {
        if (!sink(QByteArray::fromRawData(data, size))) {
          flags.sinkFailed = true;
          current->abort();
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
    const auto onHead = [&](const Http1Head& answer) {
      head = answer;
      redirecting = options.followRedirects && isRedirect(head.status) && headerValue(head.headers, "location");
      // A redirect's own body is of no use.
      if (redirecting) return false;
      total = head.contentLength.value_or(0);
      // An announced length over the limit fails before a byte is stored; a decoded body is
      // checked as it grows as well.
      if (total > limit) {
        flags.tooLarge = true;
        return false;
      }
      const auto encoding = headerValue(head.headers, "content-encoding");
      decoder = BodyDecoder::forEncoding(QByteArray::fromStdString(encoding.value_or("")));
      if (!sink && !decoder && total > 0) responseBody.reserve(static_cast<qsizetype>(total));
      return true;
    };
    const auto onBody = [&](const char* data, qsizetype size) {
      if (decoder) {
        bodyProblem = decoder->feed(QByteArray::fromRawData(data, size), store);
        if (bodyProblem) {
          flags.badBody = true;
          current->abort();
          return;
        }
      } else if (!store(data, size)) {
        return;
      }
      if (options.onProgress && !flags.any()) options.onProgress(received, total);
    };
    // The overrides' certificate question is asked on the event loop: such requests stay here.
    const bool relayed = shared->options.connectOnNetworkThread && request.certificates == CertificatePolicy::verify;
    std::unique_ptr<Http1Transfer> transfer;
    if (relayed)
      transfer = std::make_unique<Http1Relay>(std::move(request), onHead, onBody);
    else
      transfer = std::make_unique<Http1Exchange>(std::move(request), onHead, onBody);
    Http1Transfer& exchange = *transfer;
    current = &exchange;
    ended.emplace();
    QObject::connect(&exchange, &Http1Transfer::finished, [done = *ended]() mutable { done.complete(); });
    exchange.start();
    if (!exchange.isFinished() && !flags.cancelled) co_await *ended;
    current = nullptr;
    ended.reset();

    if (flags.cancelled) throw cancelledFailure();
    if (flags.timedOut) throw timedOut();
    if (flags.sampled) {
      if (!validStatus(head.status)) {
        throw failure(Type::badResponse, "The server answered HTTP " + std::to_string(head.status) + " for " +
                                             redactedUrl(url), url, std::nullopt, head.status);
      }
      co_return HttpResponse{.status = head.status,
                             .url = url,
                             .headers = std::move(head.headers),
                             .body = std::move(responseBody),
                             .reasonPhrase = std::move(head.reason)};
    }
    if (flags.tooLarge) {
      const BodyLimitError tooLarge(limit);
      throw HttpClientException({.type = Type::unknown,
                                 .message = tooLarge.what(),
                                 .inner = std::make_exception_ptr(tooLarge),
                                 .url = redactedUrl(url)});
    }
    if (flags.sinkFailed) throw failure(Type::unknown, "The response could not be stored", url);
    if (bodyProblem) throw failure(Type::unknown, *bodyProblem, url);
    if (exchange.failure()) std::rethrow_exception(exchange.failure());
    if (decoder) {
      if (const auto problem = decoder->finish()) throw failure(Type::unknown, *problem, url);
    }
    const int status = head.status;
    if (redirecting) {
      if (redirects >= shared->options.maxRedirects) {
        throw failure(Type::unknown, "Too many redirects (more than " + std::to_string(shared->options.maxRedirects) + ")",
                      url);
      }
      const auto location = headerValue(head.headers, "location");
      const QUrl next = url.resolved(QUrl::fromEncoded(QByteArray::fromStdString(*location)));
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
      const std::string reason = head.reason.empty() ? std::string() : " " + head.reason;
      throw failure(Type::badResponse, "The server answered HTTP " + std::to_string(status) + reason + " for " +
                                           redactedUrl(url), url, std::nullopt, status);
    }
    co_return HttpResponse{.status = status,
                           .url = url,
                           .headers = std::move(head.headers),
                           .body = std::move(responseBody),
                           .reasonPhrase = std::move(head.reason)};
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
