#include "korvel_app/common/request.h"

#include <QSslCertificate>
#include <QString>
#include <QStringDecoder>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "korvel_app/common/print.h"
#include "platform/base/describe_error.h"
#include "platform/base/strings.h"
#include "platform/http/redacted_url.h"

namespace korvel::common {
namespace {

constexpr std::string_view kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
    "Safari/537.36";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Nothing when a "%" is not followed by two hexadecimal digits or the bytes are not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString decoded = decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  if (decoder.hasError()) return std::nullopt;
  return decoded.toStdString();
}

QUrl strictUrl(std::string_view text) {
  return QUrl(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
}

std::string directiveFor(const std::shared_ptr<HttpStateReader>& reader, const QUrl& url) {
  if (!reader || !*reader) return "DIRECT";
  return KorvelHttpOverrides::findProxyFor(*reader, url);
}

// A header value's parameters split at ";" outside quotes; names lower-cased, quoted values unquoted.
std::vector<std::pair<std::string, std::string>> headerParameters(std::string_view value) {
  std::vector<std::string> pieces(1);
  bool quoted = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (quoted && c == '\\' && i + 1 < value.size()) {
      pieces.back() += c;
      pieces.back() += value[++i];
      continue;
    }
    if (c == '"') quoted = !quoted;
    if (c == ';' && !quoted) {
      pieces.emplace_back();
      continue;
    }
    pieces.back() += c;
  }
  std::vector<std::pair<std::string, std::string>> parameters;
  for (std::size_t p = 1; p < pieces.size(); ++p) {
    const std::string& piece = pieces[p];
    const auto eq = piece.find('=');
    if (eq == std::string::npos) continue;
    std::string name(trimmed(std::string_view(piece).substr(0, eq)));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string_view raw = trimmed(std::string_view(piece).substr(eq + 1));
    std::string text;
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"') {
      raw = raw.substr(1, raw.size() - 2);
      for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        text += raw[i];
      }
    } else {
      text = std::string(raw);
    }
    parameters.emplace_back(std::move(name), std::move(text));
  }
  return parameters;
}

std::optional<std::int64_t> headerNumber(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t value = 0;
  if (auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
      error == std::errc() && end == text.data() + text.size()) {
    return value;
  }
  double real = 0;
  if (auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), real);
      error != std::errc() || end != text.data() + text.size() || !std::isfinite(real)) {
    return std::nullopt;
  }
  const double truncated = std::trunc(real);
  // Out of range is no number, not a cast.
  if (truncated < -9.2233720368547758e18 || truncated >= 9.2233720368547758e18) return std::nullopt;
  return static_cast<std::int64_t>(truncated);
}

}  // namespace

// ---- the overrides ----

std::string KorvelHttpOverrides::findProxyFor(const HttpStateReader& reader, const QUrl& url) {
  if (url.host() == QStringLiteral("127.0.0.1")) return "DIRECT";
  const HttpRoutingState state = reader();
  if (!state.started || state.suspended) return "DIRECT";
  std::string directive = "PROXY ";
  if (!state.credentials.empty()) directive += state.credentials.front() + "@";
  return directive + "localhost:" + std::to_string(state.mixedPort);
}

bool KorvelHttpOverrides::onBadCertificate(const HttpStateReader& reader, const QSslCertificate& certificate,
                                           const QString& host, int port) {
  const bool check = reader().checkCertificate;
  commonPrint().log("untrusted certificate for " + host.toStdString() + ":" + std::to_string(port) + " issued by " +
                        certificate.issuerDisplayName().toStdString() + ", check: " + (check ? "true" : "false"),
                    models::LogLevel::warning);
  return !check;
}

// ---- the request helper ----

std::int64_t maxBodyBytes(DownloadUse use) {
  switch (use) {
    case DownloadUse::subscription:
      return 32LL << 20;
    case DownloadUse::providerFile:
      return 64LL << 20;
    case DownloadUse::icon:
      return 4LL << 20;
    case DownloadUse::release:
      return 1LL << 30;
  }
  return 32LL << 20;
}

Request::Request(RequestOptions options)
    : _options(options),
      _reader(std::make_shared<HttpStateReader>()),
      _browserClient(std::make_unique<http::HttpClient>(http::HttpClientOptions{
          .defaultHeaders = {{"User-Agent", std::string(kBrowserUserAgent)}},
          .certificates = http::CertificatePolicy::verify})),
      _coreClient(std::make_unique<http::HttpClient>(http::HttpClientOptions{
          .userAgent = [reader = _reader]() -> std::string { return *reader ? (*reader)().userAgent : std::string(); },
          .findProxy = [reader = _reader](const QUrl& url) { return directiveFor(reader, url); },
          .certificates = http::CertificatePolicy::askOverrides})),
      _releaseClient(std::make_unique<http::HttpClient>(http::HttpClientOptions{
          .defaultHeaders = {{"User-Agent", std::string(kBrowserUserAgent)}},
          .findProxy = [reader = _reader](const QUrl& url) { return directiveFor(reader, url); },
          .certificates = http::CertificatePolicy::verify})) {}

