#pragma once

// The library's entry: initialised once per process with the panel's base address and a token
// storage, it owns the HTTP service, the token manager and the factory every adapter is built
// from, and hands out one adapter per panel area, each built on first use. Every member but
// instance() and initialize() throws ConfigException until an initialisation succeeded.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/auth/auth_session.h"
#include "panelkit/src/core/factory/api_factory.h"
#include "panelkit/src/core/http/http_config.h"
#include "panelkit/src/core/http/http_service.h"
#include "platform/async/completer.h"
#include "platform/async/stream.h"

namespace korvel::panelkit {

class TokenManager;
class TokenStorage;
class XBoardAuthAdapter;
class XBoardInviteAdapter;
class XBoardOrderAdapter;
class XBoardPaymentAdapter;
class XBoardPlanAdapter;
class XBoardUserAdapter;
class XBoardSubscriptionAdapter;

struct SdkInitOptions {
  std::string baseUrl;
  std::shared_ptr<TokenStorage> customStorage;
  bool enableLogging = false;
  std::optional<HttpConfig> httpConfig;
  bool useMemoryStorage = false;
  // The retries' clock and jitter; none: the system's.
  async::Clock* clock = nullptr;
  std::function<int()> jitter;
  // Plain http to a loopback panel (tests, the stand-in); panel addresses are https otherwise.
  bool allowLoopbackHttp = false;
};

class XBoardSDK {
 public:
  // The process's one instance. Tests make their own with the constructor.
  static XBoardSDK& instance();

  XBoardSDK();
  ~XBoardSDK();
  XBoardSDK(const XBoardSDK&) = delete;
  XBoardSDK& operator=(const XBoardSDK&) = delete;

  // Completes when the library is ready. Calls during or after a successful initialisation share
  // its outcome and change nothing; a failed one leaves nothing set and may be tried again.
  QCoro::Task<void> initialize(SdkInitOptions options);
  bool isInitialized() const { return _isInitialized; }

  // Throws ConfigException "XBoardSDK is not initialized. Call initialize() first." before.
  void ensureInitialized() const;

  HttpService& httpService() const;
  std::optional<PanelType> panelType() const { return _panelType; }
  AuthSessionSnapshot sessionRevision() const;
  async::Stream<AuthSessionChange> sessionChanges() const;
  QCoro::Task<std::optional<std::string>> getToken();
  QCoro::Task<bool> clearSessionIfRevision(int revision);
  QCoro::Task<std::optional<AuthSessionSnapshot>> saveTokenIfRevision(std::string token, int revision);

  // Runs `body` with a validity scope narrowed by `isValid`; `body` takes the scope and passes it
  // to every request it starts. Before initialisation the body runs unscoped.
  template <class Body>
  std::invoke_result_t<Body&, ValidityScope> withRequestScope(Body body, std::function<bool()> isValid) {
    if (_isInitialized) return HttpService::runInValidityScope(std::move(body), std::move(isValid));
    return runUnscoped(std::move(body));
  }

  std::shared_ptr<XBoardAuthAdapter> authAdapter();
  std::shared_ptr<XBoardUserAdapter> userAdapter();
  std::shared_ptr<XBoardSubscriptionAdapter> subscriptionAdapter();
  std::shared_ptr<XBoardPlanAdapter> planAdapter();
  // New once the session revision changed: its order list belongs to one session.
  std::shared_ptr<XBoardOrderAdapter> orderAdapter();
  std::shared_ptr<XBoardPaymentAdapter> paymentAdapter();
  // Kept across sessions: its code generation tracks the session revision itself.
  std::shared_ptr<XBoardInviteAdapter> inviteAdapter();

  // The cache behind the adapter getters; an area's getter is one line over it. `A` is built
  // as A(const ApiFactory&) and kept for the life of the library.
  template <class A>
  std::shared_ptr<A> cachedAdapter() {
    ensureInitialized();
    std::shared_ptr<void>& slot = _adapters[std::type_index(typeid(A))];
    if (!slot) slot = std::make_shared<A>(*_apiFactory);
    return std::static_pointer_cast<A>(slot);
  }

  // As cachedAdapter, for an adapter that keeps data of the session (the order list): built
  // again once the session revision changed, so a new session never sees the previous one's.
  template <class A>
  std::shared_ptr<A> sessionAdapter() {
    ensureInitialized();
    dropSessionAdaptersOfOtherRevisions();
    std::shared_ptr<void>& slot = _sessionAdapters[std::type_index(typeid(A))];
    if (!slot) slot = std::make_shared<A>(*_apiFactory);
    return std::static_pointer_cast<A>(slot);
  }

 private:
  // Keeps the body until its task ends, as runInValidityScope does.
  template <class Body>
  static std::invoke_result_t<Body&, ValidityScope> runUnscoped(Body body) {
    co_return co_await body(ValidityScope{});
  }
  QCoro::Task<void> runInitialize(async::Completer<void> done, int attempt, SdkInitOptions options);
  void dropSessionAdaptersOfOtherRevisions();

  std::unique_ptr<TokenManager> _tokenManager;
  std::unique_ptr<HttpService> _httpService;
  std::optional<ApiFactory> _apiFactory;
  std::optional<PanelType> _panelType;
  std::optional<async::Completer<void>> _pendingInitialization;
  int _initializationAttempt = 0;
  bool _isInitialized = false;
  std::unordered_map<std::type_index, std::shared_ptr<void>> _adapters;
  std::unordered_map<std::type_index, std::shared_ptr<void>> _sessionAdapters;
  std::optional<int> _sessionAdapterRevision;
};

}  // namespace korvel::panelkit
