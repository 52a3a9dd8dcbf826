#pragma once

// The application's HTTP/1.1 client, one connection per exchange: default headers, a user agent and
// a proxy decided when each request is made, a certificate policy, a redirect limit (or no
// redirects followed at all), a body size limit, a whole-exchange time limit and limits for the
// connect, send and receive phases, and cancellation; any method, with a body. Bodies are read
// as they arrive, never more than the limit and one read held, and gzip and deflate bodies are
// decoded as they come; a body cut short, broken chunking, or a body that does not decode is a
// failure. A proxy is a CONNECT tunnel, for http and https alike. Failures are HttpClientException.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/base/subscription.h"

class QSslCertificate;

namespace korvel::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

// The process-wide decisions every client asks when a connection is made: the proxy, as a
// directive ("DIRECT", or "PROXY [user:password@]host:port"), and whether a certificate that
// could not be verified is accepted anyway. Our clients call them on the event loop; Qt's
// application proxy factory calls findProxy on the thread of whichever manager asks.
class HttpOverrides {
 public:
  virtual ~HttpOverrides() = default;
  virtual std::string findProxy(const QUrl& url) = 0;
  virtual bool acceptUntrustedCertificate(const QSslCertificate& certificate, const QString& host, int port) = 0;
};

// Installs the overrides for every client, ours and those of other libraries (Qt's
// application proxy factory); none restores the standard behaviour. Returns the previous ones.
std::shared_ptr<HttpOverrides> setHttpOverrides(std::shared_ptr<HttpOverrides> overrides);
std::shared_ptr<HttpOverrides> httpOverrides();

// A proxy directive, read. Nothing for "DIRECT" (and for text that is not a directive).
struct ProxyDirective {
  QString host;
  quint16 port = 0;
  QString user;
  QString password;
  bool operator==(const ProxyDirective&) const = default;
};
std::optional<ProxyDirective> parseProxyDirective(std::string_view directive);

// A settable flag that ends the requests bound to it. Copies share the flag.
class CancelToken {
 public:
  CancelToken();
  // The first cancel's reason stays; a request ended by the token fails with it as its message.
  void cancel(std::string reason = {});
  bool isCancelled() const;
  const std::string& reason() const;
  // `callback` runs once on cancel(), at once when already cancelled, while the subscription lives.
  Subscription onCancel(std::function<void()> callback) const;

 private:
  struct State;
  std::shared_ptr<State> _state;
};

struct HttpResponse {
  int status = 0;
  // After redirects.
  QUrl url;
  Headers headers;
  QByteArray body;
  // The status line's text after the code, such as "Not Found"; may be empty.
  std::string reasonPhrase;

  // The value of a response header, by case-insensitive name; repeated headers joined by ", ".
  std::optional<std::string> header(std::string_view name) const;
};

// Called with the bytes received so far and the announced total (0 when unknown).
using ProgressCallback = std::function<void(std::int64_t received, std::int64_t total)>;

inline constexpr std::int64_t kDefaultMaxBodyBytes = 64LL << 20;

struct HttpRequestOptions {
  Headers headers;
  // The largest body accepted (after content decoding); a larger one fails the request.
  std::int64_t maxBodyBytes = kDefaultMaxBodyBytes;
  // For the whole exchange: connection, redirects and body. None: no limit of ours.
  std::optional<std::chrono::milliseconds> timeout;
  // Limits of the phases of each exchange, none: no limit of ours. Connect: until the first
  // sign of a connection (bytes going out, the request sent, an answer). Send: a silent
  // stretch while the request goes out. Receive: a silent stretch while waiting for the
  // answer or reading it. They fail with connectionTimeout, sendTimeout and receiveTimeout.
  std::optional<std::chrono::milliseconds> connectTimeout;
  std::optional<std::chrono::milliseconds> sendTimeout;
  std::optional<std::chrono::milliseconds> receiveTimeout;
  // False: a redirect comes back as the response (validateStatus still decides on it).
  bool followRedirects = true;
  std::optional<CancelToken> cancelToken;
  // Statuses that count as success; default 200 to 299.
  std::function<bool(int)> validateStatus;
  ProgressCallback onProgress;
  // Asked with the URL just before each request is written, once its connection (TLS and any
  // proxy tunnel included) is open: false, or a throw, refuses it, and the request fails as
  // cancelled with nothing written. A throw becomes the failure's inner.
  std::function<bool(const QUrl&)> beforeWrite;
};

enum class CertificatePolicy {
  // A certificate that cannot be verified fails the request, whatever anyone says.
  verify,
  // The installed overrides may accept it (the user's certificate-check setting).
  askOverrides,
};

struct HttpClientOptions {
  Headers defaultHeaders;
  // Stamped on each request when it is made; empty: "Mozilla/5.0" unless a default header sets one.
  std::function<std::string()> userAgent;
  // The proxy directive for each request; empty: the installed overrides decide.
  std::function<std::string(const QUrl&)> findProxy;
  CertificatePolicy certificates = CertificatePolicy::verify;
  int maxRedirects = 5;
  // Connections on the network thread: the request goes out and its answer comes in while this
  // thread is busy, and is handed over in order; the callbacks of a request still run here.
  // For requests that verify certificates (the overrides are asked on the event loop).
  bool connectOnNetworkThread = false;
};

// Checks a finished download before it replaces its target; fails (throws) to refuse it.
using DownloadVerifier = std::function<QCoro::Task<void>(QString temporaryPath)>;

class HttpClient {
 public:
  explicit HttpClient(HttpClientOptions options = {});
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  QCoro::Task<HttpResponse> get(QUrl url, HttpRequestOptions options = {});

  // GET keeping only the body's first `sampleBytes` (at least 1) decoded bytes: once they are
  // in, the transfer stops and the response answers with them, whatever the body's length.
  // `options.maxBodyBytes` does not apply.
  QCoro::Task<HttpResponse> sample(QUrl url, std::int64_t sampleBytes, HttpRequestOptions options = {});

  // Any method, with `body` as the request's body (sent with its length when not empty).
  // A followed 303 continues as GET without the body; a 301 or 302 after POST too; the other
  // redirects keep method and body.
  QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, QByteArray body = {}, HttpRequestOptions options = {});

  // GETs `url` into a temporary file beside `targetPath`, which becomes the target only once the
  // body is complete and `verifier` (when given) accepted it; on any failure the target is left
  // as it was and the temporary file is removed. Answers the response without a body.
  QCoro::Task<HttpResponse> download(QUrl url, QString targetPath, HttpRequestOptions options = {},
                                     DownloadVerifier verifier = {});

 private:
  struct Shared;
  // Where a response body goes: answers false when it could not take the bytes; empty: into the response.
  using BodySink = std::function<bool(const QByteArray&)>;
  static QCoro::Task<HttpResponse> _exchange(std::shared_ptr<Shared> shared, QByteArray method, QUrl url,
                                             QByteArray body, HttpRequestOptions options, BodySink sink,
                                             std::int64_t sampleBytes = 0);

  std::shared_ptr<Shared> _shared;
};

}  // namespace korvel::http
