#include "korvel_app/xboard/shell/sheets/code_sheets.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/shell/sheets/sheet_form.h"
#include "korvel_app/xboard/widgets/xb_auth_parts.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_snack_bar.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::xboard {

namespace {

constexpr const char* kOffline = "未检测到网络连接，本次请求尚未发送。";
constexpr const char* kCodeUnconfirmed = "验证码发送结果尚未确认，请先检查邮箱。如问题持续，请向客服反馈此问题。";
constexpr const char* kSendFallback = "发送失败，请重试";
constexpr const char* kShortPassword = "密码至少需要 8 位";
constexpr const char* kUnconfirmed = "操作结果尚未确认，请先核对结果。如问题持续，请向客服反馈此问题。";
constexpr const char* kRegisteredSignInFailed = "注册成功，请手动登录";
constexpr const char* kResetDone = "密码已重置，请用新密码登录";
constexpr const char* kCodeSent = "验证码已发送，请查收邮箱";
constexpr int kMinPassword = 8;

QString sheetText(const char* utf8) { return QString::fromUtf8(utf8); }

std::shared_ptr<XboardService> readService(container::ProviderContainer* c) {
  try {
    return c ? c->read(xboardServiceProvider) : nullptr;
  } catch (...) {
    return nullptr;
  }
}

bool unreachableOrUnconfirmed(const XbDomainError& error) {
  return error.kind() == XbErrorKind::unconfirmed || error.kind() == XbErrorKind::server ||
         error.kind() == XbErrorKind::network;
}

// A write, holding the service until it answers, also when the sheet went away meanwhile.
template <class F>
QCoro::Task<XbResult<bool>> writeHeld(std::shared_ptr<XboardService> service, F call) {
  co_return co_await call(*service);
}

}  // namespace

XbCodeSheet::XbCodeSheet(Kind kind, XbAuthSheetEnv env, QWidget* opener, QWidget* parent)
    : XbAuthSheetBody(parent), _kind(kind), _env(env), _opener(opener), _guard([this] { refresh(); }),
      _cooldown([this] { refresh(); }, *env.clock) {
  const bool registration = kind == Kind::registration;
  _account = new brisel::TextField;
  _account->setDecoration(brisel::InputDecoration{.hintText = QStringLiteral("邮箱账号")});
  _account->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  _code = xbSheetField(QStringLiteral("邮箱验证码"));
  _code->editor()->setInputMethodHints(Qt::ImhDigitsOnly);
  _password = xbSheetPasswordField(registration ? QStringLiteral("设置密码") : QStringLiteral("设置新密码"));
  _eye = xbPasswordEye(_password, [this] {
    _obscure = !_obscure;
    refresh();
  });
  _hint = new AuthNetworkHint(_env.container);
  _hint->setContentsMargins(0, 0, 0, 12);
  _emailRow = new XbEmailAccountField({.field = _account, .onSuffixChanged = [this](QString suffix) {
                                         _selectedSuffix = suffix;
                                       }});
  _notLoaded = new XbEmailSuffixHint(QString::fromUtf8(XbEmailSuffixHint::kNotLoadedText));
  _listHint = new XbEmailSuffixHint(
      QString::fromUtf8(registration ? XbEmailSuffixHint::kFromServerText : XbEmailSuffixHint::kChooseText));
  _codeRow = new XbVerifyCodeField({.field = _code, .countdown = 0, .onSend = [this] { async::detach(_sendCode()); }});
  _action = new XbGradientAction({.height = 50, .inset = {}, .radius = 16});
  _links = new XbAuthLinks(registration ? QStringLiteral("已有账号？") : QStringLiteral("想起来了？"),
                           {{QStringLiteral("返回登录"), [this] {
                               if (!_guard.submitting()) switchAuthSheet(this, _opener, &showLoginSheet, _env);
                             }}});
  const QString app = QString::fromStdString(startup::XboardConfig::current().appName);
  _scaffold = new XbSheetScaffold(
      {.title = registration ? QStringLiteral("注册 ") + app : QStringLiteral("重置密码"),
       .subtitle = registration ? QStringLiteral("创建账号，开启加密保护") : QStringLiteral("通过注册邮箱验证身份并设置新密码"),
       .children = {_hint, _emailRow, _notLoaded, _listHint, xbFormGap(), _codeRow, xbFormGap(), _password,
                    xbFormGap(16), _action},
       .footer = _links});
  setScaffold(_scaffold);

  if (container::ProviderContainer* c = _env.container) {
    _listening += c->listen(emailSuffixesProvider, [this](const container::AsyncValue<List<std::string>>&) { suffixesChanged(); });
    _listening += c->listen(suffixLookupFailedProvider, [this](bool) { suffixesChanged(); });
    _listening += c->listen(bootstrapReadyProvider, [this](bool) { refresh(); });
  }
  suffixesChanged();
}

XbCodeSheet::~XbCodeSheet() {
  *_alive = false;
  _listening.cancel();
}

