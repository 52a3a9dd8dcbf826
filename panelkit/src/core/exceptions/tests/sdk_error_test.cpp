#include "panelkit/src/core/exceptions/sdk_error.h"

#include <gtest/gtest.h>

#include <QString>

#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace korvel::panelkit {

// Failure messages show the whole classification.
void PrintTo(const SdkError& error, std::ostream* out) {
  std::visit(
      [out](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        *out << "{message: " << kind.message;
        if constexpr (std::is_same_v<Kind, ServerError>) *out << ", status: " << kind.statusCode;
        if constexpr (std::is_same_v<Kind, NetworkError>) *out << ", " << toString(kind.kind);
        if constexpr (std::is_same_v<Kind, RateLimitError>) {
          *out << ", " << toString(kind.kind) << ", minutes: ";
          if (kind.retryAfterMinutes) *out << *kind.retryAfterMinutes;
          else *out << "none";
        }
        if constexpr (std::is_same_v<Kind, BusinessError>) {
          *out << ", " << toString(kind.kind) << ", details: " << kind.details.has_value();
        }
        if constexpr (std::is_same_v<Kind, UnexpectedError>) *out << ", operation: " << kind.operation;
        *out << "}";
      },
      error);
}

namespace {

using Make = std::function<std::unique_ptr<XBoardException>()>;

template <class E, class... Args>
Make make(Args... args) {
  return [=] { return std::make_unique<E>(args...); };
}

struct Case {
  const char* name;
  Make exception;
  std::string operation;
  SdkError expected;
};

void expectMapped(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto exception = c.exception();
    EXPECT_EQ(mapToSdkError(*exception, c.operation), c.expected);
  }
}

TEST(MapToSdkError, ClassifiesByKindBeforeMessage) {
  using N = NetworkErrorKind;
  expectMapped({
      {"403 login text", make<AuthException>("Unauthenticated", 403), "getPlans", UnauthorizedError{"Unauthenticated"}},
      {"endpoint 502", make<EndpointException>("unavailable", 502), "getPlans", ServerError{"unavailable", 502}},
      {"endpoint without status", make<EndpointException>("unavailable"), "getPlans", ServerError{"unavailable", 0}},
      {"unconfirmed write", make<EndpointException>("not confirmed", 200), "createOrder",
       ServerError{"not confirmed", 200}},
      // Not sent is a cancellation whatever the text says.
      {"not dispatched", make<RequestNotDispatchedException>("Connection timeout"), "getPlans",
       NetworkError{"Connection timeout", N::cancelled}},
      {"network 503", make<NetworkException>("connection reset", 503), "getPlans",
       ServerError{"connection reset", 503}},
      {"network 600", make<NetworkException>("odd", 600), "getPlans", NetworkError{"odd", N::unknown}},
      {"ConfigException", make<ConfigException>("XBoardSDK is not initialized. Call initialize() first."), "auth.login",
       UnexpectedError{"XBoardSDK is not initialized. Call initialize() first.", "auth.login"}},
      {"ParameterException", make<ParameterException>("Email cannot be empty"), "auth.register",
       UnexpectedError{"Email cannot be empty", "auth.register"}},
  });
}

TEST(MapToSdkError, ReadsTheNetworkKindFromTheMessageInRuleOrder) {
  using N = NetworkErrorKind;
  expectMapped({
      {"timeout", make<NetworkException>("Receive timeout"), "x", NetworkError{"Receive timeout", N::timeout}},
      {"timeout beats connection", make<NetworkException>("Connection timeout"), "x",
       NetworkError{"Connection timeout", N::timeout}},
      {"chinese timeout", make<NetworkException>("连接超时"), "x", NetworkError{"连接超时", N::timeout}},
      {"cancel", make<NetworkException>("Request Cancelled"), "x", NetworkError{"Request Cancelled", N::cancelled}},
      {"host lookup", make<NetworkException>("Failed host lookup: 'panel.test'"), "x",
       NetworkError{"Failed host lookup: 'panel.test'", N::unknownHost}},
      {"dns", make<NetworkException>("DNS error"), "x", NetworkError{"DNS error", N::unknownHost}},
      {"chinese host", make<NetworkException>("域名解析失败"), "x", NetworkError{"域名解析失败", N::unknownHost}},
      {"refused", make<NetworkException>("Connection refused"), "x",
       NetworkError{"Connection refused", N::connectionFailed}},
      {"chinese connection", make<NetworkException>("无法连接"), "x", NetworkError{"无法连接", N::connectionFailed}},
      {"nothing known", make<NetworkException>("boom"), "x", NetworkError{"boom", N::unknown}},
  });
}

