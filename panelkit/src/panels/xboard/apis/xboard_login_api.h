#pragma once

// Password login. Checks its arguments before anything is sent (no trimming: the caller
// normalises the address).

#include <string>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/panels/xboard/models/xboard_login_models.h"

namespace korvel::panelkit {

class XBoardLoginApi {
 public:
  explicit XBoardLoginApi(HttpService& http) : _http(&http) {}

  // POST /api/v1/passport/auth/login. Fails with ParameterException before sending, ApiException
  // "Login response data field is not an object" for an unusable answer, "Login failed: …" for
  // any other error that is not the library's own.
  QCoro::Task<LoginData> login(std::string email, std::string password, ValidityScope scope = {});

 private:
  HttpService* _http;
};

}  // namespace korvel::panelkit
