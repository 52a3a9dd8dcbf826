#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/models/xb_result.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/exceptions/sdk_error.h"
#include "panelkit/src/core/http/business_rejection.h"

namespace korvel::xboard {
namespace {

using panelkit::BusinessErrorKind;
using panelkit::NetworkErrorKind;

TEST(XbDomainError, UserMessageOfEveryKind) {
  struct Case {
    std::shared_ptr<const XbDomainError> error;
    std::string expected;
  };
  const auto make = [](auto error) { return std::shared_ptr<const XbDomainError>(std::make_shared<decltype(error)>(error)); };
  const Case cases[] = {
      {make(XbUnconfirmed(" 订单结果尚未确认 ", "confirmOrder")), " 订单结果尚未确认 "},
      {make(XbUnexpected("", "getPlans")), "操作失败，请稍后重试"},
      {make(XbUnexpected("boom", "getPlans")), "boom"},
      {make(XbSecurity("handshake")), "安全连接失败"},
      {make(XbServer("", 502)), "服务异常，请稍后重试"},
      {make(XbServer("  ", 502)), "服务异常，请稍后重试"},
      {make(XbServer("The given data was invalid.", 422)), "请检查输入项"},
      {make(XbNetwork("timeout", NetworkErrorKind::timeout)), "网络异常，请检查网络后重试"},
      {make(XbBusiness("", BusinessErrorKind::generic)), "操作失败，请稍后重试"},
      {make(XbBusiness("Current product is sold out", BusinessErrorKind::generic)), "Current product is sold out"},
      {make(XbBusiness("", BusinessErrorKind::validationFailed)), "请检查输入项"},
      {make(XbBusiness("Insufficient balance", BusinessErrorKind::insufficientBalance)), "余额不足"},
      {make(XbBusiness("x", BusinessErrorKind::banned)), "账号已被封禁，请联系客服"},
      {make(XbBusiness("x", BusinessErrorKind::pendingOrderConflict)), "您有未支付订单，是否查看？"},
      {make(XbRateLimit("slow down", std::nullopt)), "请求过于频繁，请稍后重试"},
      {make(XbRateLimit("slow down", 15)), "请求过于频繁，请 15 分钟后重试"},
      {make(XbUnauthorized("Unauthenticated.")), "登录已过期，请重新登录"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.error->userMessage(), c.expected) << c.error->message();
  }
  EXPECT_EQ(XbUnexpected("", "x").userMessage("稍后再试"), "稍后再试");
}

// The panel refuses in the language the client asks for: each known refusal, in English and in
// Chinese, is an expected refusal of its route and reaches the user with its own reason.
TEST(XbDomainError, KnownRefusalsInEitherLanguageKeepTheirReason) {
  struct Row {
    const char* route;
    const char* operation;
    const char* english;
    const char* chinese;
    // What the user reads for each form; empty: the form itself.
    const char* shown = "";
  };
  constexpr const char* kCoupon = "POST /api/v1/user/coupon/check";
  constexpr const char* kSave = "POST /api/v1/user/order/save";
  constexpr const char* kCancel = "POST /api/v1/user/order/cancel";
  constexpr const char* kCheckout = "POST /api/v1/user/order/checkout";
  constexpr const char* kForget = "POST /api/v1/passport/auth/forget";
  constexpr const char* kSendCode = "POST /api/v1/passport/comm/sendEmailVerify";
  constexpr const char* kInvite = "POST /api/v1/user/invite/save";
  const Row rows[] = {
      {kCoupon, "checkCoupon", "Invalid coupon", "优惠券无效"},
      {kCoupon, "checkCoupon", "This coupon has expired", "优惠券已过期"},
      {kCoupon, "checkCoupon", "This coupon has not yet started", "优惠券还未到可用时间"},
      {kCoupon, "checkCoupon", "The coupon code cannot be used for this subscription", "该订阅无法使用此优惠码"},
      {kCoupon, "checkCoupon", "The coupon code cannot be used for this period", "此优惠券无法用于该付款周期"},
      {kCoupon, "checkCoupon", "Coupon cannot be empty", "优惠券不能为空"},
      {kSave, "createOrder", "This coupon has expired", "优惠券已过期"},
      {kSave, "createOrder", "This payment period cannot be purchased, please choose another period",
       "该订阅周期无法进行购买，请选择其它周期"},
      {kSave, "createOrder", "Subscription plan does not exist", "订阅计划不存在", "套餐不存在"},
      {kSave, "createOrder", "Insufficient balance", "余额不足", "余额不足"},
      {kCancel, "cancelOrder", "You can only cancel pending orders", "只可以取消待支付订单", "该订单不可取消"},
      {kCancel, "cancelOrder", "Order does not exist", "订单不存在"},
      {kCheckout, "submitOrder", "Payment method is not available", "支付方式不可用", "支付方式暂不可用"},
      {kCheckout, "submitOrder", "Order does not exist or has been paid", "订单不存在或已支付", "订单状态已变更"},
      {kCheckout, "submitOrder", "Coupon failed", "优惠券使用失败", "优惠券应用失败"},
      {kCoupon, "checkCoupon", "This coupon is no longer available", "该优惠券已不可用"},
      {kCoupon, "checkCoupon", "The coupon can only be used 3 per person", "该优惠券每人只能使用 3 次"},
      {kSave, "createOrder", "Current product is sold out", "当前商品已售罄"},
      {kSave, "createOrder", "Subscription has expired or no active subscription, unable to purchase Data Reset Package",
       "订阅已过期或无有效订阅，无法购买重置包"},
      {kSave, "createOrder", "This subscription has been sold out, please choose another subscription",
       "该订阅已售罄，请更换其它订阅"},
      {kSave, "createOrder", "This subscription cannot be renewed, please change to another subscription",
       "该订阅无法续费，请更换其它订阅"},
      {kSave, "createOrder", "This subscription has expired, please change to another subscription",
       "该订阅已过期，请更换其它订阅"},
      {kSave, "createOrder", "The coupon can only be used 12 per person", "该优惠券每人只能使用 12 次"},
      {kForget, "forgotPassword", "This email is not registered in the system", "该邮箱未在系统中注册"},
      {kSendCode, "sendEmailVerifyCode", "Email suffix is not in whitelist", "邮箱后缀不处于白名单中"},
      {kSendCode, "sendEmailVerifyCode", "Email verification code has been sent, please request again later",
       "验证码已发送，请过一会儿再请求", "请稍后再试"},
      {kInvite, "generateInviteCode", "The maximum number of creations has been reached", "已达到创建数量上限",
       "邀请码已达上限"},
  };
  for (const Row& row : rows) {
    const std::string route = row.route;
    const std::string method = route.substr(0, route.find(' '));
    const std::string path = route.substr(route.find(' ') + 1);
    for (const char* form : {row.english, row.chinese}) {
      SCOPED_TRACE(route + ": " + form);
      const Json body = {{"status", "fail"}, {"message", form}};
      EXPECT_EQ(panelkit::classifyBusinessRejection(body, method, path, 400), "business_rule");
      EXPECT_TRUE(panelkit::isKnownRejection(route, form));
      const auto error = toDomainError(panelkit::mapToSdkError(panelkit::ApiException(form, 400), row.operation));
      EXPECT_EQ(error->userMessage(), *row.shown ? std::string(row.shown) : std::string(form));
    }
  }
  // A text that is no refusal of the route stays unknown.
  EXPECT_FALSE(panelkit::isKnownRejection(kCoupon, "只可以取消待支付订单"));
  EXPECT_FALSE(panelkit::isKnownRejection("POST /api/v1/user/unknown", "优惠券已过期"));
}

TEST(XbDomainError, AnHtmlPageIsNeverShown) {
  const std::string page = "<!DOCTYPE html>\n<html><body>502 Bad Gateway</body></html>";
  const std::string unavailable = "服务暂时不可用，请稍后重试。如问题持续，请向客服反馈此问题。";
  EXPECT_EQ(XbServer(page, 502).userMessage(), unavailable);
  EXPECT_EQ(XbUnexpected("  <HTML lang=en>", "getPlans").userMessage(), unavailable);
  EXPECT_EQ(XbBusiness("<body>", BusinessErrorKind::couponFailed).userMessage(), unavailable);
  EXPECT_EQ(XbUnconfirmed("<head>", "x").userMessage(), unavailable);
  // Rate limits and expired logins keep their own texts.
  EXPECT_EQ(XbRateLimit(page, 3).userMessage(), "请求过于频繁，请 3 分钟后重试");
  EXPECT_EQ(XbUnauthorized(page).userMessage(), "登录已过期，请重新登录");
  // A tag that is no page.
  EXPECT_EQ(XbServer("<htmlx> broke", 500).userMessage(), "<htmlx> broke");
}

TEST(XbDomainError, ThePanelsValidationWordsAreTranslated) {
  struct Case {
    const char* message;
    const char* expected;
  };
  const Case cases[] = {
      {"The password must be at least 8 characters.", "密码至少需要 8 位"},
      {"The password confirmation does not match.", "两次输入的密码不一致"},
      {"Incorrect email or password", "邮箱或密码错误"},
      {"The email must be a valid email address.", "邮箱格式不正确"},
      {"The email has already been taken.", "邮箱已被使用，请直接登录"},
      {"The email field is required.", "请填写邮箱"},
      {"The verification code has expired", "验证码错误或已过期"},
      {"The code field is required.", "请输入验证码"},
      {"THE GIVEN DATA WAS INVALID.", "请检查输入项"},
      {"validation error", "请检查输入项"},
      {"Something else entirely", "Something else entirely"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XbBusiness(c.message, BusinessErrorKind::validationFailed).userMessage(), c.expected) << c.message;
  }
}

// Each business kind has its own text; only the two without one of their own fall back to the
// panel's words when it gave some.
TEST(XbDomainError, EveryBusinessKindHasItsText) {
  using B = BusinessErrorKind;
  const std::pair<B, const char*> texts[] = {
      {B::banned, "账号已被封禁，请联系客服"},
      {B::emailVerifyCodeRateLimit, "请稍后再试"},
      {B::wrongPlanPeriod, "套餐周期不可用，请重新选择"},
      {B::invalidEmailCode, "验证码错误或已过期"},
      {B::invalidInviteCode, "邀请码无效"},
      {B::inviteCodeRequired, "请填写邀请码"},
      {B::emailAlreadyExists, "邮箱已被使用，请直接登录"},
      {B::emailVerifyCodeEmpty, "请输入验证码"},
      {B::insufficientBalance, "余额不足"},
      {B::pendingOrderConflict, "您有未支付订单，是否查看？"},
      {B::couponFailed, "优惠券应用失败"},
      {B::paymentMethodUnavailable, "支付方式暂不可用"},
      {B::orderNotFoundOrPaid, "订单状态已变更"},
      {B::cancelOnlyPendingOrders, "该订单不可取消"},
      {B::planNotFound, "套餐不存在"},
      {B::inviteCodeGenLimitReached, "邀请码已达上限"},
      {B::withdrawAmountBelowMinimum, "提现金额低于最低门槛"},
      {B::withdrawMethodNotSupported, "提现方式不支持"},
      {B::withdrawClosed, "提现功能已关闭"},
      {B::freeOrderPaidFailed, "支付失败，请重试"},
      {B::validationFailed, "请检查输入项"},
      {B::generic, "操作失败，请稍后重试"},
  };
  static_assert(std::size(texts) == static_cast<std::size_t>(B::generic) + 1);
  for (const auto& [kind, text] : texts) {
    SCOPED_TRACE(panelkit::toString(kind));
    EXPECT_EQ(XbBusiness("", kind).userMessage(), text);
    EXPECT_EQ(XbBusiness("  ", kind).userMessage(), text);
    const bool ownWords = kind == B::generic || kind == B::validationFailed;
    EXPECT_EQ(XbBusiness("Current product is sold out", kind).userMessage(),
              ownWords ? "Current product is sold out" : text);
  }
}

// The panel's own words of a generic refusal: its validation summary in any letter case is the
// fixed text, a message no rule knows is shown as it came, without its surrounding space.
TEST(XbDomainError, AGenericRefusalShowsThePanelsWordsUnlessTheyOnlySayTheDataWasInvalid) {
  const std::pair<const char*, const char*> cases[] = {
      {"the given data was invalid.", "请检查输入项"},
      {"The given data was invalid.", "请检查输入项"},
      {"THE GIVEN DATA WAS INVALID.", "请检查输入项"},
      {"  The Given Data Was Invalid.  ", "请检查输入项"},
      {"Validation failed for field x", "请检查输入项"},
      {"The given data was invalid", "The given data was invalid"},
      {"  Registration has closed  ", "Registration has closed"},
      {"Registration has closed", "Registration has closed"},
      {"本站暂停注册", "本站暂停注册"},
  };
  for (const auto& [message, expected] : cases) {
    EXPECT_EQ(XbBusiness(message, BusinessErrorKind::generic).userMessage(), expected) << message;
    EXPECT_EQ(XbServer(message, 500).userMessage(), expected) << message;
    EXPECT_EQ(XbUnexpected(message, "getPlans").userMessage(), expected) << message;
  }
}

// An HTML page in a message is the panel's front failing, never words to show; the tags are
// found in any letter case, with any space inside the doctype, after leading space.
TEST(XbDomainError, AnyKindButRateLimitsAndExpiredLoginsHidesAnHtmlPage) {
  const std::string unavailable = "服务暂时不可用，请稍后重试。如问题持续，请向客服反馈此问题。";
  const char* pages[] = {"<!doctype html><p>x</p>", "  <!DOCTYPE   HTML>", "<!DocType\thtml>", "<html>",
                         "<HEAD><title>502</title>", "before <body class=a>", "<body>"};
  for (const char* page : pages) {
    SCOPED_TRACE(page);
    const std::shared_ptr<const XbDomainError> hidden[] = {
        std::make_shared<XbUnconfirmed>(page, "createOrder"),
        std::make_shared<XbUnexpected>(page, "login"),
        std::make_shared<XbSecurity>(page),
        std::make_shared<XbServer>(page, 502),
        std::make_shared<XbNetwork>(page, NetworkErrorKind::unknown),
        std::make_shared<XbBusiness>(page, BusinessErrorKind::generic),
        std::make_shared<XbBusiness>(page, BusinessErrorKind::banned),
    };
    for (const auto& error : hidden) EXPECT_EQ(error->userMessage(), unavailable) << int(error->kind());
    EXPECT_EQ(XbRateLimit(page, std::nullopt).userMessage(), "请求过于频繁，请稍后重试");
    EXPECT_EQ(XbUnauthorized(page).userMessage(), "登录已过期，请重新登录");
  }
  for (const char* notAPage : {"<htmlx>", "<bodyguard>", "<!doctype xml>", "<div>html</div>", "<headline>"}) {
    EXPECT_EQ(XbServer(notAPage, 502).userMessage(), notAPage);
  }
}

TEST(XbDomainError, TheSessionEndedFailureIsACancelledNetworkError) {
  const auto error = sessionEndedError();
  EXPECT_EQ(error->kind(), XbErrorKind::network);
  EXPECT_EQ(static_cast<const XbNetwork&>(*error).networkKind(), NetworkErrorKind::cancelled);
  EXPECT_EQ(error->message(), "请求所属会话已结束");
  EXPECT_TRUE(isSessionEnded(*error));
  EXPECT_FALSE(isSessionEnded(XbNetwork("请求所属会话已结束", NetworkErrorKind::unknown)));
}

TEST(MapSdkResult, ConvertsEachLibraryErrorKindForKind) {
  using Sdk = std::variant<int, panelkit::SdkError>;
  const auto twice = [](int v) { return v * 2; };
  const XbResult<int> ok = mapSdkResult<int>(Sdk(21), twice);
  ASSERT_TRUE(ok.isSuccess());
  EXPECT_EQ(ok.value(), 42);

  const auto failed = [&](panelkit::SdkError error) {
    XbResult<int> result = mapSdkResult<int>(Sdk(std::move(error)), twice);
    EXPECT_FALSE(result.isSuccess());
    return result.failure().error;
  };
  auto unexpected = failed(panelkit::UnexpectedError{"bad", "getPlans"});
  EXPECT_EQ(unexpected->kind(), XbErrorKind::unexpected);
  EXPECT_EQ(static_cast<const XbUnexpected&>(*unexpected).operation(), "getPlans");
  EXPECT_EQ(failed(panelkit::SecurityError{"tls"})->kind(), XbErrorKind::security);
  auto server = failed(panelkit::ServerError{"down", 503});
  EXPECT_EQ(static_cast<const XbServer&>(*server).statusCode(), 503);
  auto network = failed(panelkit::NetworkError{"dns", NetworkErrorKind::unknownHost});
  EXPECT_EQ(static_cast<const XbNetwork&>(*network).networkKind(), NetworkErrorKind::unknownHost);
  auto limited = failed(panelkit::RateLimitError{"wait", 7, panelkit::RateLimitKind::login});
  EXPECT_EQ(static_cast<const XbRateLimit&>(*limited).retryAfterMinutes(), 7);
  auto business =
      failed(panelkit::BusinessError{"bad", BusinessErrorKind::couponFailed, panelkit::FieldErrors{{"code", {"x"}}}});
  EXPECT_EQ(static_cast<const XbBusiness&>(*business).businessKind(), BusinessErrorKind::couponFailed);
  EXPECT_EQ(static_cast<const XbBusiness&>(*business).details(), (panelkit::FieldErrors{{"code", {"x"}}}));
  auto unauthorized = failed(panelkit::UnauthorizedError{"expired"});
  EXPECT_EQ(unauthorized->kind(), XbErrorKind::unauthorized);
  EXPECT_EQ(unauthorized->message(), "expired");

  // A failure of one value type becomes one of another with the same error object.
  const XbResult<std::string> moved = mapSdkResult<int>(Sdk(panelkit::SecurityError{"tls"}), twice).failureAs<std::string>();
  EXPECT_EQ(moved.error().message(), "tls");
}

}  // namespace
}  // namespace korvel::xboard
