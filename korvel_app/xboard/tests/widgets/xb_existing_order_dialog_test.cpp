// The existing-order question, answered with real clicks: what the dialog shows, how wide it
// stands, and that only a yes from a page still standing counts.

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QTest>
#include <memory>

#include "brisel_ui/routes/navigator.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_existing_order_dialog.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"

namespace korvel::xboard {
namespace {

using models::XbPlanPeriod;
using xbtest::ManualFrames;
using xbtest::PanelWindow;

ConfirmedOrderConflict conflict(bool same) {
  ConfirmedOrderQuote quote{.planId = 2, .planName = "专业套餐", .period = XbPlanPeriod::yearly,
                            .payableAmount = 35910, .listPrice = 39900};
  if (same) return {.sameSelection = true, .quote = quote, .pendingPlanName = "专业套餐",
                    .pendingPeriod = XbPlanPeriod::yearly, .pendingAmount = 39900};
  return {.sameSelection = false, .quote = quote, .pendingPlanName = "基础套餐",
          .pendingPeriod = XbPlanPeriod::monthly, .pendingAmount = 1990};
}

TEST(ExistingOrderDialog, ShowsBothOrdersAndWhatConfirmingDoes) {
  PanelWindow w;
  const struct {
    bool same;
    QStringList texts;
  } cases[] = {
      {true,
       {"已有待支付订单", "本次套餐和周期与原订单相同。", "待支付订单", "专业套餐", "年付 · ¥399.00", "本次下单", "专业套餐",
        "年付 · ¥359.10", "确认后，将取消原订单，按本次选择重新下单。"}},
      {false,
       {"已有待支付订单", "本次选择与原订单不同", "待支付订单", "基础套餐", "月付 · ¥19.90", "本次下单", "专业套餐",
        "年付 · ¥359.10", "确认后，将取消原订单，按本次选择重新下单。"}},
  };
  for (const auto& c : cases) {
    detail::ExistingOrderDialog dialog(conflict(c.same), w.page);
    EXPECT_EQ(dialog.texts(), c.texts) << c.same;
  }
  // A period the order does not name, and the cents as they are.
  EXPECT_EQ(detail::orderLine(std::nullopt, 5), QStringLiteral("周期未知 · ¥0.05"));
  EXPECT_EQ(detail::orderLine(XbPlanPeriod::resetTraffic, 0), QStringLiteral("流量重置包 · ¥0.00"));
}

// How the question goes, from a page that stands: the answer given, and the dialog's width and
// place in windows of several widths.
class AskOrderConflict : public ::testing::Test {
 protected:
  // Starts the question from `w`'s page and lets the dialog come in.
  void ask(PanelWindow& w, XbOrderPage page, bool same = false) {
    answer.reset();
    async::detach([](XbOrderPage page, ConfirmedOrderConflict c, std::optional<bool>& out) -> QCoro::Task<void> {
      QCoro::Task<bool> asking = askOrderConflict(std::move(page), std::move(c));
      out = co_await std::move(asking);
    }(std::move(page), conflict(same), answer));
    frames.advance(std::chrono::milliseconds(600));
    QCoreApplication::processEvents();
    open = xbOpenSheetIn(&w.window);
    dialog = nullptr;
    if (!open) return;
    for (QWidget* child : open->frame->findChildren<QWidget*>())
      if (auto* d = dynamic_cast<detail::ExistingOrderDialog*>(child)) dialog = d;
  }
  void click(PanelWindow& w, QWidget* button) {
    QCoreApplication::processEvents();
    xbtest::clickAt(w.window, button->mapTo(&w.window, button->rect().center()));
  }
  void settle() {
    for (int i = 0; i < 50 && !answer; ++i) {
      frames.advance(std::chrono::milliseconds(50));
      async::drainMicrotasks();
      QCoreApplication::processEvents();
    }
  }

