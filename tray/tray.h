#pragma once

// The application's end of the `tray` channel. The application describes the whole tray at
// once (icon, tool tip, menu); the client sends it only when it differs from what the host
// shows, keeps the title apart, opens the menu on request and turns the host's calls into
// events and menu callbacks. Every call goes through one serial chain, in call order.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

#include "platform/async/serial_queue.h"
#include "platform/async/stream.h"
#include "platform/channels/method_channel.h"

namespace korvel::tray {

enum class TrayIconPosition { leading, trailing };

struct TrayIcon {
  std::string asset;  // the 1x image; other scales lie in "<dir>/<scale>x/<file>"
  bool isTemplate = false;
  int size = 18;  // points
  TrayIconPosition position = TrayIconPosition::leading;
  bool operator==(const TrayIcon&) const = default;
};

struct TrayMenuItem;

struct TrayMenuSeparator {};

struct TrayMenuSubmenu {
  std::string label;
  std::vector<TrayMenuItem> items;
  std::optional<std::string> detail;
  bool enabled = true;
};

struct TrayMenuCheckbox {
  std::string label;
  bool checked = false;
  std::optional<std::string> detail;  // a hot key or a delay, drawn at the row's end
  bool enabled = true;
  std::function<void()> onChanged;
};

struct TrayMenuAction {
  std::string label;
  std::optional<std::string> detail;
  bool enabled = true;
  std::function<void()> onSelected;
};

// One entry of the menu: a closed set of kinds.
struct TrayMenuItem : std::variant<TrayMenuSeparator, TrayMenuSubmenu, TrayMenuCheckbox, TrayMenuAction> {
  using variant::variant;
};

// The label of any item but a separator (which has the empty one).
const std::string& trayMenuLabel(const TrayMenuItem& item);

struct TraySpec {
  TrayIcon icon;
  std::string toolTip;
  std::vector<TrayMenuItem> menu;
};

enum class TrayEvent { TrayIconActivated, TrayMenuRequested, TrayMenuItemSelected };

struct EncodedTray {
  std::string toolTip;
  channels::Value menu = channels::Value::array();
  std::map<std::int64_t, TrayMenuItem> ids;
  // What decides whether the host already shows this tray: icon (without bitmaps), tool tip
  // and menu as one JSON text.
  std::string signature;
};

class TrayCodec {
 public:
  // The first id of a menu; ids follow a depth-first walk in menu order.
  static constexpr std::int64_t kFirstId = 1024;
  // A submenu in `ids` stands without its children, which have ids of their own.
  static EncodedTray encode(TraySpec spec);
};

class Tray {
 public:
  // The bytes of an image of the application's assets, none when there is no such file; any
  // other failure throws and fails the show.
  using AssetReader = std::function<std::optional<std::string>(const std::string& path)>;

  // Installs the call handler on `channel`, the application's end of "tray". `trayId` names
  // the tray to the host (the executable's name).
  Tray(channels::MethodChannel channel, AssetReader readAsset, std::string trayId);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  // On the process's messenger, reading images below the assets folder; made on first use.
  static Tray& instance();

  // Sends the tray unless the host shows it already; then only the callbacks are taken over.
  QCoro::Task<> show(TraySpec spec);
  // Several titles queued in a row end in the last one; before the first accepted show the
  // title waits for it.
  QCoro::Task<> setTitle(std::string title);
  // Asks the host to open the menu of the last accepted show; nothing before one.
  QCoro::Task<> openMenu();

  // Broadcast; a listener added later misses earlier events.
  async::Stream<TrayEvent> events() const { return _events.stream(); }

  // True once the host accepted a show, for the life of the tray.
  bool shown() const { return _shown; }

 private:
  template <class Step>
  QCoro::Task<> _enqueue(Step step);
  QCoro::Task<> _show(TraySpec spec);
  QCoro::Task<> _applyTitle();
  QCoro::Task<> _openMenu();
  channels::Value _iconArgument(const TrayIcon& icon) const;
  void _onCall(const channels::MethodCall& call, channels::MethodResult result);

  channels::MethodChannel _channel;
  AssetReader _readAsset;
  std::string _trayId;
  async::StreamController<TrayEvent> _events;
  std::map<std::int64_t, TrayMenuItem> _ids;
  async::SerialQueue _chain;
  std::optional<std::string> _signature;
  std::string _title;
  std::string _pendingTitle;
  bool _shown = false;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::tray
