#include "panelkit/src/core/http/api_recovery.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/http/envelope.h"
#include "panelkit/src/core/logging/sdk_logger.h"
#include "platform/async/completer.h"
#include "platform/async/race.h"
#include "platform/base/subscription.h"

namespace korvel::panelkit {
namespace {

constexpr const char* kNetworkChanged = "API network context changed";
constexpr const char* kCandidatesChanged = "API candidates changed";
constexpr const char* kNoEndpoint = "No available API within request budget";

using Type = http::HttpClientErrorType;

std::string routeOf(std::string_view method, std::string_view path) {
  std::string route(method);
  std::transform(route.begin(), route.end(), route.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return route + " " + std::string(path.substr(0, path.find('?')));
}

// No answer came in time or at all: the endpoint, not the panel.
bool isUnreachable(const AttemptFailure& failure) {
  const auto kind = failure.transport;
  return !failure.status && (kind == Type::connectionTimeout || kind == Type::sendTimeout ||
                             kind == Type::receiveTimeout || kind == Type::connectionError);
}

// Down for every route, not only for the one that failed.
bool isHardFailure(const AttemptFailure& failure) {
  if (!failure.status) return true;
  const int status = *failure.status;
  // Of the 403s only the CDN's block page; an HTML page with 403 is one route's failure.
  const bool cdnBlock = status == 403 && failure.body.is_object() && isEndpointFailure(403, failure.body);
  return status == 502 || status == 503 || status == 504 || cdnBlock;
}

}  // namespace

std::string transportTypeName(http::HttpClientErrorType type) {
  switch (type) {
    case Type::connectionTimeout: return "connectionTimeout";
    case Type::sendTimeout: return "sendTimeout";
    case Type::receiveTimeout: return "receiveTimeout";
    case Type::responseTransformTimeout: return "responseTransformTimeout";
    case Type::badCertificate: return "badCertificate";
    case Type::cancel: return "cancel";
    case Type::badResponse: return "badResponse";
    case Type::connectionError: return "connectionError";
    case Type::unknown: break;
  }
  return "unknown";
}

std::string canonicalEndpoint(std::string_view url) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!url.empty() && space(url.front())) url.remove_prefix(1);
  while (!url.empty() && space(url.back())) url.remove_suffix(1);
  while (!url.empty() && url.back() == '/') url.remove_suffix(1);
  return std::string(url);
}

struct ApiRecovery::State {
  // One attempt in flight; its token also ends it when its time is up.
  struct Attempt {
    http::CancelToken token;
    bool timedOut = false;
  };

  RecoveryCandidates candidates;
  RecoveredEndpoint onRecovered;
  async::Clock& clock;
  std::map<std::string, async::Clock::TimePoint> endpointMarks;
  std::map<std::pair<std::string, std::string>, async::Clock::TimePoint> routeMarks;
  std::vector<std::shared_ptr<Attempt>> inFlight;
  int generation = 0;
  // Why the generation last moved: what a cancelled run says.
  std::string lastChange;

  State(RecoveryCandidates list, RecoveredEndpoint recovered, async::Clock& time)
      : candidates(std::move(list)), onRecovered(std::move(recovered)), clock(time) {}

  std::vector<std::string> current() const {
    std::vector<std::string> out;
    if (!candidates) return out;
    for (const std::string& entry : candidates()) {
      std::string url = canonicalEndpoint(entry);
      if (!url.empty() && std::find(out.begin(), out.end(), url) == out.end()) out.push_back(std::move(url));
    }
    return out;
  }

  bool available(const std::string& endpoint) const {
    const auto mark = endpointMarks.find(endpoint);
    return mark == endpointMarks.end() || mark->second <= clock.now();
  }

  bool usable(const std::string& endpoint, const std::string& route) const {
    if (!available(endpoint)) return false;
    const auto mark = routeMarks.find({endpoint, route});
    return mark == routeMarks.end() || mark->second <= clock.now();
  }

