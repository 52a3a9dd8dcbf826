// The panel's confirm dialog and purchase confirmation, answered with real clicks.

#include <gtest/gtest.h>

#include <QTest>

#include "brisel_ui/icons/glyphs.h"

#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_dialogs.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"

namespace korvel::xboard {
namespace {

using xbtest::ManualFrames;
using xbtest::PanelWindow;

// Waits for the dialog's answer, letting it close.
void settle(const std::optional<bool>& answer, xbtest::ManualFrames& frames) {
  for (int i = 0; i < 50 && !answer; ++i) {
    frames.advance(std::chrono::milliseconds(50));
    async::drainMicrotasks();
    QCoreApplication::processEvents();
  }
}

// Plain, destructive (its own red button) and with an icon alike.
TEST(ShowXbConfirmDialog, AnswersTrueOnlyFromTheConfirmButton) {
  enum class Answer { confirm, cancel, outside };
  const XbConfirmOptions kinds[] = {{},
                                    {.cancelLabel = QStringLiteral("再想想"), .destructive = true},
                                    {.centered = true, .icon = brisel::glyphs::alert()}};
  for (const XbConfirmOptions& options : kinds)
  for (const auto& [how, expected] : {std::pair{Answer::confirm, true}, {Answer::cancel, false}, {Answer::outside, false}}) {
    ManualFrames frames;
    PanelWindow w({800, 600});
    std::optional<bool> answer;
    async::detach([](QWidget* at, std::optional<bool>& out, XbConfirmOptions options) -> QCoro::Task<void> {
      QCoro::Task<bool> shown = showXbConfirmDialog(at, QStringLiteral("退出登录"), QStringLiteral("确定退出当前账号吗？"),
                                                    QStringLiteral("退出"), options);
      out = co_await std::move(shown);
    }(w.page, answer, options));
    // The dialog has come in.
    frames.advance(std::chrono::milliseconds(600));
    QCoreApplication::processEvents();
    const std::optional<XbOpenSheet> open = xbOpenSheetIn(&w.window);
    ASSERT_TRUE(open);
    XbConfirmContent* content = nullptr;
    for (QWidget* child : open->frame->findChildren<QWidget*>())
      if (auto* c = dynamic_cast<XbConfirmContent*>(child)) content = c;
    ASSERT_NE(content, nullptr);
    QCoreApplication::processEvents();
    if (how == Answer::outside) {
      xbtest::clickAt(w.window, QPoint(10, 10));
    } else {
      QWidget* button = how == Answer::confirm ? content->confirmButton() : content->cancelButton();
      xbtest::clickAt(w.window, button->mapTo(&w.window, button->rect().center()));
    }
    settle(answer, frames);
    ASSERT_TRUE(answer) << options.destructive;
    EXPECT_EQ(*answer, expected) << options.destructive << " " << bool(options.icon);
  }
}

// Where the dialog stands: a centred confirmation on a narrow screen keeps 32 from the sides,
// else the usual 40; the plan confirmation has corners of 28, the others 20.
TEST(ShowXbConfirmDialog, KeepsItsMarginsAndCorners) {
  const struct {
    int width;
    bool centered;
    bool plan;
    double left;
    double radius;
  } cases[] = {{400, true, false, 32, 20}, {400, false, false, 40, 20}, {700, true, false, 160, 20}, {400, false, true, 40, 28}};
  for (const auto& c : cases) {
    ManualFrames frames;
    PanelWindow w({c.width, 700});
    std::optional<bool> answer;
    if (c.plan) {
      async::detach([](QWidget* at, std::optional<bool>& out) -> QCoro::Task<void> {
        out = co_await showXbPlanConfirmation(at, QStringLiteral("标准版"), std::nullopt, QStringLiteral("确认续费"));
      }(w.page, answer));
    } else {
      async::detach([](QWidget* at, std::optional<bool>& out, bool centered) -> QCoro::Task<void> {
        QCoro::Task<bool> shown = showXbConfirmDialog(at, QStringLiteral("退出登录"), QStringLiteral("确定退出当前账号吗？"),
                                                      QStringLiteral("退出"), {.centered = centered});
        out = co_await std::move(shown);
      }(w.page, answer, c.centered));
    }
    frames.advance(std::chrono::milliseconds(600));
    QCoreApplication::processEvents();
    const std::optional<XbOpenSheet> open = xbOpenSheetIn(&w.window);
    ASSERT_TRUE(open) << c.width;
    EXPECT_EQ(open->card.left(), c.left) << c.width << " " << c.centered << " " << c.plan;
    EXPECT_EQ(open->radius, c.radius) << c.plan;
    xbtest::clickAt(w.window, QPoint(2, 2));
    settle(answer, frames);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(*answer);
  }
}

TEST(XbConfirmContent, CentresItsTextsWithAnIconOrWhenAsked) {
  PanelWindow w;
  XbConfirmContent cancelOrder(QStringLiteral("取消订单"), QStringLiteral("确定取消这笔订单吗？"),
                               QStringLiteral("确定取消"),
                               {.cancelLabel = QStringLiteral("再想想"), .destructive = true}, w.page);
  EXPECT_FALSE(cancelOrder.textCentred());
  EXPECT_EQ(dynamic_cast<XbGradientAction*>(cancelOrder.confirmButton()), nullptr);
  XbConfirmContent withIcon(QStringLiteral("需要组件"), QStringLiteral("下载后继续。"), QStringLiteral("去下载"),
                            {.icon = brisel::glyphs::alert()}, w.page);
  EXPECT_TRUE(withIcon.textCentred());
  EXPECT_NE(dynamic_cast<XbGradientAction*>(withIcon.confirmButton()), nullptr);
}

TEST(XbPlanConfirmation, ExplainsARenewalOrAChange) {
  PanelWindow w;
  XbPlanConfirmation renewal(QStringLiteral("标准版"), std::nullopt, QStringLiteral("确认续费"), w.page);
  EXPECT_FALSE(renewal.isChange());
  EXPECT_FALSE(renewal.dialogWidth(1200));
  for (const char* text : {"确认续费相同套餐", "当前的标准版仍在有效期内。", "不会改变", "按购买周期增加",
                           "流量重置日不变。到了重置日会自动重置流量。"})
    EXPECT_TRUE(renewal.texts().contains(QString::fromUtf8(text))) << text;
  XbPlanConfirmation change(QStringLiteral("标准版"), QStringLiteral("高级版"), QStringLiteral("确认更换"), w.page);
  EXPECT_EQ(change.dialogWidth(600), 440);
  EXPECT_FALSE(change.dialogWidth(599));
  for (const char* text : {"确认更换套餐", "当前套餐「标准版」尚未到期。", "清零", "按购买周期重新计算", "当前", "更换为",
                           "更换会覆盖现有套餐，剩余流量和有效期不会保留。"})
    EXPECT_TRUE(change.texts().contains(QString::fromUtf8(text))) << text;
}

TEST(XbPurchaseActions, DisablesOrHoldsTheConfirmHalf) {
  PanelWindow w;
  int confirms = 0;
  int cancels = 0;
  auto* actions = new XbPurchaseActions({.confirmLabel = QStringLiteral("确认"),
                                         .onConfirm = [&] { ++confirms; },
                                         .onCancel = [&] { ++cancels; },
                                         .cancelLabel = QStringLiteral("再想想"),
                                         .busyLabel = QStringLiteral("提交中…")},
                                        w.page);
  actions->setGeometry(10, 10, 300, 46);
  actions->show();
  QCoreApplication::processEvents();
  XbGradientAction* confirm = actions->confirmButton();
  xbtest::clickAt(w.window, confirm->mapTo(&w.window, confirm->rect().center()));
  EXPECT_EQ(confirms, 0);
  QWidget* cancel = actions->cancelButton();
  xbtest::clickAt(w.window, cancel->mapTo(&w.window, cancel->rect().center()));
  EXPECT_EQ(cancels, 1);
  XbPurchaseActions off({.confirmLabel = QStringLiteral("确认"), .cancelLabel = QStringLiteral("取消")}, w.page);
  EXPECT_EQ(off.confirmButton()->labelColor(), XbTokens::light.textSecondary);
}

}  // namespace
}  // namespace korvel::xboard
