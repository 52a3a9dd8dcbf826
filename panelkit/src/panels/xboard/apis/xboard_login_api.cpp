#include "panelkit/src/panels/xboard/apis/xboard_login_api.h"

#include "panelkit/src/core/exceptions/error_guard.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/panels/xboard/apis/argument_checks.h"
#include "platform/records/json.h"

namespace korvel::panelkit {

std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

bool isSixDigitCode(std::string_view text) {
  if (text.size() != 6) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

QCoro::Task<LoginData> XBoardLoginApi::login(std::string email, std::string password, ValidityScope scope) {
  if (email.empty()) throw ParameterException("email cannot be empty");
  if (characterCount(password) < 8) {
    throw ParameterException("password must be at least 8 characters (backend AuthLogin:18 strict check)");
  }
  Json body = Json::object();
  body["email"] = std::move(email);
  body["password"] = std::move(password);
  try {
    const Json answer = co_await _http->postRequest("/api/v1/passport/auth/login", std::move(body), std::move(scope));
    const auto data = answer.is_object() ? answer.find("data") : answer.end();
    if (data == answer.end() || !data->is_object()) throw ApiException("Login response data field is not an object");
    co_return LoginData::fromJson(*data);
  } catch (...) {
    rethrowWithPrefix("Login failed: ");
  }
}

}  // namespace korvel::panelkit
