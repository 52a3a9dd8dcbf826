#pragma once

// The tray menu as a function of the tray state, the hotkey labels shown beside its items,
// and the refresh loop that keeps tray updates from piling up. Drawing the tray and sending
// the menu to the host belong to the shell and the tray plugin.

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

namespace korvel::providers {

// One item of the tray menu. Every item made here is enabled.
struct TrayMenuItem {
  enum class Kind { action, checkbox, submenu, separator };
  Kind kind = Kind::separator;
  std::string label;
  std::optional<std::string> detail;  // shown beside the label: a hotkey or a delay
  bool checked = false;
  bool enabled = true;
  std::function<void()> onTap;  // starts the operation; never waits for it
  std::vector<TrayMenuItem> items;     // of a submenu
};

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

class AppTray {
 public:
  // The menu for `state`; taps run the actions of `container`.
  static std::vector<TrayMenuItem> buildMenu(container::ProviderContainer& container, const models::TrayState& state);
  // The bound hotkey of `action` in macOS style (modifier symbols fn ⇪ ⌃ ⌥ ⇧ ⌘, then the
  // key), or none without a bound key.
  static std::optional<std::string> shortcutLabel(const models::TrayState& state, models::HotAction action);
  // Rule and global in panel mode; rule, global and direct otherwise.
  static List<models::Mode> modes();
};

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
