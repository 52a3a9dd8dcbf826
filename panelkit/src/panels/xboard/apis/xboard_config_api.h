#pragma once

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/panels/xboard/models/xboard_config_models.h"

namespace korvel::panelkit {

class XBoardConfigApi {
 public:
  explicit XBoardConfigApi(HttpService& http) : _http(&http) {}

  // GET /api/v1/guest/comm/config (replayable, no session needed). A "data" that is no object
  // fails with "获取配置失败: …"; the envelope's success flag is not consulted.
  QCoro::Task<ConfigData> getConfig(ValidityScope scope = {});

 private:
  HttpService* _http;
};

}  // namespace korvel::panelkit
