// The support chat in real web-engine windows against the stand-in chat script.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTcpServer>
#include <QTest>
#include <QWebEngineView>
#include <QWidget>
#include <memory>
#include <vector>

#include "korvel_app/xboard/chat/desktop_crisp_chat_driver.h"
#include "korvel_app/xboard/crisp_chat_exception.h"
#include "korvel_app/xboard/services/crisp_support_service.h"
#include "outside/panel/panel_server.h"
#include "platform/async/detach.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using models::CrispChatFailure;

const QString kWebsite = QStringLiteral("3a9e7c20-5b41-4f8d-86ce-19d0b2f7a4e5");

// A port that nothing listens on.
quint16 closedPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

class SupportChat : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "needs an X server: run under xvfb-run with QT_QPA_PLATFORM=xcb";
    ASSERT_TRUE(server.start());
    scriptUrl = server.url(QStringLiteral("/l.js"));
    makeService(&async::Clock::system());
  }

  // The service waits for the conversation on `clock`.
  void makeService(async::Clock* clock) {
    service.reset();
    service = std::make_unique<CrispSupportService>(CrispSupportSettings{
        .websiteId = [] { return kWebsite; },
        .makeDriver = [this]() -> std::unique_ptr<CrispChatDriver> {
          return std::make_unique<DesktopCrispChatDriver>(DesktopCrispDriverSettings{
              .openExternal = [this](QUrl url) -> QCoro::Task<bool> {
                opened.push_back(url.toString().toStdString());
                co_return true;
              },
              .openPreferences = [this]() -> prefs::PrefsStore* { return preferencesOpen ? &preferences : nullptr; },
              .storagePath = dir.filePath(QStringLiteral("storage")),
              .scriptUrl = scriptUrl,
          });
        },
        .clock = clock,
        .print = [this](const QString& line) { log << line; },
    });
  }

  void TearDown() override {
    service.reset();
    // The driver's windows go with the loop's next turn.
    testing::processEventsUntil([] { return false; }, 50ms);
  }

  DesktopCrispChatDriver& driver() {
    if (!service->driver()) {
      // Made by the service on first use; a reset makes it without opening anything.
      service->resetSession();
      EXPECT_TRUE(testing::processEventsUntil([&] { return service->driver() != nullptr; }, 5s));
    }
    return *static_cast<DesktopCrispChatDriver*>(service->driver());
  }

  CrispOpenResult open(CrispSupportDraft draft = {}) {
    return testing::runUntilComplete(service->open(std::move(draft), std::nullopt, {}, {}), 60s);
  }

  QVariant evaluate(const QString& script) {
    return testing::runUntilComplete(driver().evaluateInCurrent(script), 10s);
  }

  int scriptLoads() const {
    int loads = 0;
    for (const auto& request : server.requests())
      if (request.route() == QLatin1String("GET /l.js")) ++loads;
    return loads;
  }

  QStringList commands() { return evaluate(QStringLiteral("window.__standinCrispLog.join('\\n')")).toString().split('\n'); }

  testing::TempDir dir;
  prefs::PrefsStore preferences{dir.filePath(QStringLiteral("prefs.json"))};
  bool preferencesOpen = true;
  outside::panel::PanelServer server;
  QUrl scriptUrl;
  // What reached the outside opener, as text.
  std::vector<std::string> opened;
  QStringList log;
  std::unique_ptr<CrispSupportService> service;
};