  ManualFrames frames;
  std::optional<bool> answer;
  std::optional<XbOpenSheet> open;
  QPointer<detail::ExistingOrderDialog> dialog;
};

TEST_F(AskOrderConflict, OnlyTheReplaceButtonAnswersYes) {
  enum class How { replace, keep, barrier };
  for (const auto& [how, expected] : {std::pair{How::replace, true}, {How::keep, false}, {How::barrier, false}}) {
    PanelWindow w({800, 600});
    ask(w, XbOrderPage::of(w.page));
    ASSERT_NE(dialog, nullptr);
    if (how == How::barrier) xbtest::clickAt(w.window, QPoint(5, 5));
    else click(w, how == How::replace ? static_cast<QWidget*>(dialog->actions()->confirmButton())
                                      : dialog->actions()->cancelButton());
    settle();
    ASSERT_TRUE(answer) << int(how);
    EXPECT_EQ(*answer, expected) << int(how);
    EXPECT_FALSE(xbOpenSheetIn(&w.window)) << "the dialog closed";
  }
}

TEST_F(AskOrderConflict, StandsFourHundredFortyWideFromSixHundredElseThreeHundredThree) {
  EXPECT_EQ(detail::ExistingOrderDialog::widthFor(600), 440);
  EXPECT_EQ(detail::ExistingOrderDialog::widthFor(599), 303);
  // The card is the dialog's width, centred; on a window too narrow for 303 it keeps 8 from the sides.
  const struct {
    int window;
    double width;
  } cases[] = {{1280, 440}, {600, 440}, {599, 303}, {390, 303}, {320, 303}, {300, 284}};
  for (const auto& c : cases) {
    PanelWindow w({c.window, 720});
    ask(w, XbOrderPage::of(w.page));
    ASSERT_TRUE(open) << c.window;
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(open->card.width(), c.width) << c.window;
    EXPECT_EQ(dialog->width(), int(c.width)) << c.window;
    EXPECT_EQ(open->card.left(), (c.window - c.width) / 2) << c.window;
    EXPECT_EQ(open->radius, 28);
    // Every text fits its width: nothing is cut at the dialog's right edge.
    for (QWidget* child : dialog->findChildren<QWidget*>())
      EXPECT_LE(child->mapTo(dialog, QPoint(child->width(), 0)).x(), dialog->width()) << c.window;
    xbtest::clickAt(w.window, QPoint(2, 2));
    settle();
  }
}

TEST_F(AskOrderConflict, APageThatIsNotCurrentIsAnsweredNoWithoutADialog) {
  PanelWindow w({800, 600});
  ask(w, XbOrderPage::of(w.page, [] { return false; }));
  EXPECT_FALSE(open);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(*answer);
  ask(w, XbOrderPage{});
  EXPECT_FALSE(open);
  EXPECT_EQ(answer, false);
}

// Leaving the page during the question turns a yes into no: its check failing, its route taken
// off the navigator, or the page itself gone (which also closes the dialog).
TEST_F(AskOrderConflict, LeavingThePageDuringTheQuestionAnswersNo) {
  enum class Leave { check, route, page };
  for (const Leave leave : {Leave::check, Leave::route, Leave::page}) {
    PanelWindow w({800, 600});
    auto* navigator = new brisel::Navigator(new QLabel(QStringLiteral("首页")), w.page);
    navigator->setGeometry(0, 0, 800, 600);
    navigator->show();
    QPointer<QWidget> checkout = new QLabel(QStringLiteral("套餐详情"));
    navigator->push(checkout);
    navigator->finishTransition();
    auto standing = std::make_shared<bool>(true);
    const XbOrderPage page = XbOrderPage::of(checkout, [standing] { return *standing; });
    ASSERT_TRUE(page.hadRoute);
    ASSERT_TRUE(isOrderPageCurrent(page));
    ask(w, page);
    ASSERT_NE(dialog, nullptr) << int(leave);
    switch (leave) {
      case Leave::check: *standing = false; break;
      case Leave::route:
        navigator->pop();
        navigator->finishTransition();
        break;
      case Leave::page: delete checkout.data(); break;
    }
    // A popped page may go at once, and its dialog with it.
    if (dialog) click(w, dialog->actions()->confirmButton());
    settle();
    ASSERT_TRUE(answer) << int(leave);
    EXPECT_FALSE(*answer) << int(leave);
    EXPECT_FALSE(xbOpenSheetIn(&w.window)) << int(leave);
  }
}

}  // namespace
}  // namespace korvel::xboard
