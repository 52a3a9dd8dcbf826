#include "panelkit/src/panels/xboard/apis/xboard_user_info_api.h"

#include "panelkit/src/core/exceptions/error_guard.h"
#include "platform/records/json.h"

namespace korvel::panelkit {

QCoro::Task<ApiResponse<UserInfo>> XBoardUserInfoApi::getUserInfo(ValidityScope scope) {
  try {
    const Json answer = co_await _http->getRequest("/api/v1/user/info", {}, std::move(scope));
    co_return ApiResponse<UserInfo>::fromMap(answer, &UserInfo::fromJson);
  } catch (...) {
    rethrowWithPrefix("获取用户信息失败: ");
  }
}

}  // namespace korvel::panelkit
