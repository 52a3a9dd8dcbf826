#include "korvel_app/xboard/xboard_module.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include <QGuiApplication>
#include <QUrl>

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/subscription_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/providers/display_snapshot.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/bootstrap_decryptor.h"
#include "korvel_app/xboard/services/bootstrap_fetcher.h"
#include "korvel_app/xboard/services/crisp_support_service.h"
#include "korvel_app/xboard/providers/xb_confirmed_route_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "korvel_app/xboard/services/sentry_reporting_preference.h"
#include "korvel_app/xboard/services/xb_geo_update_service.h"
#include "korvel_app/xboard/services/xb_update_service.h"
#include "korvel_app/xboard/services/xboard_network_observer.h"
#include "korvel_app/xboard/util/release_http_client.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/core/logging/sdk_logger.h"
#include "panelkit/src/xboard_sdk.h"
#include "platform/async/detach.h"
#include "platform/base/describe_error.h"
#include "platform/base/log.h"
#include "platform/http/loopback.h"
#include "platform/prefs/prefs_store.h"

namespace korvel::xboard {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

BootstrapDecryptor decryptorFor(const startup::XboardConfig& config) {
  return BootstrapDecryptor(config.bootstrapKey ? std::optional<DocumentKey>(*config.bootstrapKey) : std::nullopt);
}

BootstrapTagSink tagSink() {
  return [](std::string_view key, std::string_view value) {
    SentryBootstrap::setTag(std::string(key), std::string(value));
  };
}

void logLine(LogSeverity severity, const std::string& line) { platformLog(severity, "[XboardModule] " + line); }

}  // namespace

List<BootstrapEndpoint> endpointsFromBase(std::string_view base, bool allowLoopbackHttp) {
  const std::string_view text = trimmed(base);
  const QUrl url(QString::fromUtf8(text.data(), qsizetype(text.size())), QUrl::StrictMode);
  const bool secure = url.scheme() == QLatin1String("https");
  const bool loopback = allowLoopbackHttp && url.scheme() == QLatin1String("http") && http::isLoopbackHost(url.host());
  if (!url.isValid() || !(secure || loopback) || url.host().isEmpty() || !url.userInfo().isEmpty()) return {};
  return {BootstrapEndpoint{.url = normalizeEndpointUrl(text), .region = BootstrapRegion::unknown}};
}

std::string contentLanguageFor(std::string_view locale) {
  std::string text(locale);
  for (char& c : text)
    if (c == '_') c = '-';
  std::string language = text.substr(0, text.find('-'));
  for (char& c : language) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (language == "zh") return "zh-CN";
  if (language == "ru") return "ru-RU";
  return "en-US";
}

std::optional<AsyncBootstrapGate::Pass> AsyncBootstrapGate::begin() {
  if (_started) return std::nullopt;
  _started = true;
  _current = Pass{++_serial, http::CancelToken()};
  return _current;
}

void AsyncBootstrapGate::markFailed(const Pass& pass) {
  if (_current && _current->serial == pass.serial && !pass.token.isCancelled()) _failed = true;
}

void AsyncBootstrapGate::end(const Pass& pass) {
  if (!_current || _current->serial != pass.serial) return;
  _current.reset();
  http::CancelToken token = pass.token;
  if (!token.isCancelled()) token.cancel(std::string(kRoundCompleteReason));
}

bool AsyncBootstrapGate::claimRetry() {
  if (!_failed || _current || _retries >= kMaxRetries) return false;
  const auto now = _clock.now();
  if (_lastRetry && now - *_lastRetry <= kRetrySpacing) return false;
  ++_retries;
  _lastRetry = now;
  _started = false;
  return true;
}

void AsyncBootstrapGate::sessionEnded() {
  if (!_current) return;
  _failed = true;
  _current->token.cancel(std::string(kSessionEndedReason));
}

XboardModule::XboardModule(container::ProviderContainer& container, prefs::PrefsStore& prefs, async::Clock& clock,
                           RemotePass remotePass)
    : _container(container), _prefs(prefs), _remotePass(std::move(remotePass)), _gate(clock), _clock(clock) {}