TEST_F(SupportChat, TwoTapsOpenOneWindowAndBothHearTheSameResult) {
  CrispSupportDraft draft;
  draft.sessionData = {{QStringLiteral("Email"), QStringLiteral("ann@example.com")},
                       {QStringLiteral("Plan"), QStringLiteral("Pro </script>")},
                       {QStringLiteral("Token"), QStringLiteral("secret-token")}};
  auto first = std::make_shared<std::optional<CrispOpenResult>>();
  auto second = std::make_shared<std::optional<CrispOpenResult>>();
  auto keep = [](QCoro::Task<CrispOpenResult> task, std::shared_ptr<std::optional<CrispOpenResult>> into)
      -> QCoro::Task<void> { *into = co_await std::move(task); };
  async::detach(keep(service->open(draft, std::nullopt, {}, {}), first));
  async::detach(keep(service->open(draft, std::nullopt, {}, {}), second));
  ASSERT_TRUE(testing::processEventsUntil([&] { return first->has_value() && second->has_value(); }, 60s));
  EXPECT_EQ(**first, CrispOpenResult{});
  EXPECT_EQ(**second, CrispOpenResult{});
  EXPECT_EQ(driver().windowCount(), 1);
  EXPECT_EQ(scriptLoads(), 1);

  QWidget* window = driver().currentWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("在线客服"));
  EXPECT_EQ(window->size(), QSize(420, 720));
  const QStringList sent = commands();
  EXPECT_TRUE(sent.contains(QStringLiteral(R"(["set","session:data",[[["Email","ann@example.com"]]]])")));
  EXPECT_TRUE(sent.contains(QStringLiteral(R"(["set","user:email",["ann@example.com"]])")));
  EXPECT_TRUE(sent.contains(QStringLiteral(R"(["set","user:nickname",["ann"]])")));
  EXPECT_TRUE(sent.contains(QStringLiteral(R"(["set","session:data",[[["Plan","Pro </script>"]]]])")));
  EXPECT_TRUE(sent.contains(QStringLiteral(R"(["do","chat:show",null])")));
  EXPECT_TRUE(sent.contains(QStringLiteral(R"(["set","session:segments",[["%1"]]])").arg(crispPlatformName())));
  EXPECT_FALSE(sent.join('\n').contains(QStringLiteral("secret-token")));
  EXPECT_EQ(evaluate(QStringLiteral("document.getElementById('status').textContent")).toString(), QString());
}

TEST_F(SupportChat, ReopeningFocusesTheWindowAndReloadsOnlyWithoutASession) {
  DesktopCrispChatDriver& chat = driver();
  const CrispChatConfiguration configuration{.websiteId = kWebsite};
  testing::runUntilComplete(chat.openChat(configuration), 30s);
  QWidget* window = chat.currentWindow();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(scriptLoads(), 1);

  // No session read yet: the page is loaded again.
  window->showMinimized();
  testing::runUntilComplete(chat.openChat(configuration), 30s);
  EXPECT_EQ(chat.currentWindow(), window);
  EXPECT_EQ(chat.windowCount(), 1);
  EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(testing::processEventsUntil([&] { return scriptLoads() == 2; }, 10s));

  // With its session seen the window is only raised.
  std::optional<QString> session;
  ASSERT_TRUE(testing::processEventsUntil(
      [&] {
        session = testing::runUntilComplete(chat.sessionId(), 10s);
        return session.has_value();
      },
      20s));
  window->showMinimized();
  testing::runUntilComplete(chat.openChat(configuration), 30s);
  EXPECT_EQ(chat.currentWindow(), window);
  EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
  testing::processEventsUntil([] { return false; }, 300ms);
  EXPECT_EQ(scriptLoads(), 2);
  EXPECT_EQ(testing::runUntilComplete(chat.sessionId(), 10s), session);
}

TEST_F(SupportChat, AResetWhileTheOpenWaitsForTheSessionCancelsIt) {
  scriptUrl = server.url(QStringLiteral("/l.js?silent=1"));
  auto result = std::make_shared<std::optional<CrispOpenResult>>();
  auto keep = [](QCoro::Task<CrispOpenResult> task, std::shared_ptr<std::optional<CrispOpenResult>> into)
      -> QCoro::Task<void> { *into = co_await std::move(task); };
  async::detach(keep(service->open({}, std::nullopt, {}, {}), result));
  ASSERT_TRUE(testing::processEventsUntil([&] { return scriptLoads() == 1; }, 30s));
  testing::processEventsUntil([] { return false; }, 600ms);
  ASSERT_FALSE(result->has_value());
  service->resetSession();
  ASSERT_TRUE(testing::processEventsUntil([&] { return result->has_value(); }, 10s));
  EXPECT_EQ(**result, CrispOpenResult{CrispChatFailure::cancelled});
  EXPECT_TRUE(testing::processEventsUntil([&] { return driver().windowCount() == 0; }, 10s));
  EXPECT_TRUE(preferences.getBool("xb_crisp_desktop_reset_" + kWebsite.toStdString()).value_or(false));

  // The next open, here after a restart, starts a fresh conversation and then forgets the reset.
  scriptUrl = server.url(QStringLiteral("/l.js"));
  makeService(&async::Clock::system());
  ASSERT_EQ(open(), CrispOpenResult{});
  EXPECT_TRUE(commands().contains(QStringLiteral(R"(["do","session:reset",null])")));
  EXPECT_FALSE(preferences.getBool("xb_crisp_desktop_reset_" + kWebsite.toStdString()).value_or(false));
}

