#include "korvel_app/xboard/services/subscription_sync_service.h"

#include <stdexcept>
#include <utility>

#include <QUrl>

#include "platform/async/detach.h"
#include "platform/async/race.h"
#include "platform/base/log.h"
#include "platform/records/enums.h"

namespace korvel::xboard {

using Outcome = XbSyncOutcome;

std::optional<std::string> originOf(std::string_view text) {
  const QUrl url(QString::fromUtf8(text.data(), qsizetype(text.size())), QUrl::TolerantMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  std::string origin = url.scheme().toStdString() + "://" + url.host(QUrl::FullyEncoded).toStdString();
  if (url.port() != -1) origin += ":" + std::to_string(url.port());
  return origin;
}

namespace {

bool isUnauthorized(const XbDomainError& e) { return e.kind() == XbErrorKind::unauthorized; }

Outcome outcomeFor(EncryptedSubscriptionFailure failure) {
  using F = EncryptedSubscriptionFailure;
  switch (failure) {
    case F::unauthorized:
      return Outcome::authExpired;
    case F::subscriptionExpired:
      return Outcome::subscriptionExpired;
    case F::trafficExhausted:
      return Outcome::trafficExhausted;
    case F::noActivePlan:
      return Outcome::noSubscription;
    default:
      return Outcome::failed;
  }
}

std::string idList(const std::vector<std::int64_t>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) out += (i ? ", " : "") + std::to_string(ids[i]);
  return out + "]";
}

ProfileRecoveryOwner recoveryOwner(const std::string& owner) {
  return ProfileRecoveryOwner{std::string(database::kXboardFlavorId), owner};
}

}  // namespace

std::shared_ptr<XboardSubscriptionService> XboardSubscriptionService::create(
    std::shared_ptr<SubscriptionPanelReader> service, EncryptedDownload download,
    std::shared_ptr<MarletProfileSyncPort> syncPort, std::shared_ptr<XboardDatabase> database,
    AccessTokenReader tokenStorage, SubscriptionSyncHooks hooks, SubscriptionSyncSettings settings) {
  return std::shared_ptr<XboardSubscriptionService>(
      new XboardSubscriptionService(std::move(service), std::move(download), std::move(syncPort), std::move(database),
                                    std::move(tokenStorage), std::move(hooks), std::move(settings)));
}

XboardSubscriptionService::XboardSubscriptionService(std::shared_ptr<SubscriptionPanelReader> service,
                                                     EncryptedDownload download,
                                                     std::shared_ptr<MarletProfileSyncPort> syncPort,
                                                     std::shared_ptr<XboardDatabase> database,
                                                     AccessTokenReader tokenStorage, SubscriptionSyncHooks hooks,
                                                     SubscriptionSyncSettings settings)
    : _service(std::move(service)),
      _download(std::move(download)),
      _syncPort(std::move(syncPort)),
      _database(std::move(database)),
      _tokenStorage(std::move(tokenStorage)),
      _hooks(std::move(hooks)),
      _settings(std::move(settings)) {}

XboardSubscriptionService::~XboardSubscriptionService() = default;

void XboardSubscriptionService::_report(std::exception_ptr error, std::string where) const {
  try {
    if (_hooks.report) _hooks.report(std::move(error), std::move(where));
  } catch (...) {
  }
}

bool XboardSubscriptionService::_isCurrent(std::uint64_t revision) const {
  return !_disposed && !_signedOut && _hooks.revision() == revision;
}

QCoro::Task<bool> XboardSubscriptionService::_tokenStillMatches(std::string owner, std::uint64_t revision) {
  if (!_isCurrent(revision)) co_return false;
  auto reading = _tokenStorage();
  const std::optional<std::string> token = co_await std::move(reading);
  co_return _isCurrent(revision) && token && !token->empty() && userIdHash(token) == owner;
}

// ---- sync ----

QCoro::Task<XbSyncOutcome> XboardSubscriptionService::sync(bool force, bool isRetry) {
  if (_disposed || _signedOut) co_return Outcome::skipped;
  if (_inFlight) {
    if (force) _pendingForce = true;
    auto shared = *_inFlight;
    co_return co_await shared;
  }
  _retryTimer = {};
  if (!isRetry) {
    ++_generation;
    _retryCount = 0;
  }
  const std::uint64_t revision = _hooks.revision();
  async::Completer<XbSyncOutcome> done;
  _inFlight = done;
  if (_hooks.markLoading) _hooks.markLoading();
  async::detach(_run(revision, done));
  co_return co_await done;
}

QCoro::Task<void> XboardSubscriptionService::_run(std::uint64_t revision, async::Completer<XbSyncOutcome> done) {
  auto self = shared_from_this();
  const async::Stopwatch watch(*_settings.clock);
  Outcome outcome = Outcome::skipped;
  std::optional<std::string> owner;
  try {
    auto reading = _tokenStorage();
    const std::optional<std::string> token = co_await std::move(reading);
    if (token && !token->empty() && _isCurrent(revision)) {
      owner = userIdHash(token);
      auto pass = _pass(*owner, revision);
      outcome = co_await std::move(pass);
      if (_pendingForce) {
        auto matching = _tokenStillMatches(*owner, revision);
        if (co_await std::move(matching)) {
          _pendingForce = false;
          auto again = _pass(*owner, revision);
          outcome = co_await std::move(again);
        }
      }
    }
  } catch (...) {
    _report(std::current_exception(), "subscription sync (unexpected)");
    outcome = Outcome::failed;
  }
  if (_isCurrent(revision)) {
    if (outcome == Outcome::failed && _networkFailure) _lastNetworkFailedRevision = revision;
    else _lastNetworkFailedRevision.reset();
    try {
      if (_hooks.outcomeSink) _hooks.outcomeSink(outcome, revision);
    } catch (...) {
    }
  }
  _inFlight.reset();
  _pendingForce = false;
  done.complete(outcome);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(watch.elapsed()).count();
  platformLog(LogSeverity::debug, "[Subscription] sync stage=" + _stage + " result=" +
                                      std::string(records::enumName(outcome)) + " ms=" + std::to_string(ms) +
                                      " retry=" + std::to_string(_retryCount));
  if (outcome == Outcome::failed && owner) _scheduleRetry(*owner, revision);
}

QCoro::Task<XbSyncOutcome> XboardSubscriptionService::_pass(std::string owner, std::uint64_t revision) {
  const auto stillCurrent = [&]() { return _tokenStillMatches(owner, revision); };
  _retryable = false;
  _networkFailure = false;
  _stage = "get_url";
  auto check1 = stillCurrent();
  if (!co_await std::move(check1)) co_return Outcome::skipped;
  auto urlRead = _service->getSubscribeUrl();
  const XbResult<std::string> url = co_await std::move(urlRead);
  auto check2 = stillCurrent();
  if (!co_await std::move(check2)) co_return Outcome::skipped;
  if (!url.isSuccess()) {
    if (isUnauthorized(url.error())) co_return Outcome::authExpired;
    _networkFailure = _retryable = url.error().kind() == XbErrorKind::network;
    auto subscriptionRead = _service->getSubscription();
    const XbResult<XbDomainSubscription> subscription = co_await std::move(subscriptionRead);
    auto check3 = stillCurrent();
    if (!co_await std::move(check3)) co_return Outcome::skipped;
    if (!subscription.isSuccess()) co_return isUnauthorized(subscription.error()) ? Outcome::authExpired : Outcome::failed;
    const auto& s = subscription.value();
    if (!s.planId || s.totalBytes == 0) co_return Outcome::noSubscription;
    co_return Outcome::failed;
  }

  _stage = "download_decrypt";
  const bool split = _hooks.regionSplit ? _hooks.regionSplit() : false;
  const auto reporter = _hooks.winnerReporter;
  http::CancelToken cancel;
  _downloadCancelToken = cancel;
  std::vector<BootstrapEndpoint> endpoints;
  if (_hooks.subscriptionEndpoints) endpoints = _hooks.subscriptionEndpoints();
  auto downloading = _download(url.value(), cancel, std::move(endpoints), split);
  const EncryptedSubscriptionResult result = co_await std::move(downloading);
  auto check4 = stillCurrent();
  if (!co_await std::move(check4)) co_return Outcome::skipped;
  if (!result.content) {
    const auto failure = result.failure.value_or(EncryptedSubscriptionFailure::network);
    _networkFailure = _retryable = failure == EncryptedSubscriptionFailure::network;
    co_return outcomeFor(failure);
  }

  auto mutation = _database->mutationQueue().run<Outcome>(
      owner, [this, owner, revision, content = *result.content]() { return _mutateProfile(owner, revision, content); });
  const Outcome mutated = co_await std::move(mutation);
  if (mutated != Outcome::ok) co_return mutated;

  if (const auto origin = originOf(result.url.value_or(""))) {
    const bool splitNow = _hooks.regionSplit ? _hooks.regionSplit() : false;
    if (splitNow == split && reporter) reporter(*origin);
  }
  _stage = "complete";
  co_return Outcome::ok;
}

QCoro::Task<void> XboardSubscriptionService::_rollback(std::int64_t id, const ProfileRecoveryOwner& owner) {
  try {
    auto removing = _syncPort->removeProfile(id, owner);
    co_await std::move(removing);
    auto deleting = _database->deleteProfileIndex(id);
    co_await std::move(deleting);
  } catch (...) {
    _report(std::current_exception(), "subscription rollback");
  }
}

QCoro::Task<XbSyncOutcome> XboardSubscriptionService::_mutateProfile(std::string owner, std::uint64_t revision,
                                                                     std::string content) {
  const auto stillCurrent = [&]() { return _tokenStillMatches(owner, revision); };
  const ProfileRecoveryOwner recovery = recoveryOwner(owner);
  std::optional<std::int64_t> reserved;
  std::exception_ptr error;
  try {
    auto check5 = stillCurrent();
    if (!co_await std::move(check5)) co_return Outcome::skipped;
    _stage = "lookup_profile";
    auto idsRead = _database->profileIdsFor(owner);
    const std::vector<std::int64_t> indexed = co_await std::move(idsRead);
    auto check6 = stillCurrent();
    if (!co_await std::move(check6)) co_return Outcome::skipped;
    std::vector<std::int64_t> listed;
    if (_hooks.listedProfileIds) {
      auto listing = _hooks.listedProfileIds();
      listed = co_await std::move(listing);
    }
    std::optional<std::int64_t> keep;
    for (std::int64_t id : indexed)
      if (std::find(listed.begin(), listed.end(), id) != listed.end()) {
        keep = id;
        break;
      }
    if (!keep && !indexed.empty()) keep = indexed.front();
    for (std::int64_t id : indexed) {
      if (id == keep) continue;
      auto check7 = stillCurrent();
      if (!co_await std::move(check7)) co_return Outcome::skipped;
      auto removing = _syncPort->removeProfile(id, recovery);
      co_await std::move(removing);
      auto deleting = _database->deleteProfileIndex(id);
      co_await std::move(deleting);
    }
    auto check8 = stillCurrent();
    if (!co_await std::move(check8)) co_return Outcome::skipped;
    _stage = "write_apply_profile";

    auto reserve = [this, owner, revision, &reserved](std::int64_t id) -> QCoro::Task<void> {
      auto matching = _tokenStillMatches(owner, revision);
      if (!co_await std::move(matching)) throw ProfileSyncCancelled();
      _stage = "reserve_index";
      auto inserting = _database->insertProfileIndex(id, owner);
      co_await std::move(inserting);
      reserved = id;
      auto again = _tokenStillMatches(owner, revision);
      if (!co_await std::move(again)) throw ProfileSyncCancelled();
      _stage = "write_apply_profile";
    };
    auto putting = _syncPort->putProfile(reserve, [this, revision] { return _isCurrent(revision); }, kPanelProfileLabel,
                                         keep, recovery, std::move(content));
    const std::int64_t written = co_await std::move(putting);
    auto finalCheck = stillCurrent();
    if (co_await std::move(finalCheck)) co_return Outcome::ok;
    auto rolling = _rollback(written, recovery);
    co_await std::move(rolling);
    co_return Outcome::skipped;
  } catch (...) {
    error = std::current_exception();
  }
  {
    bool cancelled = false;
    bool unavailable = false;
    std::exception_ptr reported = error;
    try {
      std::rethrow_exception(error);
    } catch (const ProfileSyncCancelled&) {
      cancelled = true;
    } catch (const ProfileValidationUnavailable& e) {
      unavailable = true;
      reported = e.cause();
    } catch (...) {
    }
    if (cancelled) {
      if (reserved) {
        auto rolling = _rollback(*reserved, recovery);
        co_await std::move(rolling);
      }
      co_return Outcome::skipped;
    }
    if (reserved) {
      auto matching = _tokenStillMatches(owner, revision);
      if (!co_await std::move(matching)) {
        auto rolling = _rollback(*reserved, recovery);
        co_await std::move(rolling);
        co_return Outcome::skipped;
      }
    }
    _retryable = unavailable;
    if (!(_retryable && _retryCount < int(_settings.retryDelays.size())))
      _report(reported, "subscription putProfile (validation/persistence)");
    co_return Outcome::failed;
  }
}

// ---- retries ----

void XboardSubscriptionService::_scheduleRetry(const std::string& owner, std::uint64_t revision) {
  if (!_isCurrent(revision) || !_retryable || _retryCount >= int(_settings.retryDelays.size())) return;
  ++_generation;
  _retryOwnerHash = owner;
  _retryRevision = revision;
  const auto delay = _settings.retryDelays[std::size_t(_retryCount)];
  ++_retryCount;
  std::weak_ptr<XboardSubscriptionService> weak = weak_from_this();
  _retryTimer = _settings.clock->startTimer(std::chrono::duration_cast<async::Clock::Duration>(delay), [weak] {
    if (auto self = weak.lock()) async::detach(self->_fireRetry());
  });
}

void XboardSubscriptionService::retryNow() {
  if (!_retryTimer.active() || _inFlight) return;
  async::detach(_fireRetry());
}

QCoro::Task<void> XboardSubscriptionService::_fireRetry() {
  auto self = shared_from_this();
  _retryTimer = {};
  const std::uint64_t generation = _generation;
  const auto owner = std::exchange(_retryOwnerHash, std::nullopt);
  const auto revision = std::exchange(_retryRevision, std::nullopt);
  if (!owner || !revision) co_return;
  try {
    auto matching = _tokenStillMatches(*owner, *revision);
    const bool matches = co_await std::move(matching);
    if (matches && _generation == generation && _isCurrent(*revision)) {
      auto again = sync(false, true);
      co_await std::move(again);
    }
  } catch (...) {
    platformLog(LogSeverity::debug, "[Subscription] retry session_check_failed");
  }
}

// ---- the end of a sign-in ----

void XboardSubscriptionService::dispose() {
  _disposed = true;
  ++_generation;
  _retryTimer = {};
  if (_downloadCancelToken) _downloadCancelToken->cancel("session ended");
}

QCoro::Task<void> XboardSubscriptionService::endSession(std::optional<std::string> knownOwner) {
  auto self = shared_from_this();
  _signedOut = true;
  dispose();
  _pendingForce = false;
  std::string ownerHash;
  if (knownOwner) {
    ownerHash = std::move(*knownOwner);
  } else {
    auto reading = _tokenStorage();
    const std::optional<std::string> token = co_await std::move(reading);
    ownerHash = userIdHash(token);
  }
  if (ownerHash.empty() || ownerHash == kAnonymousOwner) co_return;
  if (_cleanupOwner && *_cleanupOwner != ownerHash) throw std::logic_error("Session cleanup owner changed");
  if (!_cleanupFuture) {
    _cleanupOwner = ownerHash;
    _cleanupFuture.emplace();
    auto done = *_cleanupFuture;
    async::detach([](std::shared_ptr<XboardSubscriptionService> self, std::string owner,
                     async::Completer<void> done) -> QCoro::Task<void> {
      try {
        auto cleaning = self->_cleanup(owner);
        co_await std::move(cleaning);
        done.complete();
      } catch (...) {
        done.completeError(std::current_exception());
      }
    }(self, ownerHash, done));
  }
  auto shared = *_cleanupFuture;
  co_await shared;
}

QCoro::Task<void> XboardSubscriptionService::_cleanup(std::string owner) {
  const ProfileRecoveryOwner recovery = recoveryOwner(owner);
  // Behind a running mutation the profiles stop being used at once; removal waits its turn.
  std::vector<QCoro::Task<void>> detaching;
  std::shared_ptr<std::vector<std::exception_ptr>> detachFailures;
  if (_database->mutationQueue().isBusy(owner)) {
    auto idsRead = _database->profileIdsFor(owner);
    const auto ids = co_await std::move(idsRead);
    detachFailures = std::make_shared<std::vector<std::exception_ptr>>();
    for (std::int64_t id : ids) {
      detaching.push_back([](std::shared_ptr<MarletProfileSyncPort> port, std::int64_t id,
                             std::shared_ptr<std::vector<std::exception_ptr>> failures) -> QCoro::Task<void> {
        try {
          auto stopping = port->deactivateProfile(id);
          co_await std::move(stopping);
        } catch (...) {
          failures->push_back(std::current_exception());
        }
      }(_syncPort, id, detachFailures));
    }
  }
  auto removal = _database->mutationQueue().run<std::vector<std::int64_t>>(
      owner, [this, owner, recovery]() -> QCoro::Task<std::vector<std::int64_t>> {
        std::vector<std::int64_t> failed;
        auto idsRead = _database->profileIdsFor(owner);
        const auto ids = co_await std::move(idsRead);
        for (std::int64_t id : ids) {
          try {
            auto removing = _syncPort->removeProfile(id, recovery);
            co_await std::move(removing);
            auto deleting = _database->deleteProfileIndex(id);
            co_await std::move(deleting);
          } catch (...) {
            _report(std::current_exception(), "subscription session cleanup");
            failed.push_back(id);
          }
        }
        co_return failed;
      });
  std::exception_ptr removalError;
  std::vector<std::int64_t> failed;
  try {
    failed = co_await std::move(removal);
  } catch (...) {
    removalError = std::current_exception();
  }
  for (auto& task : detaching) co_await std::move(task);
  if (detachFailures)
    for (const auto& e : *detachFailures) _report(e, "subscription deferred session cleanup");
  if (removalError) std::rethrow_exception(removalError);
  if (!failed.empty()) throw std::logic_error("Session Profile cleanup failed for IDs: " + idList(failed));
}

QCoro::Task<void> XboardSubscriptionService::onNetworkRecovered(std::uint64_t recoveryCount) {
  if (_disposed || _signedOut || recoveryCount <= _lastRecoveryEpoch) co_return;
  auto self = shared_from_this();
  _lastRecoveryEpoch = recoveryCount;
  const std::uint64_t revision = _hooks.revision();
  // A signal close behind this one takes over: even with no pass running, wait a turn first.
  if (_inFlight) {
    auto running = *_inFlight;
    co_await running;
  } else {
    co_await async::nextTurn();
  }
  // Only a pass that failed for the network is repeated, not any pass of this sign-in.
  if (_isCurrent(revision) && recoveryCount == _lastRecoveryEpoch && _lastNetworkFailedRevision == revision &&
      !_inFlight) {
    auto again = sync();
    co_await std::move(again);
  }
}

}  // namespace korvel::xboard
