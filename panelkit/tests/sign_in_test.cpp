// The sign-in endpoints and their adapter against the stand-in panel: the local checks, the
// bodies sent, and what each kind of answer becomes.
#include <gtest/gtest.h>

#include <string>

#include "panelkit/src/adapters/xboard/xboard_auth_adapter.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/records/json.h"

namespace korvel::panelkit {
namespace {

using testing::outcomeOf;
using testing::resultOf;

constexpr const char* kLoginRoute = "POST /api/v1/passport/auth/login";
constexpr const char* kRegisterRoute = "POST /api/v1/passport/auth/register";
constexpr const char* kForgetRoute = "POST /api/v1/passport/auth/forget";
constexpr const char* kSendCodeRoute = "POST /api/v1/passport/comm/sendEmailVerify";

// One call: its arguments, the scripted answer (none: the stand-in answers for itself), and
// what it gives; `sent` says whether a request left.
struct SignInCase {
  const char* what;
  std::string email;
  std::string password;
  std::string code;
  const char* answer;
  std::string outcome;
  bool sent;
};

class SignInTest : public testing::StandInPanelTest {
 protected:
  void expectCase(const SignInCase& c, const char* route, const std::function<std::string()>& call) {
    if (c.answer) answerOnce(route, c.answer);
    const std::size_t before = requestCount();
    EXPECT_EQ(call(), c.outcome) << c.what;
    EXPECT_EQ(requestCount() - before, c.sent ? 1u : 0u) << c.what;
  }
  static std::string responseText(const ApiResponse<Json>& r) {
    return std::string(r.success ? "success " : "no success ") + (r.data ? r.data->dump() : "null");
  }
};

TEST_F(SignInTest, Login) {
  XBoardLoginApi api(sdk->httpService());
  const std::string tooShort = "password must be at least 8 characters (backend AuthLogin:18 strict check)";
  const SignInCase cases[] = {
      {"seven characters", "ada@example.org", "1234567", "", nullptr, "parameter: " + tooShort, false},
      {"seven characters of three bytes", "ada@example.org", "密码密码密码密", "", nullptr, "parameter: " + tooShort,
       false},
      {"eight characters are sent", "ada@example.org", "12345678", "", nullptr, "api(400): Incorrect email or password",
       true},
      {"eight characters of two bytes", "ada@example.org", "пароль12", "", nullptr,
       "api(400): Incorrect email or password", true},
      {"the e-mail is checked first", "", "1234567", "", nullptr, "parameter: email cannot be empty", false},
      {"blanks are no empty address", "   ", "12345678", "", nullptr,
       "api(422): The email must be a valid email address.", true},
      {"data null", "ada@example.org", "12345678", "", R"({"status":"success","data":null})",
       "api(-): Login response data field is not an object", true},
      {"data a list", "ada@example.org", "12345678", "", R"({"status":"success","data":[]})",
       "api(-): Login response data field is not an object", true},
      {"user a list", "ada@example.org", "12345678", "", R"({"status":"success","data":{"token":"t","user":[1]}})",
       "api(-): Login failed: user: type 'List' is not a subtype of type 'Map'", true},
      {"token a number", "ada@example.org", "12345678", "", R"({"status":"success","data":{"token":5}})",
       "api(-): Login failed: token: type 'int' is not a subtype of type 'String'", true},
      {"secrets masked", "ada@example.org", "12345678", "",
       R"({"status":"success","data":{"token":"t1","auth_data":"a1","user":{"email":"ada@example.org","token":"t1"}}})",
       R"(ok LoginData(token: ***, authData: ***, user: {email: "ada@example.org", token: ***}))", true},
  };
  for (const SignInCase& c : cases) {
    expectCase(c, kLoginRoute, [&] {
      return outcomeOf<LoginData>(api.login(c.email, c.password), [](const LoginData& d) { return d.toString(); });
    });
  }
  // Sent as given, in this order: normalising the address is the caller's.
  answerOnce(kLoginRoute, R"({"status":"success","data":{}})");
  EXPECT_EQ(outcomeOf<LoginData>(api.login(" Ada@Example.org ", "12345678"), [](const LoginData&) { return ""; }), "ok ");
  EXPECT_EQ(lastBody(), R"({"email":" Ada@Example.org ","password":"12345678"})");
}

TEST_F(SignInTest, Register) {
  XBoardRegisterApi api(sdk->httpService());
  const std::string unconfirmed = "endpoint(200): 注册结果尚未确认，请尝试登录核对";
  const SignInCase cases[] = {
      {"the password is checked first", "", "1234567", "", nullptr,
       "parameter: password must be at least 8 characters (backend AuthRegister:18 strict check)", false},
      {"empty e-mail", "", "12345678", "", nullptr, "parameter: email cannot be empty", false},
      {"five digits", "new@example.org", "12345678", "12345", nullptr,
       "parameter: emailCode must be exactly 6 digits (backend RegisterService:86 strict check)", false},
      {"not all digits", "new@example.org", "12345678", "12345a", nullptr,
       "parameter: emailCode must be exactly 6 digits (backend RegisterService:86 strict check)", false},
      {"seven digits", "new@example.org", "12345678", "1234567", nullptr,
       "parameter: emailCode must be exactly 6 digits (backend RegisterService:86 strict check)", false},
      {"blank token only", "new@example.org", "12345678", "", R"({"status":"success","data":{"token":"   "}})",
       unconfirmed, true},
      {"token not text", "new@example.org", "12345678", "", R"({"status":"success","data":{"token":5}})", unconfirmed,
       true},
      {"data null", "new@example.org", "12345678", "", R"({"status":"success","data":null})", unconfirmed, true},
      {"data true", "new@example.org", "12345678", "", R"({"status":"success","data":true})", unconfirmed, true},
      {"auth_data without token", "new@example.org", "12345678", "",
       R"({"status":"success","data":{"auth_data":"a1"}})", R"(ok success {"auth_data":"a1"})", true},
      {"status fail without message", "new@example.org", "12345678", "", R"({"status":"fail"})",
       "api(400): 操作被服务端拒绝", true},
      {"success false with message", "new@example.org", "12345678", "", R"({"success":false,"message":"邮箱已被使用"})",
       "api(400): 邮箱已被使用", true},
  };
  for (const SignInCase& c : cases) {
    expectCase(c, kRegisterRoute, [&] {
      return outcomeOf<ApiResponse<Json>>(api.registerAccount(c.email, c.password, c.code), responseText);
    });
  }

  // An empty code sends no key at all; a code is sent after the password.
  const std::string registered = outcomeOf<ApiResponse<Json>>(
      api.registerAccount("new@example.org", "12345678", ""), [](const ApiResponse<Json>& r) {
        return std::string(r.success ? "success" : "no success");
      });
  EXPECT_EQ(registered, "ok success");
  EXPECT_EQ(lastBody(), R"({"email":"new@example.org","password":"12345678"})");
  answerOnce(kRegisterRoute, R"({"status":"success","data":{"token":"t"}})");
  outcomeOf<ApiResponse<Json>>(api.registerAccount("two@example.org", "12345678", "123456"), responseText);
  EXPECT_EQ(lastBody(), R"({"email":"two@example.org","password":"12345678","email_code":"123456"})");
}

TEST_F(SignInTest, ResetPassword) {
  XBoardResetPasswordApi api(sdk->httpService());
  const SignInCase cases[] = {
      {"the e-mail is checked first", "", "1234567", "12345", nullptr, "parameter: email cannot be empty", false},
      {"seven characters", "ada@example.org", "1234567", "123456", nullptr,
       "parameter: password must be at least 8 characters", false},
      {"five digits", "ada@example.org", "12345678", "12345", nullptr, "parameter: emailCode must be exactly 6 digits",
       false},
      {"no code", "ada@example.org", "12345678", "", nullptr, "parameter: emailCode must be exactly 6 digits", false},
      {"data false is unconfirmed, not refused", "ada@example.org", "12345678", "123456",
       R"({"success":true,"data":false})", "endpoint(200): 操作结果尚未确认，请先核对结果", true},
      {"status fail without message", "ada@example.org", "12345678", "123456", R"({"status":"fail"})",
       "api(400): 操作被服务端拒绝", true},
      {"an unknown account", "nobody@example.org", "12345678", "123456", nullptr,
       "api(400): This email is not registered in the system", true},
  };
  for (const SignInCase& c : cases) {
    expectCase(c, kForgetRoute, [&] {
      return outcomeOf<ApiResponse<Json>>(api.resetPassword(c.email, c.code, c.password), responseText);
    });
  }
  server->accounts().create("ada@example.org", "old password");
  const std::string code = server->accounts().issueCode("ada@example.org").toStdString();
  EXPECT_EQ(outcomeOf<ApiResponse<Json>>(api.resetPassword("ada@example.org", code, "new password"), responseText),
            "ok success true");
  EXPECT_EQ(lastBody(), R"({"email":"ada@example.org","password":"new password","email_code":")" + code + "\"}");
}

TEST_F(SignInTest, SendEmailCode) {
  XBoardSendEmailCodeApi api(sdk->httpService());
  const SignInCase cases[] = {
      {"empty e-mail", "", "", "", nullptr, "parameter: email cannot be empty", false},
      {"data false", "ada@example.org", "", "", R"({"success":true,"data":false})",
       "endpoint(200): 操作结果尚未确认，请先核对结果", true},
      {"status fail, message null", "ada@example.org", "", "", R"({"status":"fail","message":null})",
       "api(400): 操作被服务端拒绝", true},
      {"success false, a number as message", "ada@example.org", "", "", R"({"success":false,"message":42})",
       "api(400): 42", true},
      {"confirmed, with a message", "ada@example.org", "", "", R"({"success":true,"data":true,"message":"已发送"})",
       "ok VerificationCodeResponse(success: true, message: 已发送)", true},
      {"the stand-in's own answer", "ada@example.org", "", "", nullptr,
       "ok VerificationCodeResponse(success: true, message: 操作成功)", true},
  };
  for (const SignInCase& c : cases) {
    expectCase(c, kSendCodeRoute, [&] {
      return outcomeOf<VerificationCodeResponse>(api.sendEmailCode(c.email),
                                                 [](const VerificationCodeResponse& r) { return r.toString(); });
    });
  }
  EXPECT_EQ(lastBody(), R"({"email":"ada@example.org"})");
  EXPECT_EQ(VerificationCodeResponse{.success = true}.toJson().dump(), R"({"success":true,"message":null})");
}

TEST_F(SignInTest, TheAdapterAnswersResultsAndNeverThrows) {
  const auto adapter = sdk->authAdapter();
  const auto token = [](const std::string& t) { return t; };
  const auto flag = [](const bool& b) { return std::string(b ? "true" : "false"); };
  const struct {
    const char* what;
    const char* route;
    const char* answer;
    std::function<std::string()> call;
    std::string result;
  } cases[] = {
      {"auth_data before token", kLoginRoute, R"({"status":"success","data":{"token":"t1","auth_data":"a1"}})",
       [&] { return resultOf<std::string>(adapter->login("ada@example.org", "12345678"), token); }, "success a1"},
      {"token without auth_data", kLoginRoute, R"({"status":"success","data":{"token":"t1"}})",
       [&] { return resultOf<std::string>(adapter->login("ada@example.org", "12345678"), token); }, "success t1"},
      {"empty auth_data", kLoginRoute, R"({"status":"success","data":{"token":"t1","auth_data":""}})",
       [&] { return resultOf<std::string>(adapter->login("ada@example.org", "12345678"), token); },
       "failure business Login response empty"},
      {"neither", kLoginRoute, R"({"status":"success","data":{}})",
       [&] { return resultOf<std::string>(adapter->login("ada@example.org", "12345678"), token); },
       "failure business Login response empty"},
      {"an unusable answer", kLoginRoute, R"({"status":"success","data":null})",
       [&] { return resultOf<std::string>(adapter->login("ada@example.org", "12345678"), token); },
       "failure business Login response data field is not an object"},
      {"a refused login", kLoginRoute, nullptr,
       [&] { return resultOf<std::string>(adapter->login("ada@example.org", "12345678"), token); },
       "failure business Incorrect email or password"},
      {"a local check", kLoginRoute, nullptr,
       [&] { return resultOf<std::string>(adapter->login("ada@example.org", "1234567"), token); },
       "failure unexpected password must be at least 8 characters (backend AuthLogin:18 strict check)"},
      {"a confirmed registration", kRegisterRoute, nullptr,
       [&] { return resultOf<bool>(adapter->registerAccount("new@example.org", "12345678", ""), flag); },
       "success true"},
      {"an unconfirmed registration", kRegisterRoute, R"({"status":"success","data":{"token":" "}})",
       [&] { return resultOf<bool>(adapter->registerAccount("two@example.org", "12345678", ""), flag); },
       "failure server 注册结果尚未确认，请尝试登录核对"},
      {"a code sent", kSendCodeRoute, nullptr,
       [&] { return resultOf<bool>(adapter->sendEmailVerifyCode("ada@example.org"), flag); }, "success true"},
      {"a code unconfirmed", kSendCodeRoute, R"({"success":true,"data":false})",
       [&] { return resultOf<bool>(adapter->sendEmailVerifyCode("ada@example.org"), flag); },
       "failure server 操作结果尚未确认，请先核对结果"},
  };
  for (const auto& c : cases) {
    if (c.answer) answerOnce(c.route, c.answer);
    EXPECT_EQ(c.call(), c.result) << c.what;
  }

  // The reset throws.
  answerOnce(kForgetRoute, R"({"status":"fail"})");
  EXPECT_EQ(outcomeOf<bool>(adapter->resetPassword("ada@example.org", "123456", "12345678"), flag),
            "api(400): 操作被服务端拒绝");
  answerOnce(kForgetRoute, R"({"status":"success","data":true})");
  EXPECT_EQ(outcomeOf<bool>(adapter->resetPassword("ada@example.org", "123456", "12345678"), flag), "ok true");
}

}  // namespace
}  // namespace korvel::panelkit
