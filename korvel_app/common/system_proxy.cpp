#include "korvel_app/common/system_proxy.h"

#include <QtGlobal>
#include <string>

#include "korvel_app/common/path.h"
#include "korvel_app/common/print.h"
#include "platform/process/command_runner.h"
#include "proxy/proxy.h"

namespace korvel::common {

namespace {

[[maybe_unused]] std::string recordPath() {
  const Result<QString>& data = appPath().dataDirPath();
  // Without a data directory the record cannot be kept, and the proxy is not set.
  if (!data) return {};
  return (*data + QStringLiteral("/system_proxy_record.json")).toStdString();
}

}  // namespace

proxy::Proxy* proxy() {
#if defined(Q_OS_LINUX) || defined(Q_OS_MACOS)
  static process::QProcessCommandRunner runner;
  static proxy::Proxy instance(runner, proxy::EarlierSettingsFile(recordPath()),
                               [](const std::string& line) { commonPrint().log(line, LogLevel::warning); });
  return &instance;
#else
  return nullptr;
#endif
}

}  // namespace korvel::common
