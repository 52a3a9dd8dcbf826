#pragma once

// Starting the core executable as a child process, and the lease through which the lifecycle
// stops it.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/core/desktop/model.h"
#include "platform/async/clock.h"
#include "platform/async/completer.h"

namespace korvel::core {

// A started child process as its lease sees it.
class CoreChildProcess {
 public:
  virtual ~CoreChildProcess() = default;
  virtual std::int64_t pid() const = 0;
  virtual bool hasEnded() const = 0;
  // Whether its standard output and error are connected to us.
  virtual bool hasStdio() const = 0;
  // Sends SIGTERM; true when it was delivered.
  virtual bool terminate() = 0;
  // The exit code, once the process has ended.
  virtual QCoro::Task<int> exitCode() = 0;
  // The end of what it wrote to standard error so far (a few lines at most).
  virtual std::string errorOutput() const { return {}; }
};

// Starts `program` with `arguments`; process::ProcessException when it cannot be started.
using CoreProcessStart =
    std::function<QCoro::Task<std::shared_ptr<CoreChildProcess>>(QString program, QStringList arguments)>;

// The platform's start: no shell, no working directory of its own, the application's
// environment. Standard output is read and dropped; standard error is logged at warning,
// chunk by chunk, each chunk decoded as strict UTF-8 by itself, and its end is kept. The child
// is never killed on our side: once its owner lets go, the process object lives on until the
// process ends.
QCoro::Task<std::shared_ptr<CoreChildProcess>> startCoreProcess(QString program, QStringList arguments);

// The core executable: "KorvelCore" (plus the platform's executable suffix) in the directory
// of the running executable, as the system resolves it. Worked out on every call.
QString corePath();

// The lease on a core started directly as our child. Stops share one signal while one is in
// flight; after a stop that did not see the exit the next stop signals again; after a
// confirmed stop every stop returns that result.
class DirectCoreLease final : public CoreProcessLease, public std::enable_shared_from_this<DirectCoreLease> {
 public:
  DirectCoreLease(std::string sessionId, std::shared_ptr<CoreChildProcess> child,
                  async::Clock& clock = async::Clock::system());

  const std::string& sessionId() const override { return _sessionId; }
  CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
  std::int64_t pid() const override { return _child->pid(); }
  QCoro::Task<CoreProcessStopResult> stop(Duration limit) override;
  QCoro::Task<int> exitCode() { return _child->exitCode(); }
  // With the end of the child's standard error at its exit.
  std::optional<async::Completer<CoreProcessExit>> exited() override;

 private:
  static QCoro::Task<> _runStop(std::shared_ptr<DirectCoreLease> self, Duration limit,
                                async::Completer<CoreProcessStopResult> done);
  static QCoro::Task<> _watchExit(std::shared_ptr<CoreChildProcess> child, async::Completer<CoreProcessExit> done);

  std::string _sessionId;
  std::shared_ptr<CoreChildProcess> _child;
  async::Clock* _clock;
  std::optional<async::Completer<CoreProcessStopResult>> _stop;
  std::optional<async::Completer<CoreProcessExit>> _exited;
};

// Starts the core directly, with the socket path as its one argument.
class DirectCoreLauncher final : public CoreProcessLauncher {
 public:
  DirectCoreLauncher(CoreProcessStart start, QString executable, async::Clock& clock = async::Clock::system());

  CoreProcessOwner owner() const override { return CoreProcessOwner::direct; }
  // std::logic_error "stdio is not connected" for a child without its output streams; a
  // failure to start passes on unchanged.
  QCoro::Task<std::shared_ptr<CoreProcessLease>> launch(std::string socketPath, std::string sessionId) override;

 private:
  CoreProcessStart _start;
  QString _executable;
  async::Clock* _clock;
};

// Always the direct launcher: no launcher through the helper service exists, and the flag
// that would ask for one is kept false.
class HelperLauncherResolver final : public DesktopCoreLauncherResolver {
 public:
  HelperLauncherResolver(bool useHelper, std::shared_ptr<CoreProcessLauncher> direct)
      : _useHelper(useHelper), _direct(std::move(direct)) {}

  QCoro::Task<std::shared_ptr<CoreProcessLauncher>> resolve() override;
  bool useHelper() const { return _useHelper; }

 private:
  bool _useHelper;
  std::shared_ptr<CoreProcessLauncher> _direct;
};

}  // namespace korvel::core