// A script that is not served ends the wait as soon as the page reports it; one that loads but
// never reports a conversation ends it after 15 s of the service's clock.
TEST_F(SupportChat, AChatScriptThatFailsOrStaysSilentEndsSessionNotReady) {
  struct Case {
    const char* name;
    const char* query;
    bool waitsOut;
  };
  const Case cases[] = {{"not served", "fail=1", false}, {"never reports", "silent=1", true}};
  const QString waitedOut = QStringLiteral("[CrispSupport] session_not_ready_or_cancelled");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    korvel::testing::ManualClock clock;
    makeService(&clock);
    log.clear();
    const int loadsBefore = scriptLoads();
    scriptUrl = server.url(QStringLiteral("/l.js"));
    scriptUrl.setQuery(QString::fromLatin1(c.query));
    auto result = std::make_shared<std::optional<CrispOpenResult>>();
    auto keep = [](QCoro::Task<CrispOpenResult> task, std::shared_ptr<std::optional<CrispOpenResult>> into)
        -> QCoro::Task<void> { *into = co_await std::move(task); };
    async::detach(keep(service->open({}, std::nullopt, {}, {}), result));
    ASSERT_TRUE(testing::processEventsUntil([&] { return scriptLoads() > loadsBefore; }, 30s));
    // From the script's request on, the service's clock moves by hand: one poll's pause for every
    // quarter second the page has to report, so that a report the page makes is seen in time.
    const auto start = clock.now();
    QElapsedTimer real;
    real.start();
    ASSERT_TRUE(testing::processEventsUntil(
        [&] {
          if (!result->has_value() && real.elapsed() >= 250) {
            clock.advance(CrispSupportService::kSessionPoll);
            real.restart();
          }
          return result->has_value();
        },
        60s));
    EXPECT_EQ(**result, CrispOpenResult{CrispChatFailure::sessionNotReady});
    if (c.waitsOut) {
      EXPECT_GE(clock.now() - start, CrispSupportService::kSessionWait);
      EXPECT_TRUE(log.contains(waitedOut));
    } else {
      EXPECT_LT(clock.now() - start, CrispSupportService::kSessionWait);
      EXPECT_FALSE(log.contains(waitedOut));
    }
    EXPECT_TRUE(testing::processEventsUntil([&] { return driver().windowCount() == 0; }, 10s));
  }
}

TEST_F(SupportChat, AFailedResetIsAppliedAtTheNextOpen) {
  ASSERT_EQ(open(), CrispOpenResult{});
  const QString before = evaluate(QStringLiteral("window.__xbCrispSession")).toString();
  ASSERT_FALSE(before.isEmpty());

  preferencesOpen = false;
  service->resetSession();
  ASSERT_TRUE(testing::processEventsUntil([&] { return service->resetPending(); }, 10s));
  EXPECT_TRUE(log.contains(QStringLiteral("[CrispSupport] reset_failed")));
  EXPECT_EQ(driver().windowCount(), 0);

  preferencesOpen = true;
  ASSERT_EQ(open(), CrispOpenResult{});
  EXPECT_FALSE(service->resetPending());
  const QString after = evaluate(QStringLiteral("window.__xbCrispSession")).toString();
  EXPECT_FALSE(after.isEmpty());
  EXPECT_NE(after, before);
  EXPECT_TRUE(commands().contains(QStringLiteral(R"(["do","session:reset",null])")));
  // The page reported the fresh conversation: nothing is left to reset.
  EXPECT_FALSE(preferences.contains("xb_crisp_desktop_reset_" + kWebsite.toStdString()));
}