  // A new context or list: the generation moves on and every attempt in flight ends.
  void changed(const char* why) {
    ++generation;
    lastChange = why;
    for (const auto& attempt : std::vector(inFlight)) attempt->token.cancel();
  }

  void forget(const std::shared_ptr<Attempt>& attempt) { std::erase(inFlight, attempt); }

  static QCoro::Task<Json> run(std::shared_ptr<State> self, Send send, std::string path, std::string method,
                               std::function<bool()> baseUnchanged, std::string initialBase,
                               std::function<bool()> isCurrent, AttemptFailure* outcome);
};

QCoro::Task<Json> ApiRecovery::State::run(std::shared_ptr<State> self, Send send, std::string path,
                                          std::string method, std::function<bool()> baseUnchanged,
                                          std::string initialBase, std::function<bool()> isCurrent,
                                          AttemptFailure* outcome) {
  AttemptFailure unread;
  if (!outcome) outcome = &unread;
  const int generation = self->generation;
  const std::vector<std::string> snapshot = self->current();
  const auto valid = [&] { return isCurrent() && self->generation == generation && self->current() == snapshot; };
  // The reason a run that is no longer valid gives.
  const auto cancelled = [&]() -> NetworkException {
    *outcome = AttemptFailure{.transport = Type::cancel};
    if (self->generation != generation) return NetworkException(self->lastChange);
    if (self->current() != snapshot) return NetworkException(kCandidatesChanged);
    return NetworkException("cancel");
  };
  const std::string route = routeOf(method, path);

  std::vector<std::string> order;
  const std::string initial = canonicalEndpoint(initialBase);
  if (std::find(snapshot.begin(), snapshot.end(), initial) != snapshot.end()) order.push_back(initial);
  for (const std::string& endpoint : snapshot) {
    if (std::find(order.begin(), order.end(), endpoint) == order.end()) order.push_back(endpoint);
  }
  std::erase_if(order, [&](const std::string& endpoint) { return !self->usable(endpoint, route); });

  const async::Stopwatch watch(self->clock);
  std::exception_ptr lastError;
  AttemptFailure lastFailure;
  for (std::size_t position = 0; position < order.size(); ++position) {
    const std::string& endpoint = order[position];
    // Another run may have marked it meanwhile.
    if (!self->usable(endpoint, route)) continue;
    if (!valid()) throw cancelled();
    const async::Clock::Duration remaining = kRequestBudget - watch.elapsed();
    if (remaining <= async::Clock::Duration::zero()) break;
    const async::Clock::Duration timeout = std::min(remaining, kAttemptTimeout);
    SdkLogger::log(LogLevel::debug, "[ApiRecovery] attempt=" + std::to_string(position + 1) + "/" +
                                        std::to_string(order.size()));

    auto attempt = std::make_shared<Attempt>();
    self->inFlight.push_back(attempt);
    // Also when the caller drops the run while the attempt is in flight.
    const Subscription leave([self, attempt] { self->forget(attempt); });
    Subscription timer = self->clock.startTimer(timeout, [attempt] {
      attempt->timedOut = true;
      attempt->token.cancel();
    });
    async::Completer<void> stopped;
    Subscription onCancel = attempt->token.onCancel([stopped]() mutable { stopped.complete(); });
    auto failure = std::make_shared<AttemptFailure>();
    async::Completer<Json> result = async::settled(send(endpoint, attempt->token, timeout, failure));
    {
      auto first = async::firstSettled(result, stopped);
      co_await std::move(first);
    }
    timer = {};
    onCancel = {};

    std::exception_ptr error;
    AttemptFailure failed;
    if (result.isCompleted()) {
      std::optional<Json> answer;
      try {
        answer = co_await result;
      } catch (...) {
        error = std::current_exception();
      }
      if (answer) {
        if (!valid()) throw cancelled();
        if (self->usable(endpoint, route) && baseUnchanged() && self->onRecovered) self->onRecovered(endpoint);
        co_return std::move(*answer);
      }
      failed = *failure;
      if (!valid()) {
        // Stopped by the change that ended the run: say which.
        if (failed.transport == Type::cancel) throw cancelled();
        *outcome = failed;
        std::rethrow_exception(error);
      }
      if (failed.transport == Type::cancel && attempt->timedOut) {
        failed = AttemptFailure{.transport = Type::receiveTimeout};
        error = std::make_exception_ptr(NetworkException(transportTypeName(Type::receiveTimeout)));
      } else if (failed.transport != Type::cancel &&
                 (isUnreachable(failed) || (failed.status && isEndpointFailure(*failed.status, failed.body)))) {
        SdkLogger::log(LogLevel::debug, "[ApiRecovery] endpoint_failed status=" +
                                            (failed.status ? std::to_string(*failed.status) : std::string("null")) +
                                            " type=" + transportTypeName(failed.transport.value_or(Type::badResponse)));
      } else {
        // The panel answered (a refusal, a login that expired) or the caller stopped it:
        // another endpoint would answer the same.
        *outcome = failed;
        std::rethrow_exception(error);
      }
    } else if (attempt->timedOut) {
      // The attempt's own end came before its exchange gave up; its late outcome is dropped.
      failed = AttemptFailure{.transport = Type::receiveTimeout};
      error = std::make_exception_ptr(NetworkException(transportTypeName(Type::receiveTimeout)));
    } else {
      throw cancelled();
    }

    if (valid()) {
      const auto until = self->clock.now() + kUnavailablePeriod;
      if (isHardFailure(failed)) {
        self->endpointMarks[endpoint] = until;
      } else {
        self->routeMarks[{endpoint, route}] = until;
      }
    }
    lastError = error;
    lastFailure = failed;
  }
  if (lastError) {
    *outcome = lastFailure;
    std::rethrow_exception(lastError);
  }
  // Nothing reached the transport: no request to report as failed.
  *outcome = AttemptFailure{};
  throw NetworkException(kNoEndpoint);
}

