// The invitation page's money dialogs over the page: the transfer's form, its status line after a
// fresh balance read refused it, and its busy state; the withdrawal's checks running, both
// conditions met, not met, unverifiable, its form and its methods failed; and the pending review
// with the result of a check, and of a login that is gone.

#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "brisel_ui/controls/checkbox.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/text/text_field.h"
#include "korvel_app/providers/state_notifier.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/pages/commission_dialogs.h"
#include "korvel_app/xboard/pages/commission_pending_review.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/invite_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"

namespace korvel::screens::entry {

namespace commissionentry {

using namespace xboard;

enum class Shown {
  transferForm,
  transferStatus,
  transferBusy,
  checking,
  met,
  notMet,
  unverifiable,
  form,
  methodsFailed,
  reviewOwned,
  reviewGone,
};

template <class T>
XbResult<T> ok(T value) {
  return XbResult<T>(XbSuccess<T>{std::move(value)});
}

XbInviteInfo figures(double commissionYuan, double balanceYuan) {
  XbInviteInfo info;
  info.code = std::string("KV000128");
  info.commissionBalanceYuan = commissionYuan;
  info.balanceYuan = balanceYuan;
  return info;
}

void clickOn(QWidget* target) {
  if (!target) return;
  const QPointF at = QRectF(target->rect()).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
  QCoreApplication::sendEvent(target, &release);
}

// One picture's state: a signed-in account and a panel whose commission reads answer as the
// picture needs, or never.
struct Fixture {
  explicit Fixture(Shown shown) : shown(shown) {
    service->onGetWithdrawalRecordCount = [this](IsActive) -> QCoro::Task<XbResult<std::int64_t>> {
      if (this->shown == Shown::checking) {
        auto never = pendingCount.future();
        co_return co_await std::move(never);
      }
      co_return ok<std::int64_t>(this->shown == Shown::notMet ? 7 : 10);
    };
    service->onGetWithdrawMethods = [this](IsActive) -> QCoro::Task<XbResult<List<std::string>>> {
      if (this->shown == Shown::methodsFailed)
        co_return XbResult<List<std::string>>(
            XbFailure{std::make_shared<XbNetwork>("网络异常", panelkit::NetworkErrorKind::timeout)});
      co_return ok(List<std::string>({"支付宝", " ", "USDT", "支付宝"}));
    };
  }
  // Answers the invitation read waiting now, when there is one.
  void answerInvite(XbResult<XbInviteInfo> result) {
    if (service->inviteReads.empty()) return;
    auto read = service->inviteReads.front();
    service->inviteReads.pop_front();
    read.complete(std::move(result));
  }
  void answerRecords(XbResult<List<XbCommissionRecord>> result) {
    if (service->recordReads.empty()) return;
    auto read = service->recordReads.front();
    service->recordReads.pop_front();
    read.complete(std::move(result));
  }

