#include "panelkit/src/panels/xboard/apis/xboard_register_api.h"

#include "panelkit/src/core/exceptions/error_guard.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/http/answer_checks.h"
#include "panelkit/src/panels/xboard/apis/argument_checks.h"
#include "platform/base/strings.h"
#include "platform/records/json.h"

namespace korvel::panelkit {

bool holdsSignInToken(const Json& data) {
  if (!data.is_object()) return false;
  for (const char* key : {"auth_data", "token"}) {
    const auto it = data.find(key);
    if (it != data.end() && it->is_string() && !trimmed(it->get_ref<const std::string&>()).empty()) return true;
  }
  return false;
}

QCoro::Task<ApiResponse<Json>> XBoardRegisterApi::registerAccount(std::string email, std::string password,
                                                                  std::string emailCode, ValidityScope scope) {
  if (characterCount(password) < 8) {
    throw ParameterException("password must be at least 8 characters (backend AuthRegister:18 strict check)");
  }
  if (email.empty()) throw ParameterException("email cannot be empty");
  if (!emailCode.empty() && !isSixDigitCode(emailCode)) {
    throw ParameterException("emailCode must be exactly 6 digits (backend RegisterService:86 strict check)");
  }
  Json body = Json::object();
  body["email"] = std::move(email);
  body["password"] = std::move(password);
  if (!emailCode.empty()) body["email_code"] = std::move(emailCode);
  try {
    const Json answer =
        co_await _http->postRequest("/api/v1/passport/auth/register", std::move(body), std::move(scope));
    throwIfRejected(answer);
    const auto data = answer.is_object() ? answer.find("data") : answer.end();
    if (data == answer.end() || !holdsSignInToken(*data)) {
      throw EndpointException("注册结果尚未确认，请尝试登录核对", 200);
    }
    co_return ApiResponse<Json>::fromMap(answer, [](const Json& value) { return value; });
  } catch (...) {
    rethrowWithPrefix("Register failed: ");
  }
}

}  // namespace korvel::panelkit