TEST(MapToSdkError, ReadsTheRateLimitKindAndMinutes) {
  using R = RateLimitKind;
  const auto limited = [](const char* message) { return make<ApiException>(std::string(message), 429); };
  expectMapped({
      {"register minute", limited("Register frequently, please try again after 3 minute"), "auth.register",
       RateLimitError{"Register frequently, please try again after 3 minute", 3, R::register_}},
      {"six digits", limited("There are too many password errors, please try again after 123456 minutes."),
       "auth.login", RateLimitError{"There are too many password errors, please try again after 123456 minutes.",
                                    123456, R::login}},
      // The number has no digit limit here, unlike the rejection classification.
      {"seven digits", limited("please try again after 1234567 minutes."), "Auth.Login",
       RateLimitError{"please try again after 1234567 minutes.", 1234567, R::login}},
      {"any case", limited("wait 10 MINUTES"), "getPlans", RateLimitError{"wait 10 MINUTES", 10, R::generic}},
      {"first match", limited("2 minutes, or 7 minutes"), "getPlans",
       RateLimitError{"2 minutes, or 7 minutes", 2, R::generic}},
      {"no space before the word", limited("after 5minutes"), "auth.login",
       RateLimitError{"after 5minutes", {}, R::login}},
      {"chinese minutes", limited("请 15 分钟后重试"), "auth.forgotPassword",
       RateLimitError{"请 15 分钟后重试", 15, R::forgotPassword}},
      {"chinese without space", limited("请15分钟后重试"), "getPlans",
       RateLimitError{"请15分钟后重试", 15, R::generic}},
      {"english before chinese", limited("3 分钟 or 4 minutes"), "getPlans",
       RateLimitError{"3 分钟 or 4 minutes", 4, R::generic}},
      {"forgot default", limited("Too Many Attempts."), "auth.forgotPassword",
       RateLimitError{"Too Many Attempts.", 5, R::forgotPassword}},
      {"forget default", limited("Reset failed, Please try again later"), "forgetPassword",
       RateLimitError{"Reset failed, Please try again later", 5, R::forgotPassword}},
      {"generic without number", limited("Too Many Requests"), "getPlans",
       RateLimitError{"Too Many Requests", {}, R::generic}},
      // A number past any wait is no answer: the default applies.
      {"too large", limited("after 99999999999 minutes"), "forgotPassword",
       RateLimitError{"after 99999999999 minutes", 5, R::forgotPassword}},
      {"login before register", limited("Too Many Requests"), "loginOrRegister",
       RateLimitError{"Too Many Requests", {}, R::login}},
  });
}

