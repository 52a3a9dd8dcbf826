#include "korvel_app/core/desktop/launch_policy.h"

#include "korvel_app/core/desktop/startup_diagnostic.h"

namespace korvel::core {

SmartAppControlState readSmartAppControlState() { return SmartAppControlState::unknown; }

SmartAppControlStateReader& smartAppControlStateReader() {
  static SmartAppControlStateReader reader = readSmartAppControlState;
  return reader;
}

std::optional<std::string> coreLaunchPolicyHint(const std::exception_ptr& error, const common::TextLookup& texts) {
  const auto osError = coreStartupOsError(error);
  if (!osError || (*osError != 225 && *osError != 577 && *osError != 1260)) return std::nullopt;
  // The state does not change the hint yet; it is read so that a reader can log or cache it.
  if (const auto& reader = smartAppControlStateReader()) reader();
  const std::string code = std::to_string(*osError);
  return common::localizedText(texts, "coreBlockedByPolicyTip", {code},
                               "Windows refused to run KorvelCore.exe (error " + code +
                                   "). An app control policy such as Smart App Control or AppLocker blocks unsigned "
                                   "programs; allow Korvel in that policy or turn it off, then try again.");
}

}  // namespace korvel::core
