#include "korvel_app/xboard/services/crash_transport.h"

#include <chrono>
#include <utility>

#include <qcoro/qcorotask.h>

#include "platform/http/http_client.h"
#include "platform/http/loopback.h"

namespace korvel::xboard {

namespace {

constexpr int kMaxInFlight = 8;
constexpr std::chrono::seconds kSendTimeout{15};
// The collector's answer is not read; a small limit keeps a misbehaving one cheap.
constexpr std::int64_t kMaxAnswerBytes = 16 * 1024;

class HttpCrashTransport final : public CrashTransport {
 public:
  explicit HttpCrashTransport(CrashDsn dsn)
      : _dsn(std::move(dsn)), _shared(std::make_shared<Shared>()) {}
  // A send still under way would otherwise wait for its answer after the transport is gone,
  // and at the application's end for ever.
  ~HttpCrashTransport() override { _sends.cancel("The crash transport went"); }

  void send(nlohmann::json event) override {
    if (_shared->inFlight >= kMaxInFlight) return;
    ++_shared->inFlight;
    [[maybe_unused]] QCoro::Task<void> running = post(_shared, _dsn, _sends, QByteArray::fromStdString(event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
  }

 private:
  struct Shared {
    http::HttpClient client;
    int inFlight = 0;
  };

  static QCoro::Task<void> post(std::shared_ptr<Shared> shared, CrashDsn dsn, http::CancelToken cancel,
                                QByteArray body) {
    http::HttpRequestOptions options;
    options.cancelToken = std::move(cancel);
    options.headers = {{"Content-Type", "application/json"}, {"X-Crash-Key", dsn.publicKey}};
    options.timeout = kSendTimeout;
    options.maxBodyBytes = kMaxAnswerBytes;
    options.followRedirects = false;
    options.validateStatus = [](int) { return true; };
    try {
      const http::HttpResponse answer =
          co_await shared->client.send("POST", dsn.endpoint, std::move(body), std::move(options));
      (void)answer;
    } catch (...) {
      // A report that cannot be sent is dropped: reporting never fails anyone.
    }
    --shared->inFlight;
  }

  CrashDsn _dsn;
  std::shared_ptr<Shared> _shared;
  http::CancelToken _sends;
};

}  // namespace

std::optional<CrashDsn> parseCrashDsn(std::string_view text, bool allowLoopbackHttp) {
  const QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || url.userName().isEmpty() || !url.password().isEmpty()) {
    return std::nullopt;
  }
  if (!url.query().isEmpty() || !url.fragment().isEmpty()) return std::nullopt;
  const QString scheme = url.scheme().toLower();
  if (scheme != QStringLiteral("https") && !(scheme == QStringLiteral("http") && allowLoopbackHttp && http::isLoopbackHost(url.host()))) {
    return std::nullopt;
  }
  QString path = url.path();
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  const QString project = slash < 0 ? QString() : path.mid(slash + 1);
  if (project.isEmpty()) return std::nullopt;
  const QString prefix = path.left(slash);
  QUrl endpoint;
  endpoint.setScheme(scheme);
  endpoint.setHost(url.host());
  if (url.port() != -1) endpoint.setPort(url.port());
  endpoint.setPath(prefix + QStringLiteral("/api/") + project + QStringLiteral("/events"));
  return CrashDsn{endpoint, url.userName().toStdString(), project.toStdString()};
}

std::unique_ptr<CrashTransport> makeHttpCrashTransport(CrashDsn dsn) {
  return std::make_unique<HttpCrashTransport>(std::move(dsn));
}

}  // namespace korvel::xboard