TEST(MapToSdkError, ReadsTheBusinessKindInRuleOrder) {
  using B = BusinessErrorKind;
  const FieldErrors fields{{"email", {"The email has already been taken."}}};
  const auto refused = [](const char* message, int status = 400) {
    return make<ApiException>(std::string(message), status);
  };
  const auto business = [](const char* message, B kind) { return BusinessError{message, kind, std::nullopt}; };
  expectMapped({
      {"no status counts as 400", make<ApiException>(std::string("You are banned")), "auth.login",
       business("You are banned", B::banned)},
      {"suspended", refused("Your account has been suspended"), "auth.login",
       business("Your account has been suspended", B::banned)},
      {"code sent, code operation", refused("验证码已发送，请稍后"), "auth.sendEmailVerifyCode",
       business("验证码已发送，请稍后", B::emailVerifyCodeRateLimit)},
      {"code sent, other operation", refused("验证码已发送，请稍后"), "auth.register",
       business("验证码已发送，请稍后", B::generic)},
      {"code sent, email_verify", refused("Email verification code has been sent, please request again later"),
       "passport.email_verify", business("Email verification code has been sent, please request again later",
                                         B::emailVerifyCodeRateLimit)},
      {"plan period", refused("This plan period is wrong"), "createOrder",
       business("This plan period is wrong", B::wrongPlanPeriod)},
      {"email exists", refused("Email already exists", 422), "auth.register",
       business("Email already exists", B::emailAlreadyExists)},
      {"invite required", refused("You must use the invitation code to register"), "auth.register",
       business("You must use the invitation code to register", B::inviteCodeRequired)},
      {"empty before incorrect", refused("Email verification code cannot be empty"), "auth.register",
       business("Email verification code cannot be empty", B::emailVerifyCodeEmpty)},
      {"both empty words", refused("The verification code must not be empty"), "auth.register",
       business("The verification code must not be empty", B::emailVerifyCodeEmpty)},
      {"email code", refused("Incorrect email verification code"), "auth.register",
       business("Incorrect email verification code", B::invalidEmailCode)},
      {"both incorrect words", refused("Verification code is incorrect"), "auth.forgotPassword",
       business("Verification code is incorrect", B::invalidEmailCode)},
      {"invite yourself", refused("You cannot invite yourself"), "auth.register",
       business("You cannot invite yourself", B::invalidInviteCode)},
      {"earlier rule wins", refused("余额不足，支付失败"), "checkout",
       business("余额不足，支付失败", B::insufficientBalance)},
      {"withdrawal method", refused("Unsupported withdrawal method"), "withdrawCommission",
       business("Unsupported withdrawal method", B::withdrawMethodNotSupported)},
      {"withdraw closed", refused("Unsupported withdraw"), "withdrawCommission",
       business("Unsupported withdraw", B::withdrawClosed)},
      {"minimum withdrawal", refused("The minimum withdrawal commission is 100"), "withdrawCommission",
       business("The minimum withdrawal commission is 100", B::withdrawAmountBelowMinimum)},
      {"pending order", refused("You have an unpaid or pending order, please try again later or cancel it"),
       "createOrder",
       business("You have an unpaid or pending order, please try again later or cancel it", B::pendingOrderConflict)},
      {"coupon", refused("优惠券使用失败"), "createOrder", business("优惠券使用失败", B::couponFailed)},
      {"payment method", refused("Payment method is not available"), "checkout",
       business("Payment method is not available", B::paymentMethodUnavailable)},
      {"order paid", refused("Order does not exist or has been paid"), "checkout",
       business("Order does not exist or has been paid", B::orderNotFoundOrPaid)},
      {"cancel pending", refused("You can only cancel pending orders"), "cancelOrder",
       business("You can only cancel pending orders", B::cancelOnlyPendingOrders)},
      {"plan missing", refused("Subscription plan does not exist"), "createOrder",
       business("Subscription plan does not exist", B::planNotFound)},
      {"free order", refused("支付失败"), "checkout", business("支付失败", B::freeOrderPaidFailed)},
      {"invite limit", refused("已达上限"), "generateInviteCode", business("已达上限", B::inviteCodeGenLimitReached)},
      {"422 without a known text", refused("Registration has closed", 422), "auth.register",
       business("Registration has closed", B::validationFailed)},
      {"other 4xx", refused("Registration has closed", 404), "auth.register",
       business("Registration has closed", B::generic)},
      {"422 with fields", make<ApiException>(std::string("The given data was invalid."), 422, fields), "auth.register",
       BusinessError{"The given data was invalid.", B::validationFailed, fields}},
      {"banned with fields", make<ApiException>(std::string("BANNED"), 422, fields), "auth.login",
       BusinessError{"BANNED", B::banned, fields}},
  });
}

