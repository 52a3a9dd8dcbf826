#pragma once

#include <string>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/envelope.h"
#include "panelkit/src/core/http/http_service.h"

namespace korvel::panelkit {

class XBoardResetPasswordApi {
 public:
  explicit XBoardResetPasswordApi(HttpService& http) : _http(&http) {}

  // POST /api/v1/passport/auth/forget; sent once; confirmed only by data exactly true.
  QCoro::Task<ApiResponse<Json>> resetPassword(std::string email, std::string emailCode, std::string password,
                                               ValidityScope scope = {});

 private:
  HttpService* _http;
};

}  // namespace korvel::panelkit
