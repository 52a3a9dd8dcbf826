#include "panelkit/src/panels/xboard/apis/xboard_config_api.h"

#include "panelkit/src/core/exceptions/error_guard.h"
#include "platform/records/json.h"

namespace korvel::panelkit {

QCoro::Task<ConfigData> XBoardConfigApi::getConfig(ValidityScope scope) {
  try {
    const Json answer = co_await _http->getRequest("/api/v1/guest/comm/config", {}, std::move(scope));
    const auto data = answer.find("data");
    co_return ConfigData::fromJson(data == answer.end() ? Json() : *data);
  } catch (...) {
    rethrowWithPrefix("获取配置失败: ");
  }
}

}  // namespace korvel::panelkit