// Every text of every business rule, alone in the message, in any letter case. The e-mail code
// rule is tried only by operations that send codes; a later rule's text that contains one of its
// texts is therefore tried by another operation.
TEST(MapToSdkError, EveryTextOfEveryBusinessRuleGivesItsKind) {
  using B = BusinessErrorKind;
  struct Text {
    B kind;
    const char* text;
  };
  const Text texts[] = {
      {B::banned, "suspended"},
      {B::banned, "该账户已被停止"},
      {B::banned, "账号已被停用"},
      {B::banned, "banned"},
      {B::emailVerifyCodeRateLimit, "has been sent"},
      {B::emailVerifyCodeRateLimit, "已发送"},
      {B::emailVerifyCodeRateLimit, "验证码已发送"},
      {B::emailVerifyCodeRateLimit, "请稍后"},
      {B::emailVerifyCodeRateLimit, "请过一会儿"},
      {B::wrongPlanPeriod, "wrong plan period"},
      {B::wrongPlanPeriod, "plan period"},
      {B::wrongPlanPeriod, "套餐周期错误"},
      {B::wrongPlanPeriod, "套餐周期参数有误"},
      {B::emailAlreadyExists, "email already exists"},
      {B::emailAlreadyExists, "邮箱已在系统中存在"},
      {B::emailAlreadyExists, "email is registered"},
      {B::emailAlreadyExists, "该邮箱已被注册"},
      {B::inviteCodeRequired, "invitation code to register"},
      {B::inviteCodeRequired, "必须使用邀请码"},
      {B::inviteCodeRequired, "邀请码才可以注册"},
      {B::emailVerifyCodeEmpty, "email verification code cannot be empty"},
      {B::emailVerifyCodeEmpty, "邮箱验证码不能为空"},
      {B::emailVerifyCodeEmpty, "the verification code is empty"},
      {B::invalidEmailCode, "email verification code"},
      {B::invalidEmailCode, "邮箱验证码不正确"},
      {B::invalidEmailCode, "邮箱验证码有误"},
      {B::invalidEmailCode, "verification code incorrect"},
      {B::invalidInviteCode, "cannot invite yourself"},
      {B::invalidInviteCode, "不能邀请自己"},
      {B::invalidInviteCode, "invite yourself"},
      {B::insufficientBalance, "insufficient"},
      {B::insufficientBalance, "余额不足"},
      {B::insufficientBalance, "推广佣金余额不足"},
      {B::insufficientBalance, "balance is not enough"},
      {B::withdrawMethodNotSupported, "unsupported withdrawal method"},
      {B::withdrawMethodNotSupported, "不支持的提现方式"},
      {B::withdrawClosed, "unsupported withdraw"},
      {B::withdrawClosed, "不支持提现"},
      {B::withdrawAmountBelowMinimum, "minimum withdrawal commission"},
      {B::withdrawAmountBelowMinimum, "最少提现佣金"},
      {B::pendingOrderConflict, "unpaid or pending order"},
      {B::pendingOrderConflict, "未付款或开通中的订单"},
      {B::pendingOrderConflict, "请稍后再试或将其取消"},
      {B::couponFailed, "coupon failed"},
      {B::couponFailed, "优惠券使用失败"},
      {B::paymentMethodUnavailable, "payment method is not available"},
      {B::paymentMethodUnavailable, "支付方式不可用"},
      {B::orderNotFoundOrPaid, "order does not exist or has been paid"},
      {B::orderNotFoundOrPaid, "订单不存在或已支付"},
      {B::cancelOnlyPendingOrders, "cancel pending orders"},
      {B::cancelOnlyPendingOrders, "只可以取消待支付订单"},
      {B::planNotFound, "subscription plan does not exist"},
      {B::planNotFound, "订阅计划不存在"},
      {B::freeOrderPaidFailed, "支付失败"},
      {B::inviteCodeGenLimitReached, "maximum number of creations"},
      {B::inviteCodeGenLimitReached, "已达到创建数量上限"},
      {B::inviteCodeGenLimitReached, "已达上限"},
  };
  for (const Text& t : texts) {
    const std::string operation =
        t.kind == B::emailVerifyCodeRateLimit ? "auth.sendEmailVerifyCode" : "createOrder";
    const QString upper = QString::fromUtf8(t.text).toUpper();
    for (const std::string& message : {std::string(t.text), upper.toStdString()}) {
      SCOPED_TRACE(message);
      // A status of its own does not matter: the text decides before 422 does.
      for (const int status : {400, 422}) {
        const SdkError mapped = mapToSdkError(ApiException("Panel: " + message + ".", status), operation);
        const auto* business = std::get_if<BusinessError>(&mapped);
        ASSERT_TRUE(business);
        EXPECT_EQ(business->kind, t.kind) << toString(business->kind);
      }
    }
  }
}