  Shown shown;
  async::Completer<XbResult<std::int64_t>> pendingCount;
  std::shared_ptr<xboard::testing::ScriptedService> service = std::make_shared<xboard::testing::ScriptedService>();
  container::ProviderContainer container{{
      providers::seededWith(authStateProvider, AuthState::authenticated),
      isOfflineProvider.overrideWithBuild([](container::Ref) { return false; }),
      xboardServiceProvider.overrideWithBuild(
          [service = service](container::Ref) -> std::shared_ptr<XboardService> { return service; }),
  }};
};

struct CommissionCase {
  EntryPage page;
  Shown shown;
};
constexpr CommissionCase kCommissionPages[] = {
    {EntryPage::panelCommissionTransferForm, Shown::transferForm},
    {EntryPage::panelCommissionTransferStatus, Shown::transferStatus},
    {EntryPage::panelCommissionTransferBusy, Shown::transferBusy},
    {EntryPage::panelCommissionWithdrawChecking, Shown::checking},
    {EntryPage::panelCommissionWithdrawMet, Shown::met},
    {EntryPage::panelCommissionWithdrawNotMet, Shown::notMet},
    {EntryPage::panelCommissionWithdrawUnverifiable, Shown::unverifiable},
    {EntryPage::panelCommissionWithdrawForm, Shown::form},
    {EntryPage::panelCommissionWithdrawMethodsFailed, Shown::methodsFailed},
    {EntryPage::panelCommissionReviewOwned, Shown::reviewOwned},
    {EntryPage::panelCommissionReviewGone, Shown::reviewGone},
};

const CommissionCase* caseOf(EntryPage page) { return entryCaseOf(kCommissionPages, page); }

Fixture& fixture(const CommissionCase& shown) {
  // A new one for every picture drawn: a dialog takes its login's write slot and keeps it while
  // a read it left unanswered waits, so the next picture of the same page needs a login of its
  // own. Kept for the program's life, as what waits may still read it.
  static auto* made = new std::vector<std::unique_ptr<Fixture>>;
  made->push_back(std::make_unique<Fixture>(shown.shown));
  return *made->back();
}

bool isTransfer(Shown shown) {
  return shown == Shown::transferForm || shown == Shown::transferStatus || shown == Shown::transferBusy;
}
bool isReview(Shown shown) { return shown == Shown::reviewOwned || shown == Shown::reviewGone; }

// What the dialog does once it stands, as a user would: the steps run one after the other.
void drive(QPointer<QWidget> made, Fixture& f, QObject* owner) {
  const auto later = [owner](int ms, std::function<void()> step) { QTimer::singleShot(ms, owner, std::move(step)); };
  switch (f.shown) {
    case Shown::transferStatus:
    case Shown::transferBusy:
      later(80, [made, &f] {
        auto* dialog = dynamic_cast<xboard::detail::TransferDialog*>(made.data());
        if (!dialog) return;
        dialog->amountField()->setText(QStringLiteral("100"));
        clickOn(dialog->confirmButton());
        // The fresh balance is lower than the page showed.
        if (f.shown == Shown::transferStatus) f.answerInvite(ok(figures(36.4, 12)));
      });
      break;
    case Shown::met:
    case Shown::notMet:
    case Shown::form:
    case Shown::methodsFailed:
      later(60, [&f] { f.answerInvite(ok(figures(f.shown == Shown::notMet ? 150 : 200, 12))); });
      if (f.shown == Shown::form || f.shown == Shown::methodsFailed)
        later(160, [made] {
          auto* dialog = dynamic_cast<WithdrawCommissionDialog*>(made.data());
          if (dialog && dialog->actions()) clickOn(dialog->actions()->confirmButton());
        });
      if (f.shown == Shown::form)
        later(260, [made] {
          auto* dialog = dynamic_cast<WithdrawCommissionDialog*>(made.data());
          if (!dialog) return;
          dialog->chooseMethod(QStringLiteral("支付宝"));
          dialog->accountField()->setText(QStringLiteral("alipay@example.org"));
          dialog->chooseMethod(QStringLiteral("支付宝"));
          clickOn(dialog->confirmBox()->region());
        });
      break;
    case Shown::unverifiable:
      later(60, [&f] {
        f.answerInvite(XbResult<XbInviteInfo>(
            XbFailure{std::make_shared<XbNetwork>("网络异常", panelkit::NetworkErrorKind::timeout)}));
      });
      break;
    case Shown::reviewOwned:
      later(60, [made] {
        if (auto* review = dynamic_cast<CommissionPendingReview*>(made.data())) async::detach(review->review());
      });
      later(120, [&f] { f.answerInvite(ok(figures(0, 212))); });
      later(180, [&f] {
        f.answerRecords(ok(List<XbCommissionRecord>({XbCommissionRecord{.id = 3, .amountYuan = 19.9},
                                                     XbCommissionRecord{.id = 2, .amountYuan = 39.9},
                                                     XbCommissionRecord{.id = 1, .amountYuan = 9.9}})));
      });
      break;
    default: break;
  }
}

}  // namespace commissionentry

bool isPanelCommissionPage(EntryPage page) { return commissionentry::caseOf(page) != nullptr; }

QSize panelCommissionPageSize(EntryPage page) {
  const commissionentry::CommissionCase* shown = commissionentry::caseOf(page);
  const bool tall = shown && !commissionentry::isTransfer(shown->shown) && !commissionentry::isReview(shown->shown);
  return {760, tall ? 900 : 700};
}

QWidget* makePanelCommissionPage(EntryPage) {
  return new xboard::XbBrandScaffold({.title = QStringLiteral("邀请返佣"), .body = new QWidget});
}

void openPanelCommissionOverlay(EntryPage page, brisel::BriselApp& root) {
  using namespace xboard;
  using commissionentry::Shown;
  const commissionentry::CommissionCase* shown = commissionentry::caseOf(page);
  if (!shown) return;
  commissionentry::Fixture& f = commissionentry::fixture(*shown);
  container::ProviderContainer& c = f.container;
  const std::shared_ptr<CommissionSession> session = c.read(commissionSessionProvider);
  if (shown->shown == Shown::reviewOwned && !session->pendingLabel()) session->markUnconfirmed("提现申请", 20000);
  auto made = std::make_shared<QPointer<QWidget>>();
  std::function<QWidget*()> build;
  if (commissionentry::isTransfer(shown->shown)) {
    build = [&c, &f, session, made] {
      QWidget* dialog = makeTransferDialog(c, commissionentry::figures(128.5, 36), f.service, session);
      *made = dialog;
      return dialog;
    };
  } else if (commissionentry::isReview(shown->shown)) {
    // Gone: the review of an earlier login's session.
    const std::shared_ptr<CommissionSession> owner =
        shown->shown == Shown::reviewGone ? std::make_shared<CommissionSession>(session->generation() + 1) : session;
    if (!owner->pendingLabel()) owner->markUnconfirmed("划转", 4000);
    build = [&c, &f, owner, made] {
      QWidget* review = new CommissionPendingReview(c, f.service, owner);
      *made = review;
      return review;
    };
  } else {
    build = [&c, &f, made] {
      QWidget* dialog = new WithdrawCommissionDialog(c, f.service, xbSessionRevision(c));
      *made = dialog;
      return dialog;
    };
  }
  async::detach([](QPointer<QWidget> at, std::function<QWidget*()> builder) -> QCoro::Task<void> {
    if (!at) co_return;
    co_await showXbDialog(at, builder, xbBrandColor(), false);
  }(&root, build));
  commissionentry::drive(*made, f, &root);
}

}  // namespace korvel::screens::entry
