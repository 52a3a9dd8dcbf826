#include "korvel_app/xboard/shell/sheets/login_sheet.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/icons/glyph_icon.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/shell/sheets/sheet_form.h"
#include "korvel_app/xboard/widgets/xb_auth_parts.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "platform/async/detach.h"
#include "platform/async/timeout.h"
#include "platform/container/container.h"

namespace korvel::xboard {

namespace {

constexpr const char* kEmptyInput = "请输入邮箱和密码";
constexpr const char* kOfflineSubmit = "未检测到网络连接，请连接网络后重新登录。";
constexpr const char* kOfflineLine = "未检测到网络连接，请检查网络设置。";
constexpr const char* kUnreachable = "暂时无法连接登录服务，可重新检测线路。";
constexpr const char* kLoginFallback = "登录失败，请重试";
constexpr const char* kLoginTimedOut = "登录请求超时";
constexpr const char* kChecking = "正在检测可用线路，请稍候…";
constexpr const char* kLineFound = "线路已更新，请重新登录。";
constexpr const char* kNoLine = "暂未找到可用线路，请稍后重试或向客服反馈。";
constexpr const char* kSuperseded = "连接状态已变化，请重新检测线路。";
constexpr const char* kChanged = "账号或连接状态已变化，请重新检测线路。";
constexpr const char* kRecovered = "网络已恢复，请重新登录。";

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

LoginSheet::LoginSheet(XbAuthSheetEnv env, QWidget* opener, QWidget* parent)
    : XbAuthSheetBody(parent), _env(env), _opener(opener), _guard([this] { refresh(); }) {
  _email = xbSheetField(QStringLiteral("邮箱地址"));
  _email->editor()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
  _password = xbSheetPasswordField(QStringLiteral("密码"));
  _eye = xbPasswordEye(_password, [this] {
    _obscure = !_obscure;
    refresh();
  });
  _offline = new XbLabel(text(kOfflineLine), {.size = 13, .ink = XbInk::error});
  _offline->setContentsMargins(0, 0, 0, 12);
  _banner = new XbLineBanner([this] { async::detach(_recheck()); });
  _action = new XbGradientAction({.label = QStringLiteral("登录"), .height = 50, .inset = {}, .radius = 16});
  const auto switchTo = [this](XbShowAuthSheet show) {
    return [this, show] {
      if (!_guard.submitting()) switchAuthSheet(this, _opener, show, _env);
    };
  };
  _links = new XbAuthLinks(QStringLiteral("还没有账号？"), {{QStringLiteral("立即注册"), switchTo(&showRegisterSheet)},
                                                          {QStringLiteral("忘记密码？"), switchTo(&showForgotPwdSheet)}});
  const QString app = QString::fromStdString(startup::XboardConfig::current().appName);
  _scaffold = new XbSheetScaffold({.title = QStringLiteral("登录 ") + app,
                                   .subtitle = QStringLiteral("登录后同步你的专属节点"),
                                   .children = {_offline, _banner, _email, xbFormGap(), _password, xbFormGap(16), _action},
                                   .footer = _links});
  setScaffold(_scaffold);

  // Every edit of either field makes an earlier check's result stale.
  _email->setOnChanged([this](const QString&) { _invalidateCheck(); });
  _password->setOnChanged([this](const QString&) { _invalidateCheck(); });
  if (container::ProviderContainer* c = _env.container) {
    const auto invalidate = [this](const auto&...) {
      _invalidateCheck();
      refresh();
    };
    _listening += c->listen(bootstrapReadyProvider, invalidate);
    _listening += c->listen(authStateProvider, invalidate);
    _listening += c->listen(xboardServiceProvider, invalidate, false, [this](const std::exception_ptr&) { _invalidateCheck(); });
    _listening += c->listen(injectedRaceControllerProvider, invalidate);
    _listening += c->listen(interfaceUnavailableProvider, [this](bool) { refresh(); });
    _listening += c->listen(networkRecoveryProvider, [this](std::int64_t) { networkRecovered(); });
  }
  refresh();
}

LoginSheet::~LoginSheet() {
  *_alive = false;
  ++_checkToken;
  _listening.cancel();
  _email->setOnChanged(nullptr);
  _password->setOnChanged(nullptr);
}

bool LoginSheet::ready() const { return _env.container && _env.container->read(bootstrapReadyProvider); }

bool LoginSheet::offline() const { return _env.container && _env.container->read(interfaceUnavailableProvider); }

void LoginSheet::refresh() {
  const bool submitting = _guard.submitting();
  _scaffold->setError(_lineNotice ? std::nullopt : _message);
  _offline->setVisible(offline());
  _banner->setVisible(_lineNotice && _message);
  if (_lineNotice && _message)
    _banner->set(*_message, _checkSucceeded, _checking, ready() && !_checking && !submitting);
  _password->setObscureText(_obscure);
  _eye->setIcon(brisel::glyphButtonIcon(_obscure ? glyphs::eyeOff() : glyphs::eye()));
  XbGradientAction::Props props = _action->props();
  props.label = ready() ? QStringLiteral("登录") : QStringLiteral("准备中…");
  props.busyLabel = submitting ? std::optional(QStringLiteral("正在登录…")) : std::nullopt;
  props.onPressed = ready() && !submitting && !_checking ? std::function<void()>([this] { async::detach(_submit()); })
                                                         : std::function<void()>();
  _action->setProps(std::move(props));
  for (brisel::StyledButton* link : _links->buttons()) link->setEnabled(!submitting);
  fitFrame();
}

QCoro::Task<void> LoginSheet::_submit() {
  if (_checking || _guard.submitting() || !ready()) co_return;
  if (offline()) {
    _lineNotice = true;
    _message = text(kOfflineSubmit);
    refresh();
    co_return;
  }
  ++_checkToken;
  _lineNotice = false;
  _checkSucceeded = false;
  const std::string email = _email->text().trimmed().toStdString();
  const std::string password = _password->text().toStdString();
  if (email.empty() || password.empty()) {
    _message = text(kEmptyInput);
    refresh();
    co_return;
  }
  _message.reset();
  refresh();
  const std::shared_ptr<bool> alive = _alive;
  auto guarded = _guard.runGuarded([this, alive, email, password]() { return _login(alive, email, password); });
  co_await std::move(guarded);
}

QCoro::Task<void> LoginSheet::_login(std::shared_ptr<bool> alive, std::string email, std::string password) {
  const std::shared_ptr<AuthStateNotifier> notifier = _env.container->read(authStateProvider.notifier())->session();
  async::Clock& clock = *_env.clock;
  const int attempt = notifier->beginAttempt();
  co_await notifier->whenCleared();
  if (!*alive || !xbSheetIsCurrent(this)) {
    notifier->settleAttempt(attempt);
    co_return;
  }
  if (!notifier->isAttemptCurrent(attempt)) co_return;

  std::shared_ptr<XboardService> service;
  try {
    service = _env.container->read(xboardServiceProvider);
  } catch (...) {
  }
  std::optional<XbResult<std::string>> result;
  if (!service) {
    result = XbFailure{std::make_shared<XbUnexpected>(std::string(), "authenticate")};
  } else {
    try {
      auto limited = async::withTimeout(
          signInForAttempt(service, notifier, attempt, std::move(email), std::move(password)), kLoginLimit, clock);
      result = co_await std::move(limited);
    } catch (const async::TimeoutError&) {
      result = XbFailure{std::make_shared<XbNetwork>(kLoginTimedOut, panelkit::NetworkErrorKind::timeout)};
    }
  }
  if (result->isSuccess()) {
    // Signed in already: the binding step did it.
    if (*alive && xbSheetIsCurrent(this)) closeXbSheet(this);
    co_return;
  }
  if (!notifier->isAttemptCurrent(attempt)) co_return;
  notifier->settleAttempt(attempt);
  if (!*alive || !xbSheetIsCurrent(this)) co_return;
  const XbDomainError& error = result->error();
  const bool unreachable = error.kind() == XbErrorKind::security || error.kind() == XbErrorKind::server ||
                           error.kind() == XbErrorKind::network;
  _lineNotice = unreachable;
  _message = unreachable ? text(kUnreachable) : QString::fromStdString(error.userMessage(kLoginFallback));
  refresh();
}

QCoro::Task<void> LoginSheet::_recheck() {
  container::ProviderContainer* c = _env.container;
  if (_checking || _guard.submitting() || !_lineNotice || !ready() || !c) co_return;
  if (c->read(authStateProvider) == AuthState::authenticated || !xbSheetIsCurrent(this)) co_return;

  const std::shared_ptr<EndpointRaceController> controller = c->read(injectedRaceControllerProvider);
  const auto readService = [c]() -> std::shared_ptr<XboardService> {
    try {
      return c->read(xboardServiceProvider);
    } catch (...) {
      return nullptr;
    }
  };
  const std::shared_ptr<XboardService> service = readService();
  const std::shared_ptr<AuthStateHolder> holder = c->read(authStateProvider.notifier());
  const std::shared_ptr<AuthStateNotifier> session = holder->session();
  const int generation = session->sessionGeneration();
  const int token = ++_checkToken;
  _checking = true;
  _checkSucceeded = false;
  _message = text(kChecking);
  refresh();

  const std::shared_ptr<bool> alive = _alive;
  const std::weak_ptr<EndpointRaceController> heldController = controller;
  const std::weak_ptr<XboardService> heldService = service;
  const std::function<bool()> current = [this, alive, c, token, holder, session, generation, heldController,
                                         heldService, readService] {
    if (!*alive || !xbSheetIsCurrent(this) || _checkToken != token) return false;
    if (session->sessionGeneration() != generation || c->read(authStateProvider.notifier()) != holder) return false;
    if (!c->read(bootstrapReadyProvider) || c->read(authStateProvider) == AuthState::authenticated) return false;
    return readService() == heldService.lock() && c->read(injectedRaceControllerProvider) == heldController.lock();
  };
  std::optional<bool> found = false;
  if (controller) {
    auto rechecking = controller->recheck(current);
    found = co_await std::move(rechecking);
  }
  if (!current()) co_return;
  _checking = false;
  _checkSucceeded = found == true;
  _message = text(!found ? kSuperseded : *found ? kLineFound : kNoLine);
  refresh();
}

void LoginSheet::_invalidateCheck() {
  ++_checkToken;
  if (!*_alive || !(_checking || _checkSucceeded)) return;
  _checking = false;
  _checkSucceeded = false;
  _message = text(kChanged);
  refresh();
}

void LoginSheet::networkRecovered() {
  if (!_lineNotice || _checking || _guard.submitting()) return;
  // A sheet shown outside any route counts as current.
  if (xbSheetHolds(this) && !xbSheetIsCurrent(this)) return;
  _checkSucceeded = true;
  _message = text(kRecovered);
  refresh();
}

void LoginSheet::showBannerState(const QString& message, bool checking, bool succeeded) {
  _lineNotice = true;
  _message = message;
  _checking = checking;
  _checkSucceeded = succeeded;
  refresh();
}

XbLineBanner::XbLineBanner(std::function<void()> onCheck, QWidget* parent) : XbPainted(parent) {
  _iconBox = new brisel::GlyphIcon({.glyph = glyphs::infoOutline(), .size = 18}, this);
  _label = new XbLabel(QString(), {.size = 13}, this);
  _button = new brisel::TextButton(QStringLiteral("重新检测"), this);
  _button->setOnPressed(std::move(onCheck));
  setContentsMargins(0, 0, 0, 12);
}

void XbLineBanner::set(const QString& message, bool succeeded, bool checking, bool buttonEnabled) {
  _succeeded = succeeded;
  _checking = checking;
  _label->setText(message);
  auto* icon = static_cast<brisel::GlyphIcon*>(_iconBox);
  icon->setGlyph(succeeded ? glyphs::checkCircleOutline() : glyphs::infoOutline());
  icon->setColor(succeeded ? brisel::Color(0xFF2E7D32) : scheme().error);
  _iconBox->setVisible(!checking);
  _button->setText(checking ? QStringLiteral("检测中…") : QStringLiteral("重新检测"));
  _button->setEnabled(buttonEnabled);
  updateGeometry();
  layOut(width(), true);
  update();
}

QString XbLineBanner::text() const { return _label->text(); }

QWidget* XbLineBanner::icon() const { return _checking ? nullptr : _iconBox; }

namespace {
constexpr int kBannerPad = 12;
constexpr int kBannerGap = 8;
}  // namespace

int XbLineBanner::layOut(int width, bool place) const {
  const QMargins m = contentsMargins();
  const int inner = std::max(1, width - m.left() - m.right() - 2 * kBannerPad);
  const QSize button = _button->sizeHint();
  const int iconRoom = _checking ? 0 : 18 + kBannerGap;
  const int textWidth = std::max(1, inner - iconRoom - kBannerGap - button.width());
  const int textHeight = _label->heightForWidth(textWidth);
  const int row = std::max({textHeight, button.height(), 18});
  if (place) {
    const int x = m.left() + kBannerPad;
    const int y = m.top() + kBannerPad / 2;
    if (!_checking) _iconBox->setGeometry(x, y + (row - 18) / 2, 18, 18);
    _label->setGeometry(x + iconRoom, y + (row - textHeight) / 2, textWidth, textHeight);
    _button->setGeometry(x + inner - button.width(), y + (row - button.height()) / 2, button.width(), button.height());
  }
  return row + kBannerPad + m.top() + m.bottom();
}

int XbLineBanner::heightForWidth(int width) const { return layOut(width, false); }
QSize XbLineBanner::sizeHint() const { return {320, heightForWidth(320)}; }
QSize XbLineBanner::minimumSizeHint() const { return {160, heightForWidth(160)}; }
void XbLineBanner::resizeEvent(QResizeEvent*) { layOut(width(), true); }

void XbLineBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const brisel::Color tint = _succeeded ? brisel::Color(0xFF4CAF50) : scheme().error;
  painter.setBrush(tint.withOpacity(0.10).toQColor());
  painter.drawRoundedRect(QRectF(contentsRect()), 12, 12);
}

QCoro::Task<void> showLoginSheet(QWidget* context, XbAuthSheetEnv env) {
  QPointer<QWidget> opener(context);
  auto showing = showXbSheet(context, [env, opener] { return new LoginSheet(env, opener); });
  co_await std::move(showing);
}

}  // namespace korvel::xboard
