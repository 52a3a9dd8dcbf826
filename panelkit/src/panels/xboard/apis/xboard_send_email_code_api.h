#pragma once

#include <string>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/panels/xboard/models/xboard_send_email_code_models.h"

namespace korvel::panelkit {

class XBoardSendEmailCodeApi {
 public:
  explicit XBoardSendEmailCodeApi(HttpService& http) : _http(&http) {}

  // POST /api/v1/passport/comm/sendEmailVerify; sent once; confirmed only by data exactly true.
  QCoro::Task<VerificationCodeResponse> sendEmailCode(std::string email, ValidityScope scope = {});

 private:
  HttpService* _http;
};

}  // namespace korvel::panelkit
