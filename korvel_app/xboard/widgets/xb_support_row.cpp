#include "korvel_app/xboard/widgets/xb_support_row.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/page_layout.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/services/auth_state_notifier.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_glyphs.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "korvel_app/xboard/xb_format.h"
#include "platform/async/detach.h"
#include "platform/async/timeout.h"
#include "platform/container/container.h"

namespace korvel::xboard {

using models::CrispChatFailure;
using models::CrispRecovery;

namespace {

constexpr double kBytesPerGb = 1073741824.0;

QString recoveryFooter() {
  return QStringLiteral("\n\n也可以在浏览器中联系客服；浏览器的聊天记录和账号资料不会自动与应用同步。");
}

// A plain action of the recovery dialog: its label, pressed with the pointer; the one that
// leads somewhere in the text colour, cancelling in the quieter one.
class RecoveryAction : public XbPainted {
 public:
  RecoveryAction(QString label, bool primary, std::function<void()> onClick)
      : _label(std::move(label)), _primary(primary), _onClick(std::move(onClick)) {
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_label);
    setFixedHeight(52);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }
  QSize sizeHint() const override {
    return {QFontMetrics(font()).horizontalAdvance(_label) + 36, 52};
  }
  const QString& label() const { return _label; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const brisel::Color ink = _primary ? tokens().textPrimary : tokens().textSecondary;
    if (_pressed) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(tokens().muted.toQColor());
      painter.drawRoundedRect(rect(), 14, 14);
    }
    painter.setFont(xbTextStyle(brisel::Theme::of(watcher()), screens::measureIn(watcher()), 15, 600, ink).toFont());
    painter.setPen(ink.toQColor());
    painter.drawText(rect(), Qt::AlignCenter, _label);
  }
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    _pressed = true;
    update();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!std::exchange(_pressed, false)) return QWidget::mouseReleaseEvent(event);
    update();
    if (rect().contains(event->position().toPoint()) && _onClick) _onClick();
  }

 private:
  QString _label;
  bool _primary;
  std::function<void()> _onClick;
  bool _pressed = false;
};

XbSupportAuth authOf(container::ProviderContainer& container) {
  XbSupportAuth auth;
  auth.authenticated = container.read(authStateProvider) == AuthState::authenticated;
  if (const std::shared_ptr<AuthStateNotifier>& session = container.read(authStateProvider.notifier())->session()) {
    auth.session = session.get();
    auth.revision = session->sessionGeneration();
  }
  return auth;
}

// The account of this sign-in: a failed read that has settled is read again first.
QCoro::Task<XbDomainSubscription> readAccountOf(container::ProviderContainer* container) {
  const container::AsyncValue<XbDomainSubscription> now = container->read(userProfileProvider);
  if (now.hasError() && !now.isLoading()) container->invalidate(userProfileProvider);
  // Kept read while it is waited for.
  Subscription keep =
      container->listen(userProfileProvider, [](const container::AsyncValue<XbDomainSubscription>&) {});
  QCoro::Task<XbDomainSubscription> read = container->read(userProfileProvider.future());
  co_return co_await std::move(read);
}

}  // namespace

CrispSupportDraft buildSupportDraft(const std::optional<XbDomainSubscription>& account, const QString& versionLabel,
                                    const QString& country) {
  CrispSupportDraft draft;
  const QString platform = crispPlatformName();
  const QString label = versionLabel.trimmed();
  draft.sessionData.emplace_back(QStringLiteral("Source"),
                                 label.isEmpty() ? platform : platform + QLatin1Char('(') + label + QLatin1Char(')'));
  if (!account) return draft;
  const QString email = QString::fromStdString(account->email).trimmed();
  if (!email.isEmpty())
    draft.user = CrispChatUser{email, email.section(QLatin1Char('@'), 0, 0), country.trimmed()};
  draft.sessionData.emplace_back(QStringLiteral("Email"), email);
  draft.sessionData.emplace_back(QStringLiteral("Plan"), account->planName && !account->planName->empty()
                                                             ? QString::fromStdString(*account->planName)
                                                             : QStringLiteral("未订阅套餐"));
  draft.sessionData.emplace_back(QStringLiteral("Expires"),
                                 account->expiredAt ? formatXbDate(*account->expiredAt) : QStringLiteral("无限期"));
  const std::int64_t total = std::max<std::int64_t>(account->totalBytes, 0);
  const std::int64_t left = std::clamp<std::int64_t>(total - account->usedBytes, 0, total);
  draft.sessionData.emplace_back(QStringLiteral("Traffic"),
                                 QString::number(double(left) / kBytesPerGb, 'f', 2) + QStringLiteral(" GB"));
  draft.followClientIp = true;
  return draft;
}

