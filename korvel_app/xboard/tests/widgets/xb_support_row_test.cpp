// The support row, tapped with real clicks, over a chat driver that answers in memory.

#include <gtest/gtest.h>

#include <QPointer>

#include <QTest>

#include "korvel_app/xboard/crisp_chat_exception.h"
#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_support_row.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "korvel_app/xboard/xb_format.h"
#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using models::CrispChatFailure;
using xbtest::ManualFrames;
using xbtest::PanelWindow;

const QString kWebsite = QStringLiteral("3a9e7c20-5b41-4f8d-86ce-19d0b2f7a4e5");

struct FakeDriver : CrispChatDriver {
  int opens = 0;
  // While set, an open waits for it.
  std::optional<async::Completer<void>> gate;
  // The next session reads fail with these, one each, then succeed.
  std::vector<CrispChatFailure> sessionFailures;
  std::vector<std::pair<QString, QString>> data;
  std::vector<std::pair<QString, QString>> pushes;

  QCoro::Task<void> openChat(CrispChatConfiguration) override {
    ++opens;
    if (gate) {
      async::Completer<void> waiting = *gate;
      co_await waiting;
    }
  }
  QCoro::Task<std::optional<QString>> sessionId() override {
    if (!sessionFailures.empty()) {
      const CrispChatFailure failure = sessionFailures.front();
      sessionFailures.erase(sessionFailures.begin());
      throw CrispChatException(failure);
    }
    co_return QStringLiteral("session-1");
  }
  QCoro::Task<void> setSessionData(QString key, QString value) override {
    data.emplace_back(key, value);
    co_return;
  }
  QCoro::Task<void> show() override { co_return; }
  QCoro::Task<bool> pushClientIp(QString session, QString address) override {
    pushes.emplace_back(session, address);
    co_return true;
  }
  QCoro::Task<void> closeCurrent() override { co_return; }
  QCoro::Task<void> reset(QString) override { co_return; }
};

XbDomainSubscription account() {
  XbDomainSubscription a;
  a.email = "ann@example.com";
  a.planName = "Pro";
  a.totalBytes = 10LL * 1073741824;
  a.usedBytes = 2LL * 1073741824 + 1073741824 / 4;
  return a;
}

class SupportRowTest : public ::testing::Test {
 protected:
  SupportRowTest() {
    row = new XbSupportRow(
        {.service = &service,
         .auth = [this] { return auth; },
         .readAccount = [this]() -> QCoro::Task<XbDomainSubscription> {
           ++accountReads;
           if (accountStalls) co_await stalled.future();
           if (accountFailures > 0) {
             --accountFailures;
             throw XbNetwork("offline", panelkit::NetworkErrorKind::connectionFailed);
           }
           co_return account();
         },
         .openBrowser = [this](QUrl url) -> QCoro::Task<bool> {
           browsed.push_back(url);
           co_return true;
         },
         .recovery = &recovery,
         .clock = &frames.clock},
        w.page);
    row->setGeometry(0, 0, 400, 64);
    row->show();
    pump();
  }

  void pump(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) {
      frames.advance(std::chrono::milliseconds(50));
      async::drainMicrotasks();
      QCoreApplication::processEvents();
    }
  }
  void tap() { xbtest::clickAt(w.window, row->mapTo(&w.window, row->rect().center())); }
  FakeDriver& driver() { return *fake; }
  // The open dialog's recovery content, if any.
  CrispRecoveryDialog* dialog() {
    const std::optional<XbOpenSheet> open = xbOpenSheetIn(&w.window);
    if (!open) return nullptr;
    for (QWidget* child : open->frame->findChildren<QWidget*>())
      if (auto* d = dynamic_cast<CrispRecoveryDialog*>(child)) return d;
    return nullptr;
  }
  void press(QWidget* action) { xbtest::clickAt(w.window, action->mapTo(&w.window, action->rect().center())); }
  // The toast shown now, by the name it gives assistive technology: its message.
  QStringList toastTexts() {
    QWidget* toast = XbCenterToast::current();
    return toast ? QStringList{toast->accessibleName()} : QStringList{};
  }

  ManualFrames frames;
  // What the row holds outlives the window that holds the row.
  XbRecoverySource recovery;
  FakeDriver* fake = nullptr;
  CrispSupportService service{{.websiteId = [] { return kWebsite; },
                               .makeDriver = [this]() -> std::unique_ptr<CrispChatDriver> {
                                 auto made = std::make_unique<FakeDriver>();
                                 fake = made.get();
                                 return made;
                               },
                               .print = [](const QString&) {}}};
  XbSupportAuth auth{.authenticated = true, .session = this, .revision = 3};
  int accountReads = 0;
  int accountFailures = 0;
  // While set, the account read never answers.
  bool accountStalls = false;
  async::Completer<void> stalled;
  std::vector<QUrl> browsed;
  PanelWindow w{{800, 600}};
  XbSupportRow* row = nullptr;
};

