#pragma once

// The host end of the `wifi_ssid` channel: the name of the Wi-Fi network the machine is joined
// to, read on a queue of its own so that the main thread never waits on it. Reading the name
// needs no permission here, so both permission methods answer "granted" (0) at once.

#include <functional>
#include <optional>
#include <string>

#include "platform/async/serial_queue.h"
#include "platform/channels/method_channel.h"

namespace vornix {

class WifiSsidPlugin {
 public:
  // Runs on a worker thread, never two at a time; absent when there is no name.
  using ReadSsid = std::function<std::optional<std::string>()>;

  // The permission code of "checkPermission" and "requestPermission".
  static constexpr int kPermissionGranted = 0;

  WifiSsidPlugin(korvel::channels::MethodChannel channel, ReadSsid readSsid);
  ~WifiSsidPlugin();
  WifiSsidPlugin(const WifiSsidPlugin&) = delete;
  WifiSsidPlugin& operator=(const WifiSsidPlugin&) = delete;

  // The process's plugin on `messenger`'s "wifi_ssid" channel, reading NetworkManager on the
  // system bus. Once per process.
  static WifiSsidPlugin& registerWith(korvel::channels::Messenger& messenger);

  // Answers the name, or null; never an error.
  void getSsid(korvel::channels::MethodResult result);
  void checkPermission(korvel::channels::MethodResult result);
  void requestPermission(korvel::channels::MethodResult result);

 private:
  void _handle(const korvel::channels::MethodCall& call, korvel::channels::MethodResult result);

  korvel::channels::MethodChannel _channel;
  ReadSsid _readSsid;
  korvel::async::SerialQueue _ssidQueue;
};

}  // namespace vornix
