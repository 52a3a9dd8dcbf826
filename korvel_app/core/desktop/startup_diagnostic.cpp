#include "korvel_app/core/desktop/startup_diagnostic.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

#include "korvel_app/core/desktop/helper_client.h"
#include "korvel_app/core/desktop/launcher.h"
#include "platform/async/timeout.h"
#include "platform/process/command_runner.h"

namespace korvel::core {

namespace {

CoreStartupReporter& reporterSlot() {
  static CoreStartupReporter reporter;
  return reporter;
}

QCoro::Task<> recordExitCode(std::weak_ptr<CoreStartupAttempt> attempt, std::shared_ptr<DirectCoreLease> lease,
                             std::function<void(CoreStartupAttempt&, int)> store) {
  int code = 0;
  try {
    code = co_await lease->exitCode();
  } catch (...) {
    co_return;  // an exit code that cannot be had is not recorded
  }
  if (auto alive = attempt.lock(); alive && !alive->finished()) store(*alive, code);
}

template <class E>
bool holds(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const E&) {
    return true;
  } catch (...) {
    return false;
  }
}

std::optional<DesktopCoreFailureCode> failureCode(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const DesktopCoreFailure& failure) {
    return failure.code();
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace

CoreStartupAttempt::CoreStartupAttempt(const async::Clock& clock) : _stopwatch(clock) {}

std::int64_t CoreStartupAttempt::elapsedMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(_stopwatch.elapsed()).count();
}

void CoreStartupAttempt::ipcReady() {
  _ipcReadyMs = elapsedMs();
  _stage = CoreStartupStage::resolveLauncher;
}

void CoreStartupAttempt::launcherChosen(CoreProcessOwner owner) {
  _stage = CoreStartupStage::startProcess;
  _owner = owner;
}

void CoreStartupAttempt::leaseAcquired(const std::shared_ptr<CoreProcessLease>& lease) {
  _owner = lease->owner();
  _leaseAcquiredMs = elapsedMs();
  if (auto direct = std::dynamic_pointer_cast<DirectCoreLease>(lease)) {
    recordExitCode(weak_from_this(), std::move(direct),
                   [](CoreStartupAttempt& attempt, int code) { attempt._exitCode = code; });
  }
}

std::int64_t CoreStartupAttempt::peerSeen() {
  if (!_peerSeenMs) _peerSeenMs = elapsedMs();
  return *_peerSeenMs;
}

CoreStartupDiagnostic CoreStartupAttempt::classify(const std::exception_ptr& error) {
  finish();
  using Reason = CoreStartupReason;
  const auto code = failureCode(error);
  const bool timeout = holds<async::TimeoutError>(error);
  Reason reason = Reason::unexpected;
  if (code == DesktopCoreFailureCode::sessionMismatch) {
    reason = Reason::sessionMismatch;
  } else if (code == DesktopCoreFailureCode::peerPidMismatch) {
    reason = Reason::peerPidMismatch;
  } else if (_stage == CoreStartupStage::bindIpc) {
    reason = timeout ? Reason::ipcBindTimeout : Reason::ipcBindFailed;
  } else if (_stage == CoreStartupStage::resolveLauncher) {
    reason = Reason::launcherResolutionFailed;
  } else if (_stage == CoreStartupStage::startProcess && holds<process::ProcessException>(error)) {
    reason = Reason::processCreationFailed;
  } else if (_stage == CoreStartupStage::startProcess && holds<HelperServiceException>(error)) {
    reason = Reason::helperStartFailed;
  } else if (_stage == CoreStartupStage::handshake && _exitCode && !_peerSeenMs) {
    reason = Reason::exitedBeforeHandshake;
  } else if (_stage == CoreStartupStage::handshake) {
    reason = timeout ? Reason::handshakeTimeout : Reason::ipcHandshakeFailed;
  }

  CoreStartupDiagnostic diagnostic;
  diagnostic.stage = _stage;
  diagnostic.reason = reason;
  diagnostic.owner = reason == Reason::processCreationFailed ? std::optional(CoreProcessOwner::direct)
                     : reason == Reason::helperStartFailed   ? std::optional(CoreProcessOwner::helper)
                                                             : _owner;
  diagnostic.elapsedMs = elapsedMs();
  diagnostic.leaseAcquired = _leaseAcquiredMs.has_value();
  diagnostic.osError = coreStartupOsError(error);
  diagnostic.exitCode = _exitCode;
  diagnostic.ipcReadyMs = _ipcReadyMs;
  diagnostic.leaseAcquiredMs = _leaseAcquiredMs;
  diagnostic.ipcPeerSeenMs = _peerSeenMs;
  return diagnostic;
}

std::optional<int> coreStartupOsError(const std::exception_ptr& error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const DesktopCoreFailure& failure) {
    return coreStartupOsError(failure.cause());
  } catch (const process::ProcessException& e) {
    if (e.errorCode() != 0) return e.errorCode();
  } catch (const HelperServiceException& e) {
    if (e.code() != HelperServiceErrorCode::processLaunchFailed) return std::nullopt;
    const Json& data = e.data().json();
    if (data.is_object()) {
      if (auto it = data.find("osError"); it != data.end() && it->is_number_integer()) return it->get<int>();
    }
    static const QRegularExpression pattern(QStringLiteral("os error (\\d+)"));
    const auto match = pattern.match(QString::fromStdString(e.what()));
    if (match.hasMatch()) {
      bool ok = false;
      const int value = match.captured(1).toInt(&ok);
      if (ok) return value;
    }
  } catch (...) {
  }
  return std::nullopt;
}

CoreStartupReporter setCoreStartupReporter(CoreStartupReporter reporter) {
  return std::exchange(reporterSlot(), std::move(reporter));
}

const CoreStartupReporter& coreStartupReporter() { return reporterSlot(); }

}  // namespace korvel::core
