#pragma once

// The macOS system proxy through `networksetup`: web, secure web and SOCKS proxies of every
// enabled network service, and its bypass domains.

#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "proxy/proxy_command.h"

namespace korvel::proxy {

inline constexpr std::string_view kNetworksetup = "/usr/sbin/networksetup";

// The argument lists, built for one network service at a time.
class MacosProxyCommands {
 public:
  explicit MacosProxyCommands(std::string executable = std::string(kNetworksetup));

  // The three proxies at 127.0.0.1:`port`, the bypass domains, then the three turned on.
  std::vector<ProxyCommand> buildStart(const std::string& service, int port,
                                       const std::vector<std::string>& bypassDomains) const;
  // Automatic configuration and the three proxies off, then the bypass list emptied.
  std::vector<ProxyCommand> buildStop(const std::string& service) const;
  // "Empty" stands for an empty list, which clears the service's own.
  ProxyCommand buildBypass(const std::string& service, const std::vector<std::string>& bypassDomains) const;
  // The enabled services of "-listallnetworkservices", in output order.
  static std::vector<std::string> parseServices(std::string_view output);

 private:
  std::string _executable;
};

class MacosProxy {
 public:
  // `runner` must outlive this object; `executable` is `networksetup` (a fake in tests).
  explicit MacosProxy(ProxyCommandRunner& runner, std::string executable = std::string(kNetworksetup));

  // Both run every command of every listed service in order and stop at the first failure;
  // false also when no service is listed.
  QCoro::Task<bool> start(int port, std::vector<std::string> bypassDomains);
  QCoro::Task<bool> stop();
  // Empty when the listing cannot run or fails.
  QCoro::Task<std::vector<std::string>> listServices();

 private:
  ProxyCommandRunner* _runner;
  std::string _executable;
  MacosProxyCommands _commands;
};

}  // namespace korvel::proxy