TEST_F(SupportRowTest, TwoTapsStartOneOpenAndTheTitleSaysSoUntilItEnds) {
  service.resetSession();  // makes the driver
  pump();
  driver().gate = async::Completer<void>{};
  EXPECT_EQ(row->title(), QStringLiteral("在线客服"));
  tap();
  pump();
  EXPECT_TRUE(row->busy());
  EXPECT_EQ(row->title(), QStringLiteral("正在打开客服…"));
  EXPECT_FALSE(row->listRow()->isEnabled());
  tap();
  pump();
  EXPECT_EQ(accountReads, 1);
  EXPECT_EQ(driver().opens, 1);

  driver().gate->complete();
  pump();
  EXPECT_FALSE(row->busy());
  EXPECT_EQ(row->title(), QStringLiteral("在线客服"));
  EXPECT_EQ(driver().opens, 1);
  const std::vector<std::pair<QString, QString>> sent(driver().data.begin(), driver().data.end());
  ASSERT_EQ(sent.size(), 5u);
  // In the draft's order: where the user writes from first, then the account.
  EXPECT_TRUE(sent[0].first == QStringLiteral("Source") && sent[0].second.startsWith(crispPlatformName()));
  EXPECT_EQ(sent[1], (std::pair{QStringLiteral("Email"), QStringLiteral("ann@example.com")}));
  EXPECT_EQ(sent[2], (std::pair{QStringLiteral("Plan"), QStringLiteral("Pro")}));
  EXPECT_EQ(sent[3], (std::pair{QStringLiteral("Expires"), QStringLiteral("无限期")}));
  EXPECT_EQ(sent[4], (std::pair{QStringLiteral("Traffic"), QStringLiteral("7.75 GB")}));
}

// An account that cannot be read for a network failure, or not within 10 s, opens the chat by
// itself once the network is back while the row is shown, once, and only for the same sign-in.
TEST_F(SupportRowTest, AnAccountReadThatFailsOnTheNetworkOpensTheChatWhenItIsBack) {
  struct Case {
    const char* name;
    bool stalls;
    bool signOut;
    const char* toast;
    int opens;
  };
  const Case cases[] = {
      {"network failure", false, false, kSupportNetworkRetryText, 1},
      {"no answer in 10 s", true, false, kSupportNetworkRetryText, 1},
      {"network failure, then signed out", false, true, kSupportNetworkRetryText, 0},
      {"no answer in 10 s, then signed out", true, true, kSupportNetworkRetryText, 0},
  };
  int recoveries = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auth = {.authenticated = true, .session = this, .revision = 3};
    accountReads = 0;
    accountFailures = c.stalls ? 0 : 1;
    accountStalls = c.stalls;
    if (fake) fake->opens = 0;
    // Held by a guarded pointer: a toast made after the last one went may take its address.
    const QPointer<QWidget> toastBefore = XbCenterToast::current();
    tap();
    pump(2);
    if (c.stalls) {
      EXPECT_TRUE(row->busy());
      EXPECT_EQ(XbCenterToast::current(), toastBefore.data());
      frames.advance(XbSupportRow::kAccountWait);
      pump(2);
    }
    EXPECT_NE(XbCenterToast::current(), toastBefore.data());
    EXPECT_EQ(toastTexts(), QStringList{QString::fromUtf8(c.toast)});
    pump();
    EXPECT_FALSE(row->busy());
    EXPECT_EQ(row->pendingRetry(), 3);
    accountStalls = false;
    if (c.signOut) auth = {.authenticated = false, .session = this, .revision = 4};
    recovery.set(++recoveries);
    pump();
    EXPECT_EQ(row->pendingRetry(), std::nullopt);
    EXPECT_EQ(accountReads, c.signOut ? 1 : 2);
    EXPECT_EQ(fake ? fake->opens : 0, c.opens);
    // Only once.
    recovery.set(++recoveries);
    pump();
    EXPECT_EQ(fake ? fake->opens : 0, c.opens);
  }
}

