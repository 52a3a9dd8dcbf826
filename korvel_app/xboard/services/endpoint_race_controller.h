#pragma once

// Which of the panel's API and subscription endpoints the application uses: races their
// guest-configuration probes, keeps the winners, and serves the HTTP service's recovery with
// candidates and takes back the endpoint it reached.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/models/bootstrap_payload.h"
#include "korvel_app/xboard/util/release_http_client.h"
#include "platform/async/clock.h"
#include "platform/async/completer.h"
#include "platform/async/shared_flight.h"
#include "platform/base/subscription.h"
#include "platform/http/http_client.h"

namespace korvel::xboard {

inline constexpr std::chrono::seconds kEndpointProbeLimit{5};
inline constexpr std::chrono::seconds kEndpointRecheckLimit{10};
inline constexpr std::chrono::milliseconds kNodeChangeDelay{300};
inline constexpr std::chrono::minutes kSwitchStormWindow{30};
inline constexpr std::size_t kSwitchStormCount = 5;
inline constexpr const char* kGuestConfigPath = "/api/v1/guest/comm/config";

// True when the endpoint at the base URL answers its guest configuration. A probe never throws
// on purpose; a failure counts as false. `cancel` fires once the race no longer needs it.
using EndpointProbe = std::function<QCoro::Task<bool>(std::string baseUrl, http::CancelToken cancel)>;

// What the controller calls outside itself: the panel module's reactions and the HTTP
// service's endpoint health. Each may be left empty.
struct EndpointRaceHooks {
  std::function<void(const std::string& url)> onApiWinner;
  std::function<void(const std::string& url)> onSubscriptionWinner;
  std::function<void()> onSubscriptionAdopted;
  std::function<void()> onRecoveryConfirmed;
  std::function<void()> onEndpointsChanged;
  std::function<void(const std::string& url)> confirmEndpointReachable;
  // False while the service keeps the endpoint in its failure cool-down; empty: available.
  std::function<bool(const std::string& url)> isEndpointAvailable;
  std::function<void()> resetEndpointHealth;
  std::function<void(std::string_view key, std::string_view value)> setTag;
};

struct EndpointRaceSettings {
  async::Clock* clock = &async::Clock::system();
  // Endpoints must be https; plain http counts only for a loopback host, and only when this is
  // set (tests, the stand-in panel).
  bool allowLoopbackHttp = false;
  // Empty: GET of the guest configuration through the release client.
  EndpointProbe probe;
};

// The probe through `client`: 2xx with a JSON object whose "data" is an object, whose
// "success" is not false and whose "status" is not "fail", within 5 s on `clock`.
QCoro::Task<bool> probeGuestConfig(http::HttpClient& client, http::HttpRequestOptions options, async::Clock& clock,
                                   std::string baseUrl, http::CancelToken cancel);

class EndpointRaceController {
 public:
  explicit EndpointRaceController(EndpointRaceHooks hooks = {}, EndpointRaceSettings settings = {});
  ~EndpointRaceController();
  EndpointRaceController(const EndpointRaceController&) = delete;
  EndpointRaceController& operator=(const EndpointRaceController&) = delete;

  void setEndpoints(List<BootstrapEndpoint> api, List<BootstrapEndpoint> subscription);
  List<BootstrapEndpoint> endpoints() const { return _api; }
  List<BootstrapEndpoint> subscriptionEndpoints() const { return _subscription; }

  // The API URLs in race order: with the proxy on, the overseas ones first.
  std::vector<std::string> candidates() const;
  // What the HTTP service's recovery tries, the same as candidates().
  std::vector<std::string> recoveryCandidates() const { return candidates(); }
  // Each URL once, the current winner first, then (proxy on) the overseas ones first.
  std::vector<std::string> subscriptionCandidates() const;

  QCoro::Task<> raceApi(List<BootstrapEndpoint> api);
  QCoro::Task<> raceSubscription(List<BootstrapEndpoint> subscription);
  // Starts both races over the current lists (those not empty) and waits for neither.
  void raceAll();
  // The application came back to the foreground: the next confirmed answer counts as a recovery.
  void markRecoveryNeeded() { _markRecoveryNeeded(); }
  // The other API endpoints one by one, then a race; concurrent callers share the running one.
  QCoro::Task<> failOverApi();

