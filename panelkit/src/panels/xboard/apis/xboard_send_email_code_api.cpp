#include "panelkit/src/panels/xboard/apis/xboard_send_email_code_api.h"

#include "panelkit/src/core/exceptions/error_guard.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/http/answer_checks.h"
#include "platform/records/json.h"

namespace korvel::panelkit {

QCoro::Task<VerificationCodeResponse> XBoardSendEmailCodeApi::sendEmailCode(std::string email, ValidityScope scope) {
  if (email.empty()) throw ParameterException("email cannot be empty");
  Json body = Json::object();
  body["email"] = std::move(email);
  try {
    const Json answer =
        co_await _http->postRequest("/api/v1/passport/comm/sendEmailVerify", std::move(body), std::move(scope));
    requireConfirmedSuccess(answer);
    VerificationCodeResponse response{.success = answer["data"].get<bool>()};
    if (const auto message = answer.find("message"); message != answer.end() && message->is_string()) {
      response.message = message->get<std::string>();
    }
    co_return response;
  } catch (...) {
    rethrowWithPrefix("发送邮箱验证码失败: ");
  }
}

}  // namespace korvel::panelkit
