#pragma once

#include <cstdint>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/envelope.h"
#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/panels/xboard/models/xboard_notice_models.h"

namespace korvel::panelkit {

class XBoardNoticeApi {
 public:
  explicit XBoardNoticeApi(HttpService& http) : _http(&http) {}

  // GET /api/v1/user/notice/fetch?current=<page> (replayable). "data" is the list, or the
  // panel's page whose own "data" is the list; anything else gives no notices. One notice that
  // does not read fails the whole call with "获取公告列表失败: …".
  QCoro::Task<ApiResponse<List<Notice>>> fetchNotices(std::int64_t page, ValidityScope scope = {});

 private:
  HttpService* _http;
};

}  // namespace korvel::panelkit