ApiRecovery::ApiRecovery(RecoveryCandidates candidates, RecoveredEndpoint onRecovered, async::Clock& clock)
    : _state(std::make_shared<State>(std::move(candidates), std::move(onRecovered), clock)) {}

ApiRecovery::~ApiRecovery() = default;

QCoro::Task<Json> ApiRecovery::run(Send send, std::string path, std::string method,
                                   std::function<bool()> baseUnchanged, std::string initialBase,
                                   std::function<bool()> isCurrent, AttemptFailure* outcome) {
  return State::run(_state, std::move(send), std::move(path), std::move(method), std::move(baseUnchanged),
                    std::move(initialBase), std::move(isCurrent), outcome);
}

std::vector<std::string> ApiRecovery::currentCandidates() const { return _state->current(); }

bool ApiRecovery::isCandidate(const std::string& url) const {
  const std::vector<std::string> list = _state->current();
  return std::find(list.begin(), list.end(), canonicalEndpoint(url)) != list.end();
}

bool ApiRecovery::isAvailable(const std::string& url) const { return _state->available(canonicalEndpoint(url)); }

void ApiRecovery::confirm(const std::string& url) {
  if (isCandidate(url)) _state->endpointMarks.erase(canonicalEndpoint(url));
}

void ApiRecovery::resetForNetworkChange() {
  _state->endpointMarks.clear();
  _state->routeMarks.clear();
  _state->changed(kNetworkChanged);
}

void ApiRecovery::onCandidatesChanged() {
  _state->changed(kCandidatesChanged);
  const std::vector<std::string> list = _state->current();
  const auto gone = [&](const std::string& endpoint) {
    return std::find(list.begin(), list.end(), endpoint) == list.end();
  };
  std::erase_if(_state->endpointMarks, [&](const auto& mark) { return gone(mark.first); });
  std::erase_if(_state->routeMarks, [&](const auto& mark) { return gone(mark.first.first); });
}

}  // namespace korvel::panelkit
