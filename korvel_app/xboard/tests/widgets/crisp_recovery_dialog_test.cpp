// The support chat's recovery dialog: its texts and actions for every failure, the answers of
// its buttons under real clicks, and its own retry when the network comes back.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_support_row.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"

namespace korvel::xboard {
namespace {

using models::CrispChatFailure;
using models::CrispRecovery;

const QString kBrowserNote = QStringLiteral("\n\n也可以在浏览器中联系客服；浏览器的聊天记录和账号资料不会自动与应用同步。");

// What an action of the dialog reads.
QString labelOf(QWidget* action) {
  if (auto* gradient = dynamic_cast<XbGradientAction*>(action)) return gradient->props().label;
  return action->accessibleName();
}

struct RecoveryDialogFixture : ::testing::Test {
  xbtest::ManualFrames frames;
  XbRecoverySource recovery;
  bool current = true;
  xbtest::PanelWindow w{{700, 600}};
  // The dialog's answer once it closed: a CrispRecovery as int, or invalid for none.
  std::optional<QVariant> answer;

  void pump(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
      frames.advance(std::chrono::milliseconds(50));
      async::drainMicrotasks();
      QCoreApplication::processEvents();
    }
  }
  CrispRecoveryDialog* open(CrispChatFailure failure) {
    answer.reset();
    async::detach([](RecoveryDialogFixture* self, CrispChatFailure failure) -> QCoro::Task<void> {
      QCoro::Task<QVariant> showing = showXbDialog(
          self->w.page,
          [self, failure] { return new CrispRecoveryDialog(failure, [self] { return self->current; }, &self->recovery); },
          kXbDefaultBrand);
      self->answer = co_await std::move(showing);
    }(this, failure));
    pump();
    return shown();
  }
  CrispRecoveryDialog* shown() {
    const std::optional<XbOpenSheet> sheet = xbOpenSheetIn(&w.window);
    if (!sheet) return nullptr;
    for (QWidget* child : sheet->frame->findChildren<QWidget*>())
      if (auto* dialog = dynamic_cast<CrispRecoveryDialog*>(child)) return dialog;
    return nullptr;
  }
  void press(CrispRecoveryDialog* dialog, const QString& label) {
    for (QWidget* action : dialog->actions()) {
      if (labelOf(action) != label) continue;
      xbtest::clickAt(w.window, action->mapTo(&w.window, action->rect().center()));
      pump();
      return;
    }
    ADD_FAILURE() << "no action " << label.toStdString();
  }
};

TEST_F(RecoveryDialogFixture, EveryFailureHasItsTextAndOnlyTheNetworkOnesRetryWhenTheNetworkIsBack) {
  const struct Case {
    CrispChatFailure failure;
    const char* message;
  } cases[] = {
      {CrispChatFailure::webView2Unavailable, "在线客服需要 Microsoft Edge WebView2 Runtime。可以安装运行组件后重试，或直接使用浏览器。"},
      {CrispChatFailure::webViewUnavailable, "当前系统的客服组件不可用，请检查应用安装是否完整"},
      {CrispChatFailure::profileUnavailable, "客服数据无法保存，请检查应用的存储权限或可用空间后重试"},
      {CrispChatFailure::startupFailed, "客服窗口无法启动，请重试"},
      {CrispChatFailure::startupTimeout, "客服启动时间较长，请稍后重试"},
      {CrispChatFailure::sessionNotReady, "客服加载失败，请检查网络后重试"},
      {CrispChatFailure::sessionDataFailed, "客服账号资料未能同步，请稍后重新打开客服"},
      {CrispChatFailure::resetFailed, "客服会话未能重置，请重新打开应用后再试"},
      {CrispChatFailure::closeFailed, "上一次客服窗口未能关闭，请关闭窗口后重试"},
      {CrispChatFailure::cancelled, "客服暂时无法打开，请稍后再试"},
      {CrispChatFailure::notConfigured, "客服暂时无法打开，请稍后再试"},
      {CrispChatFailure::windowClosed, "客服暂时无法打开，请稍后再试"},
  };
  int recoveries = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(records::enumName(c.failure)));
    const bool runtime = c.failure == CrispChatFailure::webView2Unavailable;
    const bool network = c.failure == CrispChatFailure::sessionNotReady || c.failure == CrispChatFailure::startupTimeout;
    CrispRecoveryDialog* dialog = open(c.failure);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), runtime ? QStringLiteral("需要安装客服运行组件") : QStringLiteral("在线客服暂时不可用"));
    EXPECT_EQ(dialog->message(), QString::fromUtf8(c.message) + kBrowserNote);
    QStringList labels;
    for (QWidget* action : dialog->actions()) labels << labelOf(action);
    const QStringList expected =
        runtime ? QStringList{QStringLiteral("取消"), QStringLiteral("前往下载"), QStringLiteral("浏览器打开"), QStringLiteral("重试")}
                : QStringList{QStringLiteral("取消"), QStringLiteral("浏览器打开"), QStringLiteral("重试")};
    EXPECT_EQ(labels, expected);

    recovery.set(++recoveries);
    pump();
    if (network) {
      EXPECT_EQ(shown(), nullptr);
      ASSERT_TRUE(answer);
      EXPECT_EQ(*answer, QVariant(int(CrispRecovery::retry)));
      continue;
    }
    ASSERT_EQ(shown(), dialog) << "only the network failures retry by themselves";
    EXPECT_FALSE(answer);
    press(dialog, QStringLiteral("取消"));
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->isValid());
  }
}

TEST_F(RecoveryDialogFixture, EachButtonAnswersItsChoice) {
  const struct {
    const char* label;
    std::optional<CrispRecovery> choice;
  } cases[] = {{"前往下载", CrispRecovery::runtime},
               {"浏览器打开", CrispRecovery::browser},
               {"重试", CrispRecovery::retry},
               {"取消", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CrispRecoveryDialog* dialog = open(CrispChatFailure::webView2Unavailable);
    ASSERT_NE(dialog, nullptr);
    press(dialog, QString::fromUtf8(c.label));
    EXPECT_EQ(shown(), nullptr);
    ASSERT_TRUE(answer);
    EXPECT_EQ(*answer, c.choice ? QVariant(int(*c.choice)) : QVariant());
  }
}

TEST_F(RecoveryDialogFixture, RetriesByItselfOnlyWhileItsOpenerWaitsAndOnlyOnce) {
  CrispRecoveryDialog* dialog = open(CrispChatFailure::startupTimeout);
  ASSERT_NE(dialog, nullptr);
  current = false;
  recovery.set(1);
  pump();
  EXPECT_EQ(shown(), dialog) << "its opener no longer waits";
  EXPECT_FALSE(answer);

  current = true;
  recovery.set(2);
  recovery.set(3);
  pump();
  EXPECT_EQ(shown(), nullptr);
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, QVariant(int(CrispRecovery::retry)));

  // A later recovery leaves the next dialog alone while nothing changed for it.
  CrispRecoveryDialog* next = open(CrispChatFailure::webViewUnavailable);
  ASSERT_NE(next, nullptr);
  recovery.set(4);
  pump();
  EXPECT_EQ(shown(), next);
  press(next, QStringLiteral("取消"));
}

}  // namespace
}  // namespace korvel::xboard
