#pragma once

// The action for what touches the operating system: launch at login, the system proxy and
// TUN toggles, the proxy environment line, showing and hiding the window, and the one
// ordered exit that every way out of the application ends in.

#include <memory>

#include <qcoro/qcorotask.h>

#include "korvel_app/providers/action.h"

namespace korvel::providers {

class SystemExitCoordinator;
struct DesktopHost;

// Event-loop thread only. Kept for the life of the process.
class SystemAction : public container::Notifier<void> {
 public:
  SystemAction();
  ~SystemAction() override;

  void build() override {}

  // The one exit sequence; a call while it runs joins it, and its `save` has no effect.
  QCoro::Task<> handleExit(bool save = true);
  // Exits when minimise-on-exit is off and exit is allowed; otherwise saves the configuration
  // and hides the window, and the process keeps running.
  QCoro::Task<> handleClose(bool allowExit = true);
  QCoro::Task<> closeWindow();
  // Closes the core service once per process; later calls share the first.
  QCoro::Task<> closeCore();
  // Ends the process with code 0 where there is a window; returns otherwise.
  QCoro::Task<> exitApplication();

  void updateAutoLaunch();
  void updateSystemProxy();
  void updateTun();
  // Puts "export all_proxy=http://127.0.0.1:<mixed port>" on the clipboard.
  QCoro::Task<> copyProxyEnv();
  QCoro::Task<> toggleWindow();
  // Shows the tray for the state now and the latest traffic; nothing without a tray.
  QCoro::Task<> updateTray();

  // The preparation step of the exit: the save (when asked), the tray shut down, then the
  // save, the DNS restore and the system-proxy removal awaited together.
  QCoro::Task<> prepareExit(bool save);
  // Writes the preferences; failures are logged, never raised.
  QCoro::Task<> saveOnExit();
  // The window geometry first, then the configuration under "config".
  QCoro::Task<> writePreferences();

 private:
  std::shared_ptr<const DesktopHost> _host();

  std::unique_ptr<SystemExitCoordinator> _exitCoordinator;
};

}  // namespace korvel::providers
