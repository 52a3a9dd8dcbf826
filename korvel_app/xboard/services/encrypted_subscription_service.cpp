#include "korvel_app/xboard/services/encrypted_subscription_service.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include <QStringList>
#include <QUrl>

#include "korvel_app/models/yaml_read.h"
#include "korvel_app/xboard/services/bootstrap_fetcher.h"
#include "korvel_app/xboard/services/bounded_response_reader.h"
#include "korvel_app/xboard/util/release_http_client.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/base/log.h"
#include "platform/base/strings.h"
#include "platform/base/utf8.h"
#include "platform/http/http_error.h"
#include "platform/records/enums.h"
#include "platform/records/json.h"

namespace korvel::xboard {

using Failure = EncryptedSubscriptionFailure;

bool isDefinitive(Failure failure) {
  switch (failure) {
    case Failure::unauthorized:
    case Failure::subscriptionExpired:
    case Failure::noActivePlan:
    case Failure::trafficExhausted:
    case Failure::serverNotConfigured:
    case Failure::noSubscribeUrl:
      return true;
    case Failure::network:
    case Failure::decryptFailed:
    case Failure::unknown:
      return false;
  }
  return false;
}

namespace {

QStringList segmentsOf(const QUrl& url) {
  QStringList out;
  for (const QString& s : url.path(QUrl::FullyEncoded).split('/'))
    if (!s.isEmpty()) out << s;
  return out;
}

int defaultPort(const QString& scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return -1;
}

}  // namespace

std::optional<std::string> buildEncryptedUrl(std::string_view subscribeUrl,
                                             std::optional<std::string_view> endpointUrl) {
  QUrl url(QString::fromUtf8(subscribeUrl.data(), qsizetype(subscribeUrl.size())).trimmed(), QUrl::TolerantMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  QStringList segments = segmentsOf(url);
  if (segments.isEmpty()) return std::nullopt;
  const QString token = segments.takeLast();
  QStringList path = segments;
  path << "encrypted" << token;
  if (endpointUrl && !endpointUrl->empty()) {
    const QUrl endpoint(QString::fromUtf8(endpointUrl->data(), qsizetype(endpointUrl->size())).trimmed(),
                        QUrl::TolerantMode);
    if (endpoint.isValid() && !endpoint.host().isEmpty()) {
      const QStringList lead = segmentsOf(endpoint);
      if (segments.mid(0, lead.size()) != lead) path = lead + path;
      if (!endpoint.scheme().isEmpty()) url.setScheme(endpoint.scheme());
      url.setHost(endpoint.host());
      if (endpoint.port() != -1) url.setPort(endpoint.port());
      else if (url.port() == defaultPort(url.scheme())) url.setPort(-1);
    }
  }
  url.setPath("/" + path.join('/'), QUrl::TolerantMode);
  return url.toString(QUrl::FullyEncoded).toStdString();
}

namespace {

std::optional<std::int64_t> bodyCode(std::string_view body) {
  if (body.empty()) return std::nullopt;
  // Malformed sequences replaced, as a lenient decoding does.
  const std::string text = QString::fromUtf8(body.data(), qsizetype(body.size())).toStdString();
  try {
    const Json json = records::parseJson(trimmed(text));
    if (!json.is_object() || !json.contains("code")) return std::nullopt;
    const Json& code = json["code"];
    if (code.is_number_integer()) return code.get<std::int64_t>();
    if (code.is_number_float()) {
      const double d = code.get<double>();
      if (!std::isfinite(d)) return std::nullopt;
      return static_cast<std::int64_t>(std::trunc(d));
    }
    const std::string form = code.is_string() ? code.get<std::string>() : code.dump();
    std::size_t used = 0;
    const long long v = std::stoll(form, &used);
    if (used != form.size()) return std::nullopt;
    return v;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

Failure mapEncryptedResponse(int status, std::string_view body) {
  if (const auto code = bodyCode(body)) {
    switch (*code) {
      case 40301:
      case 40302:
      case 40303:
        return Failure::unauthorized;
      case 40304:
        return Failure::subscriptionExpired;
      case 40305:
        return Failure::noActivePlan;
      case 40307:
        return Failure::trafficExhausted;
      case 50001:
        return Failure::serverNotConfigured;
      default:
        break;
    }
  }
  if (status == 401 || status == 403 || status == 404 || status >= 500) return Failure::network;
  return Failure::unknown;
}

bool isProxyConfiguration(std::string_view plaintext) {
  if (!isValidUtf8(plaintext)) return false;
  try {
    using models::YamlNodeKind;
    const auto accepted = [](const models::YamlTopLevel& top) {
      const auto& [key, kind] = top.entries.back();
      return (key == "proxies" && kind == YamlNodeKind::list) ||
             (key == "proxy-providers" && kind == YamlNodeKind::map);
    };
    // The reading stops at the first entry that makes the shape: the plaintext is authenticated,
    // and the core's validation that follows reads the whole document.
    const auto top = models::readYamlTopLevel(plaintext, {}, accepted);
    return top && top->kind == YamlNodeKind::map && !top->entries.empty() && accepted(*top);
  } catch (const models::YamlError&) {
    return false;
  }
}

// ---- the race ----

struct EncryptedSubscriptionService::Group {
  std::size_t index = 0;
  std::vector<std::optional<BootstrapEndpoint>> candidates;  // none: the subscribe URL's own host
  std::string subscribeUrl;
  async::Clock* clock = nullptr;
  std::optional<EncryptedSubscriptionResult> result;
  async::Completer<void> slot;
  std::vector<http::CancelToken> tokens;
  std::size_t next = 0;
  int active = 0;
  std::vector<Failure>* failures = nullptr;

  bool filled() const { return slot.isCompleted(); }
  void fill(std::optional<EncryptedSubscriptionResult> r = std::nullopt) {
    if (filled()) return;
    result = std::move(r);
    slot.complete();
  }
};

EncryptedSubscriptionService::EncryptedSubscriptionService(BootstrapDecryptor decryptor,
                                                           EncryptedSubscriptionSettings settings)
    : _decryptor(std::move(decryptor)), _settings(settings) {
  if (!_settings.client) {
    _ownClient = createReleaseHttpClient(kEncryptedClientTimeout).client;
    _settings.client = _ownClient.get();
  }
}

EncryptedSubscriptionService::~EncryptedSubscriptionService() = default;

QCoro::Task<EncryptedSubscriptionResult> EncryptedSubscriptionService::_attempt(std::string url,
                                                                                http::CancelToken token) {
  const auto failed = [](Failure f) { return EncryptedSubscriptionResult{.failure = f}; };
  http::HttpResponse response;
  try {
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kEncryptedClientTimeout);
    http::HttpRequestOptions base;
    base.validateStatus = [](int) { return true; };
    response = co_await readBounded(*_settings.client, QUrl(QString::fromStdString(url)), token, kEncryptedBodyLimit,
                                    limit, limit, base);
  } catch (const ResponseTooLargeException&) {
    co_return failed(Failure::decryptFailed);
  } catch (const http::HttpClientException& e) {
    if (e.status()) co_return failed(mapEncryptedResponse(*e.status(), {}));
    co_return failed(Failure::network);
  } catch (...) {
    co_return failed(Failure::network);
  }
  const std::string_view body(response.body.constData(), std::size_t(response.body.size()));
  if (response.status < 200 || response.status > 299) co_return failed(mapEncryptedResponse(response.status, body));
  if (body.empty()) co_return failed(Failure::decryptFailed);
  const auto parsed = BootstrapFetcher::parseBody(body);
  if (!parsed) co_return failed(Failure::decryptFailed);
  RawDecryptResult opened = _decryptor.decryptNow(kEncryptedSubscriptionContext, parsed->envelope.encrypted);
  if (!opened.ok() || !isProxyConfiguration(opened.bytes())) co_return failed(Failure::decryptFailed);
  co_return EncryptedSubscriptionResult{.content = opened.bytes(), .url = std::move(url)};
}

QCoro::Task<> EncryptedSubscriptionService::_worker(std::shared_ptr<Group> group) {
  ++group->active;
  struct Leave {
    std::shared_ptr<Group> group;
    ~Leave() {
      if (--group->active == 0) group->fill();
    }
  } leave{group};
  while (!group->filled() && group->next < group->candidates.size()) {
    const std::size_t index = group->next++;
    const std::optional<BootstrapEndpoint>& candidate = group->candidates[index];
    http::CancelToken token;
    group->tokens.push_back(token);
    const async::Stopwatch watch(*group->clock);
    EncryptedSubscriptionResult result;
    std::optional<std::string> url =
        buildEncryptedUrl(group->subscribeUrl, candidate ? std::optional<std::string_view>(candidate->url) : std::nullopt);
    // The URL carries the subscription token: it goes over https only.
    if (url && !isUsableReleaseUrl(QUrl(QString::fromStdString(*url)), _settings.allowLoopbackHttp)) url.reset();
    if (!url) {
      result.failure = Failure::noSubscribeUrl;
    } else {
      auto deadlineHit = std::make_shared<bool>(false);
      Subscription deadline = group->clock->startTimer(
          std::chrono::duration_cast<async::Clock::Duration>(kEncryptedAttemptLimit), [token, deadlineHit]() mutable {
            *deadlineHit = true;
            token.cancel();
          });
      auto attempt = _attempt(*url, token);
      result = co_await std::move(attempt);
      if (*deadlineHit) result = EncryptedSubscriptionResult{.failure = Failure::network};
    }
    if (group->filled()) co_return;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(watch.elapsed()).count();
    platformLog(LogSeverity::debug,
                "[Subscription] download group=" + std::to_string(group->index) + " candidate=" + std::to_string(index) +
                    " region=" + (candidate ? std::string(records::enumName(candidate->region)) : std::string("original")) +
                    " ms=" + std::to_string(ms) +
                    " result=" + (result.failure ? std::string(records::enumName(*result.failure)) : std::string("ok")));
    if (!result.failure) {
      group->fill(std::move(result));
      co_return;
    }
    group->failures->push_back(*result.failure);
  }
}

QCoro::Task<EncryptedSubscriptionResult> EncryptedSubscriptionService::fetch(std::string subscribeUrl,
                                                                             http::CancelToken cancel,
                                                                             std::vector<BootstrapEndpoint> endpoints,
                                                                             bool regionSplit) {
  std::vector<BootstrapEndpoint> kept;
  for (auto& e : endpoints) {
    if (e.url.empty()) continue;
    if (std::any_of(kept.begin(), kept.end(), [&](const auto& k) { return k.url == e.url; })) continue;
    kept.push_back(std::move(e));
  }
  std::vector<std::vector<BootstrapEndpoint>> groups;
  const auto overseas = [](const BootstrapEndpoint& e) { return e.region == models::BootstrapRegion::overseas; };
  if (regionSplit && std::any_of(kept.begin(), kept.end(), overseas) && !std::all_of(kept.begin(), kept.end(), overseas)) {
    groups.resize(2);
    for (auto& e : kept) groups[overseas(e) ? 0 : 1].push_back(e);
  } else {
    groups.push_back(kept);
  }

  const async::Stopwatch watch(*_settings.clock);
  std::vector<Failure> failures;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (cancel.isCancelled()) break;
    auto remaining = std::chrono::duration_cast<async::Clock::Duration>(kEncryptedDownloadBudget) - watch.elapsed();
    if (remaining <= async::Clock::Duration::zero()) break;
    if (groups.size() == 2 && g == 0) remaining = async::Clock::Duration(remaining.count() / 2);

    auto group = std::make_shared<Group>();
    group->index = g;
    group->subscribeUrl = subscribeUrl;
    group->clock = _settings.clock;
    group->failures = &failures;
    for (const auto& e : groups[g]) group->candidates.emplace_back(e);
    if (group->candidates.empty()) group->candidates.emplace_back(std::nullopt);

    Subscription budget = _settings.clock->startTimer(remaining, [weak = std::weak_ptr<Group>(group)] {
      if (auto gr = weak.lock()) gr->fill();
    });
    Subscription cancelled = cancel.onCancel([weak = std::weak_ptr<Group>(group)] {
      if (auto gr = weak.lock()) gr->fill();
    });
    const int workers = group->candidates.size() > 1 ? 2 : 1;
    for (int w = 0; w < workers; ++w) async::detach(_worker(group));
    co_await group->slot;
    budget = {};
    cancelled = {};
    for (auto& token : group->tokens)
      if (!token.isCancelled()) token.cancel();
    // Workers still running see the filled slot and leave; they no longer write to `failures`.
    group->failures = nullptr;
    if (group->result && !group->result->failure) co_return std::move(*group->result);
  }
  std::sort(failures.begin(), failures.end());
  for (Failure f : failures)
    if (isDefinitive(f)) co_return EncryptedSubscriptionResult{.failure = f};
  co_return EncryptedSubscriptionResult{.failure = failures.empty() ? Failure::network : failures.front()};
}

}  // namespace korvel::xboard
