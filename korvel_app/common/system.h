#pragma once

// The core-privilege operations of the System object: TUN mode needs the core to run as
// root, so the core executable is made setuid root once an administrator agreed, and the user
// keeps access to the files that core then creates in the data directory. These are macOS
// operations; elsewhere they report that they are not supported and TUN stays off.

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "platform/base/owner_check.h"

namespace korvel::process {
class CommandRunner;
}

namespace korvel::common {

using models::AuthorizeCode;

class System {
 public:
  struct Options {
    // Where the core executable is; corePath() when none.
    std::function<QString()> corePath;
    // The environment variable "USER"; the process environment when none.
    std::function<std::string()> userName;
    // Whether this system has these operations: macOS only, unless a test says otherwise.
    bool supported = kSupported;
  };

#ifdef Q_OS_MACOS
  static constexpr bool kSupported = true;
#else
  static constexpr bool kSupported = false;
#endif

  // `runner` must outlive the object. An operation that outlives the object runs no further
  // command and answers as refused (error, false).
  explicit System(process::CommandRunner& runner);
  System(process::CommandRunner& runner, Options options);

  // none: already setuid root; success: made so now, after the administrator prompt; error:
  // refused, cancelled, not an administrator, or not supported here.
  QCoro::Task<AuthorizeCode> authorizeCore();
  // Owner root, group admin, setuid with owner execute, others not allowed to execute.
  QCoro::Task<bool> isCoreAuthorized();
  // Whether the user is in the admin group.
  QCoro::Task<bool> isAdministrator();
  // Gives the user an inheritable access entry on `directory`; only logs when it cannot.
  QCoro::Task<> grantUserAccess(QString directory);

 private:
  process::CommandRunner* _runner;
  Options _options;
  // Asked after each command: an object gone meanwhile runs nothing more.
  OwnerToken _owner;
};

// `text` in single quotes for a POSIX shell; each single quote inside becomes '\''.
std::string shellQuote(const std::string& text);

}  // namespace korvel::common