void XbCodeSheet::suffixesChanged() {
  QStringList suffixes;
  bool failed = false;
  if (container::ProviderContainer* c = _env.container) {
    const container::AsyncValue<List<std::string>> value = c->read(emailSuffixesProvider);
    if (const List<std::string>* list = value.valueOrNull())
      for (const std::string& suffix : *list) suffixes << QString::fromStdString(suffix);
    failed = value.hasError() || c->read(suffixLookupFailedProvider);
  }
  _lookupFailed = failed;
  if (suffixes != _suffixes) {
    _suffixes = suffixes;
    _emailRow->setSuffixes(_suffixes, _selectedSuffix);
  }
  refresh();
}

bool XbCodeSheet::ready() const { return _env.container && _env.container->read(bootstrapReadyProvider); }

void XbCodeSheet::refresh() {
  const bool submitting = _guard.submitting();
  const bool registration = _kind == Kind::registration;
  _scaffold->setError(_message);
  _hint->setVisible(_showNetworkHint && !submitting && _message);
  _notLoaded->setVisible(_lookupFailed);
  _listHint->setVisible(!_suffixes.isEmpty());
  _codeRow->setCountdown(_cooldown.cooldownSeconds());
  _password->setObscureText(_obscure);
  _eye->setIcon(brisel::glyphButtonIcon(_obscure ? glyphs::eyeOff() : glyphs::eye()));
  XbGradientAction::Props props = _action->props();
  props.label = !ready() ? QStringLiteral("准备中…") : registration ? QStringLiteral("注册") : QStringLiteral("重置密码");
  props.busyLabel = !submitting ? std::nullopt
                    : registration ? std::optional(QStringLiteral("正在注册…"))
                                   : std::optional(QStringLiteral("正在重置密码…"));
  props.onPressed = ready() && !submitting ? std::function<void()>([this] { async::detach(_submitForm()); })
                                           : std::function<void()>();
  _action->setProps(std::move(props));
  for (brisel::StyledButton* link : _links->buttons()) link->setEnabled(!submitting);
  fitFrame();
}

void XbCodeSheet::showMessage(const QString& message, bool networkHint) {
  _message = message;
  _showNetworkHint = networkHint;
  refresh();
}

bool XbCodeSheet::_guardOffline() {
  if (!_env.container || !_env.container->read(interfaceUnavailableProvider)) return false;
  _showNetworkHint = true;
  _message = sheetText(kOffline);
  refresh();
  return true;
}

void XbCodeSheet::setFailure(const XbDomainError& error, const char* fallback) {
  _showNetworkHint = unreachableOrUnconfirmed(error);
  _message = QString::fromStdString(error.userMessage(fallback));
  refresh();
}

QCoro::Task<void> XbCodeSheet::_sendCode() {
  if (_cooldown.cooldownSeconds() >= 1 || _guardOffline()) co_return;
  const std::optional<QString> address = composeEmailAddress(_account->text(), _suffixes, _selectedSuffix);
  if (!address) {
    _message = emailSuffixRuleText(_suffixes);
    refresh();
    co_return;
  }
  // The wait starts before the request, so a second press cannot send again meanwhile.
  _cooldown.startCooldown();
  const std::shared_ptr<XboardService> service = readService(_env.container);
  const std::shared_ptr<bool> alive = _alive;
  std::optional<XbResult<bool>> result;
  if (service) {
    auto sending = writeHeld(service, [email = address->toStdString()](XboardService& s) {
      return s.sendEmailVerifyCode(email);
    });
    result = co_await std::move(sending);
  } else
    result = XbFailure{std::make_shared<XbUnexpected>(std::string(), "sendEmailVerifyCode")};
  if (!*alive) co_return;
  if (result->isSuccess() && result->value()) {
    // An error of an earlier attempt no longer holds; the user learns where the code went.
    _message.reset();
    _showNetworkHint = false;
    refresh();
    showXbSnackBar(this, sheetText(kCodeSent), std::chrono::milliseconds(3000), *_env.clock);
    co_return;
  }
  const std::shared_ptr<const XbDomainError> error =
      result->isSuccess() ? std::make_shared<XbUnconfirmed>(kCodeUnconfirmed, "sendEmailVerifyCode")
                          : result->failure().error;
  const bool keepWaiting =
      error->kind() == XbErrorKind::unconfirmed || error->kind() == XbErrorKind::rateLimit ||
      (error->kind() == XbErrorKind::business &&
       static_cast<const XbBusiness&>(*error).businessKind() == panelkit::BusinessErrorKind::emailVerifyCodeRateLimit);
  if (!keepWaiting) _cooldown.cancelCooldown();
  setFailure(*error, kSendFallback);
}

