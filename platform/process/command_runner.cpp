#include "platform/process/command_runner.h"

#include <cerrno>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <qcoro/qcoroprocess.h>

#include "platform/async/completer.h"

namespace korvel::process {

namespace {

// QProcess does not hand out errno; the usual reasons a start fails are told apart here.
int startErrorCode(const QString& program) {
  const QString found = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
  if (found.isEmpty() || !QFileInfo::exists(found)) return ENOENT;
  if (!QFileInfo(found).isExecutable()) return EACCES;
  return 0;
}

std::string fromSystemEncoding(const QByteArray& bytes) { return QString::fromLocal8Bit(bytes).toStdString(); }

}  // namespace

QCoro::Task<> startProcess(QProcess& process) {
  // QProcess reports either outcome by a signal; QCoro's own start would wait out its time-out
  // when the start fails.
  async::Completer<bool> outcome;
  const auto onStarted = QObject::connect(&process, &QProcess::started, [outcome]() mutable { outcome.complete(true); });
  const auto onError = QObject::connect(&process, &QProcess::errorOccurred, [outcome](QProcess::ProcessError error) mutable {
    if (error == QProcess::FailedToStart) outcome.complete(false);
  });
  const QString program = process.program();
  process.start();
  const bool started = co_await outcome;
  QObject::disconnect(onStarted);
  QObject::disconnect(onError);
  if (!started) {
    throw ProcessException(program.toStdString() + ": " + process.errorString().toStdString(), startErrorCode(program));
  }
}

QCoro::Task<CommandResult> QProcessCommandRunner::run(std::string executable, std::vector<std::string> arguments) {
  const QString program = QString::fromStdString(executable);
  QStringList list;
  list.reserve(static_cast<qsizetype>(arguments.size()));
  for (const auto& argument : arguments) list << QString::fromStdString(argument);

  QProcess process;
  process.setProgram(program);
  process.setArguments(list);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  co_await startProcess(process);
  process.closeWriteChannel();
  // Output is read as it comes, so a chatty command never blocks on a full pipe.
  QByteArray output;
  QByteArray errorOutput;
  QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                   [&] { output += process.readAllStandardOutput(); });
  QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                   [&] { errorOutput += process.readAllStandardError(); });
  co_await qCoro(process).waitForFinished(-1);
  output += process.readAllStandardOutput();
  errorOutput += process.readAllStandardError();
  if (process.exitStatus() == QProcess::CrashExit) {
    throw ProcessException(executable + " crashed", 0);
  }
  co_return CommandResult{process.exitCode(), fromSystemEncoding(output), fromSystemEncoding(errorOutput)};
}

QCoro::Task<CommandResult> FakeCommandRunner::run(std::string executable, std::vector<std::string> arguments) {
  Call call{std::move(executable), std::move(arguments)};
  calls.push_back(call);
  if (!respond) throw ProcessException(call.executable + ": no such command", ENOENT);
  co_return respond(call);
}

}  // namespace korvel::process
