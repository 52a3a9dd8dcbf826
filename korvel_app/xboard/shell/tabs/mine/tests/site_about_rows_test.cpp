// The account tab's official-site and about rows, clicked with the mouse over a panel service
// whose answers the test gives.

#include <gtest/gtest.h>

#include <QTest>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "panelkit/src/api/models/app_update_model.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"
#include "korvel_app/xboard/services/auth_state_notifier.h"
#include "korvel_app/xboard/shell/tabs/mine/xb_site_about_rows.h"
#include "korvel_app/xboard/tests/providers/scripted_service.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/pages/xb_about_page.h"
#include "korvel_app/xboard/widgets/xb_kit.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using korvel::testing::runUntilComplete;
using testing::ScriptedService;
using xbtest::ManualFrames;
using xbtest::PanelWindow;

constexpr const char* kSite = "https://www.example.org";
constexpr const char* kQuickLink = "https://www.example.org/#/login?verify=abc&redirect=dashboard";

struct RowsFixture : ::testing::Test {
  void SetUp() override { container.read(apiEndpointProvider.notifier())->set("https://panel.example"); }

  std::shared_ptr<AuthStateNotifier> session() { return container.read(authStateProvider.notifier())->session(); }
  void signIn() {
    ASSERT_TRUE(runUntilComplete(session()->establish(std::nullopt, "token-a")));
    pump();
  }
  void pump(int rounds = 10) {
    for (int i = 0; i < rounds; ++i) {
      frames.advance(std::chrono::milliseconds(50));
      async::drainMicrotasks();
      QCoreApplication::processEvents();
    }
  }
  void click(QWidget* target) {
    xbtest::clickAt(w.window, target->mapTo(&w.window, target->rect().center()));
    pump();
  }
  QString toast() {
    QWidget* shown = XbCenterToast::current();
    return shown ? shown->accessibleName() : QString();
  }
  XbOfficialSiteRow* siteRow() {
    auto* row = new XbOfficialSiteRow({.container = &container, .launch = [this](QUrl url) -> QCoro::Task<bool> {
                                         launched.push_back(url.toString());
                                         if (launchThrows) throw std::runtime_error("no opener");
                                         co_return launchAccepts;
                                       }},
                                      w.page);
    row->setGeometry(0, 0, 400, 64);
    row->show();
    pump();
    return row;
  }

  ManualFrames frames;
  std::shared_ptr<ScriptedService> service = std::make_shared<ScriptedService>();
  int builds = 0;
  container::ProviderContainer container{
      {xboardServiceProvider.overrideWithBuild([this](container::Ref) -> std::shared_ptr<XboardService> {
        ++builds;
        return service;
      })},
      nullptr,
      &frames.clock};
  std::vector<QString> launched;
  bool launchAccepts = true;
  bool launchThrows = false;
  PanelWindow w{{800, 600}};
};

XbResult<std::string> siteAnswer(const char* url) { return XbSuccess<std::string>{url}; }
XbResult<std::string> siteFailure(const char* message) {
  return testing::failed<std::string>(std::make_shared<XbUnexpected>(message, "getOfficialSiteUrl"));
}

// What one tap ends in: the address asked for (with a quick-login link only when signed in), what
// reached the browser, and the one toast, if any.
TEST_F(RowsFixture, ASiteTapOpensOnlyTheValidatedAddressOrSaysWhyNot) {
  struct Case {
    const char* name;
    bool signedIn;
    std::optional<XbResult<std::string>> answer;  // none: the read throws
    bool accepts;
    bool throws;
    bool quickLogin;
    std::vector<QString> launched;
    QString toast;
  };
  const QString unavailable = QString::fromUtf8(kSiteUnavailableText);
  // Guests first: the signed-in cases follow one sign-in.
  const Case cases[] = {
      {"guest: the plain address", false, siteAnswer(kSite), true, false, false, {kSite}, {}},
      {"no site configured", false, siteFailure("官网地址未配置或无效"), true, false, false, {}, unavailable},
      {"the browser refuses", false, siteAnswer(kSite), false, false, false, {kSite},
       QString::fromUtf8(kSiteBrowserRefusedText)},
      {"the opener throws", false, siteAnswer(kSite), true, true, false, {kSite}, QString::fromUtf8(kSiteFailedText)},
      {"signed in: the quick-login link", true, siteAnswer(kQuickLink), true, false, true, {kQuickLink}, {}},
      {"a link of another origin", true, siteFailure("官网快捷登录链接无效"), true, false, true, {}, unavailable},
      {"a link without verify", true, siteFailure("官网快捷登录链接无效"), true, false, true, {}, unavailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.signedIn && container.read(authStateProvider) != AuthState::authenticated) signIn();
    ASSERT_EQ(container.read(authStateProvider) == AuthState::authenticated, c.signedIn);
    service->siteCalls.clear();
    service->siteReads.clear();
    launched.clear();
    launchAccepts = c.accepts;
    launchThrows = c.throws;
    QWidget* toastBefore = XbCenterToast::current();
    XbOfficialSiteRow* row = siteRow();
    click(row->listRow());
    ASSERT_EQ(service->siteCalls.size(), 1U);
    EXPECT_EQ(service->siteCalls[0].second, c.quickLogin);
    EXPECT_TRUE(service->siteCalls[0].first());
    service->siteReads[0].complete(*c.answer);
    pump();
    EXPECT_EQ(launched, c.launched);
    if (c.toast.isEmpty()) {
      EXPECT_EQ(XbCenterToast::current(), toastBefore);
    } else {
      EXPECT_EQ(toast(), c.toast);
    }
    EXPECT_FALSE(row->busy());
    delete row;
  }
}