QString supportFailureText(CrispChatFailure failure) {
  switch (failure) {
    case CrispChatFailure::webView2Unavailable:
      return QStringLiteral("在线客服需要 Microsoft Edge WebView2 Runtime。可以安装运行组件后重试，或直接使用浏览器。");
    case CrispChatFailure::webViewUnavailable:
      return QStringLiteral("当前系统的客服组件不可用，请检查应用安装是否完整");
    case CrispChatFailure::profileUnavailable:
      return QStringLiteral("客服数据无法保存，请检查应用的存储权限或可用空间后重试");
    case CrispChatFailure::startupFailed:
      return QStringLiteral("客服窗口无法启动，请重试");
    case CrispChatFailure::startupTimeout:
      return QStringLiteral("客服启动时间较长，请稍后重试");
    case CrispChatFailure::sessionNotReady:
      return QStringLiteral("客服加载失败，请检查网络后重试");
    case CrispChatFailure::sessionDataFailed:
      return QStringLiteral("客服账号资料未能同步，请稍后重新打开客服");
    case CrispChatFailure::resetFailed:
      return QStringLiteral("客服会话未能重置，请重新打开应用后再试");
    case CrispChatFailure::closeFailed:
      return QStringLiteral("上一次客服窗口未能关闭，请关闭窗口后重试");
    default:
      return QString::fromUtf8(kSupportUnavailableText);
  }
}

// ---- the recovery dialog ----

CrispRecoveryDialog::CrispRecoveryDialog(CrispChatFailure failure, std::function<bool()> isCurrent,
                                         XbRecoverySource* recovery, QWidget* parent)
    : QWidget(parent), _failure(failure), _isCurrent(std::move(isCurrent)), _recovery(recovery) {
  _title = failure == CrispChatFailure::webView2Unavailable ? QStringLiteral("需要安装客服运行组件")
                                                             : QStringLiteral("在线客服暂时不可用");
  _message = supportFailureText(failure) + recoveryFooter();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 24, 24, 16);
  column->setSpacing(0);
  column->addWidget(new XbLabel(_title, {.size = 18, .weight = 700}));
  column->addSpacing(12);
  column->addWidget(new XbLabel(_message, {.size = 14, .ink = XbInk::textSecondary, .lineHeight = 1.5}));
  column->addSpacing(20);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  auto choose = [this](std::optional<CrispRecovery> choice) { return [this, choice] { _answer(choice); }; };
  _actions << new RecoveryAction(QStringLiteral("取消"), false, choose(std::nullopt));
  if (failure == CrispChatFailure::webView2Unavailable)
    _actions << new RecoveryAction(QStringLiteral("前往下载"), true, choose(CrispRecovery::runtime));
  _actions << new RecoveryAction(QStringLiteral("浏览器打开"), true, choose(CrispRecovery::browser));
  for (QWidget* action : _actions) row->addWidget(action);
  auto* retry = new XbGradientAction({.onPressed = choose(CrispRecovery::retry), .label = QStringLiteral("重试"),
                                      .height = 52, .inset = {8, 0, 0, 0}, .radius = 16});
  _actions << retry;
  row->addWidget(retry, 1);
  column->addLayout(row);
  setMinimumWidth(300);
}

