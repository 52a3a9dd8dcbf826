#include "panelkit/src/core/exceptions/sdk_error.h"

#include <QRegularExpression>
#include <QString>
#include <iterator>
#include <utility>
#include <vector>

#include "platform/base/describe_error.h"

namespace korvel::panelkit {

namespace {

std::string enumText(std::string_view type, std::string_view value) {
  std::string text(type);
  text += '.';
  text += value;
  return text;
}

// The panel writes in several languages; lower-casing is Unicode-wide, as its texts need.
std::string lowered(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower().toStdString();
}

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

bool containsAny(std::string_view text, const std::vector<std::string_view>& needles) {
  for (std::string_view needle : needles)
    if (contains(text, needle)) return true;
  return false;
}

NetworkErrorKind networkKind(const std::string& message) {
  const std::string text = lowered(message);
  if (containsAny(text, {"timeout", "超时"})) return NetworkErrorKind::timeout;
  if (containsAny(text, {"cancel", "取消"})) return NetworkErrorKind::cancelled;
  if (containsAny(text, {"host", "dns", "failed host lookup", "域名"})) return NetworkErrorKind::unknownHost;
  if (containsAny(text, {"connection", "连接"})) return NetworkErrorKind::connectionFailed;
  return NetworkErrorKind::unknown;
}

RateLimitKind rateLimitKind(const std::string& operation) {
  if (contains(operation, "login")) return RateLimitKind::login;
  if (contains(operation, "register")) return RateLimitKind::register_;
  if (containsAny(operation, {"forget", "forgot"})) return RateLimitKind::forgotPassword;
  return RateLimitKind::generic;
}

// The number of the first match of `pattern`; none when there is none or it does not fit an
// int (a number nobody can wait for is no answer).
std::optional<int> firstNumber(const QRegularExpression& pattern, const QString& message) {
  const QRegularExpressionMatch match = pattern.match(message);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const int value = match.captured(1).toInt(&ok);
  return ok ? std::optional<int>(value) : std::nullopt;
}

std::optional<int> retryAfterMinutes(const std::string& message, RateLimitKind kind) {
  static const QRegularExpression kEnglish(QStringLiteral(R"((\d+)\s+(?:minutes?|minute))"),
                                           QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression kChinese(QStringLiteral(R"((\d+)\s*分钟)"));
  const QString text = QString::fromStdString(message);
  if (auto minutes = firstNumber(kEnglish, text)) return minutes;
  if (auto minutes = firstNumber(kChinese, text)) return minutes;
  if (kind == RateLimitKind::forgotPassword) return 5;
  return std::nullopt;
}

// One rule of the business kinds: the message contains any of `any`, or both texts of `both`.
struct BusinessRule {
  BusinessErrorKind kind;
  std::vector<std::string_view> any;
  std::pair<std::string_view, std::string_view> both = {};
  bool onlyForEmailCodeOperations = false;
};

// First match wins: an empty-code message also names the e-mail code, and the withdrawal
// method rule is narrower than the closed one.
const std::vector<BusinessRule>& businessRules() {
  static const std::vector<BusinessRule> kRules = {
      BusinessRule{BusinessErrorKind::banned, {"suspended", "该账户已被停止", "账号已被停用", "banned"}},
      BusinessRule{BusinessErrorKind::emailVerifyCodeRateLimit,
                   {"has been sent", "已发送", "验证码已发送", "请稍后", "请过一会儿"},
                   {},
                   true},
      BusinessRule{BusinessErrorKind::wrongPlanPeriod,
                   {"wrong plan period", "plan period", "套餐周期错误", "套餐周期参数有误"}},
      BusinessRule{BusinessErrorKind::emailAlreadyExists,
                   {"email already exists", "邮箱已在系统中存在", "email is registered", "该邮箱已被注册"}},
      BusinessRule{BusinessErrorKind::inviteCodeRequired,
                   {"invitation code to register", "必须使用邀请码", "邀请码才可以注册"}},
      BusinessRule{BusinessErrorKind::emailVerifyCodeEmpty,
                   {"email verification code cannot be empty", "邮箱验证码不能为空"},
                   {"verification code", "empty"}},
      BusinessRule{BusinessErrorKind::invalidEmailCode,
                   {"email verification code", "邮箱验证码不正确", "邮箱验证码有误"},
                   {"verification code", "incorrect"}},
      BusinessRule{BusinessErrorKind::invalidInviteCode, {"cannot invite yourself", "不能邀请自己", "invite yourself"}},
      BusinessRule{BusinessErrorKind::insufficientBalance,
                   {"insufficient", "余额不足", "推广佣金余额不足", "balance is not enough"}},
      BusinessRule{BusinessErrorKind::withdrawMethodNotSupported,
                   {"unsupported withdrawal method", "不支持的提现方式"}},
      BusinessRule{BusinessErrorKind::withdrawClosed, {"unsupported withdraw", "不支持提现"}},
      BusinessRule{BusinessErrorKind::withdrawAmountBelowMinimum, {"minimum withdrawal commission", "最少提现佣金"}},
      BusinessRule{BusinessErrorKind::pendingOrderConflict,
                   {"unpaid or pending order", "未付款或开通中的订单", "请稍后再试或将其取消"}},
      BusinessRule{BusinessErrorKind::couponFailed, {"coupon failed", "优惠券使用失败"}},
      BusinessRule{BusinessErrorKind::paymentMethodUnavailable, {"payment method is not available", "支付方式不可用"}},
      BusinessRule{BusinessErrorKind::orderNotFoundOrPaid,
                   {"order does not exist or has been paid", "订单不存在或已支付"}},
      BusinessRule{BusinessErrorKind::cancelOnlyPendingOrders, {"cancel pending orders", "只可以取消待支付订单"}},
      BusinessRule{BusinessErrorKind::planNotFound, {"subscription plan does not exist", "订阅计划不存在"}},
      BusinessRule{BusinessErrorKind::freeOrderPaidFailed, {"支付失败"}},
      BusinessRule{BusinessErrorKind::inviteCodeGenLimitReached,
                   {"maximum number of creations", "已达到创建数量上限", "已达上限"}},
  };
  return kRules;
}

BusinessErrorKind businessKind(const std::string& message, int status, const std::string& operation) {
  const std::string text = lowered(message);
  const bool emailCodeOperation = containsAny(operation, {"sendemail", "email_verify"});
  for (const BusinessRule& rule : businessRules()) {
    if (rule.onlyForEmailCodeOperations && !emailCodeOperation) continue;
    const bool both = !rule.both.first.empty() && contains(text, rule.both.first) && contains(text, rule.both.second);
    if (both || containsAny(text, rule.any)) return rule.kind;
  }
  return status == 422 ? BusinessErrorKind::validationFailed : BusinessErrorKind::generic;
}

}  // namespace

std::string toString(NetworkErrorKind kind) {
  static constexpr std::string_view kNames[] = {"timeout", "cancelled", "unknownHost", "connectionFailed", "unknown"};
  static_assert(std::size(kNames) == static_cast<std::size_t>(NetworkErrorKind::unknown) + 1);
  return enumText("NetworkErrorKind", kNames[static_cast<std::size_t>(kind)]);
}

std::string toString(RateLimitKind kind) {
  static constexpr std::string_view kNames[] = {"login", "register", "forgotPassword", "generic"};
  static_assert(std::size(kNames) == static_cast<std::size_t>(RateLimitKind::generic) + 1);
  return enumText("RateLimitKind", kNames[static_cast<std::size_t>(kind)]);
}

std::string toString(BusinessErrorKind kind) {
  static constexpr std::string_view kNames[] = {
      "banned",          "emailVerifyCodeRateLimit",   "wrongPlanPeriod",        "emailAlreadyExists",
      "inviteCodeRequired", "emailVerifyCodeEmpty",    "invalidEmailCode",       "invalidInviteCode",
      "insufficientBalance", "withdrawMethodNotSupported", "withdrawClosed",     "withdrawAmountBelowMinimum",
      "pendingOrderConflict", "couponFailed",          "paymentMethodUnavailable", "orderNotFoundOrPaid",
      "cancelOnlyPendingOrders", "planNotFound",       "freeOrderPaidFailed",    "inviteCodeGenLimitReached",
      "validationFailed", "generic"};
  static_assert(std::size(kNames) == static_cast<std::size_t>(BusinessErrorKind::generic) + 1);
  return enumText("BusinessErrorKind", kNames[static_cast<std::size_t>(kind)]);
}

UnexpectedError UnexpectedError::from(const std::exception_ptr& error, std::string operation) {
  return UnexpectedError{.message = describeError(error), .operation = std::move(operation)};
}

UnexpectedError UnexpectedError::from(const std::exception& error, std::string operation) {
  return UnexpectedError{.message = describeError(error), .operation = std::move(operation)};
}

const std::string& sdkErrorMessage(const SdkError& error) {
  return std::visit([](const auto& kind) -> const std::string& { return kind.message; }, error);
}

SdkError mapToSdkError(const XBoardException& exception, std::string_view operation) {
  const std::string& message = exception.message();
  const std::optional<int>& status = exception.statusCode();
  if (dynamic_cast<const AuthException*>(&exception)) return UnauthorizedError{message};
  if (dynamic_cast<const EndpointException*>(&exception)) return ServerError{message, status.value_or(0)};
  if (dynamic_cast<const RequestNotDispatchedException*>(&exception)) {
    return NetworkError{message, NetworkErrorKind::cancelled};
  }
  if (dynamic_cast<const NetworkException*>(&exception)) {
    if (status && *status >= 500 && *status <= 599) return ServerError{message, *status};
    return NetworkError{message, networkKind(message)};
  }
  const std::string loweredOperation = lowered(operation);
  if (const auto* api = dynamic_cast<const ApiException*>(&exception)) {
    const int apiStatus = status.value_or(400);
    if (apiStatus == 429) {
      const RateLimitKind kind = rateLimitKind(loweredOperation);
      return RateLimitError{message, retryAfterMinutes(message, kind), kind};
    }
    return BusinessError{message, businessKind(message, apiStatus, loweredOperation), api->errors()};
  }
  return UnexpectedError{message, std::string(operation)};
}

}  // namespace korvel::panelkit