TEST_F(SupportChat, LinksOpenOutsideOnlyOverHttpsOrMail) {
  ASSERT_EQ(open(), CrispOpenResult{});
  DesktopCrispChatDriver& chat = driver();
  const QUrl page = chat.currentPageUrl();
  // A link over the page's top corner, clicked with the mouse as a user does: the engine hands
  // a mail link out only for a real gesture.
  // The mouse reaches the page after scripts run later, so each click is waited for before the
  // next link is set.
  auto click = [&](const QString& href, bool newWindow = false) {
    evaluate(QStringLiteral("(function(){var a=document.getElementById('link');if(!a){a=document.createElement('a');"
                            "a.id='link';a.textContent='link';a.addEventListener('click',function(){"
                            "window.__linkClicks=(window.__linkClicks||0)+1;});document.body.appendChild(a);}"
                            "a.href=%1;a.target=%2;a.style.cssText='position:fixed;left:0;top:0;width:240px;"
                            "height:120px;display:block;z-index:2147483647;background:#fff';return 'ok';})()")
                 .arg(crispScriptJson(href), newWindow ? QStringLiteral("'_blank'") : QStringLiteral("''")));
    const int before = evaluate(QStringLiteral("window.__linkClicks||0")).toInt();
    QWidget* target = chat.currentWindow()->findChild<QWebEngineView*>()->focusProxy();
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(60, 40));
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return evaluate(QStringLiteral("window.__linkClicks||0")).toInt() > before; }, 10s));
  };

  // Waits until `url` reached the opener; a refused link never does, so a later one proves it went.
  auto reachesOpener = [&](const QUrl& url) {
    return testing::processEventsUntil(
        [&] { return std::find(opened.begin(), opened.end(), url.toString().toStdString()) != opened.end(); }, 10s);
  };

  struct Case {
    QString href;
    bool newWindow;
    bool outside;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("https://help.example.com/faq"), false, true},
      {QStringLiteral("https://help.example.com/new-window"), true, true},
      {QStringLiteral("mailto:help@example.com"), false, true},
      {QStringLiteral("http://user:secret@example.com/"), false, false},
      {QStringLiteral("javascript:void(0)"), false, false},
      {QStringLiteral("ftp://example.com/file"), false, false},
  };
  int proof = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href.toStdString());
    opened.clear();
    click(c.href, c.newWindow);
    if (c.outside) {
      EXPECT_TRUE(reachesOpener(QUrl(c.href)));
    } else {
      const QUrl later(QStringLiteral("https://example.com/proof-%1").arg(++proof));
      click(later.toString());
      EXPECT_TRUE(reachesOpener(later));
      EXPECT_EQ(opened, std::vector<std::string>{later.toString().toStdString()});
    }
    EXPECT_EQ(chat.currentPageUrl(), page);
  }
  EXPECT_TRUE(chat.currentAlerts().isEmpty());

  // Plain http is not handed out: the page says to copy the link.
  opened.clear();
  click(QStringLiteral("http://example.com/plain"));
  EXPECT_TRUE(testing::processEventsUntil([&] { return !chat.currentAlerts().isEmpty(); }, 10s));
  EXPECT_EQ(chat.currentAlerts(), QStringList{QStringLiteral("无法打开外部链接，请复制链接后在浏览器打开。")});
  EXPECT_EQ(opened, std::vector<std::string>{});

  // An anchor of the page itself stays in the window.
  click(QStringLiteral("#faq"));
  EXPECT_TRUE(testing::processEventsUntil(
      [&] { return evaluate(QStringLiteral("location.hash")).toString() == QLatin1String("#faq"); }, 10s));
  EXPECT_EQ(opened, std::vector<std::string>{});
  EXPECT_EQ(chat.windowCount(), 1);
  EXPECT_EQ(evaluate(QStringLiteral("String(window.__xbCrispReady)")).toString(), QStringLiteral("true"));
}

TEST_F(SupportChat, TheLocalPageIsTheUsersAloneAndGoesWithItsWindow) {
  ASSERT_EQ(open(), CrispOpenResult{});
  DesktopCrispChatDriver& chat = driver();
  const QString folder = chat.currentFolder();
  const QFileInfo info(folder);
  ASSERT_TRUE(info.isDir());
  EXPECT_TRUE(info.fileName().startsWith(QStringLiteral("kvl_crisp_")));
  EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                  QFileDevice::WriteOther | QFileDevice::ExeGroup | QFileDevice::ExeOther),
            QFileDevice::Permissions());
  const QFileInfo page(folder + QStringLiteral("/index.html"));
  EXPECT_EQ(page.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

  // As the window manager's close button does.
  chat.currentWindow()->close();
  EXPECT_TRUE(testing::processEventsUntil([&] { return !QFileInfo::exists(folder); }, 10s));
  EXPECT_EQ(chat.windowCount(), 0);
  EXPECT_EQ(chat.currentWindow(), nullptr);
}

TEST_F(SupportChat, AnUnreachableChatScriptGivesSessionNotReady) {
  scriptUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/l.js").arg(closedPort()));
  EXPECT_EQ(open(), CrispOpenResult{CrispChatFailure::sessionNotReady});
  EXPECT_TRUE(testing::processEventsUntil([&] { return driver().windowCount() == 0; }, 10s));
  EXPECT_TRUE(log.contains(QStringLiteral("[CrispSupport] open_or_session_data_failed type=CrispChatException")));
}

}  // namespace
}  // namespace korvel::xboard
