#include "panelkit/src/core/http/http_service.h"

#include <QRandomGenerator>
#include <QUrl>
#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "panelkit/src/core/auth/auth_interceptor.h"
#include "panelkit/src/core/auth/token_manager.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/http/api_recovery.h"
#include "panelkit/src/core/http/envelope.h"
#include "panelkit/src/core/logging/sdk_logger.h"
#include "panelkit/src/core/models/panel_json.h"
#include "platform/async/delay.h"
#include "platform/base/redact.h"
#include "platform/http/http_client.h"
#include "platform/http/http_error.h"
#include "platform/http/loopback.h"

namespace korvel::panelkit {
namespace {

using namespace std::chrono_literals;

constexpr auto kTimeout = 5s;
constexpr int kMaxRetries = 2;
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.6 "
    "Safari/605.1.15";
constexpr const char* kStaleRequest = "请求已失效，尚未发送";
constexpr const char* kRefusedAtDispatch = "请求在派发前已失效，尚未发送";
constexpr const char* kCandidatesUpdated = "API配置已更新，本次请求尚未发送，请稍后重试。";

constexpr std::array<std::string_view, 18> kRecoverableRoutes = {
    "POST /api/v1/passport/auth/login",     "POST /api/v1/user/coupon/check",
    "GET /api/v1/guest/comm/config",        "GET /api/v1/user/getSubscribe",
    "GET /api/v1/user/info",                "GET /api/v1/user/plan/fetch",
    "GET /api/v1/user/order/fetch",         "GET /api/v1/user/order/detail",
    "GET /api/v1/user/order/getPaymentMethod", "GET /api/v1/user/order/check",
    "GET /api/v1/user/invite/fetch",        "GET /api/v1/user/invite/details",
    "GET /api/v1/user/comm/config",         "GET /api/v1/guest/share/url",
    "GET /api/v1/user/knowledge/list",      "GET /api/v1/user/knowledge/fetch",
    "GET /api/v1/user/notice/fetch",        "GET /api/v1/guest/app/version"};

std::string upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return out;
}

std::string_view withoutQuery(std::string_view path) { return path.substr(0, path.find('?')); }

bool isAbsolute(std::string_view path) {
  const QUrl url(QString::fromUtf8(path.data(), qsizetype(path.size())));
  return url.isValid() && !url.scheme().isEmpty();
}

std::string causeText(const std::exception_ptr& cause) {
  if (!cause) return {};
  try {
    std::rethrow_exception(cause);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return {};
}

// A transport failure whose cause is that the request was never sent is that cause.
void rethrowIfNotDispatched(const std::exception_ptr& cause) {
  if (!cause) return;
  try {
    std::rethrow_exception(cause);
  } catch (const RequestNotDispatchedException&) {
    throw;
  } catch (...) {
  }
}

// Removes an attempt's dispatch guard however the attempt ends.
struct GuardRelease {
  std::map<int, std::function<bool(const std::string&)>>& guards;
  int id;
  ~GuardRelease() { guards.erase(id); }
};

}  // namespace

ValidityScope ValidityScope::narrowed(std::function<bool()> isValid) const {
  ValidityScope scope;
  scope._check = std::make_shared<const std::function<bool()>>(
      [parent = _check, own = std::move(isValid)] { return (!parent || (*parent)()) && (!own || own()); });
  return scope;
}

bool isRecoverableRoute(std::string_view method, std::string_view path) {
  const std::string route = upper(method) + " " + std::string(withoutQuery(path));
  return std::find(kRecoverableRoutes.begin(), kRecoverableRoutes.end(), route) != kRecoverableRoutes.end();
}

std::string requestUrlOf(std::string_view baseUrl, std::string_view path, const std::map<std::string, std::string>& query) {
  std::string url(path);
  if (!url.starts_with("http:") && !url.starts_with("https:")) url = std::string(baseUrl) + url;
  if (const auto split = url.find(":/"); split != std::string::npos && url.find(":/", split + 2) == std::string::npos) {
    std::string rest = url.substr(split + 2);
    for (std::size_t at; (at = rest.find("//")) != std::string::npos;) rest.replace(at, 2, "/");
    url = url.substr(0, split) + ":/" + rest;
  }
  if (!query.empty()) {
    std::string joined;
    for (const auto& [key, value] : query) {
      if (!joined.empty()) joined += '&';
      joined += key;
      if (!value.empty()) joined += "=" + value;
    }
    url += (url.find('?') == std::string::npos ? "?" : "&") + joined;
  }
  return QUrl(QString::fromStdString(url)).toString(QUrl::FullyEncoded).toStdString();
}

struct HttpService::Impl {
  std::string baseUrl;
  TokenManager& tokens;
  HttpServiceHooks hooks;
  std::unique_ptr<http::HttpClient> client;
  AuthInterceptor auth;
  std::string contentLanguage;
  int dispatchCounter = 0;
  std::map<int, std::function<bool(const std::string&)>> guards;
  int sends = 0;
  std::shared_ptr<ApiRecovery> recovery;

