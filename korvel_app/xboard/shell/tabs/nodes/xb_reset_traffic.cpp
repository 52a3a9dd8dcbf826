#include "korvel_app/xboard/shell/tabs/nodes/xb_reset_traffic.h"

#include <QPointer>
#include <algorithm>
#include <utility>
#include <vector>

#include "brisel_ui/routes/navigator.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/widgets/xb_route_awareness.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::xboard {

namespace {

QString resetText(const char* utf8) { return QString::fromUtf8(utf8); }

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

}  // namespace

void setXbResetTrafficPage(XbResetTrafficPage page) { resetTrafficPage() = std::move(page); }

bool xbTrafficResetOffered(const XbDomainSubscription& s) {
  // In 128 bits: byte counts near the top of the 64-bit range must not wrap.
  return s.planId && s.totalBytes >= 1 && s.usedBytes >= 0 &&
         static_cast<__int128>(s.usedBytes) * 100 >= static_cast<__int128>(s.totalBytes) * 80;
}

void openResetTraffic(QWidget* context, container::ProviderContainer& container) {
  if (!context || container.read(authStateProvider) != AuthState::authenticated) return;
  const container::AsyncValue<XbDomainSubscription> profile = container.read(userProfileProvider);
  if (profile.isLoading()) {
    XbCenterToast::showShort(context, resetText("正在读取当前套餐，请稍后再试"));
    return;
  }
  if (profile.hasError()) {
    XbCenterToast::showShort(context, resetText("当前套餐资料未更新，请刷新后再试"));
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
  const int revision = xbSessionRevision(container);
  std::shared_ptr<XboardService> service = xbServiceOrNull(container);
  XbResetTrafficArgs args{.planId = subscription.planId,
                          .subscription = subscription,
                          .service = service,
                          .authGeneration = revision,
                          .eligible = xbTrafficResetOffered};
  XbResetTrafficPage page = resetTrafficPage();
  async::detach([](QPointer<QWidget> context, QPointer<QWidget> navigator, XbResetTrafficPage page,
                   XbResetTrafficArgs args, container::ProviderContainer* container) -> QCoro::Task<> {
    // The route the opening view stood in, to push the result only while it is still on top.
    QWidget* routeAtStart = xbEnclosingRoute(context);
    QPointer<QWidget> route(routeAtStart);
    QVariant result;
    try {
      auto showing = showXbDialog(context, [&page, &args] { return page(args); }, xbBrandColor(), true);
      result = co_await std::move(showing);
    } catch (...) {
      // A dialog that went with its window closes like any other.
    }
    QPointer<QWidget> next(qobject_cast<QWidget*>(result.value<QObject*>()));
    const auto routeCurrent = [&] {
      if (!routeAtStart) return true;
      if (!route) return false;
      auto* navigator = dynamic_cast<brisel::Navigator*>(route->parentWidget());
      return !navigator || navigator->currentPage() == route;
    };
    if (next) {
      const bool stillOwn = context && routeCurrent() &&
                            container->read(authStateProvider) == AuthState::authenticated &&
                            xbSessionRevision(*container) ==
                                args.authGeneration &&
                            xbServiceOrNull(*container) == args.service;
      if (stillOwn) {
        // The push completes when the page is popped; the record of this dialog goes now.
        async::detach(pushXbPage(context, next, xbBrandColor()));
      } else {
        delete next.data();
      }
    }
    std::erase_if(openResetDialogs(), [&](const QPointer<QWidget>& n) { return n.isNull() || n == navigator; });
  }(QPointer<QWidget>(context), QPointer<QWidget>(navigator), std::move(page), std::move(args), &container));
}

}  // namespace korvel::xboard