// The rules in their order: a message holding the texts of two rules takes the earlier one's kind,
// for every pair of the twenty rules that read the text; with no text of any rule, 422 gives
// validationFailed and any other status generic.
TEST(MapToSdkError, TheEarlierOfTwoMatchingBusinessRulesWins) {
  using B = BusinessErrorKind;
  const std::pair<B, const char*> rules[] = {
      {B::banned, "Banned"},
      {B::emailVerifyCodeRateLimit, "has been sent"},
      {B::wrongPlanPeriod, "wrong plan period"},
      {B::emailAlreadyExists, "email already exists"},
      {B::inviteCodeRequired, "invitation code to register"},
      {B::emailVerifyCodeEmpty, "Email verification code cannot be empty"},
      {B::invalidEmailCode, "Incorrect email verification code"},
      {B::invalidInviteCode, "cannot invite yourself"},
      {B::insufficientBalance, "insufficient"},
      {B::withdrawMethodNotSupported, "Unsupported withdrawal method"},
      {B::withdrawClosed, "unsupported withdraw"},
      {B::withdrawAmountBelowMinimum, "minimum withdrawal commission"},
      {B::pendingOrderConflict, "unpaid or pending order"},
      {B::couponFailed, "coupon failed"},
      {B::paymentMethodUnavailable, "payment method is not available"},
      {B::orderNotFoundOrPaid, "order does not exist or has been paid"},
      {B::cancelOnlyPendingOrders, "cancel pending orders"},
      {B::planNotFound, "subscription plan does not exist"},
      {B::freeOrderPaidFailed, "支付失败"},
      {B::inviteCodeGenLimitReached, "maximum number of creations"},
  };
  const auto kindOf = [](const std::string& message, int status) {
    const SdkError mapped = mapToSdkError(ApiException(message, status), "auth.sendEmailVerifyCode");
    return std::get<BusinessError>(mapped).kind;
  };
  for (std::size_t i = 0; i < std::size(rules); ++i) {
    for (std::size_t j = i + 1; j < std::size(rules); ++j) {
      const std::string earlierFirst = std::string(rules[i].second) + "; " + rules[j].second;
      const std::string laterFirst = std::string(rules[j].second) + "; " + rules[i].second;
      EXPECT_EQ(kindOf(earlierFirst, 422), rules[i].first) << earlierFirst;
      EXPECT_EQ(kindOf(laterFirst, 400), rules[i].first) << laterFirst;
    }
  }
  EXPECT_EQ(kindOf("Registration has closed", 422), B::validationFailed);
  EXPECT_EQ(kindOf("Registration has closed", 400), B::generic);
  EXPECT_EQ(kindOf("", 422), B::validationFailed);
}

TEST(SdkError, TextFormsAndMessages) {
  EXPECT_EQ(toString(RateLimitKind::register_), "RateLimitKind.register");
  EXPECT_EQ(toString(RateLimitKind::forgotPassword), "RateLimitKind.forgotPassword");
  EXPECT_EQ(toString(NetworkErrorKind::unknownHost), "NetworkErrorKind.unknownHost");
  EXPECT_EQ(toString(BusinessErrorKind::banned), "BusinessErrorKind.banned");
  EXPECT_EQ(toString(BusinessErrorKind::inviteCodeGenLimitReached), "BusinessErrorKind.inviteCodeGenLimitReached");
  EXPECT_EQ(toString(BusinessErrorKind::generic), "BusinessErrorKind.generic");

  EXPECT_EQ(sdkErrorMessage(SdkError(ServerError{"down", 502})), "down");
  const UnexpectedError fromError =
      UnexpectedError::from(std::make_exception_ptr(std::runtime_error("disk full")), "getPlans");
  EXPECT_EQ(fromError, (UnexpectedError{"disk full", "getPlans"}));
  EXPECT_EQ(UnexpectedError::from(ApiException("refused", 400), "x").message, "XBoardException(400): refused");
}

}  // namespace
}  // namespace korvel::panelkit