  Impl(std::string base, TokenManager& tokenManager, HttpServiceHooks serviceHooks)
      : baseUrl(std::move(base)), tokens(tokenManager), hooks(std::move(serviceHooks)), auth(tokenManager) {
    if (!hooks.clock) hooks.clock = &async::Clock::system();
    if (!hooks.jitter) hooks.jitter = [] { return QRandomGenerator::global()->bounded(401); };
    http::HttpClientOptions options;
    options.defaultHeaders = {{"Content-Type", "application/json"}, {"Accept", "application/json"},
                              {"User-Agent", kUserAgent}};
    // Panel requests carry passwords and tokens: a certificate that cannot be verified fails
    // them whatever the user's certificate setting. The proxy routing stays the overrides'.
    options.certificates = http::CertificatePolicy::verify;
    options.maxRedirects = 0;
    // A sign-in's next request goes out, and its answer comes in, while the screen repaints.
    options.connectOnNetworkThread = true;
    client = std::make_unique<http::HttpClient>(std::move(options));
  }

  // One attempt against `base`, with the retries when no recovery is attached; `outcome` says
  // how its last try failed.
  static QCoro::Task<Json> send(std::shared_ptr<Impl> self, std::string method, std::string path,
                                std::optional<Json> data, RequestExtras extras, std::function<bool()> current,
                                std::string base, bool idempotent, int revision, http::CancelToken cancel,
                                async::Clock::Duration timeout, std::shared_ptr<AttemptFailure> outcome);