XboardModule::~XboardModule() { *_alive = false; }

void XboardModule::reportFailure(std::string_view label, const std::exception_ptr& error) {
  try {
    logLine(LogSeverity::error, std::string(label) + ": " + describeError(error));
    SentryBootstrap::captureError(error, {}, std::string(label));
  } catch (...) {
    // Reporting must never take the start-up down with it.
  }
}

QCoro::Task<void> XboardModule::bootstrap(startup::XboardConfig config, XboardStartup startup) {
  startup::XboardConfig::setCurrent(config);
  _config = config;
  _assetsDir = startup.assetsDir;
  _allowLoopbackHttp = startup.allowLoopbackHttp;
  // The entry started crash reporting already; this call waits for that start, or makes it
  // when the entry did not, with the settings' own reading of the switch.
  try {
    container::ProviderContainer* container = &_container;
    auto starting = SentryBootstrap::startEarly(
        config, [container] { return readReportingEnabled(container); }, true);
    co_await std::move(starting);
    if (SentryBootstrap::restartRequired()) _container.invalidate(sentryReportingPreferenceProvider);
  } catch (...) {
    reportFailure("Sentry early startup failed", std::current_exception());
  }
  try {
    auto reading = _container.read(sentryReportingPreferenceProvider.future());
    co_await std::move(reading);
  } catch (...) {
    logLine(LogSeverity::warning, "reporting preference unavailable; reporting disabled");
  }
  // The token storage comes made by the host: see createXboardTokenStorage for its choice.
  if (startup.tokenStorage) {
    auto detecting = _detectFirstLaunch(startup.tokenStorage);
    co_await std::move(detecting);
  }
  SentryBootstrap::setTag("flavor.id", config.flavorId);
  SentryBootstrap::setTag("bootstrap.stage", "sync_start");
  const BootstrapDecryptor decryptor = decryptorFor(config);
  const BootstrapTagSink tag = tagSink();

  std::optional<BootstrapPayload> local;
  std::string apiBase = config.apiBaseUrl;
  std::string subscriptionBase = config.subscriptionBaseUrl;
  try {
    BootstrapLocalLoader loader(_prefs, decryptor, startup.assetsDir, config.flavorId, tag);
    std::optional<BootstrapPayload> loaded = co_await loader.load();
    if (loaded && loaded->hasValidEndpoints()) {
      local = std::move(loaded);
      apiBase = local->apiEndpoints.front().url;
      if (!local->subscriptionEndpoints.empty()) subscriptionBase = local->subscriptionEndpoints.front().url;
    }
  } catch (...) {
    reportFailure("loadLocal failed", std::current_exception());
  }

  panelkit::XBoardSDK& sdk = *startup.sdk;
  try {
    // Built in a statement of its own: GCC 12 mishandles an aggregate made inside a co_await.
    panelkit::SdkInitOptions options;
    options.baseUrl = apiBase;
    options.customStorage = startup.tokenStorage;
    options.enableLogging = config.sdkLogging;
    options.clock = &_clock;
    options.allowLoopbackHttp = startup.allowLoopbackHttp;
    co_await sdk.initialize(std::move(options));
  } catch (...) {
    reportFailure("sdk initialize failed", std::current_exception());
  }
  panelkit::SdkLogger::setOnLog([](panelkit::LogLevel level, const std::string& message, const std::exception_ptr& e) {
    static constexpr std::string_view names[] = {"debug", "info", "warning", "error"};
    SentryBootstrap::forwardLog(names[static_cast<int>(level)], message, e);
  });
  panelkit::SdkLogger::setOnBusinessRejection(
      [](const panelkit::SdkBusinessRejection& rejection) { SentryBootstrap::recordBusinessRejection(rejection); });

  try {
    sdk.httpService().setContentLanguage(contentLanguageFor(config.panelEnabled ? "zh-CN" : startup.platformLocale));
  } catch (...) {
    reportFailure("Content-Language inject failed", std::current_exception());
  }

  _container.read(apiEndpointProvider.notifier())->set(apiBase);
  _container.read(subscriptionEndpointProvider.notifier())->set(subscriptionBase);
  _container.read(xboardSdkProvider.notifier())->set(startup.sdk);
  _installTriggers();
  _bindAuthState(sdk);
  markFlagSet(*_container.read(bootstrapReadyProvider.notifier()));
  if (startup.tokenStorage) {
    _container.read(injectedTokenStorageProvider.notifier())->set(startup.tokenStorage);
    auto restoring = _restoreSession(sdk);
    co_await std::move(restoring);
  }

  try {
    panelkit::HttpService& http = sdk.httpService();
    EndpointRaceHooks hooks;
    hooks.onApiWinner = [this, &http](const std::string& url) {
      try {
        http.switchBaseUrl(url);
      } catch (...) {
        // The next winner or recovery sets it again.
      }
      onApiWinner(url);
    };
    hooks.onSubscriptionWinner = [this](const std::string& url) { onSubscriptionWinner(url); };
    hooks.onSubscriptionAdopted = [this] { onSubscriptionAdopted(); };
    hooks.onRecoveryConfirmed = [this] {
      if (_controller) onRecoveryConfirmed(_controller->networkGeneration());
    };
    hooks.onEndpointsChanged = [this, &http] {
      http.onEndpointCandidatesChanged();
      _container.invalidate(shopPanelScopeProvider);
    };
    hooks.confirmEndpointReachable = [&http](const std::string& url) { http.confirmEndpointReachable(url); };
    hooks.isEndpointAvailable = [&http](const std::string& url) { return http.isEndpointAvailable(url); };
    hooks.resetEndpointHealth = [&http] { http.resetEndpointHealth(); };
    hooks.setTag = tag;
    _controller = std::make_shared<EndpointRaceController>(
        std::move(hooks), EndpointRaceSettings{
                              .clock = &_clock, .allowLoopbackHttp = startup.allowLoopbackHttp, .probe = startup.probe});
    std::weak_ptr<EndpointRaceController> weak = _controller;
    http.attachRecovery(
        [weak] {
          auto controller = weak.lock();
          return controller ? controller->recoveryCandidates() : std::vector<std::string>{};
        },
        [weak](const std::string& url) {
          if (auto controller = weak.lock()) controller->acceptRecoveredApi(url);
        });
    if (local) _controller->setEndpoints(local->apiEndpoints, local->subscriptionEndpoints);
    else
      _controller->setEndpoints(endpointsFromBase(apiBase, startup.allowLoopbackHttp),
                                endpointsFromBase(subscriptionBase, startup.allowLoopbackHttp));
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()); application && !_lifecycle)
      _lifecycle = std::make_unique<XboardLifecycleObserver>(
          *application, [this](AppLifecycleState state) { didChangeAppLifecycleState(state); });
    _controller->start();
    _container.read(injectedRaceControllerProvider.notifier())->set(_controller);
  } catch (...) {
    reportFailure("lifecycle observer wire failed", std::current_exception());
  }

  _geoUpdate = startup.geoUpdate;
  _checkUpdates = startup.checkUpdates;
  try {
    if (_controller)
      _networkObserver = std::make_unique<XboardNetworkObserver>(
          _container, *_controller, xboardConnectivityProvider,
          [this](std::optional<bool> previous, bool current) { onVpnStateChanged(previous, current); },
          [this] { onNetworkSettled(); }, &_clock);
  } catch (...) {
    reportFailure("vpn-state wire failed", std::current_exception());
  }
  try {
    if (config.panelEnabled && _controller) {
      std::weak_ptr<EndpointRaceController> weak = _controller;
      _routeWatch = listenConfirmedRoute(
          _container,
          [weak] {
            if (auto controller = weak.lock()) controller->confirmedNodeChanged();
          },
          [weak] {
            if (auto controller = weak.lock()) controller->forgetNodeChange();
          });
    }
  } catch (...) {
    reportFailure("lifecycle observer wire failed", std::current_exception());
  }

  applyOnce();
  try {
    auto chain = [this] {
      _errorHookWatch = {};
      SentryBootstrap::chainUiErrorHook();
    };
    if (_container.read(providers::initProvider)) chain();
    else
      _errorHookWatch = _container.listen(providers::initProvider, [chain](bool ready) {
        if (ready) chain();
      });
  } catch (...) {
    reportFailure("sentry-rechain wire failed", std::current_exception());
  }
  if (config.panelEnabled && startup.forcePanelLocale) forcePanelLocale();
  SentryBootstrap::setTag("bootstrap.stage", "sync_done");
}

