#pragma once

// Second chances for the panel's idempotent requests on other API endpoints: the current
// endpoint first, then the other candidates one at a time, within a 30 s budget of attempts of
// at most 5 s. An endpoint that just failed is skipped for 60 s, for every route when it is down
// (no answer, a gateway error, the CDN's block page) or else for the route that failed. A panel
// refusal is an answer, never replayed. The candidates and the adoption of an endpoint that
// answered belong to whoever supplies them (the endpoint races); times are on an injected clock.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/async/clock.h"
#include "platform/http/http_client.h"
#include "platform/http/http_error.h"
#include "platform/records/any_value.h"

namespace korvel::panelkit {

// How one attempt failed, as far as the recovery and the service's log need it; written by the
// attempt before it throws.
struct AttemptFailure {
  // The transport's failure, when the exchange failed; none when an answer came or nothing
  // reached the transport.
  std::optional<http::HttpClientErrorType> transport;
  // The answer's status and decoded body, when one came.
  std::optional<int> status;
  Json body;
  // The panel's expected refusal: not logged as a failed request.
  bool rejection = false;
};

// The endpoints a recovery may try and who hears of one that answered: the endpoint races'
// `recoveryCandidates` and `acceptRecoveredApi`.
using RecoveryCandidates = std::function<std::vector<std::string>()>;
using RecoveredEndpoint = std::function<void(const std::string& endpoint)>;

class ApiRecovery {
 public:
  static constexpr async::Clock::Duration kRequestBudget = std::chrono::seconds(30);
  static constexpr async::Clock::Duration kAttemptTimeout = std::chrono::seconds(5);
  static constexpr async::Clock::Duration kUnavailablePeriod = std::chrono::seconds(60);

  // One attempt against `base`, ended by `cancel`, within `timeout`; it describes its failure
  // in `failure` (shared, as an attempt given up on may still end later).
  using Send = std::function<QCoro::Task<Json>(std::string base, http::CancelToken cancel,
                                               async::Clock::Duration timeout, std::shared_ptr<AttemptFailure> failure)>;

  // The clock must outlive the recovery and its runs.
  ApiRecovery(RecoveryCandidates candidates, RecoveredEndpoint onRecovered, async::Clock& clock = async::Clock::system());
  ~ApiRecovery();
  ApiRecovery(const ApiRecovery&) = delete;
  ApiRecovery& operator=(const ApiRecovery&) = delete;

  // The answer of the first endpoint that gives one, `initialBase` first. `baseUnchanged` tells
  // whether the client still uses `initialBase`, `isCurrent` whether the request still belongs
  // to its session and scope. Throws the failure of the last endpoint tried, a NetworkException
  // when none could be tried or the run was cancelled; `outcome` says how it failed.
  QCoro::Task<Json> run(Send send, std::string path, std::string method, std::function<bool()> baseUnchanged,
                        std::string initialBase, std::function<bool()> isCurrent, AttemptFailure* outcome);

  // The candidates as given, trimmed, without trailing "/", empty and repeated entries dropped.
  std::vector<std::string> currentCandidates() const;
  bool isCandidate(const std::string& url) const;
  // Not marked down for every route.
  bool isAvailable(const std::string& url) const;
  // A candidate reached again: its mark for every route goes, its route marks stay.
  void confirm(const std::string& url);
  // A new network context: every mark goes and every run in progress is cancelled.
  void resetForNetworkChange();
  // A new candidate list: runs in progress are cancelled, marks of endpoints no longer listed go.
  void onCandidatesChanged();

  struct State;

 private:
  std::shared_ptr<State> _state;
};

// The text form of a transport failure's kind, as logs and messages name it.
std::string transportTypeName(http::HttpClientErrorType type);

// The endpoint in the canonical form the recovery compares: trimmed, every trailing "/" removed.
std::string canonicalEndpoint(std::string_view url);

}  // namespace korvel::panelkit
