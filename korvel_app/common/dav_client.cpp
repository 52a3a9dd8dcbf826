#include "korvel_app/common/dav_client.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "korvel_app/common/atomic_file.h"
#include "korvel_app/common/network_error.h"
#include "korvel_app/common/print.h"
#include "platform/async/background.h"
#include "platform/base/describe_error.h"
#include "platform/base/strings.h"
#include "platform/http/http_error.h"

namespace korvel::common {
namespace {

using namespace std::chrono_literals;

constexpr int kDavMaxFollowUps = 5;
// The archive is held in memory whole; a server cannot make it grow without bound.
constexpr std::int64_t kDavMaxBodyBytes = 1LL << 30;

std::string davLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string davMd5Hex(std::string_view text) {
  return QCryptographicHash::hash(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())),
                                  QCryptographicHash::Md5)
      .toHex()
      .toStdString();
}

bool isDavRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Only these reach a server: Qt would read and write local files for "file:", and a redirect
// must not lead there, nor from https down to plain http with the archive in its body.
bool isDavWebScheme(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QStringLiteral("http") || scheme == QStringLiteral("https");
}
bool isDavDowngrade(const QUrl& from, const QUrl& to) {
  return from.scheme().toLower() == QStringLiteral("https") && to.scheme().toLower() == QStringLiteral("http");
}

bool davEqualsNoCase(std::string_view a, std::string_view b) { return davLower(a) == davLower(b); }

// The path and query as they stand on the request line.
std::string davRequestUriText(const QUrl& url) {
  const QByteArray encoded =
      url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment | QUrl::FullyEncoded);
  return encoded.isEmpty() ? std::string("/") : encoded.toStdString();
}

bool davIsTokenChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Whether one comma-separated item of a "www-authenticate" value opens a challenge: a scheme
// token alone, or followed by a blank and something other than "=" (a parameter or token68).
bool davOpensChallenge(std::string_view item) {
  std::size_t i = 0;
  while (i < item.size() && davIsTokenChar(item[i])) ++i;
  if (i == 0) return false;
  if (i == item.size()) return true;
  if (item[i] != ' ' && item[i] != '\t') return false;
  while (i < item.size() && (item[i] == ' ' || item[i] == '\t')) ++i;
  return i < item.size() && item[i] != '=';
}

DAVException davStatusFailure(const std::string& method, const std::string& path, const http::HttpResponse& response) {
  return DAVException(method, path, response.status,
                      response.reasonPhrase.empty() ? std::nullopt : std::optional<std::string>(response.reasonPhrase));
}

}  // namespace

// ---- detail ----