QCoro::Task<void> XboardModule::bootstrapAsync() {
  const std::optional<AsyncBootstrapGate::Pass> pass = _gate.begin();
  if (!pass) co_return;
  auto alive = _alive;
  bool payload = false;
  std::exception_ptr failure;
  try {
    if (_remotePass) payload = co_await _remotePass(pass->token);
    else payload = co_await _fetchAndRace(pass->token);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!*alive) co_return;
  if (failure || !payload) _gate.markFailed(*pass);
  if (failure && !pass->token.isCancelled()) reportFailure("bootstrapAsync swallowed", failure);
  _gate.end(*pass);
  if (_controller) _controller->endBootstrapping();
}

QCoro::Task<bool> XboardModule::_fetchAndRace(http::CancelToken token) {
  // Not awaited: it waits for the race's first winner itself.
  if (_checkUpdates) async::detach(XbUpdateService::runAutomaticAfterRace(_container));
  const std::shared_ptr<EndpointRaceController> controller = _controller;
  if (!controller || !_config) {
    logLine(LogSeverity::warning, "async: race controller 未就绪，跳过竞速");
    co_return true;
  }
  auto alive = _alive;
  SentryBootstrap::setTag("bootstrap.stage", "async_start");
  const BootstrapTagSink tag = tagSink();
  const BootstrapDecryptor decryptor = decryptorFor(*_config);
  BootstrapLocalLoader loader(_prefs, decryptor, _assetsDir, _config->flavorId, tag);
  std::vector<std::string> mirrors = mergeBootstrapUrls(loader.readNextUrls(), _config->bootstrapUrls);

  // No client given: the fetcher's own, which follows at most five redirects.
  BootstrapFetchSettings settings;
  settings.clock = &_clock;
  settings.setTag = tag;
  settings.allowLoopbackHttp = _allowLoopbackHttp;
  BootstrapFetcher fetcher(decryptor, std::move(settings));
  const BootstrapFetchResult result = co_await fetcher.fetch(std::move(mirrors), token);
  if (!*alive) co_return false;
  // Ended by a sign-out (already marked failed) or superseded by a newer first pass (which owns
  // the lists now): nothing more is stored or raced, and the pass ends without a mark.
  if (token.isCancelled() || controller != _controller) co_return true;
  if (result.payload) {
    if (result.envelope) loader.saveEnvelope(*result.envelope);
    loader.saveNextUrls(result.payload->nextBootstrapUrls);
  }
  if (result.payload && result.payload->hasValidEndpoints()) {
    controller->setEndpoints(result.payload->apiEndpoints, result.payload->subscriptionEndpoints);
    co_await controller->raceApi(result.payload->apiEndpoints);
    co_await controller->raceSubscription(result.payload->subscriptionEndpoints);
    SentryBootstrap::setTag("bootstrap.stage", "async_done");
  } else {
    List<BootstrapEndpoint> subscription;
    std::vector<BootstrapEndpoint> candidates;
    for (const std::string& url : controller->subscriptionCandidates()) candidates.push_back(BootstrapEndpoint{.url = url});
    subscription = List<BootstrapEndpoint>(std::move(candidates));
    auto api = controller->raceApi(controller->endpoints());
    auto sub = controller->raceSubscription(subscription);
    co_await std::move(api);
    co_await std::move(sub);
  }
  co_return result.payload.has_value();
}

