#pragma once

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/envelope.h"
#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/panels/xboard/models/xboard_user_info_models.h"

namespace korvel::panelkit {

class XBoardUserInfoApi {
 public:
  explicit XBoardUserInfoApi(HttpService& http) : _http(&http) {}

  // GET /api/v1/user/info (replayable). A null "data" stays absent; a record that does not read
  // fails with "获取用户信息失败: …".
  QCoro::Task<ApiResponse<UserInfo>> getUserInfo(ValidityScope scope = {});

 private:
  HttpService* _http;
};

}  // namespace korvel::panelkit
