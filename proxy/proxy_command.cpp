#include "proxy/proxy_command.h"

#include <utility>

namespace korvel::proxy {

ProxyCommandRunner::ProxyCommandRunner(process::CommandRunner& runner) : _runner(&runner) {}

QCoro::Task<process::CommandResult> ProxyCommandRunner::run(std::string executable,
                                                            std::vector<std::string> arguments) {
  return _runner->run(std::move(executable), std::move(arguments));
}

QCoro::Task<bool> ProxyCommandRunner::runCommand(ProxyCommand command) {
  try {
    auto running = _runner->run(std::move(command.executable), std::move(command.arguments));
    const process::CommandResult result = co_await std::move(running);
    co_return result.exitCode == 0;
  } catch (const process::ProcessException&) {
    co_return false;
  }
}

QCoro::Task<bool> ProxyCommandRunner::runAll(std::vector<ProxyCommand> commands) {
  if (commands.empty()) co_return false;
  for (auto& command : commands) {
    const bool optional = command.optional;
    auto running = runCommand(std::move(command));
    const bool done = co_await std::move(running);
    if (!done && !optional) co_return false;
  }
  co_return true;
}

std::optional<std::string> bypassDomainError(std::string_view domain) {
  if (domain.empty()) return std::string("an empty bypass domain");
  if (domain.front() == '-') return "the bypass domain \"" + std::string(domain) + "\" starts with \"-\"";
  for (const char c : domain) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return std::string("a bypass domain holds a control character");
  }
  return std::nullopt;
}

}  // namespace korvel::proxy