QCoro::Task<void> XboardModule::_detectFirstLaunch(std::shared_ptr<panelkit::TokenStorage> storage) {
  try {
    auto reading = storage->readToken();
    const std::optional<std::string> token = co_await std::move(reading);
    // A stored refusal counts as no consent, as a missing entry does.
    if ((!token || token->empty()) && _prefs.getBool(kConsentKey) != true)
      markFlagSet(*_container.read(firstLaunchProvider.notifier()));
  } catch (...) {
    reportFailure("firstLaunch detect failed", std::current_exception());
  }
}

void XboardModule::_installTriggers() {
  if (_triggers) return;
  SubscriptionTriggerHooks hooks;
  hooks.bootstrapReady = [this] { return _container.read(bootstrapReadyProvider); };
  hooks.authenticated = [this] { return _auth && _auth->state() == AuthState::authenticated; };
  hooks.networkAvailable = [this] {
    try {
      return !_container.read(isOfflineProvider);
    } catch (...) {
      // Without a report the network counts as there: the sync finds out itself.
      return true;
    }
  };
  hooks.revision = [this]() -> std::uint64_t { return _auth ? std::uint64_t(_auth->sessionGeneration()) : 0; };
  hooks.readService = [this] { return _container.read(subscriptionServiceProvider); };
  _triggers = std::make_unique<SubscriptionTriggers>(std::move(hooks));
}

