#pragma once

// Sign-in for the application: login, registration, e-mail code and password reset over their
// endpoint classes. login, registerAccount and sendEmailVerifyCode never throw: they answer an
// SdkResult labelled "auth.login", "auth.register", "auth.sendEmailVerifyCode".

#include <string>

#include <qcoro/qcorotask.h>

#include "panelkit/src/core/exceptions/sdk_result.h"
#include "panelkit/src/panels/xboard/apis/xboard_login_api.h"
#include "panelkit/src/panels/xboard/apis/xboard_register_api.h"
#include "panelkit/src/panels/xboard/apis/xboard_reset_password_api.h"
#include "panelkit/src/panels/xboard/apis/xboard_send_email_code_api.h"

namespace korvel::panelkit {

class ApiFactory;

class XBoardAuthAdapter {
 public:
  explicit XBoardAuthAdapter(const ApiFactory& factory);

  // The token to sign in with: auth_data, or token when auth_data is absent.
  QCoro::Task<SdkResult<std::string>> login(std::string email, std::string password, ValidityScope scope = {});
  QCoro::Task<SdkResult<bool>> registerAccount(std::string email, std::string password, std::string emailCode,
                                               ValidityScope scope = {});
  QCoro::Task<SdkResult<bool>> sendEmailVerifyCode(std::string email, ValidityScope scope = {});
  // Throws: a refusal as ApiException (400), an unconfirmed reset as EndpointException (200).
  QCoro::Task<bool> resetPassword(std::string email, std::string emailCode, std::string password,
                                  ValidityScope scope = {});

 private:
  XBoardLoginApi _loginApi;
  XBoardRegisterApi _registerApi;
  XBoardSendEmailCodeApi _sendEmailCodeApi;
  XBoardResetPasswordApi _resetPasswordApi;
};

}  // namespace korvel::panelkit
