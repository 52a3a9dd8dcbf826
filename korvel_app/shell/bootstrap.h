#pragma once

// What runs once after the root view drew its first frame: the tray, the background update
// checks, launch at login, the window shown or kept hidden, the preferences check, the
// acceptance gate, the core connection and the first run decision. From its end on the
// application counts as initialised and the log sink also writes into the logs buffer.

#include <functional>
#include <optional>
#include <string>

#include <QString>
#include <qcoro/qcorotask.h>

#include "korvel_app/common/app_data.h"
#include "korvel_app/common/localized_text.h"

namespace korvel::container {
class ProviderContainer;
}
namespace korvel::providers {
class GlobalState;
}

namespace korvel::shell {

// The environment variable whose value "1" counts as the disclaimer already accepted.
inline constexpr const char* kAcceptDisclaimerVariable = "KORVEL_ACCEPT_DISCLAIMER";
// The preferences store's file in the data directory.
inline constexpr const char* kPreferencesFileName = "preferences.json";

// What the bootstrap asks of the interface and the platform. Empty members are skipped.
struct BootstrapHooks {
  std::function<QCoro::Task<void>()> updateTray;
  // The update check of builds without the panel; true when an update was offered.
  std::function<QCoro::Task<bool>()> autoCheckUpdate;
  // Brings launch at login in line with the wanted state.
  std::function<void(bool wanted)> syncAutoLaunch;
  std::function<QCoro::Task<void>()> showWindow;
  std::function<QCoro::Task<void>()> hideWindow;
  // Whether the preferences store opened.
  std::function<bool()> preferencesAvailable;
  // Where the preferences found damaged at start were kept, when they were (they started empty).
  std::function<std::optional<QString>()> damagedPreferencesCopy;
  // "The cache is corrupted. Clear it?"; true when the user agreed.
  std::function<QCoro::Task<bool>()> confirmClearCorruptCache;
  // The disclaimer (panel off) or the welcome dialog (panel on); none counts as declined.
  std::function<QCoro::Task<std::optional<bool>>(bool panelEnabled)> askAcceptance;
  // Once the terms are accepted (at once when they were before): what waited for them may go out.
  std::function<void()> termsAccepted;
  // A message dialog with one confirming button; waits until it closes.
  std::function<QCoro::Task<void>(QString title, QString text, bool dismissible)> showMessage;
  // Checks the Wi-Fi name permission.
  std::function<QCoro::Task<void>()> checkLocationPermission;
  // The application data directory and the update download directory.
  std::function<std::optional<QString>()> dataDir;
  std::function<std::optional<QString>()> updateDir;
  // Leaves the application (the one ordered exit).
  std::function<QCoro::Task<void>(bool save)> exit;
  // Reads the environment (tests give their own).
  std::function<std::optional<std::string>(const char* name)> environment;
};

// The process-wide record of the start: the boot guard's decision, set by the state start-up.
class Bootstrap {
 public:
  common::BootDecision decision;

  // The steps in order; background steps are started and not awaited. A failing awaited step
  // is logged and the following ones still run; the failures show as one error banner at the
  // end. A declined acceptance or an unusable preferences store leaves through the exit and
  // ends the bootstrap there.
  QCoro::Task<void> init(container::ProviderContainer& container, providers::GlobalState& state,
                         BootstrapHooks hooks, bool panelEnabled);

  static Bootstrap& instance();
};

// Runs Bootstrap::init once per process: when the global state is not initialised yet, waits
// for it and then marks the global state initialised (bootstrapped).
QCoro::Task<void> runBootstrapOnce(Bootstrap& bootstrap, container::ProviderContainer& container,
                                   providers::GlobalState& state, BootstrapHooks hooks, bool panelEnabled);

// Tells of the recovery the start made, when it made one: a crash loop or an interrupted launch
// each get their message dialog, not dismissible. The boot guard of this system records no
// failed starts, so it never asks for one.
QCoro::Task<void> showBootRecoveryNotice(common::BootDecision decision, BootstrapHooks hooks, common::TextLookup texts);

// After preferences found damaged (kept at `copy`, none when they were not): selects again the
// current profile that the copy still names when the database holds it and none is selected,
// and tells, as an error banner, that the settings were reset and where the damaged file is.
QCoro::Task<void> recoverFromDamagedPreferences(std::optional<QString> copy, container::ProviderContainer& container,
                                                providers::GlobalState& state);

// Deletes the update download directory (a file or a folder); failures are logged.
void clearUpdateDownloads(const std::optional<QString>& updateDir);

}  // namespace korvel::shell
