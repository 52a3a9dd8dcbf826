#pragma once

// The commission dialogs opened as the invitation page opens them, in a shown window with a
// navigator, over a panel service whose commission calls wait for the test's answer.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/text/text_field.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/pages/commission_dialogs.h"
#include "korvel_app/xboard/pages/commission_pending_review.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/invite_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_theme.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard::commissiontest {

inline QString q(const char* text) { return QString::fromUtf8(text); }

inline QString toast() {
  QWidget* shown = XbCenterToast::current();
  return shown ? shown->accessibleName() : QString();
}

template <class T>
XbResult<T> ok(T value) {
  return XbResult<T>(XbSuccess<T>{std::move(value)});
}
template <class T>
XbResult<T> failure(std::shared_ptr<const XbDomainError> error) {
  return XbResult<T>(XbFailure{std::move(error)});
}
inline std::shared_ptr<const XbDomainError> serverDown(int status = 503) {
  return std::make_shared<XbServer>("下游忙", status);
}
inline std::shared_ptr<const XbDomainError> timedOut() {
  return std::make_shared<XbNetwork>("超时", panelkit::NetworkErrorKind::timeout);
}
inline std::shared_ptr<const XbDomainError> refusedBy(const char* message) {
  return std::make_shared<XbBusiness>(message, panelkit::BusinessErrorKind::generic);
}
inline std::shared_ptr<const XbDomainError> unconfirmed() {
  return std::make_shared<XbUnconfirmed>("操作结果尚未确认", "test");
}

inline XbInviteInfo invite(double commissionYuan, double balanceYuan = 8) {
  XbInviteInfo info;
  info.code = std::string("KV000001");
  info.commissionBalanceYuan = commissionYuan;
  info.balanceYuan = balanceYuan;
  return info;
}

// One pending call of the service: what it was asked and its answer, given by the test.
template <class T>
struct Pending {
  async::Completer<XbResult<T>> answer;
  IsActive isActive;
};

struct CommissionFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  std::shared_ptr<testing::ScriptedService> service = std::make_shared<testing::ScriptedService>();
  container::ProviderContainer container{
      {xboardServiceProvider.overrideWithBuild(
          [this](container::Ref) -> std::shared_ptr<XboardService> { return service; })},
      nullptr,
      &clock};
  XbAppLifecycle lifecycle;
  XbRecoverySource recovery;
  xbtest::ManualFrames frames;
  QWidget window;
  QWidget* root = nullptr;
  brisel::Navigator* navigator = nullptr;

  std::deque<Pending<std::int64_t>> countReads;
  std::deque<Pending<List<std::string>>> methodReads;
  std::deque<Pending<bool>> transfers;
  std::deque<Pending<bool>> withdrawals;
  std::vector<double> transferAmounts;
  std::vector<std::pair<std::string, std::string>> withdrawalsAsked;

  void SetUp() override {
    frames.frames.setReducedMotion(true);
    recovery.set(0);
    service->onGetWithdrawalRecordCount = [this](IsActive active) { return wait(countReads, std::move(active)); };
    service->onGetWithdrawMethods = [this](IsActive active) { return wait(methodReads, std::move(active)); };
    service->onTransferCommission = [this](double yuan, IsActive active) {
      transferAmounts.push_back(yuan);
      return wait(transfers, std::move(active));
    };
    service->onWithdrawCommission = [this](std::string method, std::string account, IsActive active) {
      withdrawalsAsked.emplace_back(method, account);
      return wait(withdrawals, std::move(active));
    };
    signIn("token-a");
  }
  void TearDown() override {
    if (QWidget* shown = XbCenterToast::current()) delete shown;
    if (std::optional<XbOpenSheet> open = window.isVisible() ? xbOpenSheetIn(&window) : std::nullopt)
      closeXbSheet(open->frame);
    settle();
    delete navigator;
    navigator = nullptr;
    settle();
  }

  template <class T>
  static QCoro::Task<XbResult<T>> wait(std::deque<Pending<T>>& queue, IsActive active) {
    queue.push_back({async::Completer<XbResult<T>>(), std::move(active)});
    auto answer = queue.back().answer.future();
    co_return co_await std::move(answer);
  }
  std::shared_ptr<AuthStateNotifier> auth() { return container.read(authStateProvider.notifier())->session(); }
  std::shared_ptr<CommissionSession> session() { return container.read(commissionSessionProvider); }
  void signIn(std::string token) {
    ASSERT_TRUE(korvel::testing::runUntilComplete(auth()->establish(std::nullopt, std::move(token))));
    settle();
  }
  void signOut() {
    korvel::testing::runUntilComplete(auth()->clearSession(false));
    settle();
  }

  void settle() {
    for (int i = 0; i < 6; ++i) xbtest::stepClockAndFrames(clock, frames);
  }
  void show(QSize size = {1000, 800}) {
    if (navigator) return;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(&window, brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
    root = new QWidget;
    navigator = xbtest::showInNavigator(window, root, size);
    settle();
  }
  // Shows `make`'s body as the invitation page's openers do: not dismissed by a barrier tap.
  template <class W>
  W* open(std::function<W*()> make) {
    show();
    W* made = nullptr;
    async::detach([](QWidget* context, std::function<QWidget*()> builder) -> QCoro::Task<void> {
      co_await showXbDialog(context, builder, kXbDefaultBrand, false);
    }(root, [&made, make]() -> QWidget* {
      made = make();
      return made;
    }));
    settle();
    return made;
  }

  // The scripted service's invitation reads, answered in turn.
  void answerInvite(XbResult<XbInviteInfo> result) {
    ASSERT_FALSE(service->inviteReads.empty());
    auto read = service->inviteReads.front();
    service->inviteReads.pop_front();
    read.complete(std::move(result));
    settle();
  }
  void answerRecords(XbResult<List<XbCommissionRecord>> result) {
    ASSERT_FALSE(service->recordReads.empty());
    auto read = service->recordReads.front();
    service->recordReads.pop_front();
    read.complete(std::move(result));
    settle();
  }
  template <class T>
  void answer(std::deque<Pending<T>>& queue, XbResult<T> result) {
    ASSERT_FALSE(queue.empty());
    auto pending = queue.front();
    queue.pop_front();
    pending.answer.complete(std::move(result));
    settle();
  }

  void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    ASSERT_TRUE(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    settle();
  }
  // Replaces the field's text as a user does: select all, then type.
  void type(brisel::TextField* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    field->input()->setFocus();
    QTest::keyClick(field->input(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field->input(), Qt::Key_Delete);
    QTest::keyClicks(field->input(), text);
    settle();
  }
  static bool enabled(XbGradientAction* action) { return action->look() == XbGradientAction::Look::gradient; }
};

}  // namespace korvel::xboard::commissiontest
