#include "panelkit/src/adapters/xboard/xboard_auth_adapter.h"

#include <exception>

#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/factory/api_factory.h"
#include "platform/records/json.h"

namespace korvel::panelkit {

namespace {

// The failure of the exception in flight: the library's mapped for `operation`, any other unexpected.
template <class T>
SdkResult<T> failureOfCurrent(std::string_view operation) {
  const std::exception_ptr error = std::current_exception();
  try {
    std::rethrow_exception(error);
  } catch (const XBoardException& e) {
    return SdkResult<T>::failure(mapToSdkError(e, operation));
  } catch (...) {
    return SdkResult<T>::failure(UnexpectedError::from(error, std::string(operation)));
  }
}

}  // namespace

XBoardAuthAdapter::XBoardAuthAdapter(const ApiFactory& factory)
    : _loginApi(factory.httpService()),
      _registerApi(factory.httpService()),
      _sendEmailCodeApi(factory.httpService()),
      _resetPasswordApi(factory.httpService()) {}

QCoro::Task<SdkResult<std::string>> XBoardAuthAdapter::login(std::string email, std::string password,
                                                             ValidityScope scope) {
  constexpr std::string_view kOperation = "auth.login";
  try {
    const LoginData data = co_await _loginApi.login(std::move(email), std::move(password), std::move(scope));
    const std::optional<Secret<std::string>>& chosen = data.authData ? data.authData : data.token;
    if (!chosen || chosen->empty()) {
      co_return SdkResult<std::string>::failure(BusinessError{.message = "Login response empty"});
    }
    co_return SdkResult<std::string>::success(chosen->reveal());
  } catch (...) {
    co_return failureOfCurrent<std::string>(kOperation);
  }
}

QCoro::Task<SdkResult<bool>> XBoardAuthAdapter::registerAccount(std::string email, std::string password,
                                                                std::string emailCode, ValidityScope scope) {
  constexpr std::string_view kOperation = "auth.register";
  try {
    const ApiResponse<Json> response = co_await _registerApi.registerAccount(std::move(email), std::move(password),
                                                                             std::move(emailCode), std::move(scope));
    if (!response.success) {
      co_return SdkResult<bool>::failure(
          mapToSdkError(ApiException(response.message.value_or("注册被拒绝"), 400), kOperation));
    }
    if (!response.data || !holdsSignInToken(*response.data)) {
      co_return SdkResult<bool>::failure(mapToSdkError(EndpointException("注册结果尚未确认", 200), kOperation));
    }
    co_return SdkResult<bool>::success(true);
  } catch (...) {
    co_return failureOfCurrent<bool>(kOperation);
  }
}

QCoro::Task<SdkResult<bool>> XBoardAuthAdapter::sendEmailVerifyCode(std::string email, ValidityScope scope) {
  constexpr std::string_view kOperation = "auth.sendEmailVerifyCode";
  try {
    const VerificationCodeResponse response =
        co_await _sendEmailCodeApi.sendEmailCode(std::move(email), std::move(scope));
    if (!response.success) {
      co_return SdkResult<bool>::failure(mapToSdkError(EndpointException("验证码发送结果尚未确认", 200), kOperation));
    }
    co_return SdkResult<bool>::success(true);
  } catch (...) {
    co_return failureOfCurrent<bool>(kOperation);
  }
}

QCoro::Task<bool> XBoardAuthAdapter::resetPassword(std::string email, std::string emailCode, std::string password,
                                                   ValidityScope scope) {
  const ApiResponse<Json> response = co_await _resetPasswordApi.resetPassword(std::move(email), std::move(emailCode),
                                                                              std::move(password), std::move(scope));
  if (!response.success) throw ApiException(response.message.value_or("密码重置被拒绝"), 400);
  if (!response.data || *response.data != true) throw EndpointException("密码重置结果尚未确认", 200);
  co_return true;
}

}  // namespace korvel::panelkit
