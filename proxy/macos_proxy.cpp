#include "proxy/macos_proxy.h"

#include <utility>

#include "platform/base/strings.h"

namespace korvel::proxy {

namespace {

constexpr std::string_view kLoopback = "127.0.0.1";

}  // namespace

MacosProxyCommands::MacosProxyCommands(std::string executable) : _executable(std::move(executable)) {}

std::vector<ProxyCommand> MacosProxyCommands::buildStart(const std::string& service, int port,
                                                         const std::vector<std::string>& bypassDomains) const {
  const std::string host(kLoopback);
  const std::string portText = std::to_string(port);
  auto command = [this](std::vector<std::string> arguments) {
    return ProxyCommand{.executable = _executable, .arguments = std::move(arguments)};
  };
  return {
      command({"-setwebproxy", service, host, portText}),
      command({"-setsecurewebproxy", service, host, portText}),
      command({"-setsocksfirewallproxy", service, host, portText}),
      buildBypass(service, bypassDomains),
      command({"-setwebproxystate", service, "on"}),
      command({"-setsecurewebproxystate", service, "on"}),
      command({"-setsocksfirewallproxystate", service, "on"}),
  };
}

std::vector<ProxyCommand> MacosProxyCommands::buildStop(const std::string& service) const {
  auto command = [this](std::vector<std::string> arguments) {
    return ProxyCommand{.executable = _executable, .arguments = std::move(arguments)};
  };
  return {
      command({"-setautoproxystate", service, "off"}),
      command({"-setwebproxystate", service, "off"}),
      command({"-setsecurewebproxystate", service, "off"}),
      command({"-setsocksfirewallproxystate", service, "off"}),
      buildBypass(service, {}),
  };
}

ProxyCommand MacosProxyCommands::buildBypass(const std::string& service,
                                             const std::vector<std::string>& bypassDomains) const {
  std::vector<std::string> arguments{"-setproxybypassdomains", service};
  if (bypassDomains.empty()) {
    arguments.emplace_back("Empty");
  } else {
    arguments.insert(arguments.end(), bypassDomains.begin(), bypassDomains.end());
  }
  return ProxyCommand{.executable = _executable, .arguments = std::move(arguments)};
}

std::vector<std::string> MacosProxyCommands::parseServices(std::string_view output) {
  std::vector<std::string> services;
  std::size_t start = 0;
  while (start <= output.size()) {
    const std::size_t end = output.find('\n', start);
    const std::string_view line =
        trimmed(output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    // Disabled services are marked with "*"; the first line explains that mark.
    if (!line.empty() && line.front() != '*' && !line.starts_with("An asterisk ")) services.emplace_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return services;
}

MacosProxy::MacosProxy(ProxyCommandRunner& runner, std::string executable)
    : _runner(&runner), _executable(executable), _commands(std::move(executable)) {}

QCoro::Task<bool> MacosProxy::start(int port, std::vector<std::string> bypassDomains) {
  auto listing = listServices();
  const std::vector<std::string> services = co_await std::move(listing);
  std::vector<ProxyCommand> commands;
  for (const auto& service : services) {
    auto own = _commands.buildStart(service, port, bypassDomains);
    commands.insert(commands.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  }
  auto running = _runner->runAll(std::move(commands));
  co_return co_await std::move(running);
}

QCoro::Task<bool> MacosProxy::stop() {
  auto listing = listServices();
  const std::vector<std::string> services = co_await std::move(listing);
  std::vector<ProxyCommand> commands;
  for (const auto& service : services) {
    auto own = _commands.buildStop(service);
    commands.insert(commands.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
  }
  auto running = _runner->runAll(std::move(commands));
  co_return co_await std::move(running);
}

QCoro::Task<std::vector<std::string>> MacosProxy::listServices() {
  try {
    auto running = _runner->run(_executable, {"-listallnetworkservices"});
    const process::CommandResult result = co_await std::move(running);
    if (result.exitCode != 0) co_return std::vector<std::string>{};
    co_return MacosProxyCommands::parseServices(result.standardOutput);
  } catch (const process::ProcessException&) {
    co_return std::vector<std::string>{};
  }
}

}  // namespace korvel::proxy
