#pragma once

// The host end of the `tray` channel: it makes the tray icon on the first "show", keeps the
// last menu it was given, opens it on "openMenu", and reports presses on the icon
// ("onMenuRequested") and chosen items ("onMenuItemSelected") to the application. Failures
// answer false; the channel has no error replies.

#include <functional>
#include <memory>

#include <QIcon>
#include <QPointer>

#include "host/tray/tray_menu.h"
#include "host/tray/tray_status_item.h"
#include "platform/channels/method_channel.h"

namespace vornix {

class TrayPlugin {
 public:
  // `hostAvailable` stands in for the desktop's answer whether a tray host runs (tests).
  explicit TrayPlugin(korvel::channels::MethodChannel channel, std::function<bool()> hostAvailable = {});
  ~TrayPlugin();
  TrayPlugin(const TrayPlugin&) = delete;
  TrayPlugin& operator=(const TrayPlugin&) = delete;

  // The process's plugin on `messenger`'s "tray" channel. Once per process.
  static TrayPlugin& registerWith(korvel::channels::Messenger& messenger);

  // The icon of an "icon" map: every decodable bitmap of `reps` at `size` points; a null icon
  // when none decodes. A template image takes the colour of the panel's text.
  static QIcon makeImage(const korvel::channels::Value& icon);

  TrayStatusItem* statusItem() { return _statusItem.get(); }
  TrayMenu* menu() { return _menu; }

 private:
  void _handle(const korvel::channels::MethodCall& call, korvel::channels::MethodResult result);
  bool _show(const korvel::channels::Value& arguments);
  bool _makeStatusItem();
  void _replaceMenu(TrayMenu* menu);

  korvel::channels::MethodChannel _channel;
  std::function<bool()> _hostAvailable;
  std::unique_ptr<TrayStatusItem> _statusItem;
  QPointer<TrayMenu> _menu;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vornix
