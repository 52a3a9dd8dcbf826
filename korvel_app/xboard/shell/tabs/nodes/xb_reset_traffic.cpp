#include "korvel_app/xboard/shell/tabs/nodes/xb_reset_traffic.h"

#include <QPointer>
#include <algorithm>
#include <utility>
#include <vector>

#include "brisel_ui/routes/navigator.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::xboard {

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// The installed reset-traffic page.
XbResetTrafficPage& resetTrafficPage() {
  static XbResetTrafficPage page;
  return page;
}

// The navigators that hold an open reset-traffic dialog.
std::vector<QPointer<QWidget>>& openResetDialogs() {
  static std::vector<QPointer<QWidget>> open;
  return open;
}

// The outermost navigator around `context`, else its window: where the panel's dialogs open.
QWidget* rootNavigatorOf(QWidget* context) {
  QWidget* root = nullptr;
  for (QWidget* w = context; w; w = w->parentWidget())
    if (dynamic_cast<brisel::Navigator*>(w)) root = w;
  return root ? root : context->window();
}

std::shared_ptr<XboardService> panelServiceOf(container::ProviderContainer& container) {
  try {
    return container.read(xboardServiceProvider);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void setXbResetTrafficPage(XbResetTrafficPage page) { resetTrafficPage() = std::move(page); }

bool xbTrafficResetOffered(const XbDomainSubscription& s) {
  return s.planId && s.totalBytes >= 1 && s.usedBytes >= 0 && s.usedBytes * 100 >= s.totalBytes * 80;
}

void openResetTraffic(QWidget* context, container::ProviderContainer& container) {
  if (!context || container.read(authStateProvider) != AuthState::authenticated) return;
  const container::AsyncValue<XbDomainSubscription> profile = container.read(userProfileProvider);
  if (profile.isLoading()) {
    XbCenterToast::showShort(context, text("正在读取当前套餐，请稍后再试"));
    return;
  }
  if (profile.hasError()) {
    XbCenterToast::showShort(context, text("当前套餐资料未更新，请刷新后再试"));
    return;
  }
  if (!profile.hasValue()) return;
  const XbDomainSubscription subscription = profile.requireValue();
  if (!xbTrafficResetOffered(subscription) || !resetTrafficPage()) return;
  QWidget* navigator = rootNavigatorOf(context);
  auto& open = openResetDialogs();
  std::erase_if(open, [](const QPointer<QWidget>& n) { return n.isNull(); });
  if (std::find(open.begin(), open.end(), QPointer<QWidget>(navigator)) != open.end()) return;
  open.emplace_back(navigator);
  XbResetTrafficArgs args{.planId = subscription.planId,
                          .subscription = subscription,
                          .service = panelServiceOf(container),
                          .authGeneration = container.read(authStateProvider.notifier())->session()->sessionGeneration(),
                          .eligible = [](const XbDomainSubscription& s) {
                            return s.totalBytes > 0 && s.usedBytes * 100 >= s.totalBytes * 80;
                          }};
  XbResetTrafficPage page = resetTrafficPage();
  async::detach([](QWidget* context, QPointer<QWidget> navigator, XbResetTrafficPage page,
                   XbResetTrafficArgs args) -> QCoro::Task<> {
    try {
      co_await showXbDialog(context, [&page, &args] { return page(args); }, xbBrandColor(), true);
    } catch (...) {
      // A dialog that went with its window closes like any other.
    }
    std::erase_if(openResetDialogs(), [&](const QPointer<QWidget>& n) { return n.isNull() || n == navigator; });
  }(context, QPointer<QWidget>(navigator), std::move(page), std::move(args)));
}

}  // namespace korvel::xboard
