// The support row, tapped with real clicks, over a chat driver that answers in memory.

#include <gtest/gtest.h>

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
         .recovery = &recovery},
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
  EXPECT_EQ(sent[0], (std::pair{QStringLiteral("Email"), QStringLiteral("ann@example.com")}));
  EXPECT_EQ(sent[1], (std::pair{QStringLiteral("Expires"), QStringLiteral("无限期")}));
  EXPECT_EQ(sent[2], (std::pair{QStringLiteral("Plan"), QStringLiteral("Pro")}));
  EXPECT_TRUE(sent[3].first == QStringLiteral("Source") && sent[3].second.startsWith(crispPlatformName()));
  EXPECT_EQ(sent[4], (std::pair{QStringLiteral("Traffic"), QStringLiteral("7.75 GB")}));
}

TEST_F(SupportRowTest, ANetworkFailureOpensTheChatOnceTheNetworkIsBack) {
  accountFailures = 1;
  tap();
  pump(2);
  EXPECT_EQ(toastTexts(), QStringList{QStringLiteral("网络暂不可用，恢复后将重试打开客服")});
  pump();
  EXPECT_FALSE(row->busy());
  EXPECT_EQ(row->pendingRetry(), 3);
  EXPECT_EQ(fake, nullptr);

  recovery.set(1);
  pump();
  ASSERT_NE(fake, nullptr);
  EXPECT_EQ(driver().opens, 1);
  EXPECT_EQ(row->pendingRetry(), std::nullopt);
  // Only once.
  recovery.set(2);
  pump();
  EXPECT_EQ(driver().opens, 1);
  EXPECT_EQ(accountReads, 2);
}

TEST_F(SupportRowTest, SigningOutDropsTheRetry) {
  accountFailures = 1;
  tap();
  pump();
  ASSERT_EQ(row->pendingRetry(), 3);
  auth = {.authenticated = false, .session = this, .revision = 4};
  recovery.set(1);
  pump();
  EXPECT_EQ(row->pendingRetry(), std::nullopt);
  EXPECT_EQ(accountReads, 1);
  EXPECT_EQ(fake, nullptr);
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

TEST(SupportDraft, CarriesTheAccountOnlyWhenThereIsOne) {
  const CrispSupportDraft guest = buildSupportDraft(std::nullopt, QStringLiteral("1.2.0"), QStringLiteral("CN"));
  EXPECT_EQ(guest.user, std::nullopt);
  EXPECT_FALSE(guest.followClientIp);
  EXPECT_EQ(guest.sessionData, (std::map<QString, QString>{{QStringLiteral("Source"),
                                                            crispPlatformName() + QStringLiteral("(v1.2.0)")}}));

  XbDomainSubscription none;
  none.email = "bob@example.com";
  none.totalBytes = 1073741824;
  none.usedBytes = 2LL * 1073741824;  // over the limit: nothing left, never below zero
  const CrispSupportDraft draft = buildSupportDraft(none, QString(), QStringLiteral(" CN "));
  ASSERT_TRUE(draft.user);
  EXPECT_EQ(draft.user->nickname, QStringLiteral("bob"));
  EXPECT_EQ(draft.user->companyCountry, QStringLiteral("CN"));
  EXPECT_TRUE(draft.followClientIp);
  EXPECT_EQ(draft.sessionData.at(QStringLiteral("Plan")), QStringLiteral("未订阅套餐"));
  EXPECT_EQ(draft.sessionData.at(QStringLiteral("Traffic")), QStringLiteral("0.00 GB"));
  EXPECT_EQ(draft.sessionData.at(QStringLiteral("Source")), crispPlatformName());
}

}  // namespace
}  // namespace korvel::xboard