Request::~Request() = default;

void Request::setReader(HttpStateReader reader) {
  if (*_reader) throw std::logic_error("the request helper's reader is set once");
  *_reader = std::move(reader);
}

std::string Request::_findProxy(const QUrl& url) const { return directiveFor(_reader, url); }

QCoro::Task<http::HttpResponse> Request::_getResponseForUrl(std::string url, bool text, std::int64_t maxBytes) {
  detail::UrlCredentials target = detail::credentialsFromUrl(url);
  http::CancelToken token;
  auto task = _coreClient->get(target.url, {.headers = std::move(target.headers),
                                            .maxBodyBytes = maxBytes,
                                            .timeout = _options.getTimeout,
                                            .cancelToken = token});
  http::HttpResponse response = co_await task;
  if (text) response.body = QString::fromUtf8(response.body).toUtf8();
  co_return response;
}

QCoro::Task<http::HttpResponse> Request::_loggedGet(std::string label, std::string url, bool text,
                                                   DownloadUse use) {
  try {
    auto task = _getResponseForUrl(std::move(url), text, maxBodyBytes(use));
    co_return co_await task;
  } catch (...) {
    commonPrint().log(label + " error " + describeError(std::current_exception()), models::LogLevel::warning);
    throw;
  }
}

QCoro::Task<http::HttpResponse> Request::getFileResponseForUrl(std::string url, DownloadUse use) {
  return _loggedGet("getFileResponseForUrl", std::move(url), false, use);
}

QCoro::Task<http::HttpResponse> Request::getTextResponseForUrl(std::string url, DownloadUse use) {
  return _loggedGet("getTextResponseForUrl", std::move(url), true, use);
}

Request& request() {
  // Never destroyed: requests may still end while the process winds down.
  static Request* instance = new Request();
  return *instance;
}

bool isRedirectProbeStatusValid(std::optional<int> status) { return status && *status < 400; }

// ---- URLs and headers ----

std::optional<std::string> contentDispositionFileName(const std::optional<std::string>& header) {
  if (!header) return std::nullopt;
  const auto parameters = headerParameters(*header);
  const auto find = [&](std::string_view name) -> const std::string* {
    for (const auto& [key, value] : parameters) {
      if (key == name) return &value;
    }
    return nullptr;
  };
  if (const std::string* extended = find("filename*")) {
    const auto split = extended->find("''");
    if (split != std::string::npos) {
      std::string_view encoded = std::string_view(*extended).substr(split + 2);
      encoded = encoded.substr(0, encoded.find("''"));
      auto decoded = percentDecoded(encoded);
      if (!decoded) throw std::invalid_argument("content-disposition: filename* is not valid percent-encoding");
      return decoded;
    }
  }
  if (const std::string* plain = find("filename")) return *plain;
  return std::nullopt;
}

models::SubscriptionInfo subscriptionInfoFromHeader(const std::optional<std::string>& header) {
  models::SubscriptionInfo info;
  if (!header) return info;
  std::string_view rest = *header;
  while (true) {
    const std::size_t semicolon = rest.find(';');
    const std::string_view piece = rest.substr(0, semicolon);
    if (const std::size_t eq = piece.find('='); eq != std::string_view::npos) {
      std::string key(trimmed(piece.substr(0, eq)));
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (const auto value = headerNumber(trimmed(piece.substr(eq + 1)))) {
        if (key == "upload") info.upload = *value;
        if (key == "download") info.download = *value;
        if (key == "total") info.total = *value;
        if (key == "expire") info.expire = *value;
      }
    }
    if (semicolon == std::string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  return info;
}

namespace detail {

std::string decodeUserInfo(std::string_view text) { return percentDecoded(text).value_or(std::string(text)); }

UrlCredentials credentialsFromUrl(std::string_view text) {
  QUrl url;
  if (auto lenient = parseWebUrl(text)) {
    url = *lenient;
  } else {
    url = strictUrl(text);
    if (!url.isValid()) throw std::invalid_argument("Invalid URL: " + http::redactedUrl(text));
  }
  const QString userInfo = url.userInfo(QUrl::FullyEncoded);
  if (userInfo.isEmpty()) return {{}, url};
  std::string joined;
  const QStringList pieces = userInfo.split(':');
  for (qsizetype i = 0; i < pieces.size(); ++i) {
    if (i > 0) joined += ':';
    joined += decodeUserInfo(pieces[i].toStdString());
  }
  url.setUserInfo(QString());
  const QByteArray basic = QByteArray::fromStdString(joined).toBase64();
  return {{{"authorization", "Basic " + basic.toStdString()}}, url};
}

}  // namespace detail

}  // namespace korvel::common
