#include "korvel_app/common/system.h"

#include <QRegularExpression>
#include <QStringList>
#include <cstdlib>

#include "korvel_app/common/print.h"
#include "korvel_app/core/desktop/launcher.h"
#include "platform/base/strings.h"
#include "platform/process/command_runner.h"

namespace korvel::common {

namespace {

using common::commonPrint;
using common::LogLevel;

constexpr const char* kNotSupported = "Core privileges for TUN are not supported on this system";

QStringList words(const std::string& text) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  return QString::fromStdString(text).trimmed().split(blanks, Qt::SkipEmptyParts);
}

// The script's command travels inside an AppleScript string literal, where a backslash or a
// double quote would end or change it.
std::string appleScriptEscaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

}  // namespace

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

System::System(process::CommandRunner& runner) : System(runner, Options{}) {}

System::System(process::CommandRunner& runner, Options options) : _runner(&runner), _options(std::move(options)) {
  if (!_options.corePath) _options.corePath = core::corePath;
  if (!_options.userName) {
    _options.userName = [] {
      const char* user = std::getenv("USER");
      return user ? std::string(user) : std::string();
    };
  }
}

QCoro::Task<bool> System::isCoreAuthorized() {
  if (!_options.supported) co_return false;
  std::vector<std::string> arguments{"-f", "%Su:%Sg %Sp", _options.corePath().toStdString()};
  const auto result = co_await _runner->run(std::string("stat"), std::move(arguments));
  const std::string output(trimmed(result.standardOutput));
  if (!output.starts_with("root:admin")) co_return false;
  const QStringList pieces = words(output);
  if (pieces.isEmpty()) co_return false;
  const QString permissions = pieces.last();
  co_return permissions.size() >= 10 && permissions[3] == QLatin1Char('s') && permissions[9] != QLatin1Char('x') &&
      permissions[9] != QLatin1Char('t');
}

QCoro::Task<bool> System::isAdministrator() {
  if (!_options.supported) co_return false;
  process::CommandResult result;
  try {
    std::vector<std::string> arguments{"-Gn"};
    result = co_await _runner->run(std::string("id"), std::move(arguments));
  } catch (const process::ProcessException&) {
    co_return false;
  }
  if (result.exitCode != 0) co_return false;
  co_return words(result.standardOutput).contains(QStringLiteral("admin"));
}

QCoro::Task<AuthorizeCode> System::authorizeCore() {
  if (!_options.supported) {
    commonPrint().log(kNotSupported, LogLevel::warning);
    co_return AuthorizeCode::error;
  }
  const OwnerCheck owner = _owner.check();
  auto checking = isCoreAuthorized();
  const bool authorized = co_await std::move(checking);
  if (authorized) co_return AuthorizeCode::none;
  if (!owner.ownerAlive()) co_return AuthorizeCode::error;
  auto asking = isAdministrator();
  const bool administrator = co_await std::move(asking);
  if (!owner.ownerAlive()) co_return AuthorizeCode::error;
  if (!administrator) {
    commonPrint().log("TUN needs an administrator account: only the admin group may run the elevated Core",
                      LogLevel::error);
    co_return AuthorizeCode::error;
  }
  // The path is quoted for the shell that the administrator prompt runs the commands in, and
  // the command for the AppleScript string that carries it.
  const std::string path = shellQuote(_options.corePath().toStdString());
  const std::string script = "do shell script \"" + appleScriptEscaped("chown root:admin " + path + " && chmod 4750 " + path) +
                             "\" with administrator privileges";
  std::vector<std::string> arguments{"-e", script};
  const auto result = co_await _runner->run(std::string("osascript"), std::move(arguments));
  co_return result.exitCode == 0 ? AuthorizeCode::success : AuthorizeCode::error;
}

QCoro::Task<> System::grantUserAccess(QString directory) {
  if (!_options.supported) co_return;
  const std::string user = _options.userName();
  if (user.empty()) co_return;
  try {
    std::vector<std::string> arguments{
        "-R", "+a",
        "user:" + user + " allow list,search,add_file,add_subdirectory,delete,delete_child,file_inherit,directory_inherit",
        directory.toStdString()};
    const auto result = co_await _runner->run(std::string("chmod"), std::move(arguments));
    if (result.exitCode != 0) {
      commonPrint().log("chmod +a exited with " + std::to_string(result.exitCode) + ": " +
                            std::string(trimmed(result.standardError)),
                        LogLevel::warning);
    }
  } catch (const std::exception& e) {
    commonPrint().log(std::string("chmod +a failed: ") + e.what(), LogLevel::warning);
  }
}

}  // namespace korvel::common
