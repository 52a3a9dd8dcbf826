#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

class QProcess;

namespace korvel::process {

// A command that could not be started (or failed while running), with the operating system's
// error code when one is known, else 0.
class ProcessException : public std::runtime_error {
 public:
  ProcessException(const std::string& message, int errorCode) : std::runtime_error(message), _errorCode(errorCode) {}
  int errorCode() const { return _errorCode; }

 private:
  int _errorCode;
};

// Starts `process` as it is set up and ends once it runs; ProcessException when it cannot be
// started. Event-loop thread only.
QCoro::Task<> startProcess(QProcess& process);

// What a finished command left: its exit code and its output, decoded in the system encoding.
struct CommandResult {
  int exitCode = 0;
  std::string standardOutput;
  std::string standardError;
  bool operator==(const CommandResult&) const = default;
};

// Runs an executable with a list of arguments to its end: never through a shell, so the
// arguments reach it exactly as given; the parent environment is inherited. A command that
// cannot be started fails with ProcessException; a non-zero exit is a result, not a failure.
class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  virtual QCoro::Task<CommandResult> run(std::string executable, std::vector<std::string> arguments) = 0;
};

// The real runner, over QProcess. Event-loop thread only.
class QProcessCommandRunner final : public CommandRunner {
 public:
  QCoro::Task<CommandResult> run(std::string executable, std::vector<std::string> arguments) override;
};

// A runner for tests: every call is recorded, and `respond` (set by the test) answers it; with
// no responder a call fails as a command that cannot be started.
class FakeCommandRunner final : public CommandRunner {
 public:
  struct Call {
    std::string executable;
    std::vector<std::string> arguments;
    bool operator==(const Call&) const = default;
  };
  using Responder = std::function<CommandResult(const Call& call)>;

  explicit FakeCommandRunner(Responder respond = {}) : respond(std::move(respond)) {}

  QCoro::Task<CommandResult> run(std::string executable, std::vector<std::string> arguments) override;

  Responder respond;
  std::vector<Call> calls;
};

}  // namespace korvel::process
