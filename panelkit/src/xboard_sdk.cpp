#include "panelkit/src/xboard_sdk.h"

#include "panelkit/src/adapters/xboard/xboard_auth_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_invite_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_order_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_payment_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_plan_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_subscription_adapter.h"
#include "panelkit/src/adapters/xboard/xboard_user_adapter.h"
#include "panelkit/src/core/auth/shared_preferences_token_storage.h"
#include "panelkit/src/core/auth/token_manager.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/logging/sdk_logger.h"

namespace korvel::panelkit {

std::string toString(PanelType type) {
  switch (type) {
    case PanelType::xboard: return "PanelType.xboard";
  }
  return "PanelType.xboard";
}

XBoardSDK& XBoardSDK::instance() {
  static XBoardSDK sdk;
  return sdk;
}

XBoardSDK::XBoardSDK() = default;
XBoardSDK::~XBoardSDK() = default;

QCoro::Task<void> XBoardSDK::initialize(SdkInitOptions options) {
  if (_pendingInitialization) return _pendingInitialization->future();
  async::Completer<void> done;
  _pendingInitialization = done;
  const int attempt = ++_initializationAttempt;
  // Taken first: a failing check clears the pending initialisation before the run returns.
  QCoro::Task<void> outcome = done.future();
  // Started without waiting: the caller (and every later one) awaits the shared outcome.
  [[maybe_unused]] QCoro::Task<void> running = runInitialize(done, attempt, std::move(options));
  return outcome;
}

QCoro::Task<void> XBoardSDK::runInitialize(async::Completer<void> done, int attempt, SdkInitOptions options) {
  try {
    if (options.baseUrl.empty()) throw ConfigException("Base URL cannot be empty");
    if (options.customStorage && options.useMemoryStorage) {
      throw ConfigException(
          "customStorage and useMemoryStorage are mutually exclusive. Pass either a TokenStorage implementation OR "
          "set useMemoryStorage: true.");
    }
    SdkLogger::setEnabled(options.enableLogging);

    std::shared_ptr<TokenStorage> storage = options.customStorage;
    if (!storage && options.useMemoryStorage) storage = std::make_shared<MemoryTokenStorage>();
    if (!storage) storage = std::make_shared<SharedPreferencesTokenStorage>();
    auto tokens = std::make_unique<TokenManager>(std::move(storage));
    co_await tokens->ready();

    // The service drops the one final slash of the base. It applies its own fixed settings,
    // which equal the desktop defaults: a configuration never weakens certificate checks.
    auto http = std::make_unique<HttpService>(
        std::move(options.baseUrl), *tokens,
        HttpServiceHooks{.onBusinessRejection = &SdkLogger::reportBusinessRejection,
                         .clock = options.clock,
                         .jitter = std::move(options.jitter),
                         .allowLoopbackHttp = options.allowLoopbackHttp});

    _tokenManager = std::move(tokens);
    _httpService = std::move(http);
    _panelType = PanelType::xboard;
    _apiFactory.emplace(PanelType::xboard, *_httpService,
                        [tokens = _tokenManager.get()] { return tokens->currentSnapshot().revision; });
    _isInitialized = true;
    SdkLogger::log(LogLevel::info, "XBoardSDK initialized with panel type: " + toString(PanelType::xboard));
    done.complete();
  } catch (...) {
    if (_initializationAttempt == attempt) _pendingInitialization.reset();
    done.completeError(std::current_exception());
  }
}

void XBoardSDK::ensureInitialized() const {
  if (!_isInitialized) throw ConfigException("XBoardSDK is not initialized. Call initialize() first.");
}

HttpService& XBoardSDK::httpService() const {
  ensureInitialized();
  return *_httpService;
}

AuthSessionSnapshot XBoardSDK::sessionRevision() const {
  ensureInitialized();
  return _tokenManager->currentSnapshot();
}

async::Stream<AuthSessionChange> XBoardSDK::sessionChanges() const {
  ensureInitialized();
  return _tokenManager->sessionChanges();
}

QCoro::Task<std::optional<std::string>> XBoardSDK::getToken() {
  ensureInitialized();
  return _tokenManager->getToken();
}

QCoro::Task<bool> XBoardSDK::clearSessionIfRevision(int revision) {
  ensureInitialized();
  return _tokenManager->clearSessionIfRevision(revision);
}

QCoro::Task<std::optional<AuthSessionSnapshot>> XBoardSDK::saveTokenIfRevision(std::string token, int revision) {
  ensureInitialized();
  return _tokenManager->saveTokenIfRevision(std::move(token), revision);
}

void XBoardSDK::dropSessionAdaptersOfOtherRevisions() {
  const int revision = _tokenManager->currentSnapshot().revision;
  if (_sessionAdapterRevision == revision) return;
  _sessionAdapters.clear();
  _sessionAdapterRevision = revision;
}

std::shared_ptr<XBoardAuthAdapter> XBoardSDK::authAdapter() { return cachedAdapter<XBoardAuthAdapter>(); }
std::shared_ptr<XBoardUserAdapter> XBoardSDK::userAdapter() { return cachedAdapter<XBoardUserAdapter>(); }
std::shared_ptr<XBoardSubscriptionAdapter> XBoardSDK::subscriptionAdapter() {
  return cachedAdapter<XBoardSubscriptionAdapter>();
}
std::shared_ptr<XBoardPlanAdapter> XBoardSDK::planAdapter() { return cachedAdapter<XBoardPlanAdapter>(); }
std::shared_ptr<XBoardOrderAdapter> XBoardSDK::orderAdapter() { return sessionAdapter<XBoardOrderAdapter>(); }
std::shared_ptr<XBoardPaymentAdapter> XBoardSDK::paymentAdapter() { return cachedAdapter<XBoardPaymentAdapter>(); }
std::shared_ptr<XBoardInviteAdapter> XBoardSDK::inviteAdapter() { return cachedAdapter<XBoardInviteAdapter>(); }

}  // namespace korvel::panelkit
