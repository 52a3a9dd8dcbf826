#include "panelkit/src/core/http/business_rejection.h"

#include <QString>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <span>
#include <vector>

namespace korvel::panelkit {
namespace {

struct Route {
  std::string_view route;
  std::vector<std::string_view> messages;
};

// The coupon texts are refused alike by the coupon check and by an order save that carries one.
#define KORVEL_COUPON_MESSAGES                                                                                       \
  "Invalid coupon", "This coupon is no longer available", "This coupon has not yet started",                       \
      "This coupon has expired", "The coupon code cannot be used for this subscription",                            \
      "The coupon code cannot be used for this period",                                                             \
      "The coupon can only be used :limit_use_with_user per person", "Coupon cannot be empty"

const std::vector<Route>& knownRejections() {
  static const std::vector<Route> routes = {
      {"POST /api/v1/passport/auth/login", {"Incorrect email or password", "Your account has been suspended"}},
      {"POST /api/v1/passport/auth/register",
       {"Gmail alias is not supported", "You must use the invitation code to register",
        "Email verification code cannot be empty", "Registration has closed", "Email suffix is not in the Whitelist",
        "Email already exists", "Incorrect email verification code", "Invalid invitation code",
        "Invalid code is incorrect"}},
      {"POST /api/v1/passport/auth/forget",
       {"Incorrect email verification code", "This email is not registered in the system"}},
      {"POST /api/v1/passport/comm/sendEmailVerify",
       {"Email suffix is not in whitelist", "Email verification code has been sent, please request again later",
        "Invalid code is incorrect"}},
      {"POST /api/v1/user/coupon/check", {KORVEL_COUPON_MESSAGES}},
      {"POST /api/v1/user/order/save",
       {"Subscription plan does not exist", "This payment period cannot be purchased, please choose another period",
        "Current product is sold out",
        "Subscription has expired or no active subscription, unable to purchase Data Reset Package",
        "This subscription has been sold out, please choose another subscription",
        "This subscription cannot be renewed, please change to another subscription",
        "This subscription has expired, please change to another subscription", KORVEL_COUPON_MESSAGES,
        "You have an unpaid or pending order, please try again later or cancel it", "Insufficient balance"}},
      // From here on the rows are the messages whose business kinds the error mapping names.
      {"POST /api/v1/user/order/checkout",
       {"Order does not exist or has been paid", "Payment method is not available", "Coupon failed",
        "Insufficient balance"}},
      {"POST /api/v1/user/order/cancel", {"You can only cancel pending orders", "Order does not exist"}},
      {"POST /api/v1/user/invite/save", {"The maximum number of creations has been reached"}},
      {"POST /api/v1/user/transfer", {"Insufficient commission balance"}},
      {"POST /api/v1/user/ticket/withdraw", {"Unsupported withdrawal method", "Unsupported withdraw"}},
  };
  return routes;
}
#undef KORVEL_COUPON_MESSAGES

// Canonical text → its variants after itself: Simplified Chinese, Traditional Chinese, Russian.
const std::vector<std::pair<std::string_view, std::vector<std::string_view>>>& variantTable() {
  static const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> rows = {
      {"Gmail alias is not supported",
       {"不支持 Gmail 别名邮箱", "不支持 Gmail 別名郵箱", "Псевдоним Gmail не поддерживается"}},
      {"You must use the invitation code to register",
       {"必须使用邀请码才可以注册", "必須使用邀請碼才可以註冊", "Для регистрации необходимо использовать код приглашения"}},
      {"Email verification code cannot be empty",
       {"邮箱验证码不能为空", "郵箱驗證碼不能為空", "Код подтверждения эл. почты не может быть пустым"}},
      {"Incorrect email or password", {"邮箱或密码错误", "郵箱或密碼錯誤", "Неверная эл. почта или пароль"}},
      {"Your account has been suspended", {"该账户已被停止使用", "該賬戶已被停止使用", "Ваш аккаунт приостановлен"}},
      {"Registration has closed", {"本站已关闭注册", "本站已關閉註冊", "Регистрация закрыта"}},
      {"Email suffix is not in the Whitelist",
       {"邮箱后缀不处于白名单中", "郵箱後綴不處於白名單中", "Суффикс эл. почты не в белом списке"}},
      {"Email already exists", {"邮箱已在系统中存在", "郵箱已在系統中存在", "Эл. почта уже существует"}},
      {"Incorrect email verification code",
       {"邮箱验证码有误", "郵箱驗證碼有誤", "Неверный код подтверждения эл. почты"}},
      {"Invalid invitation code", {"邀请码无效", "邀請碼無效", "Недействительный код приглашения"}},
      {"Invalid code is incorrect", {"验证码有误", "驗證碼有誤"}},
      {"Email suffix is not in whitelist",
       {"邮箱后缀不处于白名单中", "郵箱後綴不處於白名單中", "Суффикс эл. почты не в белом списке"}},
      {"This email is not registered in the system",
       {"该邮箱未在系统中注册", "該郵箱未在系統中註冊", "Эта эл. почта не зарегистрирована в системе"}},
      {"Email verification code has been sent, please request again later",
       {"验证码已发送，请过一会儿再请求", "驗證碼已發送，請過一會兒再請求",
        "Код подтверждения уже отправлен, запросите его позже"}},
      {"There are too many password errors, please try again after :minute minutes.",
       {"密码错误次数过多，请 :minute 分钟后再试", "密碼錯誤次數過多，請 :minute 分鐘後再試"}},
      {"Insufficient balance", {"余额不足", "餘額不足"}},
      {"Order does not exist or has been paid", {"订单不存在或已支付", "訂單不存在或已支付"}},
      {"Payment method is not available", {"支付方式不可用"}},
      {"You have an unpaid or pending order, please try again later or cancel it",
       {"您有未付款或开通中的订单，请稍后再试或将其取消", "您有未付款或開通中的訂單，請稍後再試或將其取消"}},
      {"Subscription plan does not exist", {"订阅计划不存在", "訂閱計劃不存在"}},
      {"Current product is sold out", {"当前商品已售罄", "當前商品已售罄"}},
      {"Subscription has expired or no active subscription, unable to purchase Data Reset Package",
       {"订阅已过期或无有效订阅，无法购买重置包", "訂閱已過期或無有效訂閱，無法購買重置包"}},
      {"This subscription has been sold out, please choose another subscription",
       {"该订阅已售罄，请更换其它订阅", "該訂閱已售罄，請更換其它訂閱"}},
      {"This subscription cannot be renewed, please change to another subscription",
       {"该订阅无法续费，请更换其它订阅", "該訂閱無法續費，請更換其它訂閱"}},
      {"This subscription has expired, please change to another subscription",
       {"该订阅已过期，请更换其它订阅", "該訂閱已過期，請更換其它訂閱"}},
      {"Invalid coupon", {"优惠券无效", "優惠券無效"}},
      {"This coupon is no longer available", {"该优惠券已不可用", "該優惠券已不可用"}},
      {"The coupon can only be used :limit_use_with_user per person",
       {"该优惠券每人只能使用 :limit_use_with_user 次", "該優惠券每人只能使用 :limit_use_with_user 次"}},
      {"This coupon has expired", {"优惠券已过期", "優惠券已過期"}},
      {"This coupon has not yet started", {"优惠券还未到可用时间", "優惠券還未到可用時間"}},
      {"The coupon code cannot be used for this subscription", {"该订阅无法使用此优惠码", "該訂閱無法使用此優惠碼"}},
      {"The coupon code cannot be used for this period", {"此优惠券无法用于该付款周期", "此優惠券無法用於該付款週期"}},
      {"Coupon cannot be empty", {"优惠券不能为空", "優惠券不能為空"}},
      {"This payment period cannot be purchased, please choose another period",
       {"该订阅周期无法进行购买，请选择其它周期", "該訂閱週期無法進行購買，請選擇其它週期"}},
      {"You can only cancel pending orders", {"只可以取消待支付订单", "只可以取消待支付訂單"}},
      {"Order does not exist", {"订单不存在", "訂單不存在"}},
      {"Wrong plan period", {"套餐周期参数有误", "套餐週期參數有誤"}},
      {"Coupon failed", {"优惠券使用失败", "優惠券使用失敗"}},
      {"Insufficient commission balance", {"推广佣金余额不足", "推廣佣金餘額不足"}},
      {"The maximum number of creations has been reached", {"已达到创建数量上限", "已達到創建數量上限"}},
      {"Unsupported withdrawal method", {"不支持的提现方式", "不支持的提現方式"}},
      {"Unsupported withdraw", {"不支持提现", "不支持提現"}},
  };
  return rows;
}

constexpr std::array<std::string_view, 5> kAuthenticationMessages = {"未登录或登陆已过期", "未登录或登录已过期",
                                                                     "Unauthenticated.", "Unauthenticated",
                                                                     "Token expired"};

constexpr std::array<std::string_view, 5> kRateLimitMessages = {
    "There are too many password errors, please try again after :minute minutes.",
    "Register frequently, please try again after :minute minute", "Reset failed, Please try again later",
    "Too Many Attempts.", "Too Many Requests"};

constexpr std::array<std::string_view, 6> kFaultDumpKeys = {"exception", "trace", "stack", "stacktrace", "file", "line"};

std::string_view trimmed(std::string_view text) {
  const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// `message` against `pattern`, where each placeholder stands for one to six decimal digits.
bool matchesWithPlaceholders(std::string_view message, std::string_view pattern) {
  static constexpr std::array<std::string_view, 2> kPlaceholders = {":limit_use_with_user", ":minute"};
  if (pattern.empty()) return message.empty();
  for (std::string_view placeholder : kPlaceholders) {
    if (pattern.substr(0, placeholder.size()) != placeholder) continue;
    const std::string_view rest = pattern.substr(placeholder.size());
    for (std::size_t digits = 1; digits <= 6 && digits <= message.size(); ++digits) {
      if (!std::isdigit(static_cast<unsigned char>(message[digits - 1]))) break;
      if (matchesWithPlaceholders(message.substr(digits), rest)) return true;
    }
    return false;
  }
  return !message.empty() && message.front() == pattern.front() &&
         matchesWithPlaceholders(message.substr(1), pattern.substr(1));
}

bool hasPlaceholder(std::string_view text) {
  return text.find(":minute") != std::string_view::npos || text.find(":limit_use_with_user") != std::string_view::npos;
}

bool matchesAny(std::string_view message, std::span<const std::string_view> canonical) {
  return std::any_of(canonical.begin(), canonical.end(),
                     [message](std::string_view text) { return matchesPanelMessage(message, text); });
}

std::optional<long long> integerOf(const Json& value) {
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && end == text.data() + text.size() && !text.empty()) return number;
  }
  return std::nullopt;
}

bool absentOrNull(const Json& map, const char* key) {
  const auto it = map.find(key);
  return it == map.end() || it->is_null();
}

bool isValidationErrorMap(const Json& body) {
  const auto errors = body.find("errors");
  if (errors == body.end() || !errors->is_object() || errors->empty()) return false;
  return std::all_of(errors->begin(), errors->end(), [](const Json& list) {
    return list.is_array() && !list.empty() && std::all_of(list.begin(), list.end(), [](const Json& item) {
             return item.is_string() && !item.get_ref<const std::string&>().empty();
           });
  });
}

}  // namespace

