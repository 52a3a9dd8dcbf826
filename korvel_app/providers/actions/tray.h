#pragma once

// The tray as a function of the tray state: its icon, tool tip and menu, the hotkey labels
// shown beside the items and the speed title; the facade that hands them to the tray client,
// and the refresh loop that keeps tray updates from piling up.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "korvel_app/models/state.h"
#include "korvel_app/providers/state_notifier.h"
#include "platform/container/providers.h"
#include "tray/tray.h"

namespace korvel::providers {

using tray::TrayMenuItem;

// The operations of the proxies and profiles actions that the tray and the hotkeys start.
// Each may be empty while the action behind it is not wired; its items stay and do nothing.
struct ProxyMenuOperations {
  std::function<QCoro::Task<>(std::string group, std::string proxy)> selectProxyNow;
  std::function<QCoro::Task<>(List<models::Group> groups)> delayTestGroups;
  std::function<QCoro::Task<>()> updateProfiles;
};

// Kept. Starts as the container's own proxies and profiles actions; tests may set others.
class ProxyMenuOperationsSetting : public StateNotifier<std::shared_ptr<const ProxyMenuOperations>> {
 public:
  std::shared_ptr<const ProxyMenuOperations> build() override;
};

extern const container::NotifierProvider<ProxyMenuOperationsSetting> proxyMenuOperationsProvider;

// The tray facade: builds the tray from the state and hands it to the tray client. Once
// disposed (at exit) it sends nothing more. Event-loop thread only.
class AppTray {
 public:
  explicit AppTray(tray::Tray& tray) : _tray(tray) {}

  // The menu for `state`; taps run the actions of `container`.
  static std::vector<TrayMenuItem> buildMenu(container::ProviderContainer& container, const models::TrayState& state);
  // The proxy-group part of the menu: a submenu per group with a checkbox per proxy, then the
  // delay test and a separator; nothing without groups.
  static std::vector<TrayMenuItem> buildProxyGroupItems(container::ProviderContainer& container,
                                                        const models::TrayState& state);
  // The bound hotkey of `action` as this desktop writes it ("Ctrl+Alt+V"; the symbols
  // "⌃⌥V" on macOS), or none without a bound key.
  static std::optional<std::string> shortcutLabel(const models::TrayState& state, models::HotAction action);
  // Rule and global in panel mode; rule, global and direct otherwise.
  static List<models::Mode> modes();
  // The icon for the run state: monochrome (a template) or coloured; stopped, running,
  // running with TUN, safe mode.
  static tray::TrayIcon icon(const models::TrayState& state);

  // Shows the tray for `state`, then the title for `traffic`.
  QCoro::Task<> update(container::ProviderContainer& container, models::TrayState state, models::Traffic traffic);
  // The speed title when `showTitle`, else the empty title.
  QCoro::Task<> updateTitle(bool showTitle, models::Traffic traffic);

  void dispose() { _disposed = true; }
  bool disposed() const { return _disposed; }
  // The tray client it drives, whose events the tray manager hears.
  tray::Tray& client() { return _tray; }

 private:
  tray::Tray& _tray;
  bool _disposed = false;
};

// The process's tray facade; none where there is no desktop (the host provides one).
extern const container::Provider<std::shared_ptr<AppTray>> appTrayProvider;

// Upload over download, each rounded to a whole number of B, KB, MB, GB or TB per second:
// "12 KB/s\n3 MB/s".
std::string traySpeedText(const models::Traffic& traffic);

// The tray image's asset path: the monochrome set or the coloured one, by status (stopped,
// running, running with TUN, safe mode).
std::string trayIconAsset(bool running, bool monochrome, bool safeMode, bool tun);

// The text of a measured delay: none when unknown, "Timeout" for -1, "Failed" for any other
// value below 1, the number otherwise.
std::optional<std::string> trayDelayText(std::optional<std::int64_t> delay);

// The label of a key given as its USB HID usage: letters, digits, "F1".."F24", "Num 0".."Num 9",
// else "0x" and the usage in hexadecimal.
std::string hotKeyLabel(std::int64_t usage);

// Runs the tray update without overlap: requests while one runs collapse into one more
// pass. Event-loop thread only; a pass still running when this goes calls nothing more on it.
class TrayRefreshLoop {
 public:
  using Update = std::function<QCoro::Task<>()>;
  // `onFailure` is told of an update that failed ("Tray operation failed: ").
  TrayRefreshLoop(Update update, std::function<void(std::exception_ptr)> onFailure);
  ~TrayRefreshLoop();

  void request();
  bool isRunning() const { return _running; }

 private:
  QCoro::Task<> runRefresh();

  Update _update;
  std::function<void(std::exception_ptr)> _onFailure;
  bool _running = false;
  bool _dirty = false;
  std::shared_ptr<bool> _mounted = std::make_shared<bool>(true);
};

}  // namespace korvel::providers