void XboardModule::_bindAuthState(panelkit::XBoardSDK& sdk) {
  try {
    // The one sign-in state object is the holder's: a second one would put the subscription sync
    // on another generation.
    std::shared_ptr<AuthStateNotifier> auth = _container.read(injectedAuthStateProvider);
    if (!auth) {
      _container.read(authStateProvider);
      auth = _container.read(authStateProvider.notifier())->session();
    }
    _auth = auth;
    _authState = auth->state();
    _authWatch = _container.listen(authStateProvider, [this](AuthState state) { _heardAuthState(state); });
    if (sdk.isInitialized()) auth->bindSdkSessions(sdk);
  } catch (...) {
    reportFailure("auth-state wire failed", std::current_exception());
  }
}

QCoro::Task<void> XboardModule::_restoreSession(panelkit::XBoardSDK& sdk) {
  auto alive = _alive;
  try {
    const std::shared_ptr<AuthStateNotifier> auth = _auth;
    if (!auth || !sdk.isInitialized()) co_return;
    auto reading = sdk.getToken();
    const std::optional<std::string> token = co_await std::move(reading);
    if (!*alive || !token || token->empty()) co_return;
    auto establishing = auth->establish();
    co_await std::move(establishing);
  } catch (...) {
    reportFailure("auth restore failed", std::current_exception());
  }
}

void XboardModule::_heardAuthState(AuthState state) {
  const std::optional<AuthState> previous = std::exchange(_authState, state);
  if (previous == state) return;
  try {
    onAuthStateChanged(previous, state);
  } catch (...) {
    reportFailure("auth-state wire failed", std::current_exception());
  }
}

void XboardModule::retryAsyncBootstrap() {
  if (_gate.claimRetry()) async::detach(bootstrapAsync());
}

void XboardModule::onApiWinner(const std::string& url) {
  _container.read(apiEndpointProvider.notifier())->set(url);
  SentryBootstrap::setTag("endpoint.current", url);
  if (_checkUpdates) XbUpdateService::apiEndpointChanged(_container);
}

void XboardModule::onSubscriptionWinner(const std::string& url) {
  _container.read(subscriptionEndpointProvider.notifier())->set(url);
}

void XboardModule::onSubscriptionAdopted() {
  if (_triggers && _triggers->canSyncSubscription()) _triggers->runDeferred();
}

void XboardModule::onRecoveryConfirmed(std::uint64_t networkGeneration) {
  if (networkGeneration != _lastSeenGeneration) _container.read(verifiedRouteEpochProvider.notifier())->bump();
  _container.read(networkRecoveryProvider.notifier())->bump();
  _lastSeenGeneration = networkGeneration;
  if (_triggers) _triggers->networkRecovered(std::uint64_t(_container.read(networkRecoveryProvider)));
}