  // The chain once: token, dispatch guard, the exchange and its answer.
  static QCoro::Task<Json> chainOnce(std::shared_ptr<Impl> self, std::string method, std::string path,
                                     std::optional<Json> data, RequestExtras extras, std::string url, int guardId,
                                     http::CancelToken cancel, async::Clock::Duration timeout,
                                     AttemptFailure* failure);
  // Once per request, after its last attempt: neither a cancellation nor an expected refusal.
  static void logFailed(const std::string& method, const std::string& path, bool idempotent,
                        const AttemptFailure& failure) {
    if (failure.rejection || failure.transport == http::HttpClientErrorType::cancel) return;
    if (!failure.status && !failure.transport) return;
    const std::string what =
        failure.status ? "HTTP " + std::to_string(*failure.status) : transportTypeName(*failure.transport);
    SdkLogger::log(LogLevel::warning, "[HttpService] API request failed: " + method +
                                          (idempotent ? " " + std::string(withoutQuery(path)) : std::string()) + " (" +
                                          what + ")");
  }
  static bool mayRetry(const RequestExtras& extras, const std::string& method, const std::string& path, int attempt,
                       const AttemptFailure& failure) {
    if (extras.skipRetry || !isRecoverableRoute(method, path) || attempt >= kMaxRetries) return false;
    if (failure.status) return *failure.status >= 500 && *failure.status <= 599;
    using Type = http::HttpClientErrorType;
    return failure.transport == Type::connectionTimeout || failure.transport == Type::sendTimeout ||
           failure.transport == Type::receiveTimeout || failure.transport == Type::connectionError;
  }
};

namespace {

// What the service throws for an answer outside 200 to 299, after the error path's
// normalisation and report.
[[noreturn]] void throwForErrorAnswer(const HttpServiceHooks& hooks, const std::string& method,
                                      const std::string& path, int status, const Json& decoded, bool sentByService,
                                      const std::optional<std::string>& reason) {
  // A text no real panel writes makes the answer unreadable: it is neither logged nor shown.
  checkPanelMemberTextBounds(decoded);
  const bool endpointFailure = isEndpointFailure(status, decoded);
  const std::string message = errorMessageOf(status, decoded);
  const std::string route = std::string(withoutQuery(path));
  if (reason) {
    SdkBusinessRejection rejection{.reason = *reason, .method = upper(method), .path = route,
                                   .statusCode = status, .message = message, .response = decoded};
    SdkLogger::log(LogLevel::info, "[HttpService] Business rejection (" + rejection.method + " " + route +
                                       "; status: " + std::to_string(status) + "): " + AnyValue(decoded).text());
    if (hooks.onBusinessRejection) hooks.onBusinessRejection(rejection);
  } else if (sentByService) {
    SdkLogger::log(LogLevel::debug, "[HttpService] API attempt rejected (HTTP " + std::to_string(status) + ")");
  }
  if (endpointFailure) throw EndpointException::unavailable(status);
  if (status == 401 || (status == 403 && saysLoginMissing(message))) throw AuthException(message, status);
  if (status < 400 || status > 499) throw NetworkException(message, status);
  // The field errors are read from the answer itself: a validation answer without an envelope
  // key (the plain {"message", "errors"} form) would lose them inside the normalised map.
  throw ApiException(message, status, status == 422 ? validationErrorsOf(decoded) : std::nullopt);
}

}  // namespace

QCoro::Task<Json> HttpService::Impl::send(std::shared_ptr<Impl> self, std::string method, std::string path,
                                          std::optional<Json> data, RequestExtras extras,
                                          std::function<bool()> current, std::string base, bool idempotent,
                                          int revision, http::CancelToken cancel, async::Clock::Duration timeout,
                                          std::shared_ptr<AttemptFailure> outcome) {
  if (!current()) throw RequestNotDispatchedException(kStaleRequest);
  const int guardId = ++self->dispatchCounter;
  extras.dispatchGuardId = guardId;
  extras.authSessionRevision = revision;
  // A caller's skip (the subscription read) holds even on a route that may be retried; with a
  // recovery attached, failing over is the recovery's, not the retries'.
  extras.skipRetry = extras.skipRetry || !idempotent || self->recovery != nullptr;
  const std::string url = requestUrlOf(base, path);
  if (!isAllowedPanelAddress(url, self->hooks.allowLoopbackHttp)) {
    throw ConfigException("Panel addresses must use https: " + redactedUrl(url));
  }
  self->guards[guardId] = [current, url, base, relative = !isAbsolute(path),
                           weak = std::weak_ptr<Impl>(self)](const std::string& outgoing) {
    if (!current() || outgoing != url) return false;
    // An endpoint that left the candidates while the request waited is not written to.
    const auto service = weak.lock();
    return !relative || !service || !service->recovery || service->recovery->isCandidate(base);
  };
  GuardRelease release{self->guards, guardId};

  for (int attempt = 0;; ++attempt) {
    extras.retryAttempt = attempt;
    AttemptFailure failure;
    try {
      auto once = chainOnce(self, method, path, data, extras, url, guardId, cancel, timeout, &failure);
      Json result = co_await std::move(once);
      if (attempt > 0) SdkLogger::log(LogLevel::info, "[HttpService] API recovered: retry succeeded");
      co_return result;
    } catch (const XBoardException&) {
      if (!mayRetry(extras, method, path, attempt, failure)) {
        *outcome = failure;
        throw;
      }
    }
    const int delayMs = 500 * (1 << attempt) + self->hooks.jitter() - 200;
    SdkLogger::log(LogLevel::debug, "[RetryInterceptor] retrying " + method + " " + path + " (attempt " +
                                        std::to_string(attempt + 1) + "/" + std::to_string(kMaxRetries) + ") after " +
                                        std::to_string(delayMs) + "ms");
    auto waiting = async::delay(std::chrono::milliseconds(delayMs), *self->hooks.clock);
    co_await std::move(waiting);
  }
}

QCoro::Task<Json> HttpService::Impl::chainOnce(std::shared_ptr<Impl> self, std::string method, std::string path,
                                               std::optional<Json> data, RequestExtras extras, std::string url,
                                               int guardId, http::CancelToken cancel,
                                               async::Clock::Duration timeout, AttemptFailure* failure) {
  // Each pass of the chain, a retry's too, is an outgoing request of its own.
  SdkLogger::log(LogLevel::debug, "[XBoardSDK] 📡 " + method + " " + redactedUrl(url) +
                                      " | proxyMode: INHERITED (继承宿主 HttpOverrides，实际路由由宿主决定)");
  OutgoingRequest outgoing{.method = method, .path = path, .headers = {}, .extras = extras};
  if (!self->contentLanguage.empty()) outgoing.headers.emplace_back("Content-Language", self->contentLanguage);
  auto authorising = self->auth.onRequest(std::move(outgoing));
  try {
    outgoing = co_await std::move(authorising);
  } catch (const RequestStopped& stopped) {
    throw NetworkException(stopped.what());
  }

  http::HttpRequestOptions options;
  // The last look, once the connection is open and before any byte is written: a logout, a
  // session change or a scope that ended while the request waited for its token or its
  // connection stops it there.
  options.beforeWrite = [self, guardId](const QUrl& outgoing) {
    const auto guard = self->guards.find(guardId);
    if (guard == self->guards.end() || !guard->second(outgoing.toString(QUrl::FullyEncoded).toStdString()))
      throw RequestNotDispatchedException(kRefusedAtDispatch);
    return true;
  };
  options.headers = outgoing.headers;
  const auto phaseLimit = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
  options.connectTimeout = kTimeout;
  options.sendTimeout = phaseLimit;
  options.receiveTimeout = phaseLimit;
  // The phases alone never end a live trickle: the whole exchange has the attempt's time too.
  options.timeout = phaseLimit;
  options.cancelToken = std::move(cancel);
  options.followRedirects = false;
  options.validateStatus = [](int) { return true; };
  const QByteArray body = data ? QByteArray::fromStdString(data->dump()) : QByteArray();
  ++self->sends;
  http::HttpResponse response;
  try {
    response = co_await self->client->send(QByteArray::fromStdString(method), QUrl(QString::fromStdString(url)), body,
                                           std::move(options));
  } catch (const http::HttpClientException& error) {
    failure->transport = error.type();
    rethrowIfNotDispatched(error.inner());
    const std::string cause = causeText(error.inner());
    std::string message = !cause.empty() ? cause : !std::string(error.what()).empty() ? error.what() : transportTypeName(error.type());
    // A time-out says so by its kind's name, which is what makes it a time-out to the callers
    // (and a write that timed out one whose outcome is unknown, not one that was withdrawn).
    using Type = http::HttpClientErrorType;
    if (cause.empty() && (error.type() == Type::connectionTimeout || error.type() == Type::sendTimeout ||
                          error.type() == Type::receiveTimeout)) {
      message = transportTypeName(error.type()) + ": " + message;
    }
    throw NetworkException(message);
  }
  const std::string text = response.body.toStdString();
  const bool succeeded = response.status >= 200 && response.status <= 299;
  // An error answer's broken JSON is no news of its own: the answer fails the request anyway.
  MalformedJsonReport report;
  if (succeeded) {
    report = [](int status, std::size_t length, std::string_view error) {
      SdkLogger::log(LogLevel::warning, "[HttpService] ⚠️ 响应疑似 JSON 但解析失败(可能截断/损坏)， status=" +
                                            std::to_string(status) + ", len=" + std::to_string(length) + ": " +
                                            std::string(error));
    };
  }
  Json decoded = decodeBody(text, response.status, report);
  failure->status = response.status;
  failure->body = decoded;
  if (succeeded) {
    if (isEndpointFailure(response.status, decoded)) throw EndpointException::unavailable(response.status);
    co_return normaliseEnvelope(std::move(decoded));
  }
  auto expiring = self->auth.onError(outgoing, response.status, decoded, errorMessageOf(response.status, decoded));
  co_await std::move(expiring);
  const auto reason = classifyBusinessRejection(decoded, method, path, response.status);
  failure->rejection = reason.has_value();
  throwForErrorAnswer(self->hooks, method, path, response.status, decoded, true, reason);
}

bool isAllowedPanelAddress(std::string_view url, bool allowLoopbackHttp) {
  const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
  if (!parsed.isValid() || parsed.host().isEmpty()) return false;
  if (parsed.scheme() == QLatin1String("https")) return true;
  if (!allowLoopbackHttp || parsed.scheme() != QLatin1String("http")) return false;
  return http::isLoopbackHost(parsed.host());
}

HttpService::HttpService(std::string baseUrl, TokenManager& tokens, HttpServiceHooks hooks)
    : _impl(std::make_shared<Impl>(std::move(baseUrl), tokens, std::move(hooks))) {
  // One final slash only, as switchBaseUrl: a base ending in "//" keeps one.
  if (_impl->baseUrl.ends_with('/')) _impl->baseUrl.pop_back();
}

HttpService::~HttpService() = default;

QCoro::Task<Json> HttpService::request(std::string method, std::string path, std::optional<Json> data,
                                       RequestExtras extra, ValidityScope scope) {
  std::shared_ptr<Impl> self = _impl;
  const int revision = self->tokens.currentSnapshot().revision;
  std::function<bool()> current = [self, revision, scope] {
    return self->tokens.currentSnapshot().revision == revision && scope.isValid();
  };
  method = upper(method);
  const bool absolute = isAbsolute(path);
  const bool idempotent = !absolute && isRecoverableRoute(method, path);
  const std::string initialBase = self->baseUrl;
  const std::shared_ptr<ApiRecovery> recovery = self->recovery;
  auto outcome = std::make_shared<AttemptFailure>();
  try {
    if (!recovery || !idempotent) {
      // A write goes to the endpoint it was meant for or nowhere.
      if (recovery && !absolute && !recovery->isCandidate(initialBase)) {
        throw RequestNotDispatchedException(kCandidatesUpdated);
      }
      co_return co_await Impl::send(self, method, path, std::move(data), extra, std::move(current), initialBase,
                                    idempotent, revision, http::CancelToken(), kTimeout, outcome);
    }
    auto attempts = std::make_shared<int>(0);
    ApiRecovery::Send attempt = [self, method, path, data, extra, current, revision, attempts](
                                    std::string base, http::CancelToken cancel, async::Clock::Duration timeout,
                                    std::shared_ptr<AttemptFailure> failure) {
      ++*attempts;
      return Impl::send(self, method, path, data, extra, current, std::move(base), true, revision, std::move(cancel),
                        timeout, std::move(failure));
    };
    auto running = recovery->run(
        std::move(attempt), path, method, [self, initialBase] { return self->baseUrl == initialBase; }, initialBase,
        current, outcome.get());
    Json result = co_await std::move(running);
    if (*attempts > 1) SdkLogger::log(LogLevel::info, "[HttpService] API recovered: retry succeeded");
    co_return result;
  } catch (const XBoardException&) {
    Impl::logFailed(method, path, idempotent, *outcome);
    throw;
  } catch (const std::exception& error) {
    // Whatever else went wrong reaches the caller as one of the library's failures.
    throw ApiException(error.what());
  }
}

QCoro::Task<Json> HttpService::getRequest(std::string path, RequestExtras extra, ValidityScope scope) {
  return request("GET", std::move(path), std::nullopt, extra, std::move(scope));
}

QCoro::Task<Json> HttpService::postRequest(std::string path, Json data, ValidityScope scope) {
  return request("POST", std::move(path), std::move(data), {}, std::move(scope));
}

void HttpService::switchBaseUrl(std::string url) {
  if (url.ends_with('/')) url.pop_back();
  _impl->baseUrl = url;
  SdkLogger::log(LogLevel::info, "[HttpService] baseUrl switched → " + redactedUrl(url) + " (R15 endpoint switch)");
}

std::string HttpService::baseUrl() const { return _impl->baseUrl; }

void HttpService::setContentLanguage(std::string language) { _impl->contentLanguage = std::move(language); }

int HttpService::sendCount() const { return _impl->sends; }

void HttpService::attachRecovery(RecoveryCandidates candidates, RecoveredEndpoint onRecovered) {
  if (_impl->recovery) _impl->recovery->resetForNetworkChange();
  _impl->recovery = std::make_shared<ApiRecovery>(std::move(candidates), std::move(onRecovered), *_impl->hooks.clock);
}

void HttpService::resetEndpointHealth() {
  if (_impl->recovery) _impl->recovery->resetForNetworkChange();
}

void HttpService::onEndpointCandidatesChanged() {
  if (_impl->recovery) _impl->recovery->onCandidatesChanged();
}

bool HttpService::hasRecovery() const { return _impl->recovery != nullptr; }

bool HttpService::isEndpointAvailable(const std::string& url) const {
  return !_impl->recovery || _impl->recovery->isAvailable(url);
}

void HttpService::confirmEndpointReachable(const std::string& url) {
  if (_impl->recovery) _impl->recovery->confirm(url);
}

}  // namespace korvel::panelkit
