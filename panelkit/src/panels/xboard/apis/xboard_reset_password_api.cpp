#include "panelkit/src/panels/xboard/apis/xboard_reset_password_api.h"

#include "panelkit/src/core/exceptions/error_guard.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/http/answer_checks.h"
#include "panelkit/src/panels/xboard/apis/argument_checks.h"
#include "platform/records/json.h"

namespace korvel::panelkit {

QCoro::Task<ApiResponse<Json>> XBoardResetPasswordApi::resetPassword(std::string email, std::string emailCode,
                                                                     std::string password, ValidityScope scope) {
  if (email.empty()) throw ParameterException("email cannot be empty");
  if (characterCount(password) < 8) throw ParameterException("password must be at least 8 characters");
  if (!isSixDigitCode(emailCode)) throw ParameterException("emailCode must be exactly 6 digits");
  Json body = Json::object();
  body["email"] = std::move(email);
  body["password"] = std::move(password);
  body["email_code"] = std::move(emailCode);
  try {
    const Json answer = co_await _http->postRequest("/api/v1/passport/auth/forget", std::move(body), std::move(scope));
    requireConfirmedSuccess(answer);
    co_return ApiResponse<Json>::fromMap(answer, [](const Json& value) { return value; });
  } catch (...) {
    rethrowWithPrefix("重置密码失败: ");
  }
}

}  // namespace korvel::panelkit
