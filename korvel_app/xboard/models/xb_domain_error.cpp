#include "korvel_app/xboard/models/xb_domain_error.h"

#include <QRegularExpression>
#include <QString>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace korvel::xboard {

namespace {

using panelkit::BusinessErrorKind;

bool containsAny(const std::string& text, std::initializer_list<std::string_view> pieces) {
  for (std::string_view piece : pieces) {
    if (text.find(piece) != std::string::npos) return true;
  }
  return false;
}

// The panel's own wording, put in the application's words where it is a known validation.
std::string detailText(const std::string& message) {
  const std::string lower = QString::fromStdString(message).toLower().toStdString();
  const auto has = [&](std::string_view piece) { return lower.find(piece) != std::string::npos; };
  if (has("password") && containsAny(lower, {"at least", "minimum", "8"})) return "密码至少需要 8 位";
  if (has("password") && has("confirm")) return "两次输入的密码不一致";
  if (has("password") && containsAny(lower, {"incorrect", "wrong", "not match"})) return "邮箱或密码错误";
  if (has("email") && containsAny(lower, {"valid", "format", "invalid"})) return "邮箱格式不正确";
  if (has("email") && containsAny(lower, {"already", "taken", "exists"})) return "邮箱已被使用，请直接登录";
  if (has("email") && has("required")) return "请填写邮箱";
  if ((has("code") || has("verification")) && containsAny(lower, {"invalid", "incorrect", "expired"})) {
    return "验证码错误或已过期";
  }
  if (has("code") && has("required")) return "请输入验证码";
  if (lower != "the given data was invalid." && !has("validation")) return message;
  return "请检查输入项";
}

std::string businessText(BusinessErrorKind kind) {
  switch (kind) {
    case BusinessErrorKind::banned: return "账号已被封禁，请联系客服";
    case BusinessErrorKind::emailVerifyCodeRateLimit: return "请稍后再试";
    case BusinessErrorKind::wrongPlanPeriod: return "套餐周期不可用，请重新选择";
    case BusinessErrorKind::invalidEmailCode: return "验证码错误或已过期";
    case BusinessErrorKind::invalidInviteCode: return "邀请码无效";
    case BusinessErrorKind::inviteCodeRequired: return "请填写邀请码";
    case BusinessErrorKind::emailAlreadyExists: return "邮箱已被使用，请直接登录";
    case BusinessErrorKind::emailVerifyCodeEmpty: return "请输入验证码";
    case BusinessErrorKind::insufficientBalance: return "余额不足";
    case BusinessErrorKind::pendingOrderConflict: return "您有未支付订单，是否查看？";
    case BusinessErrorKind::couponFailed: return "优惠券应用失败";
    case BusinessErrorKind::paymentMethodUnavailable: return "支付方式暂不可用";
    case BusinessErrorKind::orderNotFoundOrPaid: return "订单状态已变更";
    case BusinessErrorKind::cancelOnlyPendingOrders: return "该订单不可取消";
    case BusinessErrorKind::planNotFound: return "套餐不存在";
    case BusinessErrorKind::inviteCodeGenLimitReached: return "邀请码已达上限";
    case BusinessErrorKind::withdrawAmountBelowMinimum: return "提现金额低于最低门槛";
    case BusinessErrorKind::withdrawMethodNotSupported: return "提现方式不支持";
    case BusinessErrorKind::withdrawClosed: return "提现功能已关闭";
    case BusinessErrorKind::freeOrderPaidFailed: return "支付失败，请重试";
    case BusinessErrorKind::validationFailed: return "请检查输入项";
    case BusinessErrorKind::generic: return "操作失败，请稍后重试";
  }
  return "操作失败，请稍后重试";
}

bool looksLikeHtmlPage(const std::string& message) {
  static const QRegularExpression page(QStringLiteral(R"(<(?:!doctype\s+html|html|head|body)\b)"),
                                       QRegularExpression::CaseInsensitiveOption);
  return page.match(QString::fromStdString(message)).hasMatch();
}

}  // namespace

XbDomainError::XbDomainError(XbErrorKind kind, std::string message)
    : std::runtime_error(message), _kind(kind), _message(std::move(message)) {}

