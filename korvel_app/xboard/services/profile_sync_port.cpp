#include "korvel_app/xboard/services/profile_sync_port.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <SQLiteCpp/Exception.h>

#include "korvel_app/common/app_exceptions.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "platform/async/delay.h"
#include "platform/async/timeout.h"
#include "platform/records/enums.h"

namespace korvel::xboard {

namespace {

// The innermost SQLite error under wrapping errors.
std::optional<int> sqliteExtendedCode(std::exception_ptr error) {
  while (error) {
    try {
      std::rethrow_exception(error);
    } catch (const SQLite::Exception& e) {
      return e.getExtendedErrorCode();
    } catch (const std::nested_exception& e) {
      error = e.nested_ptr();
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

bool isValidationUnavailable(const std::exception& e) {
  if (dynamic_cast<const async::TimeoutError*>(&e)) return true;
  if (const auto* core = dynamic_cast<const core::CoreMethodException*>(&e)) {
    using C = core::CoreErrorCode;
    const C code = core->code();
    return code == C::noResponse || code == C::coreUnavailable || code == C::transportDisconnected ||
           code == C::transportError;
  }
  return false;
}

}  // namespace

bool isDatabaseBusy(std::exception_ptr error) {
  const auto code = sqliteExtendedCode(std::move(error));
  return code == 5 || code == 261;
}

QCoro::Task<void> retryOnDatabaseBusy(EnsureCurrent ensureCurrent, std::function<QCoro::Task<void>()> write,
                                      async::Clock& clock) {
  constexpr int kAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    ensureCurrent();
    std::exception_ptr failure;
    try {
      auto running = write();
      co_await std::move(running);
      co_return;
    } catch (...) {
      failure = std::current_exception();
    }
    if (attempt >= kAttempts || !isDatabaseBusy(failure)) std::rethrow_exception(failure);
    ensureCurrent();
    auto pause = async::delay(std::chrono::milliseconds(100), clock);
    co_await std::move(pause);
  }
}

ProfileRecoveryDiagnostics& MarletProfileSyncPort::recoveryDiagnostics() {
  static ProfileRecoveryDiagnostics diagnostics{[](ProfileRecoveryWarning warning) {
    SentryBootstrap::forwardLog("warning",
                                "Subscription recovery material retained: " + std::string(records::enumName(warning)));
  }};
  return diagnostics;
}

MarletProfileSyncPort::MarletProfileSyncPort(std::shared_ptr<ProfileSyncHost> host, async::Clock& clock)
    : _host(std::move(host)), _clock(&clock) {}

bool MarletProfileSyncPort::_sessionIsCurrent(const std::function<bool()>& isCurrent) const {
  return _host->alive() && (!isCurrent || isCurrent());
}

QCoro::Task<std::int64_t> MarletProfileSyncPort::putProfile(std::function<QCoro::Task<void>(std::int64_t)> reserve,
                                                            std::function<bool()> isCurrent, std::string label,
                                                            std::optional<std::int64_t> id, ProfileRecoveryOwner owner,
                                                            std::string content) {
  const EnsureCurrent ensureCurrent = [this, isCurrent] {
    if (!_sessionIsCurrent(isCurrent)) throw ProfileSyncCancelled();
  };
  ensureCurrent();
  auto reading = _host->profiles();
  const List<models::Profile> listed = co_await std::move(reading);

  models::Profile base;
  const models::Profile* existing = nullptr;
  if (id)
    for (const auto& p : listed)
      if (p.id == *id) existing = &p;
  if (existing) {
    base = *existing;
    base.label = label;
  } else {
    base = models::Profile::create(label);
    if (id) base.id = *id;
  }
  auto reserving = reserve(base.id);
  co_await std::move(reserving);
  ensureCurrent();

  const std::filesystem::path path = _host->profilePath(base.id);
  std::optional<XbProfileFileWrite> write;
  std::exception_ptr failure;
  try {
    write = XbProfileFileWrite::prepare(content, ensureCurrent, owner, path);
    std::optional<std::string> message;
    try {
      const std::string key = base.ageSecretKey ? base.ageSecretKey->reveal() : std::string();
      auto validating = _host->validate((write->directory() / "candidate.yaml").string(), key);
      message = co_await std::move(validating);
    } catch (const std::exception& e) {
      if (!_sessionIsCurrent(isCurrent)) throw ProfileSyncCancelled();
      if (isValidationUnavailable(e)) throw ProfileValidationUnavailable(std::current_exception());
      throw;
    }
    ensureCurrent();
    if (message) throw common::MessageException(*message);

    write->commit();
    models::Profile updated = base;
    // In the table's whole seconds, so that the row read back is the one applied; after the
    // replaced one's, so that a replacement within its second still reads as new.
    std::int64_t seconds = DateTime::now().secondsSinceEpoch();
    if (base.lastUpdateDate) seconds = std::max(seconds, base.lastUpdateDate->secondsSinceEpoch() + 1);
    updated.lastUpdateDate = DateTime::fromSecondsSinceEpoch(seconds);
    ensureCurrent();

    const models::Profile row = providers::ensureUniqueProfileLabel(listed, updated);
    try {
      auto storing = retryOnDatabaseBusy(ensureCurrent, [this, row] { return _host->upsertProfileRow(row); }, *_clock);
      co_await std::move(storing);
    } catch (const ProfileSyncCancelled&) {
      deleteIfPresent(path);
      throw;
    }
    if (!_sessionIsCurrent(isCurrent)) {
      auto removing = removeProfile(base.id, owner);
      co_await std::move(removing);
      throw ProfileSyncCancelled();
    }
    write->markSettled();
    _host->invalidateProfiles();
    if (!_sessionIsCurrent(isCurrent)) {
      auto removing = removeProfile(base.id, owner);
      co_await std::move(removing);
      throw ProfileSyncCancelled();
    }
    _host->setCurrentProfileId(base.id);
    _host->applyChangedProfile();
    sweepRecoveryDirectories(recoveryDiagnostics(), owner, path, ensureCurrent, write->directory());
    if (auto error = write->cleanup()) _host->report(error, "subscription temporary file cleanup");
    co_return base.id;
  } catch (...) {
    failure = std::current_exception();
  }
  // Any failure once the write may have begun: undo it while the sign-in is current, else
  // remove what this pass made.
  if (!write) std::rethrow_exception(failure);
  if (_sessionIsCurrent(isCurrent)) {
    try {
      write->rollback();
    } catch (...) {
      _host->report(std::current_exception(), "subscription profile recovery; backup retained");
    }
  } else {
    write->markSettled();
    std::exception_ptr removal;
    try {
      auto removing = removeProfile(base.id, owner);
      co_await std::move(removing);
    } catch (...) {
      removal = std::current_exception();
    }
    if (auto error = write->cleanup()) _host->report(error, "subscription temporary file cleanup");
    if (removal) _host->report(removal, "subscription profile removal");
    throw ProfileSyncCancelled();
  }
  if (auto error = write->cleanup()) _host->report(error, "subscription temporary file cleanup");
  std::rethrow_exception(failure);
}

QCoro::Task<void> MarletProfileSyncPort::removeProfile(std::int64_t id, ProfileRecoveryOwner owner) {
  auto stopping = deactivateProfile(id);
  co_await std::move(stopping);
  const std::filesystem::path path = _host->profilePath(id);
  deleteIfPresent(path);
  // The folders the core kept the profile's own providers in go with it.
  std::error_code ignored;
  std::filesystem::remove_all(path.parent_path() / "providers" / std::to_string(id), ignored);
  sweepRecoveryDirectories(recoveryDiagnostics(), owner, path);
  auto deleting = _host->deleteProfileRow(id);
  co_await std::move(deleting);
  if (_host->alive()) _host->invalidateProfiles();
}

QCoro::Task<void> MarletProfileSyncPort::deactivateProfile(std::int64_t id) {
  if (auto it = _deactivations.find(id); it != _deactivations.end()) {
    auto shared = it->second;
    co_await shared;
    co_return;
  }
  async::Completer<void> done;
  _deactivations.emplace(id, done);
  std::exception_ptr failure;
  try {
    auto running = _runDeactivation(id);
    co_await std::move(running);
  } catch (...) {
    failure = std::current_exception();
  }
  _deactivations.erase(id);
  if (failure) done.completeError(failure);
  else done.complete();
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> MarletProfileSyncPort::_runDeactivation(std::int64_t id) {
  if (!_host->alive() || _host->currentProfileId() != id) co_return;
  if (_host->proxyRunning()) {
    auto stopping = _host->stopProxy();
    co_await std::move(stopping);
  }
  if (_host->alive() && _host->currentProfileId() == id) _host->setCurrentProfileId(std::nullopt);
}

}  // namespace korvel::xboard
