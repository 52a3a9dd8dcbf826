// Screens entry: the account sheets as the shell opens them, a dialog on a wide window and a
// bottom sheet on a narrow one: the login sheet with its line banner noticing, checking and
// having found a line, the registration sheet after a refused code and the reset sheet waiting
// for its next code.

#include <QTimer>

#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/shell/sheets/code_sheets.h"
#include "korvel_app/xboard/shell/sheets/login_sheet.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace {

using namespace xboard;

template <class T>
T* openedSheet(QWidget* window) {
  const std::optional<XbOpenSheet> open = xbOpenSheetIn(window);
  if (!open) return nullptr;
  for (QWidget* child : open->frame->findChildren<QWidget*>())
    if (auto* sheet = dynamic_cast<T*>(child)) return sheet;
  return nullptr;
}

void fill(XbCodeSheet* sheet) {
  sheet->accountField()->setText(QStringLiteral("ada@example.com"));
  sheet->passwordField()->setText(QStringLiteral("correct horse"));
}

}  // namespace

bool isPanelSignInPage(EntryPage page) {
  switch (page) {
    case EntryPage::panelSignInLogin:
    case EntryPage::panelSignInChecking:
    case EntryPage::panelSignInFound:
    case EntryPage::panelSignInRegister:
    case EntryPage::panelSignInReset:
    case EntryPage::panelSignInLoginSheet:
    case EntryPage::panelSignInRegisterSheet:
    case EntryPage::panelSignInResetSheet: return true;
    default: return false;
  }
}

QWidget* makePanelSignInPage(container::ProviderContainer& container, EntryPage page) {
  container.read(bootstrapReadyProvider.notifier())->set(true);
  auto* backdrop = new XbBrandScaffold({.title = QStringLiteral("我的"), .body = new QWidget});
  QWidget* content = makePanelBackground(backdrop);
  const XbAuthSheetEnv env{.container = &container};
  // Once the page stands in its window, the sheet opens over it as the shell opens it.
  QTimer::singleShot(0, content, [content, env, page] {
    QWidget* window = content->window();
    switch (page) {
      case EntryPage::panelSignInLogin:
      case EntryPage::panelSignInChecking:
      case EntryPage::panelSignInFound:
      case EntryPage::panelSignInLoginSheet: {
        async::detach(showLoginSheet(content, env));
        LoginSheet* sheet = openedSheet<LoginSheet>(window);
        if (!sheet) return;
        sheet->emailField()->setText(QStringLiteral("ada@example.com"));
        sheet->passwordField()->setText(QStringLiteral("correct horse"));
        if (page == EntryPage::panelSignInChecking)
          sheet->showBannerState(QStringLiteral("正在检测可用线路，请稍候…"), true, false);
        else if (page == EntryPage::panelSignInFound)
          sheet->showBannerState(QStringLiteral("线路已更新，请重新登录。"), false, true);
        else
          sheet->showBannerState(QStringLiteral("暂时无法连接登录服务，可重新检测线路。"), false, false);
        break;
      }
      case EntryPage::panelSignInRegister:
      case EntryPage::panelSignInRegisterSheet: {
        async::detach(showRegisterSheet(content, env));
        if (RegisterSheet* sheet = openedSheet<RegisterSheet>(window)) {
          fill(sheet);
          sheet->showMessage(QStringLiteral("验证码发送结果尚未确认，请先检查邮箱。如问题持续，请向客服反馈此问题。"), true);
        }
        break;
      }
      case EntryPage::panelSignInReset:
      case EntryPage::panelSignInResetSheet: {
        async::detach(showForgotPwdSheet(content, env));
        if (ForgotPwdSheet* sheet = openedSheet<ForgotPwdSheet>(window)) {
          fill(sheet);
          sheet->showMessage(QStringLiteral("验证码错误或已过期"), false);
        }
        break;
      }
      default: break;
    }
  });
  return content;
}

}  // namespace korvel::screens::entry