CrispRecoveryDialog::~CrispRecoveryDialog() = default;

void CrispRecoveryDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!_recovery || (_failure != CrispChatFailure::sessionNotReady && _failure != CrispChatFailure::startupTimeout))
    return;
  if (_answered) return;
  _recovered = listenNetworkReadRecovery(this, *_recovery, [this] {
    if (!_isCurrent || _isCurrent()) _answer(CrispRecovery::retry);
  });
}

void CrispRecoveryDialog::_answer(std::optional<CrispRecovery> choice) {
  // One answer: a recovery that comes while the dialog closes does not close what lies below.
  if (std::exchange(_answered, true)) return;
  _recovered = {};
  closeXbSheet(this, choice ? QVariant(int(*choice)) : QVariant());
}

// ---- the row ----

XbSupportRow::XbSupportRow(Props props, QWidget* parent) : QWidget(parent), _props(std::move(props)) {
  if (!_props.clock) _props.clock = &async::Clock::system();
  if (!_props.service) _props.service = &CrispSupportService::shared();
  if (!_props.auth) {
    container::ProviderContainer* container = _props.container;
    _props.auth = [container] { return container ? authOf(*container) : XbSupportAuth{}; };
  }
  if (!_props.readAccount) {
    container::ProviderContainer* container = _props.container;
    _props.readAccount = [container] { return readAccountOf(container); };
  }
  if (!_props.openBrowser)
    _props.openBrowser = [](QUrl url) -> QCoro::Task<bool> { co_return QDesktopServices::openUrl(url); };
  if (!_props.recovery && _props.container) {
    _ownRecovery = std::make_unique<XbPanelRecoverySource>(*_props.container);
    _props.recovery = _ownRecovery.get();
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _rebuild();
}

XbSupportRow::~XbSupportRow() { *_alive = false; }

QString XbSupportRow::title() const {
  return QString::fromUtf8(_busy ? kSupportRowBusyTitle : kSupportRowTitle);
}

void XbSupportRow::_rebuild() {
  XbListRow::Props row{.icon = glyphs::supportAgent(), .title = title()};
  row.showChevron = !_busy;
  row.spacious = _props.spacious;
  if (!_busy) row.onTap = [this] { tap(); };
  auto* next = new XbListRow(std::move(row), this);
  next->setEnabled(!_busy);
  if (_row) {
    // The layout hands back the old row's item, which is the caller's to delete.
    delete layout()->replaceWidget(_row, next);
    _row->hide();
    _row->deleteLater();
  } else {
    layout()->addWidget(next);
  }
  _row = next;
}

void XbSupportRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Registered each time the row is shown, so that it acts only while its page is.
  if (_props.recovery) _recovered = listenNetworkReadRecovery(this, *_props.recovery, [this] { _retryAfterRecovery(); });
}

void XbSupportRow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  _recovered = {};
}

void XbSupportRow::tap() { async::detach(_guarded()); }

void XbSupportRow::_retryAfterRecovery() {
  if (!_pendingRetry || _busy) return;
  const int pending = *std::exchange(_pendingRetry, std::nullopt);
  // Only for the sign-in that failed: another user's chat is not opened by itself.
  if (_props.auth().revision == pending) tap();
}

QCoro::Task<void> XbSupportRow::_guarded() {
  if (_busy) co_return;
  std::shared_ptr<bool> alive = _alive;
  _busy = true;
  _rebuild();
  std::exception_ptr error;
  try {
    co_await _openFlow();
  } catch (...) {
    error = std::current_exception();
  }
  if (!*alive) co_return;
  _busy = false;
  _rebuild();
  if (error) std::rethrow_exception(error);
}

