#pragma once

// The system proxy as the application sees it: one facade over the platform's back end.

#include <functional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "proxy/linux_proxy.h"
#include "proxy/macos_proxy.h"
#include "proxy/proxy_command.h"

namespace korvel::proxy {

// Both back ends share one command runner; the one of the platform the application was built
// for sets and clears the proxy.
class Proxy {
 public:
  using Log = std::function<void(const std::string& line)>;

  // `runner` must outlive this object; `log` takes the warnings of both back ends.
  Proxy(process::CommandRunner& runner, EarlierSettingsFile linuxRecord, Log log = {});

  // False at once, touching nothing, for a port outside 1..65535 or a refused bypass domain
  // (see bypassDomainError); otherwise the back end's answer.
  QCoro::Task<bool> startProxy(int port, std::vector<std::string> bypassDomains);
  QCoro::Task<bool> stopProxy();
  // Whether the user's own settings are recorded for a later stop to put back: true after a
  // run that set the proxy and ended without clearing it.
  bool hasEarlierSettings();
  // Whether this desktop has proxy settings that startProxy can change (macOS always has).
  QCoro::Task<bool> hasBackEnd();

  LinuxProxy& linuxProxy() { return _linux; }
  MacosProxy& macosProxy() { return _macos; }

 private:
  ProxyCommandRunner _runner;
  LinuxProxy _linux;
  MacosProxy _macos;
  Log _log;
};

}  // namespace korvel::proxy
