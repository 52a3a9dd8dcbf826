#pragma once

// The client of every panel download outside the panel's API: mirrors, probes, catalogs,
// update sources, icons. One connection per request, redirects followed up to ten (five for
// the bootstrap mirrors and the endpoint probes), the same
// browser user agent everywhere, the overrides' proxy routing, and certificates always
// verified, whatever the user's certificate setting says: these answers steer where the
// panel's passwords and tokens go.

#include <chrono>
#include <memory>

#include <QUrl>

#include "platform/http/http_client.h"

namespace korvel::xboard {

inline constexpr const char* kReleaseUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.6 "
    "Safari/605.1.15";

struct ReleaseHttpClient {
  std::unique_ptr<http::HttpClient> client;
  std::chrono::milliseconds timeout;

  // Connect and receive time-outs of the client's duration, any status an answer.
  http::HttpRequestOptions requestOptions() const;
};

inline constexpr int kReleaseMaxRedirects = 10;
// Mirrors and endpoints are addresses the bootstrap document steers: a chain longer than this
// is no mirror worth following.
inline constexpr int kBootstrapMaxRedirects = 5;
inline constexpr std::chrono::seconds kBootstrapClientTimeout{5};

ReleaseHttpClient createReleaseHttpClient(std::chrono::milliseconds timeout, int maxRedirects = kReleaseMaxRedirects);
// The client of the bootstrap mirrors and of the endpoints' health probe: 5 s, five redirects.
ReleaseHttpClient createBootstrapHttpClient();

// Where panel traffic may be pointed from outside input: https only, plain http only for a
// loopback host and only when `allowLoopbackHttp` (tests, the stand-in panel).
bool isUsableReleaseUrl(const QUrl& url, bool allowLoopbackHttp);

}  // namespace korvel::xboard
