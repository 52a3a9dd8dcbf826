#pragma once

// How the application makes its own HTTP requests: the process-wide overrides that route every
// client through the running core (or direct) and decide on untrusted certificates, and the
// shared request helper with its three clients, its GET helper and the decoders of the
// headers a subscription download reads.

#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "korvel_app/common/update.h"
#include "korvel_app/models/profile.h"
#include "korvel_app/models/web_url.h"
#include "platform/http/http_client.h"
#include "platform/records/collections.h"

namespace korvel::common {

// What the proxy and certificate rules read from the application state, when a connection is made.
struct HttpRoutingState {
  bool started = false;
  bool suspended = false;
  std::int64_t mixedPort = 0;
  // The proxy listener's credentials ("user:password"), as AuthenticationProps.credentials gives them.
  List<std::string> credentials;
  bool checkCertificate = true;
  // The application's user agent.
  std::string userAgent;
};
using HttpStateReader = std::function<HttpRoutingState()>;

// The process-wide overrides: the proxy rule and the user's certificate decision for every
// client that asks the overrides (see http::HttpClient), read at connection time.
class KorvelHttpOverrides : public http::HttpOverrides {
 public:
  explicit KorvelHttpOverrides(HttpStateReader reader) : _reader(std::move(reader)) {}

  // "DIRECT" for the host 127.0.0.1 (that literal only), and while the proxy is not started or
  // is suspended; else "PROXY " + the first credential and "@" when there is one + "localhost:"
  // + the mixed port.
  static std::string findProxyFor(const HttpStateReader& reader, const QUrl& url);
  // Logs the certificate and answers true (accept) only while the user's check is off.
  static bool onBadCertificate(const HttpStateReader& reader, const QSslCertificate& certificate,
                               const QString& host, int port);

  std::string findProxy(const QUrl& url) override { return findProxyFor(_reader, url); }
  bool acceptUntrustedCertificate(const QSslCertificate& certificate, const QString& host, int port) override {
    return onBadCertificate(_reader, certificate, host, port);
  }

 private:
  HttpStateReader _reader;
};

// What a download is for; each has its own body size limit, so that a hostile server cannot
// fill memory or disk.
enum class DownloadUse { subscription, providerFile, icon, release };
std::int64_t maxBodyBytes(DownloadUse use);

struct RequestOptions {
  // The limit of one GET of _getResponseForUrl: connection, redirects and body.
  std::chrono::milliseconds getTimeout{20'000};
};

// The shared request helper (instance `request()`).
class Request {
 public:
  explicit Request(RequestOptions options = {});
  ~Request();

  // A browser's user agent; certificates always verified (it serves the update feed).
  http::HttpClient& browserClient() { return *_browserClient; }
  // Release downloads: certificates always verified, proxy by the rule.
  http::HttpClient& releaseClient() { return *_releaseClient; }

  // Set once at start-up; until then the core-routed and release clients go direct.
  void setReader(HttpStateReader reader);

  // GETs user content (subscriptions, provider files, modules) through the core-routed client.
  // On failure logs "getFileResponseForUrl error " + the description and rethrows.
  QCoro::Task<http::HttpResponse> getFileResponseForUrl(std::string url, DownloadUse use = DownloadUse::subscription);
  // The same for text (scripts); the body is UTF-8, malformed sequences replaced.
  QCoro::Task<http::HttpResponse> getTextResponseForUrl(std::string url, DownloadUse use = DownloadUse::providerFile);

  // ---- the release feed (browser client; downloads through the release client) ----
  // The newest release: the feed API's document; when the API fails with an HTTP failure
  // (logged at warning), the tag of the latest-release page's redirect, which may throw
  // ReleaseRedirectError. Other failures propagate.
  QCoro::Task<Release> latestRelease(std::optional<http::CancelToken> cancelToken = std::nullopt);
  // The latest release when it is newer than `currentVersion`, else none. A tag that is not
  // a version fails with its Result's error.
  QCoro::Task<std::optional<Release>> checkForUpdate(std::string currentVersion,
                                                     std::optional<http::CancelToken> cancelToken = std::nullopt);
  // Downloads the asset `fileName` of release `tag` into `directory` (written afresh) and
  // answers its path, once its SHA-256 equals the one the release's SHA256SUMS lists for it.
  // No listed checksum, or another digest, is ReleaseNotVerifiedException, and nothing is
  // left in the directory. Progress: bytes received and the announced total (0: unknown).
  // Every request is bound to `cancelToken`.
  QCoro::Task<QString> downloadVerifiedRelease(http::CancelToken cancelToken, QString directory, std::string fileName,
                                               http::ProgressCallback onProgress, std::string tag);

 private:
  std::string _findProxy(const QUrl& url) const;
  QCoro::Task<http::HttpResponse> _getResponseForUrl(std::string url, bool text, std::int64_t maxBytes);
  // _getResponseForUrl, a failure logged as `label` + " error " + its description and rethrown.
  QCoro::Task<http::HttpResponse> _loggedGet(std::string label, std::string url, bool text, DownloadUse use);

  RequestOptions _options;
  std::shared_ptr<HttpStateReader> _reader;
  const std::unique_ptr<http::HttpClient> _browserClient;
  const std::unique_ptr<http::HttpClient> _coreClient;
  const std::unique_ptr<http::HttpClient> _releaseClient;
};

// The process-wide request helper, created on first use.
Request& request();

// The latest-release lookup's redirect probe: a status counts when present and below 400.
bool isRedirectProbeStatusValid(std::optional<int> status);

// Lenient parse of an http, https or ftp URL whose user information may hold unescaped "@".
using models::parseWebUrl;
inline bool isUrl(std::string_view text) { return parseWebUrl(text).has_value(); }

// The file name of a "content-disposition" header: the decoded "filename*", else "filename".
// Throws std::invalid_argument when "filename*" is not valid percent-encoding.
std::optional<std::string> contentDispositionFileName(const std::optional<std::string>& header);

// The usage of a "subscription-userinfo" header; unreadable pieces are skipped.
models::SubscriptionInfo subscriptionInfoFromHeader(const std::optional<std::string>& header);

namespace detail {

// One percent-decoded user-info component; text that is not valid percent-encoding unchanged.
std::string decodeUserInfo(std::string_view text);

struct UrlCredentials {
  http::Headers headers;
  QUrl url;
};
// The URL without its user information and, when it had some, an "authorization" Basic header.
// Throws std::invalid_argument for text that is not a URL.
UrlCredentials credentialsFromUrl(std::string_view url);

}  // namespace detail

}  // namespace korvel::common