// The kinds that mean the user or the build ended the open show nothing and do not reopen; every
// other kind asks what to do with its own text, never offering the runtime download here.
TEST_F(SupportRowTest, EachFailureKindEndsInItsDialogOrInNothing) {
  service.resetSession();
  pump();
  const CrispChatFailure quiet[] = {CrispChatFailure::cancelled, CrispChatFailure::windowClosed};
  const CrispChatFailure asking[] = {CrispChatFailure::webViewUnavailable, CrispChatFailure::profileUnavailable,
                                     CrispChatFailure::startupFailed,      CrispChatFailure::startupTimeout,
                                     CrispChatFailure::sessionNotReady,    CrispChatFailure::sessionDataFailed,
                                     CrispChatFailure::resetFailed,        CrispChatFailure::closeFailed};
  for (const CrispChatFailure failure : quiet) {
    SCOPED_TRACE(int(failure));
    driver().opens = 0;
    driver().sessionFailures = {failure};
    tap();
    pump(40);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(row->busy());
    EXPECT_EQ(driver().opens, 1);
    EXPECT_EQ(row->pendingRetry(), std::nullopt);
  }
  for (const CrispChatFailure failure : asking) {
    SCOPED_TRACE(int(failure));
    driver().sessionFailures = {failure};
    tap();
    pump();
    CrispRecoveryDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), QStringLiteral("在线客服暂时不可用"));
    EXPECT_TRUE(shown->message().startsWith(supportFailureText(failure) + QStringLiteral("\n\n")));
    QStringList labels;
    for (QWidget* a : shown->actions()) {
      auto* gradient = dynamic_cast<XbGradientAction*>(a);
      labels << (gradient ? gradient->props().label : a->accessibleName());
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("取消"), QStringLiteral("浏览器打开"), QStringLiteral("重试")}));
    press(shown->actions().front());
    pump(40);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(row->busy());
  }
}

TEST_F(SupportRowTest, AFailedOpenOffersRetryAndTheBrowser) {
  service.resetSession();
  pump();
  struct Case {
    const char* choice;
    int opens;
    std::vector<QUrl> browsed;
  };
  const std::vector<Case> cases = {
      {"重试", 2, {}},
      {"浏览器打开", 1, {crispEmbedUri(kWebsite)}},
      {"取消", 1, {}},
      // No choice: the network comes back while the dialog waits, and it retries by itself.
      {"", 2, {}},
  };
  int recoveries = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    driver().opens = 0;
    browsed.clear();
    driver().sessionFailures = {CrispChatFailure::sessionNotReady};
    tap();
    pump();
    CrispRecoveryDialog* shown = dialog();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), QStringLiteral("在线客服暂时不可用"));
    EXPECT_TRUE(shown->message().startsWith(QStringLiteral("客服加载失败，请检查网络后重试\n\n")));
    EXPECT_EQ(row->pendingRetry(), 3);
    if (!*c.choice) {
      recovery.set(++recoveries);
      pump(40);
      EXPECT_EQ(dialog(), nullptr);
      EXPECT_EQ(driver().opens, c.opens);
      EXPECT_EQ(row->pendingRetry(), std::nullopt);
      continue;
    }
    QWidget* action = nullptr;
    for (QWidget* a : shown->actions()) {
      auto* gradient = dynamic_cast<XbGradientAction*>(a);
      const QString label = gradient ? gradient->props().label : QString();
      if (label == QString::fromUtf8(c.choice)) action = a;
    }
    if (!action) {
      // The plain actions carry their label as their accessible name.
      for (QWidget* a : shown->actions())
        if (a->accessibleName() == QString::fromUtf8(c.choice)) action = a;
    }
    ASSERT_NE(action, nullptr);
    press(action);
    pump(40);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_FALSE(row->busy());
    EXPECT_EQ(driver().opens, c.opens);
    EXPECT_EQ(browsed, c.browsed);
  }
}

