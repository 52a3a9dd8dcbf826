#pragma once

// What the system actions reach of the desktop: the window, the tray, the clipboard, the
// browser, the system DNS and system-proxy managers, the core process and the end of the
// process. Whatever this platform lacks is left empty, and the actions skip it. Tests
// override `desktopHostProvider` with fakes.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/config.h"
#include "platform/container/providers.h"

namespace korvel::providers {

class SystemProxyQueue;

// The application's one window.
struct DesktopWindow {
  // The geometry worth keeping for `current`: none while the window is maximised, full
  // screen or minimised, or when its bounds are not finite positive sizes.
  std::function<QCoro::Task<std::optional<models::WindowProps>>(models::WindowProps current)> captureGeometry;
  // Sends a method without an answer on the window channel ("close").
  std::function<QCoro::Task<>(std::string method)> invokeVoid;
  // Show and hide requests, serialised with each other by the visibility controller; toggle
  // asks the window whether it is visible and hides or shows it.
  std::function<QCoro::Task<>()> show;
  std::function<QCoro::Task<>()> hide;
  std::function<QCoro::Task<>()> toggle;
  // Minimises the window to the task bar.
  std::function<QCoro::Task<>()> minimize;
};

struct DesktopHost {
  std::shared_ptr<DesktopWindow> window;  // none without a window
  // Marks the tray shut down, after which tray updates do nothing; empty without a tray.
  std::function<QCoro::Task<>()> shutdownTray;
  // Whether a tray icon is shown now, the only way back to a hidden window; empty without a tray.
  std::function<bool()> trayShown;
  // Puts back the DNS servers the application changed; empty without the coordinator.
  std::function<QCoro::Task<>()> restoreSystemDns;
  // The process's system-proxy queue; none where the platform has no system proxy.
  std::shared_ptr<SystemProxyQueue> systemProxyQueue;
  // Stops the core process and closes its request client (pending calls fail with
  // "transport_disconnected"); shared by every caller. Empty: no core process of ours.
  std::function<QCoro::Task<>()> closeCore;
  std::function<void(std::string text)> setClipboardText;
  std::function<void(std::string url)> openUrl;
  // Whether the platform's brightness is dark now; empty where it is not known.
  std::function<bool()> platformDark;
  // Ends the process at once with `code`; never returns in the process's own host.
  std::function<void(int code)> endProcess;
};

// The process's host: no window, tray or clipboard until the shell provides them; the core
// service is closed through its own close.
std::shared_ptr<const DesktopHost> processDesktopHost();

extern const container::Provider<std::shared_ptr<const DesktopHost>> desktopHostProvider;

// Whether this desktop has system proxy settings that the application can change: the host's
// system-proxy queue asked once, false without a queue.
extern const container::FutureProvider<bool> systemProxyBackEndProvider;

}  // namespace korvel::providers
