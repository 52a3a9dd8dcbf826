#include "korvel_app/xboard/util/release_http_client.h"

#include "platform/http/loopback.h"

namespace korvel::xboard {

bool isUsableReleaseUrl(const QUrl& url, bool allowLoopbackHttp) {
  if (!url.isValid() || url.host().isEmpty()) return false;
  if (url.scheme() == QLatin1String("https")) return true;
  return allowLoopbackHttp && url.scheme() == QLatin1String("http") && http::isLoopbackHost(url.host());
}

http::HttpRequestOptions ReleaseHttpClient::requestOptions() const {
  http::HttpRequestOptions options;
  options.connectTimeout = timeout;
  options.receiveTimeout = timeout;
  options.validateStatus = [](int) { return true; };
  return options;
}

ReleaseHttpClient createReleaseHttpClient(std::chrono::milliseconds timeout, int maxRedirects) {
  http::HttpClientOptions options;
  options.defaultHeaders = {{"User-Agent", kReleaseUserAgent}};
  options.certificates = http::CertificatePolicy::verify;
  options.maxRedirects = maxRedirects;
  return {std::make_unique<http::HttpClient>(std::move(options)), timeout};
}

ReleaseHttpClient createBootstrapHttpClient() { return createReleaseHttpClient(kBootstrapClientTimeout, kBootstrapMaxRedirects); }

}  // namespace korvel::xboard
