#pragma once

// The command layer under the system proxy: what to run, and running it one command at a time
// through the process runner (never a shell).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/process/command_runner.h"

namespace korvel::proxy {

// One program run with its arguments. A failing command that is not `optional` ends a run.
struct ProxyCommand {
  std::string executable;
  std::vector<std::string> arguments;
  bool optional = false;
  bool operator==(const ProxyCommand&) const = default;
};

// Runs commands through the shared process runner, each awaited before the next starts.
class ProxyCommandRunner {
 public:
  // `runner` must outlive this object.
  explicit ProxyCommandRunner(process::CommandRunner& runner);

  // The exit code and output; ProcessException when the program cannot be started.
  QCoro::Task<process::CommandResult> run(std::string executable, std::vector<std::string> arguments);
  // True on exit code 0; false on another code or when the program cannot be started. Other
  // failures pass to the caller.
  QCoro::Task<bool> runCommand(ProxyCommand command);
  // Runs the commands in order and stops at the first failing one that is not optional
  // (false). An empty list answers false: nothing was set.
  QCoro::Task<bool> runAll(std::vector<ProxyCommand> commands);

 private:
  process::CommandRunner* _runner;
};

// Why a bypass domain is refused, or nothing when it may be handed to the system. An entry
// that starts with "-" would read as an option to the settings programs, and a line break or
// other control character would end a settings line.
std::optional<std::string> bypassDomainError(std::string_view domain);

}  // namespace korvel::proxy
