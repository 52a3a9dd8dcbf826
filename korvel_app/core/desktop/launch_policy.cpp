#include "korvel_app/core/desktop/launch_policy.h"

#include <cerrno>

#include "korvel_app/core/desktop/startup_diagnostic.h"

namespace korvel::core {

SmartAppControlState readSmartAppControlState() { return SmartAppControlState::unknown; }

SmartAppControlStateReader& smartAppControlStateReader() {
  static SmartAppControlStateReader reader = readSmartAppControlState;
  return reader;
}

std::optional<std::string> coreLaunchPolicyHint(const std::exception_ptr& error, const common::TextLookup& texts) {
  // What Linux answers when it refuses to run a program: EPERM from a security module's veto,
  // EACCES from a lost execute bit or a file system mounted without exec rights.
  const auto osError = coreStartupOsError(error);
  if (!osError || (*osError != EPERM && *osError != EACCES)) return std::nullopt;
  // The state does not change the hint yet; it is read so that a reader can log or cache it.
  if (const auto& reader = smartAppControlStateReader()) reader();
  const std::string code = std::to_string(*osError);
  return common::localizedText(texts, "coreBlockedByPolicyTip", {code},
                               "The system refused to run the Korvel core (error " + code +
                                   "). Its file may have lost its execute permission, lie on a file system mounted "
                                   "without exec rights, or be blocked by a security policy such as AppArmor or "
                                   "SELinux; reinstall Korvel or allow it in that policy, then try again.");
}

}  // namespace korvel::core
