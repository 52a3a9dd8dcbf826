// The existing-order question in the confirmed order flow against the stand-in panel, answered
// with real clicks: only "取消旧单并下单" from a page that still stands cancels the old order.

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "korvel_app/xboard/tests/standin/confirmed_order_fixture.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_existing_order_dialog.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "platform/async/microtask.h"

namespace korvel::xboard {
namespace {

using korvel::testing::processEventsUntil;
using korvel::testing::TaskProbe;
using outside::panel::OrderState;
using namespace testing::routes;

class OrderConflictStandIn : public testing::ConfirmedOrderTest {
 protected:
  // Runs the loop and the frames until `done` holds.
  bool until(const std::function<bool()>& done) {
    return processEventsUntil(
        [&] {
          frames.advance(std::chrono::milliseconds(16));
          async::drainMicrotasks();
          return done();
        },
        korvel::testing::kSafetyTimeout);
  }
  // The dialog of the open sheet, once it has come in.
  detail::ExistingOrderDialog* openDialog(xbtest::PanelWindow& w) {
    detail::ExistingOrderDialog* found = nullptr;
    until([&] {
      if (const std::optional<XbOpenSheet> open = xbOpenSheetIn(&w.window))
        for (QWidget* child : open->frame->findChildren<QWidget*>())
          if (auto* d = dynamic_cast<detail::ExistingOrderDialog*>(child)) found = d;
      return found != nullptr;
    });
    frames.advance(std::chrono::milliseconds(600));
    QCoreApplication::processEvents();
    return found;
  }

  xbtest::ManualFrames frames;
};

TEST_F(OrderConflictStandIn, OnlyAYesFromAStandingPageReplacesThePendingOrder) {
  enum class Answer { keep, replace, leaveThenReplace };
  for (const Answer how : {Answer::keep, Answer::leaveThenReplace, Answer::replace}) {
    SCOPED_TRACE(int(how));
    const std::string old = pendingOrder(1, "month_price", 1990);
    xbtest::PanelWindow w({800, 600});
    auto standing = std::make_shared<bool>(true);
    const XbOrderPage page = XbOrderPage::of(w.page, [standing] { return *standing; });
    const ConfirmedOrderPage orderPage{
        .isMounted = [page] { return bool(page.page); },
        .isCurrentRoute = {},
        .ownCheck = [page] { return isOrderPageCurrent(page); },
        .showConflictDialog = [page](ConfirmedOrderConflict c) { return askOrderConflict(page, std::move(c)); },
        .onStage = {}};
    TaskProbe<XbResult<std::optional<std::string>>> flow(runConfirmedOrder(*facade, quote(), orderPage));
    detail::ExistingOrderDialog* dialog = openDialog(w);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->texts().contains(QStringLiteral("基础套餐")));
    if (how == Answer::leaveThenReplace) *standing = false;
    QWidget* button = how == Answer::keep ? dialog->actions()->cancelButton()
                                          : static_cast<QWidget*>(dialog->actions()->confirmButton());
    xbtest::clickAt(w.window, button->mapTo(&w.window, button->rect().center()));
    ASSERT_TRUE(until([&] { return flow.done(); }));
    const std::string result = testing::describeOrder(flow.get());
    if (how == Answer::replace) {
      EXPECT_EQ(result, "ok " + newestTradeNo());
      EXPECT_EQ(order(old).state, OrderState::cancelled);
      EXPECT_EQ(sentTo(kCancelRoute), 1U);
      EXPECT_EQ(sentTo(kSaveRoute), 1U);
    } else {
      EXPECT_EQ(result, "ok -");
      EXPECT_EQ(order(old).state, OrderState::pending);
      EXPECT_EQ(sentTo(kCancelRoute), 0U);
      EXPECT_EQ(sentTo(kSaveRoute), 0U);
      // The next round starts from a clean slate: this order is cancelled on the panel itself.
      order(old).state = OrderState::cancelled;
    }
  }
}

}  // namespace
}  // namespace korvel::xboard
