#include "korvel_app/xboard/pages/commission_dialog_openers.h"

#include <QPointer>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "brisel_ui/routes/navigator.h"
#include "korvel_app/xboard/pages/commission_dialogs.h"
#include "korvel_app/xboard/pages/commission_pending_review.h"
#include "korvel_app/xboard/pages/commission_read_view.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/invite_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::xboard {

namespace {

// One open withdrawal dialog per navigator; an entry goes with its navigator or its dialog.
struct WithdrawDialogEntry {
  QPointer<QWidget> navigator;
  std::shared_ptr<int> dialog;
};

std::vector<WithdrawDialogEntry>& withdrawDialogs() {
  static std::vector<WithdrawDialogEntry> open;
  std::erase_if(open, [](const WithdrawDialogEntry& e) { return e.navigator.isNull(); });
  return open;
}

// The outermost navigator around `context`, else its window: where the panel's dialogs open.
QWidget* rootNavigatorOf(QWidget* context) {
  QWidget* root = nullptr;
  for (QWidget* w = context; w; w = w->parentWidget())
    if (dynamic_cast<brisel::Navigator*>(w)) root = w;
  return root ? root : context->window();
}

bool signedIn(container::ProviderContainer& container) {
  return container.read(authStateProvider) == AuthState::authenticated;
}

// The dialog bodies: the review while the session holds an unconfirmed move, else the form.
QWidget* transferBody(container::ProviderContainer* container, const XbInviteInfo& info,
                      std::shared_ptr<XboardService> service, std::shared_ptr<CommissionSession> session) {
  if (session->pendingLabel()) return new CommissionPendingReview(*container, std::move(service), std::move(session));
  return makeTransferDialog(*container, info, std::move(service), std::move(session));
}
QWidget* withdrawalBody(container::ProviderContainer* container, std::shared_ptr<XboardService> service,
                        std::shared_ptr<CommissionSession> session, int generation) {
  if (session->pendingLabel()) return new CommissionPendingReview(*container, std::move(service), std::move(session));
  return new WithdrawCommissionDialog(*container, std::move(service), generation);
}

}  // namespace

void openCommissionTransfer(QWidget* context, container::ProviderContainer& container, const XbInviteInfo& info) {
  if (!context || !signedIn(container)) return;
  const std::shared_ptr<CommissionSession> session = container.read(commissionSessionProvider);
  const std::shared_ptr<XboardService> service = xbServiceOrNull(container);
  if (commissionWriteHeld(*session)) return;
  container::ProviderContainer* c = &container;
  async::detach(showXbDialog(
      context, [c, info, service, session] { return transferBody(c, info, service, session); }, xbBrandColor(), false));
}

bool commissionWithdrawalOpen(QWidget* context) {
  if (!context) return false;
  QWidget* navigator = rootNavigatorOf(context);
  const auto& open = withdrawDialogs();
  return std::any_of(open.begin(), open.end(),
                     [navigator](const WithdrawDialogEntry& e) { return e.navigator == navigator; });
}

void openCommissionWithdrawal(QWidget* context, container::ProviderContainer& container) {
  if (!context || !signedIn(container)) return;
  if (commissionWithdrawalOpen(context)) return;
  const std::shared_ptr<CommissionSession> session = container.read(commissionSessionProvider);
  const std::shared_ptr<XboardService> service = xbServiceOrNull(container);
  if (commissionWriteHeld(*session)) return;
  const int generation = container.read(authStateProvider.notifier())->session()->sessionGeneration();
  QWidget* navigator = rootNavigatorOf(context);
  auto dialog = std::make_shared<int>(0);
  withdrawDialogs().push_back({navigator, dialog});
  async::detach([](QPointer<QWidget> context, container::ProviderContainer* container, std::shared_ptr<int> dialog,
                   std::shared_ptr<XboardService> service, std::shared_ptr<CommissionSession> session,
                   int generation) -> QCoro::Task<void> {
    try {
      auto showing = showXbDialog(
          context,
          [container, service, session, generation] { return withdrawalBody(container, service, session, generation); },
          xbBrandColor(), false);
      co_await std::move(showing);
    } catch (...) {
      // A dialog that went with its window closes like any other.
    }
    std::erase_if(withdrawDialogs(), [&](const WithdrawDialogEntry& e) { return e.dialog == dialog; });
  }(QPointer<QWidget>(context), &container, std::move(dialog), service, session, generation));
}

}  // namespace korvel::xboard
