#pragma once

// The bookkeeping of one start of the core and, when it fails, what crash reporting learns
// about it.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "korvel_app/core/desktop/model.h"
#include "korvel_app/models/enums.h"
#include "platform/async/clock.h"

namespace korvel::core {

using models::CoreStartupReason;
using models::CoreStartupStage;

struct CoreStartupDiagnostic {
  CoreStartupStage stage = CoreStartupStage::bindIpc;
  CoreStartupReason reason = CoreStartupReason::unexpected;
  std::int64_t elapsedMs = 0;
  bool leaseAcquired = false;
  std::optional<CoreProcessOwner> owner;
  std::optional<int> osError;
  std::optional<int> exitCode;
  std::optional<std::int64_t> ipcReadyMs;
  std::optional<std::int64_t> leaseAcquiredMs;
  std::optional<std::int64_t> ipcPeerSeenMs;
  bool operator==(const CoreStartupDiagnostic&) const = default;
};

// One start, from its first step; times are milliseconds since it was made. Once finished,
// a late exit code of the process is no longer recorded. Shared, because the exit code may
// arrive after the start procedure is over.
class CoreStartupAttempt : public std::enable_shared_from_this<CoreStartupAttempt> {
 public:
  explicit CoreStartupAttempt(const async::Clock& clock = async::Clock::system());

  void ipcReady();
  void launcherChosen(CoreProcessOwner owner);
  // For a direct lease the process's exit code is recorded when it comes.
  void leaseAcquired(const std::shared_ptr<CoreProcessLease>& lease);
  // The first call stores the time; every call answers the stored time.
  std::int64_t peerSeen();
  void handshake() { _stage = CoreStartupStage::handshake; }
  void finish() { _finished = true; }

  // The failure of this attempt; finishes it first.
  CoreStartupDiagnostic classify(const std::exception_ptr& error);

  CoreStartupStage stage() const { return _stage; }
  const std::optional<CoreProcessOwner>& owner() const { return _owner; }
  const std::optional<int>& exitCode() const { return _exitCode; }
  bool finished() const { return _finished; }

 private:
  std::int64_t elapsedMs() const;

  async::Stopwatch _stopwatch;
  CoreStartupStage _stage = CoreStartupStage::bindIpc;
  std::optional<CoreProcessOwner> _owner;
  std::optional<std::int64_t> _ipcReadyMs;
  std::optional<std::int64_t> _leaseAcquiredMs;
  std::optional<std::int64_t> _peerSeenMs;
  std::optional<int> _exitCode;
  bool _finished = false;
};

// The operating system's error code behind a failed start: that of a DesktopCoreFailure's
// cause, a process start failure's code (when not 0), or the code a helper service client
// reports for "processLaunchFailed".
std::optional<int> coreStartupOsError(const std::exception_ptr& error);

// Where diagnostics of failed starts go; unset unless crash reporting installed it. Setting
// returns the reporter it replaces.
using CoreStartupReporter = std::function<void(const CoreStartupDiagnostic&)>;
CoreStartupReporter setCoreStartupReporter(CoreStartupReporter reporter);
const CoreStartupReporter& coreStartupReporter();

}  // namespace korvel::core
