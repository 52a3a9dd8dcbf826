#include "korvel_app/xboard/services/endpoint_race_controller.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <QUrl>

#include "platform/async/detach.h"
#include "platform/async/timeout.h"
#include "platform/records/json.h"

namespace korvel::xboard {

namespace {

bool isOverseas(const BootstrapEndpoint& endpoint) { return endpoint.region == BootstrapRegion::overseas; }

// One first-past-the-post race: shared by its probes, which may outlive the race's caller.
struct Race {
  async::Completer<std::optional<std::string>> done;
  std::size_t left = 0;
  http::CancelToken cancel;
};

QCoro::Task<> runProbe(std::shared_ptr<Race> race, std::string url, QCoro::Task<bool> probe) {
  bool healthy = false;
  try {
    healthy = co_await std::move(probe);
  } catch (...) {
  }
  if (healthy) {
    if (race->done.complete(std::move(url))) race->cancel.cancel();
  } else if (--race->left == 0) {
    race->done.complete(std::nullopt);
  }
}

bool healthyBody(const QByteArray& body) {
  const Json json = records::parseJson(std::string_view(body.constData(), std::size_t(body.size())), false);
  if (!json.is_object()) return false;
  const auto data = json.find("data");
  if (data == json.end() || !data->is_object()) return false;
  const auto success = json.find("success");
  if (success != json.end() && success->is_boolean() && !success->get<bool>()) return false;
  const auto status = json.find("status");
  if (status != json.end() && status->is_string() && status->get<std::string>() == "fail") return false;
  return true;
}

}  // namespace

QCoro::Task<bool> probeGuestConfig(http::HttpClient& client, http::HttpRequestOptions options, async::Clock& clock,
                                   std::string baseUrl, http::CancelToken cancel) {
  // Cancelled by the race once decided, or by the 5 s limit here.
  http::CancelToken own;
  const Subscription forward = cancel.onCancel([own]() mutable { own.cancel(); });
  options.cancelToken = own;
  options.validateStatus = [](int) { return true; };
  try {
    const QUrl url(QString::fromStdString(baseUrl + kGuestConfigPath));
    const http::HttpResponse response = co_await async::withTimeout(client.get(url, options), kEndpointProbeLimit, clock);
    if (response.status < 200 || response.status > 299) co_return false;
    co_return healthyBody(response.body);
  } catch (...) {
    own.cancel();
    co_return false;
  }
}

EndpointRaceController::EndpointRaceController(EndpointRaceHooks hooks, EndpointRaceSettings settings)
    : _hooks(std::move(hooks)),
      _clock(settings.clock),
      _allowLoopbackHttp(settings.allowLoopbackHttp),
      _release(createBootstrapHttpClient()),
      _probe(std::move(settings.probe)) {
  if (!_probe) {
    _probe = [client = _release.client.get(), options = _release.requestOptions(), clock = _clock](
                 std::string url, http::CancelToken cancel) {
      return probeGuestConfig(*client, options, *clock, std::move(url), std::move(cancel));
    };
  }
}

EndpointRaceController::~EndpointRaceController() = default;

// ---- lists and order ----

bool EndpointRaceController::_usable(const std::string& url) const {
  return !url.empty() && isUsableReleaseUrl(QUrl(QString::fromStdString(url), QUrl::StrictMode), _allowLoopbackHttp);
}

std::vector<std::string> EndpointRaceController::_raceOrder(const List<BootstrapEndpoint>& list) const {
  std::vector<std::string> first, rest;
  for (const BootstrapEndpoint& endpoint : list) {
    if (!_usable(endpoint.url)) continue;
    (_vpnActive && isOverseas(endpoint) ? first : rest).push_back(endpoint.url);
  }
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

std::vector<std::string> EndpointRaceController::candidates() const { return _raceOrder(_api); }

std::vector<std::string> EndpointRaceController::subscriptionCandidates() const {
  std::vector<BootstrapEndpoint> unique;
  for (const BootstrapEndpoint& endpoint : _subscription) {
    if (!_usable(endpoint.url)) continue;
    if (std::none_of(unique.begin(), unique.end(), [&](const auto& e) { return e.url == endpoint.url; }))
      unique.push_back(endpoint);
  }
  if (_currentSubscription) {
    const auto current = std::find_if(unique.begin(), unique.end(),
                                      [&](const auto& e) { return e.url == *_currentSubscription; });
    if (current != unique.end()) std::rotate(unique.begin(), current, current + 1);
  }
  if (_vpnActive) std::stable_partition(unique.begin(), unique.end(), isOverseas);
  std::vector<std::string> urls;
  for (const auto& endpoint : unique) urls.push_back(endpoint.url);
  return urls;
}

void EndpointRaceController::_replaceEndpoints(List<BootstrapEndpoint> api) {
  bool differs = api.size() != _api.size();
  for (std::size_t i = 0; !differs && i < api.size(); ++i)
    differs = api[i].url != _api[i].url || api[i].region != _api[i].region;
  _api = std::move(api);
  if (!differs) return;
  ++_apiEpoch;
  if (_currentApi &&
      std::none_of(_api.begin(), _api.end(), [&](const auto& e) { return e.url == *_currentApi; }))
    _currentApi.reset();
  if (_hooks.onEndpointsChanged) _hooks.onEndpointsChanged();
}

void EndpointRaceController::setEndpoints(List<BootstrapEndpoint> api, List<BootstrapEndpoint> subscription) {
  _replaceEndpoints(std::move(api));
  _subscription = std::move(subscription);
  _currentSubscription.reset();
  ++_subscriptionEpoch;
}

// ---- races ----

QCoro::Task<std::optional<std::string>> EndpointRaceController::_raceFirst(std::vector<std::string> urls,
                                                                           http::CancelToken cancel) {
  if (urls.empty()) co_return std::nullopt;
  auto race = std::make_shared<Race>();
  race->left = urls.size();
  race->cancel = cancel;
  auto done = race->done;
  for (std::string& url : urls) {
    QCoro::Task<bool> probe = _probe(url, cancel);
    async::detach(runProbe(race, std::move(url), std::move(probe)));
  }
  race.reset();
  co_return co_await done;
}

QCoro::Task<std::optional<std::string>> EndpointRaceController::_raceByRegion(std::vector<BootstrapEndpoint> endpoints) {
  std::vector<std::string> all, overseas, others;
  for (const BootstrapEndpoint& endpoint : endpoints) {
    if (!_usable(endpoint.url)) continue;
    all.push_back(endpoint.url);
    (isOverseas(endpoint) ? overseas : others).push_back(endpoint.url);
  }
  if (all.empty()) co_return std::nullopt;
  if (!_vpnActive) co_return co_await _raceFirst(std::move(all));
  const std::weak_ptr<int> life = _life;
  if (!overseas.empty()) {
    std::optional<std::string> winner = co_await _raceFirst(overseas);
    if (winner || life.expired()) co_return winner;
  }
  // Only overseas endpoints: they get a second chance.
  co_return co_await _raceFirst(others.empty() ? std::move(all) : std::move(others));
}

bool EndpointRaceController::_available(const std::string& url) const {
  return !_hooks.isEndpointAvailable || _hooks.isEndpointAvailable(url);
}

bool EndpointRaceController::_recoveryPending() const {
  return _recoveryGeneration == _networkGeneration && _recoveryConfirmed != _recoveryRequested;
}

QCoro::Task<> EndpointRaceController::raceApi(List<BootstrapEndpoint> api) {
  _replaceEndpoints(std::move(api));
  if (_api.empty()) {
    // Nothing to wait for: whoever waits for an endpoint goes on without one.
    _signalReady();
    co_return;
  }
  const std::uint64_t epoch = ++_apiEpoch;
  const bool recovering = _recoveryPending();
  ++_raceAttempts;
  _tag("endpoint.race_attempts", std::to_string(_raceAttempts));
  std::vector<BootstrapEndpoint> pool;
  for (const BootstrapEndpoint& endpoint : _api)
    if (recovering || _available(endpoint.url)) pool.push_back(endpoint);
  const std::weak_ptr<int> life = _life;
  const std::optional<std::string> winner = co_await _raceByRegion(std::move(pool));
  if (life.expired()) co_return;
  if (_apiEpoch == epoch && winner && (recovering || _available(*winner))) {
    if (recovering && _hooks.confirmEndpointReachable) _hooks.confirmEndpointReachable(*winner);
    if (winner != _currentApi) {
      const bool hadOne = _currentApi.has_value();
      _currentApi = winner;
      if (_hooks.onApiWinner) _hooks.onApiWinner(*winner);
      if (hadOne) _recordSwitch(true);
    }
    _confirmRecovery();
  }
  // Also a race that kept an earlier winner leaves a current endpoint.
  if (_currentApi) _signalReady();
}

QCoro::Task<> EndpointRaceController::raceSubscription(List<BootstrapEndpoint> subscription) {
  if (subscription.empty()) co_return;
  _subscription = std::move(subscription);
  if (_currentSubscription && std::none_of(_subscription.begin(), _subscription.end(),
                                           [&](const auto& e) { return e.url == *_currentSubscription; }))
    _currentSubscription.reset();
  const std::uint64_t epoch = ++_subscriptionEpoch;
  const std::weak_ptr<int> life = _life;
  const std::optional<std::string> winner = co_await _raceByRegion(_subscription.toVector());
  if (life.expired() || _subscriptionEpoch != epoch || !winner) co_return;
  _currentSubscription = winner;
  if (_hooks.onSubscriptionWinner) _hooks.onSubscriptionWinner(*winner);
  if (_hooks.onSubscriptionAdopted) _hooks.onSubscriptionAdopted();
}

void EndpointRaceController::raceAll() {
  if (!_api.empty()) async::detach(raceApi(_api));
  if (!_subscription.empty()) async::detach(raceSubscription(_subscription));
}

// ---- fail-over, adoption and the switch storm ----

QCoro::Task<> EndpointRaceController::failOverApi() {
  return _failOverFlight.run([this] { return _runFailOver(); });
}

QCoro::Task<> EndpointRaceController::_runFailOver() {
  if (_api.empty()) co_return;
  const std::uint64_t generation = _networkGeneration;
  std::vector<std::string> others;
  for (std::string& url : candidates())
    if (url != _currentApi && _available(url)) others.push_back(std::move(url));
  const std::weak_ptr<int> life = _life;
  for (const std::string& url : others) {
    http::CancelToken cancel;
    bool healthy = false;
    try {
      healthy = co_await _probe(url, cancel);
    } catch (...) {
    }
    if (life.expired() || _networkGeneration != generation) co_return;
    if (healthy) {
      _adoptApi(url);
      co_return;
    }
  }
  co_await raceApi(_api);
}

void EndpointRaceController::_adoptApi(const std::string& url) {
  _currentApi = url;
  if (_hooks.onApiWinner) _hooks.onApiWinner(url);
  _recordSwitch(false);
}

void EndpointRaceController::_recordSwitch(bool alreadyRaced) {
  const auto now = _clock->now();
  _switchTimes.push_back(now);
  std::erase_if(_switchTimes, [&](auto t) { return now - t > kSwitchStormWindow; });
  if (_switchTimes.size() < kSwitchStormCount) return;
  _switchTimes.clear();
  // A storm of adoptions from recovery: settle it with one race over the whole list.
  if (!alreadyRaced) async::detach(raceApi(_api));
}

void EndpointRaceController::acceptRecoveredApi(const std::string& url) {
  if (url == _currentApi || !_usable(url)) return;
  if (std::none_of(_api.begin(), _api.end(), [&](const auto& e) { return e.url == url; })) return;
  ++_apiEpoch;
  _adoptApi(url);
}

void EndpointRaceController::acceptRecoveredSubscription(const std::string& url) {
  if (!_usable(url)) return;
  if (std::none_of(_subscription.begin(), _subscription.end(), [&](const auto& e) { return e.url == url; })) return;
  ++_subscriptionEpoch;
  _currentSubscription = url;
  if (_hooks.onSubscriptionWinner) _hooks.onSubscriptionWinner(url);
}

// ---- recheck ----

QCoro::Task<std::optional<bool>> EndpointRaceController::recheck(std::function<bool()> stillWanted) {
  if (!stillWanted || !stillWanted()) co_return std::nullopt;
  if (_recheckFlight && _recheckFlight->valid()) co_return std::nullopt;
  const std::uint64_t epoch = ++_apiEpoch;
  const std::uint64_t generation = _networkGeneration;
  auto token = std::make_shared<int>(0);
  const auto valid = [this, stillWanted, epoch, generation] {
    return stillWanted() && _apiEpoch == epoch && _networkGeneration == generation;
  };
  _recheckFlight = RecheckFlight{token, valid};
  std::vector<std::string> urls;
  for (std::string& url : _raceOrder(_api))
    if (std::find(urls.begin(), urls.end(), url) == urls.end()) urls.push_back(std::move(url));

  const std::weak_ptr<int> life = _life;
  http::CancelToken cancel;
  std::optional<std::string> winner;
  bool failed = false;
  try {
    winner = co_await async::withTimeout(_raceFirst(std::move(urls), cancel), kEndpointRecheckLimit, *_clock);
  } catch (...) {
    failed = true;
  }
  cancel.cancel();
  if (life.expired()) co_return std::nullopt;
  const bool current = valid();
  if (_recheckFlight && _recheckFlight->token == token) _recheckFlight.reset();
  if (!current) co_return std::nullopt;
  if (failed || !winner) co_return false;
  _markRecoveryNeeded();
  if (_hooks.confirmEndpointReachable) _hooks.confirmEndpointReachable(*winner);
  _currentApi = winner;
  if (_hooks.onApiWinner) _hooks.onApiWinner(*winner);
  _confirmRecovery();
  _signalReady();
  co_return true;
}

// ---- the ready signal ----

void EndpointRaceController::start() {
  if (_started) return;
  _started = true;
  _ready.emplace();
  // A winner adopted before the start already stands.
  if (_currentApi) _signalReady();
}

QCoro::Task<> EndpointRaceController::ready() const {
  if (!_ready) co_return;
  // The waiter keeps no copy of the signal: a controller that goes first breaks the wait
  // instead of leaving it suspended for ever.
  QCoro::Task<> signal = _ready->future();
  co_await std::move(signal);
}

void EndpointRaceController::_signalReady() {
  if (_ready) _ready->complete();
}

// ---- node changes and network events ----

void EndpointRaceController::confirmedNodeChanged() {
  if (!_vpnActive || _api.empty()) return;
  _nodeChangeTimer = {};
  const std::uint64_t mark = ++_apiEpoch;
  _nodeChangeEpoch = mark;
  const std::weak_ptr<int> life = _life;
  _nodeChangeTimer = _clock->startTimer(kNodeChangeDelay, [this, life, mark] {
    if (life.expired() || _apiEpoch != mark || !_vpnActive) return;
    _markRecoveryNeeded();
    _nodeChangeEpoch = mark + 1;
    async::detach(_nodeChangeRace(mark + 1));
  });
}

QCoro::Task<> EndpointRaceController::_nodeChangeRace(std::uint64_t mark) {
  const std::weak_ptr<int> life = _life;
  try {
    co_await raceApi(_api);
  } catch (...) {
  }
  if (!life.expired() && _nodeChangeEpoch == mark) _nodeChangeEpoch.reset();
}

void EndpointRaceController::forgetNodeChange() {
  _nodeChangeTimer = {};
  if (_nodeChangeEpoch == _apiEpoch) ++_apiEpoch;
  _nodeChangeEpoch.reset();
}

void EndpointRaceController::onNetworkChanged(std::optional<bool> vpnActive) {
  forgetNodeChange();
  if (vpnActive) _vpnActive = *vpnActive;
  ++_networkGeneration;
  ++_apiEpoch;
  ++_subscriptionEpoch;
  _currentSubscription.reset();
  if (_hooks.resetEndpointHealth) _hooks.resetEndpointHealth();
}

void EndpointRaceController::_markRecoveryNeeded() {
  if (_recoveryGeneration != _networkGeneration || _recoveryRequested == _recoveryConfirmed) {
    _recoveryGeneration = _networkGeneration;
    ++_recoveryRequested;
  }
}

void EndpointRaceController::_confirmRecovery() {
  _tag("connectivity.online", "true");
  if (_recoveryPending()) {
    _recoveryConfirmed = _recoveryRequested;
    if (_hooks.onRecoveryConfirmed) _hooks.onRecoveryConfirmed();
  }
}

void EndpointRaceController::_tag(std::string_view key, std::string_view value) const {
  if (_hooks.setTag) _hooks.setTag(key, value);
}

}  // namespace korvel::xboard
