#pragma once

// What the core lifecycle, its launcher and the core service share: the lease on a started
// core process, the session of a connected core, the lifecycle's states, outcomes and
// failures.

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "platform/async/clock.h"
#include "platform/async/completer.h"

namespace korvel::core {

using models::CoreLifecycleOutcome;
using models::CoreProcessOwner;
using models::DesktopCorePhase;

// How a stop ended: the termination signal was delivered, and the process has ended.
struct CoreProcessStopResult {
  bool signalSent = false;
  bool exitConfirmed = false;
  bool operator==(const CoreProcessStopResult&) const = default;
};

// How a core process ended: its exit code and the end of what it wrote to standard error.
struct CoreProcessExit {
  int code = 0;
  std::string errorOutput;
};

// A core that ended before it connected: its exit code and, when it said why, its last words
// on standard error.
class CoreExitedError : public std::runtime_error {
 public:
  explicit CoreExitedError(CoreProcessExit exit);
  int exitCode() const { return _exit.code; }
  const std::string& errorOutput() const { return _exit.errorOutput; }

 private:
  CoreProcessExit _exit;
};

// A started core process. stop() sends SIGTERM (never a stronger signal) and waits up to
// `limit` for the exit; running out of time is a result (exitConfirmed false), not a failure.
class CoreProcessLease {
 public:
  using Duration = async::Clock::Duration;
  virtual ~CoreProcessLease() = default;
  // The session id the process was launched with.
  virtual const std::string& sessionId() const = 0;
  virtual CoreProcessOwner owner() const = 0;
  virtual std::int64_t pid() const = 0;
  virtual QCoro::Task<CoreProcessStopResult> stop(Duration limit) = 0;
  // Ends when the process has ended; none where the owner cannot see the process end.
  virtual std::optional<async::Completer<CoreProcessExit>> exited() { return std::nullopt; }
};

// Starts the core with the socket path it must connect back to.
class CoreProcessLauncher {
 public:
  virtual ~CoreProcessLauncher() = default;
  // Who owns the processes it starts.
  virtual CoreProcessOwner owner() const = 0;
  virtual QCoro::Task<std::shared_ptr<CoreProcessLease>> launch(std::string socketPath, std::string sessionId) = 0;
};

// Chooses the launcher for a start.
class DesktopCoreLauncherResolver {
 public:
  virtual ~DesktopCoreLauncherResolver() = default;
  virtual QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() = 0;
};

// A core that connected back: its id, its process and the connection number that admitted it.
struct DesktopCoreSession {
  std::string id;
  std::shared_ptr<CoreProcessLease> lease;
  int generation = 0;

  CoreProcessOwner owner() const { return lease->owner(); }
  std::int64_t pid() const { return lease->pid(); }
};

struct DesktopCoreIdle {};
struct DesktopCoreStarting {};
struct DesktopCoreRunning {
  DesktopCoreSession session;
};
struct DesktopCoreStopping {};
struct DesktopCoreFailed {};
struct DesktopCoreClosed {};

// The lifecycle's state: one alternative per phase.
class DesktopCoreState {
 public:
  using Value = std::variant<DesktopCoreIdle, DesktopCoreStarting, DesktopCoreRunning, DesktopCoreStopping,
                             DesktopCoreFailed, DesktopCoreClosed>;

  DesktopCoreState() = default;
  template <class Phase>
    requires std::is_constructible_v<Value, Phase>
  DesktopCoreState(Phase phase) : _value(std::move(phase)) {}  // NOLINT: each phase is a state

  DesktopCorePhase phase() const;
  const Value& value() const { return _value; }
  // The session while running, else null.
  const DesktopCoreSession* session() const;

 private:
  Value _value;
};

struct CoreLifecycleResult {
  CoreLifecycleOutcome outcome = CoreLifecycleOutcome::applied;
  bool operator==(const CoreLifecycleResult&) const = default;
};

// What went wrong in a lifecycle step; the wire name is the code's text in what().
KORVEL_ENUM(DesktopCoreFailureCode, sessionMismatch, peerPidMismatch, unexpectedDisconnect, transportFailed,
            startFailed, stopFailed, processCleanupFailed, processExitUnconfirmed, lifecycleClosed, lifecycleError)
KORVEL_ENUM_WIRE(DesktopCoreFailureCode, "session_mismatch", "peer_pid_mismatch", "unexpected_disconnect",
                 "transport_failed", "start_failed", "stop_failed", "process_cleanup_failed",
                 "process_exit_unconfirmed", "lifecycle_closed", "lifecycle_error")

// A failed lifecycle step or a lost session. what() is the text form
// "DesktopCoreFailure(code, DesktopCorePhase.x, revision: n, session: ..., owner: ..., pid: ...,
// generation: ..., cause: ...)" with "null" for what is absent.
class DesktopCoreFailure : public std::exception {
 public:
  // Session, owner and pid come from the session, else from the lease; the generation from
  // the session only.
  struct Fields {
    DesktopCoreFailureCode code = DesktopCoreFailureCode::lifecycleError;
    DesktopCorePhase phase = DesktopCorePhase::idle;
    int revision = 0;
    const DesktopCoreSession* session = nullptr;
    const CoreProcessLease* lease = nullptr;
    std::exception_ptr cause;
  };
  explicit DesktopCoreFailure(const Fields& fields);

  DesktopCoreFailureCode code() const { return _code; }
  DesktopCorePhase phase() const { return _phase; }
  int revision() const { return _revision; }
  const std::optional<std::string>& session() const { return _session; }
  const std::optional<CoreProcessOwner>& owner() const { return _owner; }
  const std::optional<std::int64_t>& pid() const { return _pid; }
  const std::optional<int>& generation() const { return _generation; }
  const std::exception_ptr& cause() const { return _cause; }

  const char* what() const noexcept override { return _text.c_str(); }

 private:
  DesktopCoreFailureCode _code;
  DesktopCorePhase _phase;
  int _revision;
  std::optional<std::string> _session;
  std::optional<CoreProcessOwner> _owner;
  std::optional<std::int64_t> _pid;
  std::optional<int> _generation;
  std::exception_ptr _cause;
  std::string _text;
};

// The lifecycle's three waits: for the socket server, for the started core to connect back
// (counted from before the launch), and for a signalled core to exit.
struct DesktopCoreTimeouts {
  async::Clock::Duration ipcReady = std::chrono::seconds(10);
  async::Clock::Duration connect = std::chrono::seconds(10);
  async::Clock::Duration stop = std::chrono::seconds(10);
};

// 32 lowercase hexadecimal digits from the secure random source.
std::string createCoreSessionId();

}  // namespace korvel::core
