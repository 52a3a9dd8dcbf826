#pragma once

// The account tab's support row: it opens the support chat for the signed-in user, says so
// while it does, and opens it again by itself when the network that failed it comes back.

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "korvel_app/models/enums.h"
#include "korvel_app/xboard/models/xb_domain_subscription.h"
#include "korvel_app/xboard/services/crisp_support_service.h"
#include "platform/async/clock.h"
#include "platform/base/subscription.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::xboard {

class XbListRow;
class XbRecoverySource;

inline constexpr const char* kSupportRowTitle = "在线客服";
inline constexpr const char* kSupportRowBusyTitle = "正在打开客服…";
inline constexpr const char* kSupportNetworkRetryText = "网络暂不可用，恢复后将重试打开客服";
inline constexpr const char* kSupportAccountText = "账号资料暂时无法加载，请稍后再打开客服";
inline constexpr const char* kSupportTimeoutText = "客服连接超时，网络恢复后将重试";
inline constexpr const char* kSupportUnavailableText = "客服暂时无法打开，请稍后再试";
inline constexpr const char* kSupportBrowserFailedText = "浏览器无法打开，请稍后重试";
// Where the web runtime that the chat window needs on some systems is downloaded.
inline constexpr const char* kWebViewRuntimeUrl = "https://developer.microsoft.com/microsoft-edge/webview2/";

// What the chat shows the support staff of an account: the user when the account has an
// e-mail, "Source" (the running platform and the build's `versionLabel`, "Linux(v1.2.0-57)"),
// and with an account its e-mail, plan, expiry and remaining traffic; the client address is
// followed only with an account.
CrispSupportDraft buildSupportDraft(const std::optional<XbDomainSubscription>& account, const QString& versionLabel,
                                    const QString& country);

// The message that explains a failure of the chat.
QString supportFailureText(models::CrispChatFailure failure);

// What a chat failure offers: try again, the chat in the browser, or the web runtime's download
// page. Closes its dialog with the chosen CrispRecovery as an int, or nothing when cancelled.
// For the two failures the network may cause it retries by itself, once, when the network comes
// back while `isCurrent` holds.
class CrispRecoveryDialog : public QWidget {
 public:
  CrispRecoveryDialog(models::CrispChatFailure failure, std::function<bool()> isCurrent,
                      XbRecoverySource* recovery = nullptr, QWidget* parent = nullptr);
  ~CrispRecoveryDialog() override;

  QString title() const { return _title; }
  QString message() const { return _message; }
  // The actions, in order: "取消", "前往下载" (only for a missing runtime), "浏览器打开", "重试".
  QList<QWidget*> actions() const { return _actions; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void _answer(std::optional<models::CrispRecovery> choice);

  models::CrispChatFailure _failure;
  std::function<bool()> _isCurrent;
  XbRecoverySource* _recovery;
  QString _title;
  QString _message;
  QList<QWidget*> _actions;
  bool _answered = false;
  Subscription _recovered;
};

// Who is signed in, as the row checks it before and after every wait.
struct XbSupportAuth {
  bool authenticated = false;
  // The sign-in state object: another one is another sign-in.
  const void* session = nullptr;
  int revision = 0;
  bool operator==(const XbSupportAuth&) const = default;
};

class XbSupportRow : public QWidget {
 public:
  struct Props {
    container::ProviderContainer* container = nullptr;
    // A guest has no account data: the chat opens without it.
    bool guest = false;
    bool spacious = false;
    // The build's version label ("v1.2.0-57"), named in the chat's "Source".
    QString versionLabel;
    // Default: the shared service.
    CrispSupportService* service = nullptr;
    // Default: the container's sign-in state.
    std::function<XbSupportAuth()> auth;
    // The account, waited for at most 10 s; default: the container's account read.
    std::function<QCoro::Task<XbDomainSubscription>()> readAccount;
    // The exit address the conversation follows; none: not followed.
    std::function<std::optional<CrispClientIpHolder>()> clientIp;
    // Opens a URL in the browser; default: the desktop's opener.
    std::function<QCoro::Task<bool>(QUrl url)> openBrowser;
    // The count of network recoveries; default: the container's.
    XbRecoverySource* recovery = nullptr;
    async::Clock* clock = &async::Clock::system();
  };
  static constexpr std::chrono::seconds kAccountWait{10};
  static constexpr std::chrono::seconds kBrowserWait{10};

  explicit XbSupportRow(Props props, QWidget* parent = nullptr);
  ~XbSupportRow() override;

  // What a click on the idle row does: opens the chat, unless an open runs already.
  void tap();
  bool busy() const { return _busy; }
  std::optional<int> pendingRetry() const { return _pendingRetry; }
  XbListRow* listRow() const { return _row; }
  QString title() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void _rebuild();
  void _retryAfterRecovery();
  QCoro::Task<void> _guarded();
  QCoro::Task<void> _openFlow();
  QCoro::Task<bool> _handleFailure(models::CrispChatFailure failure, std::function<bool()> mounted, int revision);
  QCoro::Task<void> _openOutside(QUrl url, std::function<bool()> mounted);

  Props _props;
  std::unique_ptr<XbRecoverySource> _ownRecovery;
  XbListRow* _row = nullptr;
  bool _busy = false;
  std::optional<int> _pendingRetry;
  Subscription _recovered;
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::xboard