std::string XbDomainError::userMessage(std::string_view fallback) const {
  const std::string message = QString::fromStdString(_message).trimmed().toStdString();
  if (_kind != XbErrorKind::rateLimit && _kind != XbErrorKind::unauthorized && looksLikeHtmlPage(message)) {
    return "服务暂时不可用，请稍后重试。如问题持续，请向客服反馈此问题。";
  }
  switch (_kind) {
    case XbErrorKind::unconfirmed: return _message;
    case XbErrorKind::unexpected: return message.empty() ? std::string(fallback) : detailText(message);
    case XbErrorKind::security: return "安全连接失败";
    case XbErrorKind::server: return message.empty() ? "服务异常，请稍后重试" : detailText(message);
    case XbErrorKind::network: return "网络异常，请检查网络后重试";
    case XbErrorKind::business: {
      const BusinessErrorKind kind = static_cast<const XbBusiness&>(*this).businessKind();
      const bool ownWords = kind == BusinessErrorKind::generic || kind == BusinessErrorKind::validationFailed;
      return ownWords && !message.empty() ? detailText(message) : businessText(kind);
    }
    case XbErrorKind::rateLimit: {
      const auto& minutes = static_cast<const XbRateLimit&>(*this).retryAfterMinutes();
      return minutes ? "请求过于频繁，请 " + std::to_string(*minutes) + " 分钟后重试" : "请求过于频繁，请稍后重试";
    }
    case XbErrorKind::unauthorized: return "登录已过期，请重新登录";
  }
  return std::string(fallback);
}

std::shared_ptr<const XbDomainError> sessionEndedError() {
  static const auto error =
      std::make_shared<const XbNetwork>(std::string(kSessionEndedMessage), panelkit::NetworkErrorKind::cancelled);
  return error;
}

bool isSessionEnded(const XbDomainError& error) {
  return error.kind() == XbErrorKind::network &&
         static_cast<const XbNetwork&>(error).networkKind() == panelkit::NetworkErrorKind::cancelled &&
         error.message() == kSessionEndedMessage;
}

std::shared_ptr<const XbDomainError> toDomainError(const panelkit::SdkError& error) {
  return std::visit(
      [](const auto& e) -> std::shared_ptr<const XbDomainError> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, panelkit::UnexpectedError>) {
          return std::make_shared<const XbUnexpected>(e.message, e.operation);
        } else if constexpr (std::is_same_v<E, panelkit::SecurityError>) {
          return std::make_shared<const XbSecurity>(e.message);
        } else if constexpr (std::is_same_v<E, panelkit::ServerError>) {
          return std::make_shared<const XbServer>(e.message, e.statusCode);
        } else if constexpr (std::is_same_v<E, panelkit::NetworkError>) {
          return std::make_shared<const XbNetwork>(e.message, e.kind);
        } else if constexpr (std::is_same_v<E, panelkit::RateLimitError>) {
          return std::make_shared<const XbRateLimit>(e.message, e.retryAfterMinutes);
        } else if constexpr (std::is_same_v<E, panelkit::BusinessError>) {
          return std::make_shared<const XbBusiness>(e.message, e.kind, e.details);
        } else {
          return std::make_shared<const XbUnauthorized>(e.message);
        }
      },
      error);
}

void rethrowDomainError(const XbDomainError& error) {
  // Each class carries its own kind.
  switch (error.kind()) {
    case XbErrorKind::unconfirmed:
      throw static_cast<const XbUnconfirmed&>(error);
    case XbErrorKind::unexpected:
      throw static_cast<const XbUnexpected&>(error);
    case XbErrorKind::security:
      throw static_cast<const XbSecurity&>(error);
    case XbErrorKind::server:
      throw static_cast<const XbServer&>(error);
    case XbErrorKind::network:
      throw static_cast<const XbNetwork&>(error);
    case XbErrorKind::business:
      throw static_cast<const XbBusiness&>(error);
    case XbErrorKind::rateLimit:
      throw static_cast<const XbRateLimit&>(error);
    case XbErrorKind::unauthorized:
      throw static_cast<const XbUnauthorized&>(error);
  }
  throw XbUnexpected(error.message(), "");
}

}  // namespace korvel::xboard
