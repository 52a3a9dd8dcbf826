#pragma once

// The one HTTP client of the panel library. Every panel request goes through it as a GET or a
// POST under the panel's base address: fixed time-outs, no redirect followed, the panel's
// headers, the answer made one normalised map (envelope.h), every failure one of the library's
// exceptions. A request belongs to the session revision it started under and to the validity
// scope it was given; when either has moved on by the time it would be sent, nothing is sent.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/business_rejection.h"
#include "platform/async/clock.h"
#include "platform/records/any_value.h"

namespace korvel::http {
class HttpClient;
}

namespace korvel::panelkit {

class TokenManager;

// What travels with one request between the service, the recovery and the interceptors.
struct RequestExtras {
  // The attempt's dispatch guard; none for a request the service did not send itself.
  std::optional<int> dispatchGuardId;
  // The session revision the request belongs to.
  std::optional<int> authSessionRevision;
  // The retry interceptor must not retry it.
  bool skipRetry = false;
  // Retries made so far.
  int retryAttempt = 0;
  // It carried, or needed, the session token.
  bool authRequestProtected = false;
};

// A check that a request is still wanted, passed explicitly to every request a body starts.
// The top-level scope has none; a narrowed scope is valid while its parent is and its own
// check passes.
class ValidityScope {
 public:
  ValidityScope() = default;
  bool isValid() const { return !_check || (*_check)(); }
  bool hasCheck() const { return static_cast<bool>(_check); }
  ValidityScope narrowed(std::function<bool()> isValid) const;

 private:
  std::shared_ptr<const std::function<bool()>> _check;
};

// The request methods and paths that may be replayed on another endpoint, and retried.
bool isRecoverableRoute(std::string_view method, std::string_view path);

// The URL a request goes to: the base before a relative path, "//" collapsed after the scheme,
// the query appended.
std::string requestUrlOf(std::string_view baseUrl, std::string_view path,
                         const std::map<std::string, std::string>& query = {});

struct HttpServiceHooks {
  // Called for each business rejection once it is classified (SdkLogger.onBusinessRejection).
  std::function<void(const SdkBusinessRejection&)> onBusinessRejection;
  // The retries' waits and their jitter (0 to 400 ms); none: the system clock and random source.
  async::Clock* clock = nullptr;
  std::function<int()> jitter;
  // Panel addresses are https: passwords and tokens travel on them. Plain http is sent only to
  // a loopback host, and only when this is set (tests, the stand-in panel).
  bool allowLoopbackHttp = false;
};

// Whether a request may go to `url`: https, or http to a loopback host when allowed.
bool isAllowedPanelAddress(std::string_view url, bool allowLoopbackHttp);

class HttpService {
 public:
  // `baseUrl` loses one final slash.
  HttpService(std::string baseUrl, TokenManager& tokens, HttpServiceHooks hooks = {});
  ~HttpService();
  HttpService(const HttpService&) = delete;
  HttpService& operator=(const HttpService&) = delete;

  // The normalised answer map of METHOD `path` ("GET" or "POST"; a path under the base URL, or
  // a full URL). Throws the library's exceptions.
  QCoro::Task<Json> request(std::string method, std::string path, std::optional<Json> data = std::nullopt,
                            RequestExtras extra = {}, ValidityScope scope = {});
  QCoro::Task<Json> getRequest(std::string path, RequestExtras extra = {}, ValidityScope scope = {});
  QCoro::Task<Json> postRequest(std::string path, Json data, ValidityScope scope = {});

  // Runs `body` (a function of the scope answering a task) with a scope narrowed by `isValid`
  // (under `parent`), started at once; the body passes the scope to each request it starts, also
  // after its awaits. A body that throws before it answers its task fails the returned task, and
  // the body itself lives until its task ends, so a coroutine lambda's captures stay valid.
  template <class Body>
  static std::invoke_result_t<Body&, ValidityScope> runInValidityScope(Body body, std::function<bool()> isValid,
                                                                       ValidityScope parent = {}) {
    co_return co_await body(parent.narrowed(std::move(isValid)));
  }

  void switchBaseUrl(std::string url);
  std::string baseUrl() const;
  // Added to every request after the default headers; empty: none.
  void setContentLanguage(std::string language);

  // Requests sent so far, for tests and the recovery's accounting.
  int sendCount() const;

  // Replays the recoverable reads on the other candidates when an endpoint fails (ApiRecovery);
  // the recovery attached before is reset first. Once attached, a write whose endpoint left the
  // candidates is refused unsent.
  void attachRecovery(std::function<std::vector<std::string>()> candidates,
                      std::function<void(const std::string& endpoint)> onRecovered);
  // A recovery is attached: failing reads are replayed by it, not by their callers.
  bool hasRecovery() const;
  // A new network context: every endpoint mark goes and recoveries in progress stop.
  void resetEndpointHealth();
  // The candidate list changed: recoveries in progress stop, marks of endpoints gone go.
  void onEndpointCandidatesChanged();
  // Not marked down; true without a recovery.
  bool isEndpointAvailable(const std::string& url) const;
  // A candidate reached again loses its mark for every route.
  void confirmEndpointReachable(const std::string& url);

  struct Impl;

 private:
  std::shared_ptr<Impl> _impl;
};

}  // namespace korvel::panelkit
