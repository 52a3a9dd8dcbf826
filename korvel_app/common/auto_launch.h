#pragma once

// Launch at login, as the application asks the host for it over the `launch_at_startup`
// channel; the host registers this executable (on Linux, an XDG autostart entry).

#include <qcoro/qcorotask.h>

#include "platform/channels/method_channel.h"

namespace korvel::common {

class AutoLaunch {
 public:
  explicit AutoLaunch(channels::MethodChannel channel);

  // Whether the application starts at login; fails when the host cannot tell.
  QCoro::Task<bool> isEnable() const;
  // True once the host has made the change; a refusal is logged and answers false.
  QCoro::Task<bool> enable() const;
  QCoro::Task<bool> disable() const;
  // Changes the registration only when the host's answer differs from `isAutoLaunch`.
  QCoro::Task<> updateStatus(bool isAutoLaunch) const;

 private:
  QCoro::Task<bool> _setEnabled(bool enabled) const;

  channels::MethodChannel _channel;
};

// The process's instance, on the process's messenger.
AutoLaunch& autoLaunch();

}  // namespace korvel::common
