#pragma once

// The panel's part of the application start-up: the one-time adjustments, the reporting of
// failed wiring steps, and the asynchronous pass that fetches the remote bootstrap document,
// with its marks, its retries and its end at sign-out.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/models/bootstrap_payload.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/services/auth_state_notifier.h"
#include "korvel_app/xboard/services/subscription_triggers.h"
#include "korvel_app/xboard/xboard_lifecycle_observer.h"
#include "platform/async/clock.h"
#include "platform/base/subscription.h"
#include "platform/http/http_client.h"
#include "platform/records/collections.h"

namespace korvel::container {
class ProviderContainer;
}
namespace korvel::panelkit {
class TokenStorage;
class XBoardSDK;
}
namespace korvel::prefs {
class PrefsStore;
}

namespace korvel::xboard {

class XbGeoUpdateService;
class XboardNetworkObserver;

inline constexpr std::string_view kIpv6DefaultAppliedKey = "xb_ipv6_default_applied_v1";
// Stored once the user has agreed to the terms; with no token either, this is the first launch.
inline constexpr std::string_view kConsentKey = "xb_consent_v1";
inline constexpr std::string_view kPanelLocale = "zh_CN";
inline constexpr std::string_view kSessionEndedReason = "Session ended";
inline constexpr std::string_view kRoundCompleteReason = "Bootstrap round complete";

// The one endpoint a fixed base gives: trimmed, https (or, with `allowLoopbackHttp`, plain
// http to a loopback host), with a host and without user information; otherwise none.
List<BootstrapEndpoint> endpointsFromBase(std::string_view base, bool allowLoopbackHttp = false);

// The "Content-Language" of panel requests for a locale text: "zh-CN", "ru-RU" or "en-US".
std::string contentLanguageFor(std::string_view locale);

// The marks of the asynchronous pass: one pass at a time, started once unless a retry clears
// the mark; at most three retries, each more than 10 s after the one before.
class AsyncBootstrapGate {
 public:
  static constexpr int kMaxRetries = 3;
  static constexpr std::chrono::seconds kRetrySpacing{10};

  explicit AsyncBootstrapGate(async::Clock& clock) : _clock(clock) {}

  struct Pass {
    std::uint64_t serial = 0;
    http::CancelToken token;
  };
  // None when a pass started before and no retry cleared the mark.
  std::optional<Pass> begin();
  // The pass brought no payload, or failed while it was still the current one.
  void markFailed(const Pass& pass);
  // Ends the pass: forgets it when it is the current one; a token not yet cancelled is
  // cancelled as complete.
  void end(const Pass& pass);
  // True when a failed pass may run again now (the started mark is then cleared).
  bool claimRetry();
  // A sign-out ends a running pass, which then counts as failed.
  void sessionEnded();

  bool running() const { return _current.has_value(); }
  bool failed() const { return _failed; }
  int retries() const { return _retries; }

 private:
  async::Clock& _clock;
  std::optional<startup::XboardConfig> _config;
  QString _assetsDir;
  bool _allowLoopbackHttp = false;
  bool _started = false;
  bool _failed = false;
  std::optional<Pass> _current;
  std::uint64_t _serial = 0;
  int _retries = 0;
  std::optional<async::Clock::TimePoint> _lastRetry;
};

// What the first pass is given besides the configuration.
struct XboardStartup {
  // The library; the process's own instance is held without being owned.
  std::shared_ptr<panelkit::XBoardSDK> sdk;
  // None: persistent login is unavailable.
  std::shared_ptr<panelkit::TokenStorage> tokenStorage;
  // The folder of "flavors/<flavour>/assets/fallback.bin".
  QString assetsDir;
  // The platform's locale, used outside panel mode.
  std::string platformLocale;
  // Tests and the stand-in: plain http to a loopback panel, the race's probe.
  bool allowLoopbackHttp = false;
  EndpointProbe probe;
  // The delayed geo-data update while the proxy is active; none: not run.
  std::shared_ptr<XbGeoUpdateService> geoUpdate;
  // In panel mode the application's language becomes the panel's one language.
  bool forcePanelLocale = true;
  // The application update checks of the second pass, the proxy coming up, a resume and an
  // endpoint change; off: none.
  bool checkUpdates = false;
};

class XboardModule {
 public:
  // The remote part of the asynchronous pass (mirrors, then races); answers whether a payload
  // came back. It ends early when the token is cancelled. None: the mirrors of the
  // configuration that the first pass installed.
  using RemotePass = std::function<QCoro::Task<bool>(http::CancelToken)>;

  XboardModule(container::ProviderContainer& container, prefs::PrefsStore& prefs, async::Clock& clock,
               RemotePass remotePass);
  ~XboardModule();
  XboardModule(const XboardModule&) = delete;
  XboardModule& operator=(const XboardModule&) = delete;