TEST_F(SupportRowTest, TheConversationFollowsTheExitAddressUntilTheNextSignIn) {
  std::optional<QString> address = QStringLiteral("203.0.113.7");
  std::function<void()> changed;
  const CrispClientIpHolder holder{.value = [&] { return address; },
                                   .listen = [&](std::function<void()> onChange) {
                                     changed = std::move(onChange);
                                     return Subscription([&] { changed = {}; });
                                   }};
  CrispSupportDraft draft;
  draft.followClientIp = true;
  QCoro::Task<CrispOpenResult> opening = service.open(draft, holder, [] { return true; }, {});
  EXPECT_EQ(::korvel::testing::runUntilComplete(std::move(opening)), CrispOpenResult{});
  pump();
  using Push = std::pair<QString, QString>;
  EXPECT_EQ(driver().pushes, (std::vector<Push>{{QStringLiteral("session-1"), QStringLiteral("203.0.113.7")}}));

  // The same address again is not sent again; a new one is, and none is sent as empty.
  ASSERT_TRUE(changed);
  changed();
  pump();
  address = QStringLiteral("198.51.100.2");
  changed();
  pump();
  address.reset();
  changed();
  pump();
  EXPECT_EQ(driver().pushes, (std::vector<Push>{{QStringLiteral("session-1"), QStringLiteral("203.0.113.7")},
                                                {QStringLiteral("session-1"), QStringLiteral("198.51.100.2")},
                                                {QStringLiteral("session-1"), QString()}}));

  // A sign-in or sign-out stops following.
  service.resetSession();
  pump();
  EXPECT_FALSE(changed);
}

// "Source" names the running platform and the build's label; the account's lines come only with
// an account, the chat user only with its e-mail.
TEST(SupportDraft, CarriesTheAccountOnlyWhenThereIsOne) {
  using Data = std::vector<std::pair<QString, QString>>;
  XbDomainSubscription noPlan;
  noPlan.email = "bob@example.com";
  noPlan.totalBytes = 1073741824;
  noPlan.usedBytes = 2LL * 1073741824;  // over the limit: nothing left, never below zero
  XbDomainSubscription noMail = account();
  noMail.email = "";
  noMail.expiredAt = DateTime::fromSecondsSinceEpoch(1767225600);
  struct Case {
    const char* name;
    std::optional<XbDomainSubscription> account;
    QString label;
    std::optional<QString> nickname;
    Data data;
  };
  const QString platform = crispPlatformName();
  const Case cases[] = {
      {"guest", std::nullopt, QStringLiteral("v1.2.0-57"), std::nullopt,
       {{QStringLiteral("Source"), platform + QStringLiteral("(v1.2.0-57)")}}},
      {"account without a plan", noPlan, QStringLiteral(" v1.2.0-57 "), QStringLiteral("bob"),
       {{QStringLiteral("Source"), platform + QStringLiteral("(v1.2.0-57)")},
        {QStringLiteral("Email"), QStringLiteral("bob@example.com")},
        {QStringLiteral("Plan"), QStringLiteral("未订阅套餐")},
        {QStringLiteral("Expires"), QStringLiteral("无限期")},
        {QStringLiteral("Traffic"), QStringLiteral("0.00 GB")}}},
      {"account without an e-mail, no label", noMail, QString(), std::nullopt,
       {{QStringLiteral("Source"), platform},
        {QStringLiteral("Email"), QString()},
        {QStringLiteral("Plan"), QStringLiteral("Pro")},
        {QStringLiteral("Expires"), formatXbDate(*noMail.expiredAt)},
        {QStringLiteral("Traffic"), QStringLiteral("7.75 GB")}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CrispSupportDraft draft = buildSupportDraft(c.account, c.label, QStringLiteral(" CN "));
    EXPECT_EQ(draft.sessionData, c.data);
    EXPECT_EQ(draft.followClientIp, c.account.has_value());
    EXPECT_EQ(draft.user.has_value(), c.nickname.has_value());
    if (draft.user && c.nickname) {
      EXPECT_EQ(draft.user->nickname, *c.nickname);
      EXPECT_EQ(draft.user->companyCountry, QStringLiteral("CN"));
    }
  }
#if defined(Q_OS_LINUX)
  EXPECT_EQ(buildSupportDraft(std::nullopt, QStringLiteral("v0.0.1-57"), {}).sessionData,
            (Data{{QStringLiteral("Source"), QStringLiteral("Linux(v0.0.1-57)")}}));
#endif
}

}  // namespace
}  // namespace korvel::xboard