  void acceptRecoveredApi(const std::string& url);
  void acceptRecoveredSubscription(const std::string& url);

  // Races the API list again within 10 s: true when a winner was adopted, false when none
  // answered, none when not wanted, already running, or overtaken meanwhile.
  QCoro::Task<std::optional<bool>> recheck(std::function<bool()> stillWanted);

  // Marks the controller started (once, when the start-up wires it: it is bootstrapping from
  // then) and opens its ready signal.
  void start();
  bool started() const { return _started; }
  // The start-up's asynchronous pass ended, whatever it found: those waiting for the ready
  // signal are released even when no race left an endpoint.
  void endBootstrapping() { _signalReady(); }
  // Ends once a race or recheck has left a current API endpoint, or an API race was asked for
  // with an empty list; at once before start() and once the signal completed. Fails with
  // async::BrokenPromise when the controller goes away first.
  QCoro::Task<> ready() const;

  void confirmedNodeChanged();
  void forgetNodeChange();
  void onNetworkChanged(std::optional<bool> vpnActive = std::nullopt);

  const std::optional<std::string>& currentApi() const { return _currentApi; }
  const std::optional<std::string>& currentSubscription() const { return _currentSubscription; }
  bool vpnActive() const { return _vpnActive; }
  std::int64_t raceAttempts() const { return _raceAttempts; }
  std::uint64_t networkGeneration() const { return _networkGeneration; }

 private:
  // Its settle reads the recovery generation and marks a recovery as needed.
  friend class XboardNetworkObserver;

  struct RecheckFlight {
    std::shared_ptr<int> token;
    std::function<bool()> valid;
  };

  bool _usable(const std::string& url) const;
  std::vector<std::string> _raceOrder(const List<BootstrapEndpoint>& list) const;
  QCoro::Task<std::optional<std::string>> _raceFirst(std::vector<std::string> urls, http::CancelToken cancel = {});
  QCoro::Task<std::optional<std::string>> _raceByRegion(std::vector<BootstrapEndpoint> endpoints);
  void _replaceEndpoints(List<BootstrapEndpoint> api);
  QCoro::Task<> _runFailOver();
  void _adoptApi(const std::string& url);
  void _recordSwitch(bool alreadyRaced);
  void _markRecoveryNeeded();
  void _confirmRecovery();
  bool _recoveryPending() const;
  bool _available(const std::string& url) const;
  void _tag(std::string_view key, std::string_view value) const;
  void _signalReady();
  QCoro::Task<> _nodeChangeRace(std::uint64_t mark);

  EndpointRaceHooks _hooks;
  async::Clock* _clock;
  bool _allowLoopbackHttp;
  ReleaseHttpClient _release;
  EndpointProbe _probe;
  // Coroutines resumed after the controller went check this first.
  std::shared_ptr<int> _life = std::make_shared<int>(0);

  List<BootstrapEndpoint> _api;
  List<BootstrapEndpoint> _subscription;
  std::optional<std::string> _currentApi;
  std::optional<std::string> _currentSubscription;
  bool _vpnActive = false;
  std::uint64_t _networkGeneration = 0;
  std::uint64_t _apiEpoch = 0;
  std::uint64_t _subscriptionEpoch = 0;
  std::int64_t _raceAttempts = 0;
  std::vector<async::Clock::TimePoint> _switchTimes;
  std::uint64_t _recoveryRequested = 0;
  std::uint64_t _recoveryConfirmed = 0;
  std::optional<std::uint64_t> _recoveryGeneration;
  Subscription _nodeChangeTimer;
  std::optional<std::uint64_t> _nodeChangeEpoch;
  async::SharedFlight _failOverFlight;
  std::optional<RecheckFlight> _recheckFlight;
  bool _started = false;
  std::optional<async::Completer<void>> _ready;
};

}  // namespace korvel::xboard
