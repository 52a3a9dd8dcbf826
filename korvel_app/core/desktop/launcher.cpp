#include "korvel_app/core/desktop/launcher.h"

#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>

#include "korvel_app/common/print.h"
#include "platform/async/timeout.h"
#include "platform/process/command_runner.h"

namespace korvel::core {

namespace {

using common::commonPrint;
using common::LogLevel;

constexpr std::string_view kNoStdio = "stdio is not connected";

#ifdef Q_OS_WIN
constexpr auto kExecutableSuffix = ".exe";
#else
constexpr auto kExecutableSuffix = "";
#endif

// What is kept of the core's standard error: enough for the reason of an exit.
constexpr qsizetype kErrorTail = 1024;

// Logs a chunk of standard error and keeps it at the end of `tail`.
void logErrorChunk(const QByteArray& chunk, QString& tail) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(chunk);
  if (decoder.hasError()) {
    commonPrint().log("Core standard error output is not valid UTF-8 (" + std::to_string(chunk.size()) + " bytes)",
                      LogLevel::error);
    return;
  }
  if (text.isEmpty()) return;
  commonPrint().log(text.toStdString(), LogLevel::warning);
  tail += text;
  if (tail.size() > kErrorTail) tail = tail.right(kErrorTail);
}

// The core as a QProcess. The process object belongs to the running process, not to this
// wrapper: destroying a running QProcess would kill it, so it is let go instead and deletes
// itself once the process has ended. Its output keeps being read until then.
class QProcessCoreChild final : public CoreChildProcess {
 public:
  explicit QProcessCoreChild(QProcess* process) : _process(process) {
    QObject::connect(process, &QProcess::readyReadStandardOutput, process, [process] {
      process->readAllStandardOutput();
    });
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, tail = _errorTail] {
      logErrorChunk(process->readAllStandardError(), *tail);
    });
    // What the process wrote last is read before its exit is told.
    QObject::connect(process, &QProcess::finished, process,
                     [process, tail = _errorTail, exit = _exit](int code, QProcess::ExitStatus) mutable {
                       logErrorChunk(process->readAllStandardError(), *tail);
                       exit.complete(code);
                     });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    _pid = process->processId();
  }
  ~QProcessCoreChild() override {
    if (_process && _process->state() == QProcess::NotRunning) delete _process.data();
  }

  std::int64_t pid() const override { return _pid; }
  bool hasEnded() const override { return _exit.isCompleted() || !_process || _process->state() == QProcess::NotRunning; }
  bool hasStdio() const override { return _process && _process->processChannelMode() == QProcess::SeparateChannels; }
  bool terminate() override {
    if (hasEnded()) return false;
    return ::kill(static_cast<pid_t>(_pid), SIGTERM) == 0;
  }
  QCoro::Task<int> exitCode() override { return _exit.future(); }
  std::string errorOutput() const override { return _errorTail->trimmed().toStdString(); }

 private:
  QPointer<QProcess> _process;
  async::Completer<int> _exit;
  std::shared_ptr<QString> _errorTail = std::make_shared<QString>();
  std::int64_t _pid = 0;
};

}  // namespace

QCoro::Task<std::shared_ptr<CoreChildProcess>> startCoreProcess(QString program, QStringList arguments) {
  auto* process = new QProcess();
  process->setProgram(program);
  process->setArguments(arguments);
  process->setProcessChannelMode(QProcess::SeparateChannels);
  try {
    co_await process::startProcess(*process);
  } catch (...) {
    delete process;
    throw;
  }
  process->closeWriteChannel();
  co_return std::make_shared<QProcessCoreChild>(process);
}

QString corePath() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("KorvelCore") + kExecutableSuffix);
}

// ---- DirectCoreLease ----

DirectCoreLease::DirectCoreLease(std::string sessionId, std::shared_ptr<CoreChildProcess> child, async::Clock& clock)
    : _sessionId(std::move(sessionId)), _child(std::move(child)), _clock(&clock) {}

QCoro::Task<CoreProcessStopResult> DirectCoreLease::stop(Duration limit) {
  // An unconfirmed or failed stop is forgotten when it ends, so whatever is remembered is
  // either in flight or confirmed.
  if (_stop) return _stop->future();
  _stop.emplace();
  auto done = *_stop;
  _runStop(shared_from_this(), limit, done);
  return done.future();
}

QCoro::Task<> DirectCoreLease::_runStop(std::shared_ptr<DirectCoreLease> self, Duration limit,
                                        async::Completer<CoreProcessStopResult> done) {
  CoreProcessStopResult result;
  std::exception_ptr failure;
  try {
    result.signalSent = !self->_child->hasEnded() && self->_child->terminate();
    try {
      co_await async::withTimeout(self->_child->exitCode(), limit, *self->_clock);
      result.exitConfirmed = true;
    } catch (const async::TimeoutError&) {
      result.exitConfirmed = false;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure || !result.exitConfirmed) self->_stop.reset();
  if (failure) {
    done.completeError(failure);
  } else {
    done.complete(result);
  }
}

std::optional<async::Completer<CoreProcessExit>> DirectCoreLease::exited() {
  if (!_exited) {
    _exited.emplace();
    _watchExit(_child, *_exited);
  }
  return _exited;
}

QCoro::Task<> DirectCoreLease::_watchExit(std::shared_ptr<CoreChildProcess> child,
                                          async::Completer<CoreProcessExit> done) {
  int code = 0;
  try {
    code = co_await child->exitCode();
  } catch (...) {
    co_return;  // no exit to tell; the lease's own copy keeps the wait open
  }
  done.complete(CoreProcessExit{.code = code, .errorOutput = child->errorOutput()});
}

// ---- DirectCoreLauncher ----

DirectCoreLauncher::DirectCoreLauncher(CoreProcessStart start, QString executable, async::Clock& clock)
    : _start(std::move(start)), _executable(std::move(executable)), _clock(&clock) {}

QCoro::Task<std::shared_ptr<CoreProcessLease>> DirectCoreLauncher::launch(std::string socketPath,
                                                                         std::string sessionId) {
  auto start = _start;
  auto* clock = _clock;
  QStringList arguments;
  arguments << QString::fromStdString(socketPath);
  std::shared_ptr<CoreChildProcess> child = co_await start(_executable, std::move(arguments));
  if (!child->hasStdio()) {
    child->terminate();
    throw std::logic_error(std::string(kNoStdio));
  }
  co_return std::make_shared<DirectCoreLease>(std::move(sessionId), std::move(child), *clock);
}

QCoro::Task<std::shared_ptr<CoreProcessLauncher>> HelperLauncherResolver::resolve() {
  // A copy: GCC 12 moves from a member named in co_return.
  std::shared_ptr<CoreProcessLauncher> direct = _direct;
  co_return direct;
}

}  // namespace korvel::core