bool matchesPanelMessage(std::string_view message, std::string_view canonical) {
  message = trimmed(message);
  std::vector<std::string_view> variants{canonical};
  for (const auto& [text, forms] : variantTable()) {
    if (text != canonical) continue;
    variants.insert(variants.end(), forms.begin(), forms.end());
    break;
  }
  for (std::string_view variant : variants) {
    if (message == variant) return true;
    if (hasPlaceholder(variant) && matchesWithPlaceholders(message, variant)) return true;
  }
  return false;
}

bool isKnownRejection(std::string_view route, std::string_view message) {
  const auto& routes = knownRejections();
  const auto known = std::find_if(routes.begin(), routes.end(), [&](const Route& r) { return r.route == route; });
  return known != routes.end() && matchesAny(message, known->messages);
}

std::optional<std::string> classifyBusinessRejection(const Json& body, std::string_view method, std::string_view path,
                                                     int status) {
  if (!body.is_object()) return std::nullopt;
  if (const auto code = body.find("code"); code != body.end()) {
    if (const auto number = integerOf(*code);
        number && ((*number >= 500 && *number <= 599) || (*number >= 500000 && *number <= 599999))) {
      return std::nullopt;
    }
  }
  for (std::string_view key : kFaultDumpKeys)
    if (body.contains(key)) return std::nullopt;
  const auto messageValue = body.find("message");
  if (messageValue == body.end() || !messageValue->is_string()) return std::nullopt;
  const std::string& message = messageValue->get_ref<const std::string&>();
  if (trimmed(message).empty()) return std::nullopt;
  if (const auto it = body.find("status"); it != body.end() && *it != "fail") return std::nullopt;
  if (const auto it = body.find("success"); it != body.end() && *it != false) return std::nullopt;
  if (!absentOrNull(body, "error") || !absentOrNull(body, "data")) return std::nullopt;

  const QUrl uri(QString::fromUtf8(path.data(), qsizetype(path.size())));
  if (!uri.isValid()) return std::nullopt;
  std::string upperMethod(method);
  std::transform(upperMethod.begin(), upperMethod.end(), upperMethod.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });
  const std::string uriPath = uri.path().toStdString();
  const std::string route = upperMethod + " " + uriPath;

  if ((status == 401 || status == 403) && uriPath.starts_with("/api/v1/user/") &&
      (upperMethod == "GET" || upperMethod == "POST" || upperMethod == "PUT" || upperMethod == "DELETE") &&
      matchesAny(message, kAuthenticationMessages)) {
    return "authentication";
  }
  const auto& routes = knownRejections();
  const auto known = std::find_if(routes.begin(), routes.end(), [&](const Route& r) { return r.route == route; });
  if (known == routes.end()) return std::nullopt;
  if (status == 429 && matchesAny(message, kRateLimitMessages)) return "rate_limit";
  if (status == 422 && isValidationErrorMap(body)) return "validation";
  if ((status == 400 || status == 422) && matchesAny(message, known->messages)) return "business_rule";
  return std::nullopt;
}

}  // namespace korvel::panelkit
