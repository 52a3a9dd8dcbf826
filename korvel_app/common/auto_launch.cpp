#include "korvel_app/common/auto_launch.h"

#include "korvel_app/common/print.h"

namespace korvel::common {

AutoLaunch::AutoLaunch(channels::MethodChannel channel) : _channel(std::move(channel)) {}

QCoro::Task<bool> AutoLaunch::isEnable() const {
  auto asking = _channel.invokeMethod("launchAtStartupIsEnabled");
  const channels::Value answer = co_await std::move(asking);
  if (!answer.is_boolean()) {
    throw channels::PlatformError("bad_result", std::string("launchAtStartupIsEnabled answered ") + answer.dump());
  }
  co_return answer.get<bool>();
}

QCoro::Task<bool> AutoLaunch::_setEnabled(bool enabled) const {
  try {
    auto setting = _channel.invokeMethod("launchAtStartupSetEnabled", {{"setEnabledValue", enabled}});
    co_await std::move(setting);
  } catch (const std::exception& error) {
    commonPrint().log(std::string("launch at login not ") + (enabled ? "enabled: " : "disabled: ") + error.what(),
                      LogLevel::warning);
    co_return false;
  }
  co_return true;
}

QCoro::Task<bool> AutoLaunch::enable() const { return _setEnabled(true); }

QCoro::Task<bool> AutoLaunch::disable() const { return _setEnabled(false); }

QCoro::Task<> AutoLaunch::updateStatus(bool isAutoLaunch) const {
  auto asking = isEnable();
  const bool enabled = co_await std::move(asking);
  if (enabled == isAutoLaunch) co_return;
  auto changing = _setEnabled(isAutoLaunch);
  co_await std::move(changing);
}

AutoLaunch& autoLaunch() {
  static AutoLaunch instance(
      channels::MethodChannel(channels::Messenger::process(), "launch_at_startup", channels::Side::application));
  return instance;
}

}  // namespace korvel::common