namespace detail {

std::optional<DigestChallenge> DigestChallenge::parse(std::string_view headerValue) {
  const std::string lowered = davLower(headerValue);
  const auto at = lowered.find("digest");
  if (at == std::string::npos) return std::nullopt;
  const QString rest = QString::fromUtf8(headerValue.substr(at + 6).data(),
                                         static_cast<qsizetype>(headerValue.size() - at - 6));
  static const QRegularExpression parameter(QStringLiteral(R"re((\w+)\s*=\s*(?:"([^"]*)"|([^\s,]+)))re"));
  std::map<std::string, std::string> values;
  for (auto it = parameter.globalMatch(rest); it.hasNext();) {
    const QRegularExpressionMatch match = it.next();
    const bool quoted = match.capturedStart(2) >= 0;
    values[match.captured(1).toLower().toStdString()] = (quoted ? match.captured(2) : match.captured(3)).toStdString();
  }
  const auto value = [&values](const std::string& key) -> std::optional<std::string> {
    const auto found = values.find(key);
    return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  DigestChallenge challenge;
  const auto nonce = value("nonce");
  if (!nonce) return std::nullopt;
  challenge.nonce = *nonce;
  challenge.algorithm = value("algorithm");
  if (challenge.algorithm && QString::fromStdString(*challenge.algorithm).toUpper() != QStringLiteral("MD5")) {
    return std::nullopt;
  }
  challenge.realm = value("realm").value_or("");
  if (const auto qop = value("qop")) {
    for (const QString& part : QString::fromStdString(*qop).split(',')) {
      if (part.trimmed().toLower() == QStringLiteral("auth")) challenge.qop = "auth";
    }
  }
  challenge.opaque = value("opaque");
  return challenge;
}

std::string DigestChallenge::authorization(std::string_view method, const QUrl& url, int nonceCount,
                                           std::string_view user, std::string_view password,
                                           std::optional<std::string> cnonce) const {
  const std::string uri = davRequestUriText(url);
  const std::string ha1 = davMd5Hex(std::string(user) + ":" + realm + ":" + std::string(password));
  const std::string ha2 = davMd5Hex(std::string(method) + ":" + uri);
  std::string nc = QStringLiteral("%1").arg(nonceCount, 8, 16, QLatin1Char('0')).toLower().toStdString();
  const std::string clientNonce = cnonce ? *cnonce : newCnonce();
  const std::string response = qop ? davMd5Hex(ha1 + ":" + nonce + ":" + nc + ":" + clientNonce + ":" + *qop + ":" + ha2)
                                   : davMd5Hex(ha1 + ":" + nonce + ":" + ha2);
  std::string header = "Digest username=\"" + std::string(user) + "\", realm=\"" + realm + "\", nonce=\"" + nonce +
                       "\", uri=\"" + uri + "\", response=\"" + response + "\"";
  if (algorithm) header += ", algorithm=" + *algorithm;
  if (opaque) header += ", opaque=\"" + *opaque + "\"";
  if (qop) header += ", qop=" + *qop + ", nc=" + nc + ", cnonce=\"" + clientNonce + "\"";
  return header;
}

std::string newCnonce() {
  quint32 words[2];
  QRandomGenerator::system()->fillRange(words);
  const QByteArray bytes(reinterpret_cast<const char*>(words), 8);
  return bytes.toHex().toStdString();
}

int effectivePort(const QUrl& url) {
  if (url.port() != -1) return url.port();
  return url.scheme().toLower() == QStringLiteral("https") ? 443 : 80;
}

bool isSameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme().toLower() == b.scheme().toLower() && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
         effectivePort(a) == effectivePort(b);
}

bool isCompleteContentRange(const std::optional<std::string>& contentRange, qsizetype bodyBytes) {
  if (!contentRange) return false;
  static const QRegularExpression range(QStringLiteral(R"(^bytes\s+(\d+)-(\d+)/(\d+)$)"),
                                        QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = range.match(QString::fromStdString(*contentRange).trimmed());
  if (!match.hasMatch()) return false;
  bool ok[3] = {};
  const qulonglong first = match.captured(1).toULongLong(&ok[0]);
  const qulonglong last = match.captured(2).toULongLong(&ok[1]);
  const qulonglong total = match.captured(3).toULongLong(&ok[2]);
  if (!ok[0] || !ok[1] || !ok[2]) return false;  // too long for a number
  return first == 0 && last < total && total == last + 1 && total == static_cast<qulonglong>(bodyBytes);
}

std::vector<std::string> splitChallenges(std::string_view headerValue) {
  std::vector<std::string> items(1);
  bool quoted = false;
  for (const char c : headerValue) {
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      items.emplace_back();
      continue;
    }
    items.back() += c;
  }
  std::vector<std::string> challenges;
  for (const std::string& raw : items) {
    const std::string_view item = trimmed(raw);
    if (item.empty()) continue;
    if (challenges.empty() || davOpensChallenge(item)) challenges.emplace_back(item);
    else challenges.back() += ", " + std::string(item);
  }
  return challenges;
}

}  // namespace detail

// ---- the transport ----

DAVTransport::DAVTransport(std::string user, std::string password, const QUrl& baseUri)
    : _user(std::move(user)),
      _password(std::move(password)),
      // Proxy and certificate decisions are the process-wide ones (the core's proxy while it
      // runs, the user's certificate check).
      _http(std::make_unique<http::HttpClient>(http::HttpClientOptions{.certificates = http::CertificatePolicy::askOverrides})) {
  _baseUri.setScheme(baseUri.scheme());
  _baseUri.setHost(baseUri.host());
  if (baseUri.port() != -1) _baseUri.setPort(baseUri.port());
  _baseUri.setPath(baseUri.path(QUrl::FullyDecoded), QUrl::DecodedMode);
}

DAVTransport::~DAVTransport() = default;

QUrl DAVTransport::resolve(std::string_view logicalPath, bool collection) const {
  QStringList segments = _baseUri.path(QUrl::FullyDecoded).split('/', Qt::SkipEmptyParts);
  segments += QString::fromUtf8(logicalPath.data(), static_cast<qsizetype>(logicalPath.size()))
                  .split('/', Qt::SkipEmptyParts);
  if (collection) segments += QString();
  QByteArray path;
  for (const QString& segment : segments) path += '/' + QUrl::toPercentEncoding(segment);
  if (path.isEmpty()) path = "/";
  QUrl url;
  url.setScheme(_baseUri.scheme());
  url.setHost(_baseUri.host());
  if (_baseUri.port() != -1) url.setPort(_baseUri.port());
  url.setPath(QString::fromLatin1(path), QUrl::TolerantMode);
  return url;
}

std::optional<std::string> DAVTransport::authorizationFor(std::string_view method, const QUrl& current,
                                                          const QUrl& uri) {
  if (!detail::isSameOrigin(current, uri)) return std::nullopt;
  if (_user.empty() && _password.empty()) return std::nullopt;
  if (!_challenge) {
    return "Basic " + QByteArray::fromStdString(_user + ":" + _password).toBase64().toStdString();
  }
  ++_nonceCount;
  return _challenge->authorization(method, current, _nonceCount, _user, _password);
}

bool DAVTransport::acceptChallenge(const http::HttpResponse& response) {
  for (const auto& [name, value] : response.headers) {
    if (!davEqualsNoCase(name, "www-authenticate")) continue;
    for (const std::string& offered : detail::splitChallenges(value)) {
      if (auto challenge = detail::DigestChallenge::parse(offered)) {
        _challenge = std::move(*challenge);
        _nonceCount = 0;
        return true;
      }
    }
  }
  return false;
}

QCoro::Task<http::HttpResponse> DAVTransport::requestOnce(std::string method, QUrl current, QUrl uri,
                                                          const DAVRequestOptions& options) {
  http::Headers headers = options.headers;
  if (const auto authorization = authorizationFor(method, current, uri)) {
    std::erase_if(headers, [](const auto& entry) { return davEqualsNoCase(entry.first, "authorization"); });
    headers.emplace_back("authorization", *authorization);
  }
  auto exchange = _http->send(QByteArray::fromStdString(method), std::move(current), options.body.value_or(QByteArray()),
                              {.headers = std::move(headers),
                               .maxBodyBytes = kDavMaxBodyBytes,
                               .connectTimeout = 8s,
                               .sendTimeout = 60s,
                               .receiveTimeout = 60s,
                               .followRedirects = false,
                               .cancelToken = options.cancelToken,
                               .validateStatus = [](int) { return true; }});
  http::HttpResponse response = co_await std::move(exchange);
  if (options.responseType == DAVResponseType::text) response.body = QString::fromUtf8(response.body).toUtf8();
  co_return response;
}

QCoro::Task<http::HttpResponse> DAVTransport::send(std::string method, std::string logicalPath,
                                                   std::vector<int> accepted, DAVRequestOptions options) {
  const QUrl uri = resolve(logicalPath, options.collection);
  if (!isDavWebScheme(uri)) throw DAVException(method, logicalPath, std::nullopt, "the address is not http or https");
  QUrl current = uri;
  bool digestTried = false;
  int followUps = 0;
  for (;;) {
    auto exchange = requestOnce(method, current, uri, options);
    http::HttpResponse response = co_await std::move(exchange);
    const int status = response.status;
    if (std::find(accepted.begin(), accepted.end(), status) != accepted.end()) co_return response;
    if (status == 401 && !digestTried && acceptChallenge(response)) {
      digestTried = true;
      ++followUps;
      continue;
    }
    const std::string location = response.header("location").value_or("");
    if (isDavRedirect(status) && !trimmed(location).empty() && followUps < kDavMaxFollowUps) {
      const QUrl next = current.resolved(QUrl::fromEncoded(QByteArray::fromStdString(std::string(trimmed(location)))));
      // Refused, the redirect itself is the failure.
      if (isDavWebScheme(next) && !isDavDowngrade(current, next)) {
        current = next;
        ++followUps;
        continue;
      }
    }
    throw davStatusFailure(method, logicalPath, response);
  }
}

QCoro::Task<> DAVTransport::makeCollection() {
  auto sent = send("MKCOL", std::string(kDavFolder), {200, 201, 204, 405}, {.collection = true});
  co_await std::move(sent);
}

QCoro::Task<> DAVTransport::putBytes(std::string path, QByteArray bytes) {
  const std::string length = std::to_string(bytes.size());
  auto sent = send("PUT", std::move(path), {200, 201, 204},
                   {.body = std::move(bytes),
                    .headers = {{"content-type", "application/octet-stream"}, {"content-length", length}}});
  co_await std::move(sent);
}

QCoro::Task<QByteArray> DAVTransport::getBytes(std::string path) {
  auto sent = send("GET", path, {200, 206}, {.responseType = DAVResponseType::bytes});
  http::HttpResponse response = co_await std::move(sent);
  if (response.status == 206 && !detail::isCompleteContentRange(response.header("content-range"), response.body.size())) {
    throw davStatusFailure("GET", path, response);
  }
  co_return std::move(response.body);
}

// ---- the client ----

DAVClient::DAVClient(const models::DAVProps& props)
    : _transport(std::make_unique<DAVTransport>(props.user, props.password.reveal(),
                                                QUrl(QString::fromStdString(std::string(trimmed(props.uri)))))),
      _fileName(props.fileName) {}

DAVClient::~DAVClient() = default;

std::string DAVClient::remoteFilePath() const { return std::string(kDavFolder) + "/" + _fileName; }

QCoro::Task<bool> DAVClient::ping(std::optional<http::CancelToken> cancel) {
  auto checking = check(std::move(cancel));
  co_return co_await std::move(checking) == DAVCheck::reachable;
}

QCoro::Task<DAVCheck> DAVClient::check(std::optional<http::CancelToken> cancel) {
  try {
    auto sent = _transport->send("OPTIONS", "/", {200, 204}, {.collection = true, .cancelToken = std::move(cancel)});
    co_await std::move(sent);
    co_return DAVCheck::reachable;
  } catch (const http::HttpClientException& failure) {
    if (failure.type() == http::HttpClientErrorType::cancel) co_return DAVCheck::unreachable;
    commonPrint().log("dav ping error " + describeError(std::current_exception()), LogLevel::warning);
  } catch (const DAVException& failure) {
    // The texts of both failures name the method, the logical path or the redacted URL, never
    // the credentials.
    commonPrint().log("dav ping error " + describeError(std::current_exception()), LogLevel::warning);
    if (failure.statusCode() == 401) co_return DAVCheck::unauthorized;
  } catch (...) {
    commonPrint().log("dav ping error " + describeError(std::current_exception()), LogLevel::warning);
  }
  co_return DAVCheck::unreachable;
}

QCoro::Task<> DAVClient::upload(QString localPath) {
  auto folder = _transport->makeCollection();
  co_await std::move(folder);
  // A backup archive can be large: it is read off the event loop.
  auto reading = async::runInBackground(
      [](QString path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
          throw std::runtime_error("Could not read " + path.toStdString() + ": " + file.errorString().toStdString());
        }
        QByteArray content = file.readAll();
        if (file.error() != QFileDevice::NoError) {
          throw std::runtime_error("Could not read " + path.toStdString() + ": " + file.errorString().toStdString());
        }
        return content;
      },
      std::move(localPath));
  QByteArray bytes = co_await std::move(reading);
  auto put = _transport->putBytes(remoteFilePath(), std::move(bytes));
  co_await std::move(put);
}

QCoro::Task<> DAVClient::download(QString localPath) {
  auto fetched = _transport->getBytes(remoteFilePath());
  const QByteArray bytes = co_await std::move(fetched);
  auto written = writeFileAtomically(localPath.toStdString(), bytes.toStdString());
  co_await std::move(written);
}

}  // namespace korvel::common
