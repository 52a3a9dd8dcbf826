#include "korvel_app/xboard/util/release_http_client.h"

#include <QHostAddress>

namespace korvel::xboard {

namespace {

bool isLoopbackHost(const QUrl& url) {
  const QString host = url.host();
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

bool isUsableReleaseUrl(const QUrl& url, bool allowLoopbackHttp) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  return allowLoopbackHttp && url.scheme() == QLatin1String("http") && isLoopbackHost(url);
}

http::HttpRequestOptions ReleaseHttpClient::requestOptions() const {
  http::HttpRequestOptions options;
  options.connectTimeout = timeout;
  options.receiveTimeout = timeout;
  return options;
}

ReleaseHttpClient createReleaseHttpClient(std::chrono::milliseconds timeout) {
  http::HttpClientOptions options;
  options.defaultHeaders = {{"User-Agent", kReleaseUserAgent}};
  options.certificates = http::CertificatePolicy::verify;
  options.maxRedirects = 10;
  return {std::make_unique<http::HttpClient>(std::move(options)), timeout};
}

}  // namespace korvel::xboard