QCoro::Task<void> XbCodeSheet::_submitForm() {
  if (_guardOffline()) co_return;
  const std::optional<QString> address = composeEmailAddress(_account->text(), _suffixes, _selectedSuffix);
  const QString code = _code->text().trimmed();
  const QString password = _password->text();
  if (!address) {
    _message = emailSuffixRuleText(_suffixes);
  } else if (code.isEmpty() || password.isEmpty()) {
    _message = _kind == Kind::registration ? QStringLiteral("请完整填写邮箱、验证码和密码")
                                           : QStringLiteral("请完整填写邮箱、验证码和新密码");
  } else if (password.size() < kMinPassword) {
    _message = sheetText(kShortPassword);
  } else {
    _message.reset();
    refresh();
    const std::shared_ptr<bool> alive = _alive;
    auto guarded = _guard.runGuarded([this, alive, email = address->toStdString(), code = code.toStdString(),
                                      password = password.toStdString()]() { return _send(alive, email, code, password); });
    co_await std::move(guarded);
    co_return;
  }
  refresh();
}

RegisterSheet::RegisterSheet(XbAuthSheetEnv env, QWidget* opener, QWidget* parent)
    : XbCodeSheet(Kind::registration, env, opener, parent) {}

QCoro::Task<void> RegisterSheet::_send(std::shared_ptr<bool> alive, std::string email, std::string code,
                                       std::string password) {
  const std::shared_ptr<AuthStateNotifier> notifier = _env.container->read(authStateProvider.notifier())->session();
  const int attempt = notifier->beginAttempt();
  co_await notifier->whenCleared();
  if (!*alive || !xbSheetIsCurrent(this)) {
    notifier->settleAttempt(attempt);
    co_return;
  }
  if (!notifier->isAttemptCurrent(attempt)) co_return;
  const std::shared_ptr<XboardService> service = readService(_env.container);
  std::optional<XbResult<bool>> registered;
  if (service) {
    auto registering = writeHeld(service, [email, password, code](XboardService& s) {
      return s.registerAccount(email, password, code);
    });
    registered = co_await std::move(registering);
  } else
    registered = XbFailure{std::make_shared<XbUnexpected>(std::string(), "register")};
  if (!*alive || !xbSheetIsCurrent(this)) {
    notifier->settleAttempt(attempt);
    co_return;
  }
  if (!notifier->isAttemptCurrent(attempt)) co_return;

  if (!registered->isSuccess()) {
    notifier->settleAttempt(attempt);
    setFailure(registered->error(), "注册失败，请重试");
    co_return;
  }
  if (!registered->value()) {
    notifier->settleAttempt(attempt);
    _message = sheetText(kUnconfirmed);
    refresh();
    co_return;
  }
  // Confirmed: the new account signs in at once, without the login sheet's time limit.
  auto signingIn = signInForAttempt(service, notifier, attempt, email, password);
  const XbResult<std::string> login = co_await std::move(signingIn);
  if (login.isSuccess()) {
    if (*alive && xbSheetIsCurrent(this)) closeXbSheet(this);
    co_return;
  }
  if (notifier->isAttemptCurrent(attempt)) notifier->settleAttempt(attempt);
  if (*alive && xbSheetIsCurrent(this)) {
    _message = sheetText(kRegisteredSignInFailed);
    refresh();
  }
}

ForgotPwdSheet::ForgotPwdSheet(XbAuthSheetEnv env, QWidget* opener, QWidget* parent)
    : XbCodeSheet(Kind::reset, env, opener, parent) {}

QCoro::Task<void> ForgotPwdSheet::_send(std::shared_ptr<bool> alive, std::string email, std::string code,
                                        std::string password) {
  // The reset touches neither the sign-in state nor the stored token.
  const std::shared_ptr<XboardService> service = readService(_env.container);
  std::optional<XbResult<bool>> reset;
  if (service) {
    auto resetting = writeHeld(service, [email, code, password](XboardService& s) {
      return s.forgotPassword(email, code, password);
    });
    reset = co_await std::move(resetting);
  } else
    reset = XbFailure{std::make_shared<XbUnexpected>(std::string(), "forgotPassword")};
  if (!*alive) co_return;
  if (reset->isSuccess() && reset->value()) {
    // The screen below keeps the news once the sheet is gone.
    QPointer<QWidget> below = _opener;
    async::Clock& clock = *_env.clock;
    closeXbSheet(this);
    if (below) showXbSnackBar(below, sheetText(kResetDone), std::chrono::milliseconds(4000), clock);
    co_return;
  }
  if (reset->isSuccess()) {
    _message = sheetText(kUnconfirmed);
    refresh();
    co_return;
  }
  setFailure(reset->error(), "重置失败，请重试");
}

QCoro::Task<void> showRegisterSheet(QWidget* context, XbAuthSheetEnv env) {
  QPointer<QWidget> opener(context);
  auto showing = showXbSheet(context, [env, opener] { return new RegisterSheet(env, opener); });
  co_await std::move(showing);
}

QCoro::Task<void> showForgotPwdSheet(QWidget* context, XbAuthSheetEnv env) {
  QPointer<QWidget> opener(context);
  auto showing = showXbSheet(context, [env, opener] { return new ForgotPwdSheet(env, opener); });
  co_await std::move(showing);
}

}  // namespace korvel::xboard
