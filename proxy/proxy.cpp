#include "proxy/proxy.h"

#include <QtGlobal>
#include <utility>

namespace korvel::proxy {

Proxy::Proxy(process::CommandRunner& runner, EarlierSettingsFile linuxRecord, Log log)
    : _runner(runner), _linux(_runner, std::move(linuxRecord), log), _macos(_runner), _log(std::move(log)) {}

QCoro::Task<bool> Proxy::startProxy(int port, std::vector<std::string> bypassDomains) {
  if (port < 1 || port > 65535) co_return false;
  for (const auto& domain : bypassDomains) {
    if (const auto error = bypassDomainError(domain)) {
      if (_log) _log("System proxy not set: refused " + *error);
      co_return false;
    }
  }
#ifdef Q_OS_MACOS
  auto starting = _macos.start(port, std::move(bypassDomains));
#else
  auto starting = _linux.start(port, std::move(bypassDomains));
#endif
  co_return co_await std::move(starting);
}

QCoro::Task<bool> Proxy::stopProxy() {
#ifdef Q_OS_MACOS
  auto stopping = _macos.stop();
#else
  auto stopping = _linux.stop();
#endif
  co_return co_await std::move(stopping);
}

bool Proxy::hasEarlierSettings() {
#ifdef Q_OS_MACOS
  return false;
#else
  return _linux.hasEarlierSettings();
#endif
}

QCoro::Task<bool> Proxy::hasBackEnd() {
#ifdef Q_OS_MACOS
  co_return true;
#else
  auto probing = _linux.hasBackEnd();
  co_return co_await std::move(probing);
#endif
}

}  // namespace korvel::proxy