TEST_F(RowsFixture, DoubleTapsStartOneOpenAndTheRowSaysItIsOpening) {
  XbOfficialSiteRow* row = siteRow();
  click(row->listRow());
  EXPECT_TRUE(row->busy());
  EXPECT_EQ(row->listRow()->trailingKind(), XbListRow::Trailing::none);
  click(row->listRow());
  row->tap();
  pump();
  ASSERT_EQ(service->siteCalls.size(), 1U);
  service->siteReads[0].complete(siteAnswer(kSite));
  pump();
  EXPECT_EQ(launched, std::vector<QString>{kSite});
  EXPECT_FALSE(row->busy());
  EXPECT_EQ(row->listRow()->trailingKind(), XbListRow::Trailing::chevron);
  click(row->listRow());
  ASSERT_EQ(service->siteCalls.size(), 2U);
  // The second open ends too, so that nothing waits on the service past the test.
  service->siteReads[1].complete(siteAnswer(kSite));
  pump();
  EXPECT_FALSE(row->busy());
}

// The request belongs to the sign-in, the service and the page of the tap: after a sign-in, a
// rebuilt service or the page left meanwhile, the answer is dropped without a word, and the row
// can be tapped again.
TEST_F(RowsFixture, ASiteAnswerForAnEndedSessionOrALeftPageIsDropped) {
  enum class Change { signIn, newService, pageLeft };
  struct Case {
    const char* name;
    Change change;
  };
  const Case cases[] = {
      {"a sign-in meanwhile", Change::signIn},
      {"another service meanwhile", Change::newService},
      {"the page left meanwhile", Change::pageLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service->siteCalls.clear();
    service->siteReads.clear();
    launched.clear();
    XbOfficialSiteRow* row = siteRow();
    click(row->listRow());
    ASSERT_EQ(service->siteCalls.size(), 1U);
    const std::shared_ptr<ScriptedService> asked = service;
    switch (c.change) {
      case Change::signIn: signIn(); break;
      case Change::newService:
        service = std::make_shared<ScriptedService>();
        container.invalidate(xboardServiceProvider);
        pump();
        break;
      case Change::pageLeft: w.page->hide(); break;
    }
    EXPECT_FALSE(asked->siteCalls[0].first());
    QWidget* toastBefore = XbCenterToast::current();
    asked->siteReads[0].complete(siteAnswer(kSite));
    pump();
    EXPECT_TRUE(launched.empty());
    EXPECT_EQ(XbCenterToast::current(), toastBefore);
    EXPECT_FALSE(row->busy());
    w.page->show();
    delete row;
  }
}

TEST_F(RowsFixture, TheAboutRowShowsTheBuildAndTheUpdateTagAndOpensTheAboutPage) {
  int opened = 0;
  auto* row = new XbAboutRow({.container = &container, .openAbout = [&](QWidget*) { ++opened; }}, w.page);
  row->setGeometry(0, 0, 400, 64);
  row->show();
  pump();
  const auto labels = [&] {
    QStringList texts;
    // The kit's widgets carry no meta-object of their own: found by their C++ type.
    for (QWidget* child : row->findChildren<QWidget*>())
      if (auto* label = dynamic_cast<XbLabel*>(child); label && label->isVisibleTo(row)) texts << label->text();
    return texts;
  };
  EXPECT_TRUE(labels().contains(xbBuildLabel()));
  EXPECT_TRUE(labels().contains(QString::fromUtf8(kAboutRowTitle)));
  EXPECT_EQ(row->updateTag(), nullptr);

  auto update = std::make_shared<panelkit::AppUpdateModel>();
  update->versionCode = 58;
  container.read(availableUpdateProvider.notifier())->publish(update);
  pump();
  ASSERT_NE(row->updateTag(), nullptr);
  EXPECT_TRUE(row->updateTag()->isVisibleTo(row));
  // The tag sits between the version and the chevron.
  const QWidget* chevron = nullptr;
  for (QWidget* child : row->listRow()->findChildren<QWidget*>())
    if (dynamic_cast<XbChevron*>(child)) chevron = child;
  ASSERT_NE(chevron, nullptr);
  EXPECT_LT(row->updateTag()->mapTo(row, QPoint()).x(), chevron->mapTo(row, QPoint()).x());

  // A click on the tag is a click on the row.
  click(row->updateTag());
  EXPECT_EQ(opened, 1);
  click(row->listRow());
  EXPECT_EQ(opened, 2);

  container.read(availableUpdateProvider.notifier())->clear();
  pump();
  EXPECT_EQ(row->updateTag(), nullptr);
}

}  // namespace
}  // namespace korvel::xboard