void XboardModule::onVpnStateChanged(std::optional<bool> previous, bool current) {
  if (_checkUpdates && current && previous != true) async::detach(XbUpdateService::runAutomatic(_container, true));
  if (!_geoUpdate) return;
  if (current && previous != true) {
    _geoUpdate->schedule([this] {
      return _container.read(providers::isStartProvider) && !_container.read(providers::suspendProvider);
    });
  } else if (!current) {
    _geoUpdate->cancelSchedule();
  }
}

void XboardModule::didChangeAppLifecycleState(AppLifecycleState state) {
  switch (state) {
    case AppLifecycleState::resumed:
      if (!_resumed && _controller) _controller->markRecoveryNeeded();
      _resumed = true;
      onResumedRetry();
      onResumedUpdateCheck();
      if (_controller) _controller->raceAll();
      return;
    case AppLifecycleState::paused:
      _resumed = false;
      platformLog(LogSeverity::info, "[XboardLifecycle] paused (desktop) → Timer 保持运行");
      return;
    case AppLifecycleState::hidden:
    case AppLifecycleState::inactive:
    case AppLifecycleState::detached:
      _resumed = false;
      return;
  }
}

void XboardModule::onResumedRetry() {
  retryAsyncBootstrap();
  if (_triggers && _triggers->canSyncSubscription()) _triggers->runDeferred();
}

void XboardModule::onResumedUpdateCheck() {
  if (_checkUpdates) async::detach(XbUpdateService::runAutomatic(_container, true));
}

void XboardModule::onAuthStateChanged(std::optional<AuthState> previous, AuthState next) {
  const bool was = previous == AuthState::authenticated;
  const bool is = next == AuthState::authenticated;
  if (!was && is && _triggers) _triggers->syncAfterSignIn();
  if (was && !is) {
    _gate.sessionEnded();
    if (_triggers) _triggers->reset();
  }
  // A new user must not land in the conversation of the one before.
  if (was != is) CrispSupportService::shared().resetSession();
}

void XboardModule::applyOnce() {
  try {
    if (_container.read(providers::initProvider)) {
      _applyDefaultIpv6();
      return;
    }
    _initWatch = _container.listen(providers::initProvider, [this](bool ready) {
      if (!ready) return;
      // Ending the watch frees this callback: only the local copy of the module is used after.
      XboardModule* self = this;
      self->_initWatch = {};
      self->_applyDefaultIpv6();
    });
  } catch (...) {
    reportFailure("default-ipv6 wire failed", std::current_exception());
  }
}

void XboardModule::_applyDefaultIpv6() {
  try {
    if (_prefs.getBool(kIpv6DefaultAppliedKey).value_or(false)) return;
    _container.read(providers::patchClashConfigProvider.notifier())->updateState([](const models::PatchClashConfig& c) {
      models::PatchClashConfig next = c;
      next.ipv6 = true;
      std::vector<models::GeneralOverrideKey> keys = c.generalOverrideKeys.toVector();
      if (!c.generalOverrideKeys.contains(models::GeneralOverrideKey::ipv6)) keys.push_back(models::GeneralOverrideKey::ipv6);
      next.generalOverrideKeys = Set<models::GeneralOverrideKey>(std::move(keys));
      return next;
    });
    if (auto stored = _prefs.setBool(kIpv6DefaultAppliedKey, true); !stored)
      throw std::runtime_error("the preference could not be stored: " + describeError(stored.error()));
  } catch (...) {
    reportFailure("default-ipv6 apply failed", std::current_exception());
  }
}

void XboardModule::forcePanelLocale() {
  try {
    auto setting = _container.read(providers::appSettingProvider.notifier());
    setting->updateState([](const models::AppSettingProps& props) {
      if (props.locale == std::string(kPanelLocale)) return props;
      models::AppSettingProps next = props;
      next.locale = std::string(kPanelLocale);
      return next;
    });
  } catch (...) {
    reportFailure("forced-locale wire failed", std::current_exception());
  }
}

}  // namespace korvel::xboard
