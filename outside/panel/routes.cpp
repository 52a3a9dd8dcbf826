#include "outside/panel/routes.h"

#include <QJsonArray>
#include <QRegularExpression>

#include "outside/panel/chat.h"
#include "outside/panel/ip_info.h"
#include "outside/panel/money.h"
#include "outside/panel/shop.h"

namespace korvel::outside::panel {

namespace {

// The field errors of a request body, worded as the panel words them.
class BodyCheck {
 public:
  explicit BodyCheck(const QJsonObject& body) : _body(body) {}

  QString email() {
    const QString email = _text("email");
    static const QRegularExpression shape(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (!email.isNull() && !shape.match(email).hasMatch()) _add("email", "The email must be a valid email address.");
    return email;
  }
  QString password(bool checkLength) {
    const QString password = _text("password");
    if (checkLength && !password.isNull() && password.size() < 8) {
      _add("password", "The password must be at least 8 characters.");
    }
    return password;
  }
  // An optional text: empty when absent.
  QString optional(const char* key) const { return _body.value(QLatin1String(key)).toString(); }
  QString required(const char* key) { return _text(key); }

  bool failed() const { return !_errors.isEmpty(); }
  const QJsonObject& errors() const { return _errors; }

 private:
  QString _text(const char* key) {
    const QJsonValue value = _body.value(QLatin1String(key));
    if (value.isString() && !value.toString().isEmpty()) return value.toString();
    const QString field = QString::fromLatin1(key).replace(QLatin1Char('_'), QLatin1Char(' '));
    const bool missing = value.isUndefined() || value.isNull() || value.isString();
    _add(key, missing ? QStringLiteral("The %1 field is required.").arg(field)
                      : QStringLiteral("The %1 must be a string.").arg(field));
    return {};
  }
  void _add(const char* key, const QString& message) {
    if (!_errors.contains(QLatin1String(key))) _errors.insert(QLatin1String(key), QJsonArray{message});
  }

  const QJsonObject& _body;
  QJsonObject _errors;
};

QJsonObject sessionData(const QString& token) {
  // The client sends back auth_data as its bearer token, or token when auth_data is absent.
  return {{"token", token}, {"auth_data", token}};
}

QJsonValue seconds(const std::optional<qint64>& value) { return value ? QJsonValue(*value) : QJsonValue(); }

// The plan of the account's last completed order, or null.
QJsonValue planOf(const Account& account, const PanelState& state) {
  const auto plan = state.shop.activePlan(account.email);
  return plan ? QJsonValue(*plan) : QJsonValue();
}

// The catalogue's record of the account's plan, as the subscription carries it; null without one.
QJsonValue planRecordOf(const Account& account, const PanelState& state) {
  const auto id = state.shop.activePlan(account.email);
  const auto plan = id ? state.shop.plan(*id) : std::nullopt;
  return plan ? QJsonValue(*plan) : QJsonValue();
}

Answer login(const PanelRequest& request, PanelState& state) {
  BodyCheck check(request.body);
  const QString email = check.email();
  const QString password = check.password(false);
  if (check.failed()) return state.envelope.invalid(check.errors());
  if (!state.accounts.checkPassword(email, password)) {
    return state.envelope.refused(400, QStringLiteral("Incorrect email or password"));
  }
  return state.envelope.ok(sessionData(state.accounts.openSession(email)));
}

Answer registerAccount(const PanelRequest& request, PanelState& state) {
  BodyCheck check(request.body);
  const QString email = check.email();
  const QString password = check.password(true);
  if (check.failed()) return state.envelope.invalid(check.errors());
  const QString code = check.optional("email_code");
  if (state.settings.emailVerify) {
    if (code.isEmpty()) return state.envelope.refused(400, QStringLiteral("Email verification code cannot be empty"));
    if (!state.accounts.codeMatches(email, code)) {
      return state.envelope.refused(400, QStringLiteral("Incorrect email verification code"));
    }
  }
  if (state.accounts.find(email)) return state.envelope.refused(400, QStringLiteral("Email already exists"));
  if (state.settings.emailVerify) state.accounts.useCode(email);
  state.accounts.create(email, password);
  state.log(QStringLiteral("[panel] registered ") + email);
  return state.envelope.ok(sessionData(state.accounts.openSession(email)));
}

Answer forgetPassword(const PanelRequest& request, PanelState& state) {
  BodyCheck check(request.body);
  const QString email = check.email();
  const QString password = check.password(true);
  const QString code = check.required("email_code");
  if (check.failed()) return state.envelope.invalid(check.errors());
  if (!state.accounts.find(email)) {
    return state.envelope.refused(400, QStringLiteral("This email is not registered in the system"));
  }
  if (!state.accounts.codeMatches(email, code)) {
    return state.envelope.refused(400, QStringLiteral("Incorrect email verification code"));
  }
  state.accounts.useCode(email);
  state.accounts.setPassword(email, password);
  state.log(QStringLiteral("[panel] password reset for ") + email);
  return state.envelope.ok(true);
}

Answer sendEmailCode(const PanelRequest& request, PanelState& state) {
  BodyCheck check(request.body);
  const QString email = check.email();
  if (check.failed()) return state.envelope.invalid(check.errors());
  // Written to the log instead of being mailed.
  state.log(QStringLiteral("[panel] e-mail code for %1: %2").arg(email, state.accounts.issueCode(email)));
  return state.envelope.ok(true);
}

QJsonValue optionalValue(const std::optional<qint64>& value) { return value ? QJsonValue(*value) : QJsonValue(); }

Answer userInfo(const PanelRequest& request, PanelState& state) {
  const Account& account = *request.account;
  const Allowance allowance = state.shop.allowance(account.email);
  const Purse& purse = state.money.purse(account.email);
  return state.envelope.ok(QJsonObject{
      {"email", account.email},
      {"transfer_enable", allowance.transferEnable},
      {"last_login_at", seconds(account.lastLoginAt)},
      {"created_at", account.createdAt},
      {"banned", 0},
      {"remind_expire", 1},
      {"remind_traffic", 1},
      {"expired_at", optionalValue(allowance.expiredAt)},
      {"balance", purse.balance},
      {"commission_balance", purse.commissionBalance},
      {"plan_id", planOf(account, state)},
      {"discount", QJsonValue()},
      {"commission_rate", QJsonValue()},
      {"telegram_id", QJsonValue()},
      {"uuid", account.uuid},
      {"avatar_url", ""},
  });
}

// The allowance and the dates are what a test set (Shop::setAllowance), else empty: nothing is
// really provisioned, even for a bought plan. A plan change a test scheduled follows the answer.
Answer subscription(const PanelRequest& request, PanelState& state) {
  const Account& account = *request.account;
  QUrl url = state.baseUrl;
  url.setPath(QStringLiteral("/api/v1/client/subscribe/") + account.subscribeToken);
  const Allowance allowance = state.shop.allowance(account.email);
  Answer answer = state.envelope.ok(QJsonObject{
      {"plan_id", planOf(account, state)},
      {"token", account.subscribeToken},
      {"expired_at", optionalValue(allowance.expiredAt)},
      {"u", allowance.upload},
      {"d", allowance.download},
      {"transfer_enable", allowance.transferEnable},
      {"email", account.email},
      {"uuid", account.uuid},
      {"device_limit", QJsonValue()},
      {"speed_limit", QJsonValue()},
      {"next_reset_at", QJsonValue()},
      {"plan", planRecordOf(account, state)},
      {"subscribe_url", url.toString()},
      {"reset_day", allowance.resetDay ? QJsonValue(*allowance.resetDay) : QJsonValue()},
  });
  state.shop.noteSubscriptionRead(account.email);
  return answer;
}

Answer guestConfig(const PanelRequest&, PanelState& state) {
  return state.envelope.ok(QJsonObject{
      {"tos_url", QJsonValue()},
      {"is_email_verify", state.settings.emailVerify ? 1 : 0},
      {"is_invite_force", 0},
      // 0 is the panel's way of saying that any address may register.
      {"email_whitelist_suffix", state.settings.emailSuffixes.isEmpty()
                                     ? QJsonValue(0)
                                     : QJsonValue(QJsonArray::fromStringList(state.settings.emailSuffixes))},
      {"is_captcha", 0},
      {"captcha_type", ""},
      {"recaptcha_site_key", QJsonValue()},
      {"recaptcha_v3_site_key", QJsonValue()},
      {"recaptcha_v3_score_threshold", 0.5},
      {"turnstile_site_key", QJsonValue()},
      {"app_description", state.settings.appDescription},
      {"app_url", state.baseUrl.toString()},
      {"logo", QJsonValue()},
      {"is_recaptcha", 0},
  });
}

}  // namespace

Answer notLoggedIn(const Envelope& envelope) { return envelope.refused(403, QStringLiteral("未登录或登陆已过期")); }

std::optional<QByteArray> PanelRequest::header(const QByteArray& name) const {
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return std::nullopt;
}

const std::vector<Route>& panelRoutes() {
  static const std::vector<Route> routes = {
      {"POST", QStringLiteral("/api/v1/passport/auth/login"), false, login},
      {"POST", QStringLiteral("/api/v1/passport/auth/register"), false, registerAccount},
      {"POST", QStringLiteral("/api/v1/passport/auth/forget"), false, forgetPassword},
      {"POST", QStringLiteral("/api/v1/passport/comm/sendEmailVerify"), false, sendEmailCode},
      {"GET", QStringLiteral("/api/v1/user/info"), true, userInfo},
      {"GET", QStringLiteral("/api/v1/user/getSubscribe"), true, subscription},
      {"GET", QStringLiteral("/api/v1/guest/comm/config"), false, guestConfig},
      {"GET", QStringLiteral("/ip/1/"), false, ipInfoShape1},
      {"GET", QStringLiteral("/ip/2/"), false, ipInfoShape2},
      {"GET", QStringLiteral("/ip/3/json"), false, ipInfoShape3},
      {"GET", QStringLiteral("/ip/4/json"), false, ipInfoShape4},
      {"GET", QStringLiteral("/ip/5/json"), false, ipInfoShape5},
      {"GET", QStringLiteral("/ip/6/geoip"), false, ipInfoShape6},
      {"GET", QStringLiteral("/ip/7/json"), false, ipInfoShape7},
      {"GET", QStringLiteral("/l.js"), false, chatScript},
  };
  return routes;
}

}  // namespace korvel::outside::panel
