#pragma once

#include <string>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/http/envelope.h"
#include "panelkit/src/core/http/http_service.h"

namespace korvel::panelkit {

class XBoardRegisterApi {
 public:
  explicit XBoardRegisterApi(HttpService& http) : _http(&http) {}

  // POST /api/v1/passport/auth/register, "email_code" only when `emailCode` is not empty; sent
  // once. Confirmed only by a non-blank "auth_data" or "token" in the answer's data; otherwise
  // EndpointException (200), as the account may exist: the user checks by logging in.
  QCoro::Task<ApiResponse<Json>> registerAccount(std::string email, std::string password, std::string emailCode,
                                                 ValidityScope scope = {});

 private:
  HttpService* _http;
};

// Whether `data` holds "auth_data" or "token" as text that is not blank.
bool holdsSignInToken(const Json& data);

}  // namespace korvel::panelkit