QCoro::Task<void> XbSupportRow::_openFlow() {
  std::shared_ptr<bool> alive = _alive;
  const XbSupportAuth start = _props.auth();
  const int revision = start.revision;
  _pendingRetry.reset();
  std::function<XbSupportAuth()> auth = _props.auth;
  std::function<bool()> mounted = [alive, auth, revision] { return *alive && auth().revision == revision; };
  auto toast = [this, mounted](const char* text) {
    if (mounted()) XbCenterToast::showShort(this, QString::fromUtf8(text));
  };

  std::optional<XbDomainSubscription> account;
  if (!_props.guest) {
    std::exception_ptr failure;
    try {
      QCoro::Task<XbDomainSubscription> reading = _props.readAccount();
      account = co_await async::withTimeout(std::move(reading), kAccountWait, *_props.clock);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      if (!mounted()) co_return;
      if (isTransientPanelError(failure)) {
        _pendingRetry = revision;
        toast(kSupportNetworkRetryText);
      } else {
        toast(kSupportAccountText);
      }
      co_return;
    }
  }

  try {
    while (mounted()) {
      CrispSupportDraft draft = buildSupportDraft(account, _props.versionLabel,
                                                  QLocale::territoryToCode(QLocale().territory()));
      std::optional<CrispClientIpHolder> holder;
      if (account && _props.clientIp) holder = _props.clientIp();
      std::function<bool()> isCurrent = [auth, start] {
        const XbSupportAuth now = auth();
        return now.authenticated && now.session == start.session && now.revision == start.revision;
      };
      QCoro::Task<CrispOpenResult> opening = _props.service->open(std::move(draft), std::move(holder), isCurrent, mounted);
      const CrispOpenResult result = co_await std::move(opening);
      if (!mounted() || !result.failure) co_return;
      QCoro::Task<bool> handling = _handleFailure(*result.failure, mounted, revision);
      if (!co_await std::move(handling)) co_return;
    }
  } catch (const async::TimeoutError&) {
    if (mounted()) _pendingRetry = revision;
    toast(kSupportTimeoutText);
  } catch (...) {
    toast(kSupportUnavailableText);
  }
}

QCoro::Task<bool> XbSupportRow::_handleFailure(CrispChatFailure failure, std::function<bool()> mounted, int revision) {
  if (!mounted()) co_return false;
  if (failure == CrispChatFailure::cancelled || failure == CrispChatFailure::notConfigured ||
      failure == CrispChatFailure::windowClosed)
    co_return false;
  // Failures the network may cause are tried again when it comes back.
  if (failure == CrispChatFailure::sessionNotReady || failure == CrispChatFailure::startupTimeout)
    _pendingRetry = revision;
  XbRecoverySource* recovery = _props.recovery;
  QCoro::Task<QVariant> asking = showXbDialog(
      this, [failure, mounted, recovery] { return new CrispRecoveryDialog(failure, mounted, recovery); },
      xbBrandColor(), true);
  const QVariant answer = co_await std::move(asking);
  if (!mounted() || !answer.isValid()) co_return false;
  switch (static_cast<CrispRecovery>(answer.toInt())) {
    case CrispRecovery::retry:
      _pendingRetry.reset();
      co_return true;
    case CrispRecovery::browser: {
      QCoro::Task<void> opening = _openOutside(crispEmbedUri(_props.service->websiteId()), mounted);
      co_await std::move(opening);
      co_return false;
    }
    case CrispRecovery::runtime: {
      QCoro::Task<void> opening = _openOutside(QUrl(QString::fromUtf8(kWebViewRuntimeUrl)), mounted);
      co_await std::move(opening);
      co_return false;
    }
  }
  co_return false;
}

QCoro::Task<void> XbSupportRow::_openOutside(QUrl url, std::function<bool()> mounted) {
  bool opened = false;
  try {
    QCoro::Task<bool> asking = _props.openBrowser(url);
    opened = co_await async::withTimeout(std::move(asking), kBrowserWait, *_props.clock);
  } catch (...) {
    opened = false;
  }
  if (!opened && mounted()) XbCenterToast::showShort(this, QString::fromUtf8(kSupportBrowserFailedText));
}

}  // namespace korvel::xboard