  // Prints "[XboardModule] <label>: <error>" and sends it to crash reporting with the label as
  // its place; never throws.
  static void reportFailure(std::string_view label, const std::exception_ptr& error);

  // The first pass: the configuration, the first launch, the local bootstrap document (or the
  // fixed bases), the library with its log hooks and request language, the holders, the sign-in
  // state bound to the library's sessions and restored from a stored token, the race controller
  // over the library's recovery, the lifecycle and sign-in watches, and the one-time
  // adjustments. Each step is guarded on its own, so the library always ends up initialised
  // with some base.
  QCoro::Task<void> bootstrap(startup::XboardConfig config, XboardStartup startup);
  std::shared_ptr<EndpointRaceController> raceController() const { return _controller; }

  // The asynchronous pass; ignored while its started mark stands.
  QCoro::Task<void> bootstrapAsync();
  // Starts the pass again when the last one failed, none runs, fewer than three retries were
  // made and the last one is more than 10 s ago.
  void retryAsyncBootstrap();

  // The race controller's reports: a winner of each kind becomes the address in use; an
  // adopted subscription endpoint runs a sync that waited in this sign-in; a confirmed recovery
  // counts as a network recovery, and as a newly verified route when the controller's network
  // generation moved since the last one, and runs a sync that waited for the network in this
  // sign-in, or else tells the subscription service the new recovery count.
  void onApiWinner(const std::string& url);
  void onSubscriptionWinner(const std::string& url);
  void onSubscriptionAdopted();
  void onRecoveryConfirmed(std::uint64_t networkGeneration);

  // The proxy became active: the delayed geo-data update is scheduled; inactive: cancelled.
  void onVpnStateChanged(std::optional<bool> previous, bool current);
  // The network settled after a change: a failed asynchronous pass may run again.
  void onNetworkSettled() { retryAsyncBootstrap(); }
  // The lifecycle observer: coming back to the foreground marks a network event, retries a
  // failed pass, runs a sync that waited in this sign-in and races the endpoints again.
  void didChangeAppLifecycleState(AppLifecycleState state);
  // The first two steps of a resume: a failed pass again and a sync that waited in this
  // sign-in; then the automatic update check.
  void onResumedRetry();
  void onResumedUpdateCheck();

  // Signing in starts the subscription sync (or defers it while offline); leaving the signed-in
  // state forgets a deferred one and ends a running pass with "Session ended".
  void onAuthStateChanged(std::optional<AuthState> previous, AuthState next);
  // The sign-in state the first pass installed (or found installed); none before.
  std::shared_ptr<AuthStateNotifier> authState() const { return _auth; }
  // What starts the subscription sync of a sign-in; none before the first pass.
  const SubscriptionTriggers* subscriptionTriggers() const { return _triggers.get(); }

  // Once per installation, as soon as the application has initialised: IPv6 on and kept as
  // the user's own choice; afterwards the user's later choice stands.
  void applyOnce();
  // The panel build speaks one language: the application setting's locale becomes "zh_CN".
  void forcePanelLocale();

  const AsyncBootstrapGate& asyncGate() const { return _gate; }

 private:
  void _applyDefaultIpv6();
  QCoro::Task<void> _detectFirstLaunch(std::shared_ptr<panelkit::TokenStorage> storage);
  // The sign-in state (the one installed, else a new one watched by the module), bound to the
  // library's sessions.
  void _bindAuthState(panelkit::XBoardSDK& sdk);
  void _installTriggers();
  // A stored token becomes the signed-in state.
  QCoro::Task<void> _restoreSession(panelkit::XBoardSDK& sdk);
  // The sign-in state's change as the watch hears it: handed on with the state before.
  void _heardAuthState(AuthState state);
  QCoro::Task<bool> _fetchAndRace(http::CancelToken token);

  container::ProviderContainer& _container;
  prefs::PrefsStore& _prefs;
  RemotePass _remotePass;
  AsyncBootstrapGate _gate;
  Subscription _initWatch;
  std::shared_ptr<EndpointRaceController> _controller;
  std::unique_ptr<XboardNetworkObserver> _networkObserver;
  std::shared_ptr<XbGeoUpdateService> _geoUpdate;
  Subscription _routeWatch;
  Subscription _errorHookWatch;
  std::unique_ptr<XboardLifecycleObserver> _lifecycle;
  std::shared_ptr<AuthStateNotifier> _auth;
  Subscription _authWatch;
  std::unique_ptr<SubscriptionTriggers> _triggers;
  // The sign-in state last heard by the watch.
  std::optional<AuthState> _authState;
  bool _resumed = false;
  async::Clock& _clock;
  std::optional<startup::XboardConfig> _config;
  QString _assetsDir;
  bool _allowLoopbackHttp = false;
  std::uint64_t _lastSeenGeneration = 0;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
  bool _checkUpdates = false;
};

}  // namespace korvel::xboard
