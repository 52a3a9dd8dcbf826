// The about page's update check against the stand-in panel on loopback: up to date, the panel
// gone and back (checked again without a tap), an offered update with its dialog, a failure
// that is not the network's, and a library that is not ready.

#include <gtest/gtest.h>

#include <QTest>

#include "brisel_ui/routes/navigator.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/xboard/pages/xb_about_page.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/services/xb_update_service.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_components.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "korvel_app/xboard/widgets/xb_toast.h"
#include "korvel_app/xboard/widgets/xb_update_dialog.h"
#include "panelkit/src/api/models/app_update_model.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/async/microtask.h"
#include "platform/container/container.h"

namespace korvel::xboard {
namespace {

constexpr const char* kVersionRoute = "GET /api/v1/guest/app/version";

QByteArray versionAnswer(std::int64_t code) {
  return QByteArray(R"({"status":"success","message":"ok","data":{"version_code":)") + QByteArray::number(code) +
         R"(,"version_name":"9.9.9","region":"overseas","downloads":[{"url":"https://dl.example.test/k.pkg"}]}})";
}

class AboutPageTest : public panelkit::testing::StandInPanelTest {
 protected:
  void SetUp() override {
    StandInPanelTest::SetUp();
    XbUpdateService::reset();
    XbUpdateService::configure({.buildNumber = buildNumber(),
                                .processor = []() -> QCoro::Task<std::string> { co_return "x64"; },
                                .clock = &clock});
    shared = std::shared_ptr<panelkit::XBoardSDK>(sdk.get(), [](panelkit::XBoardSDK*) {});
    EndpointRaceHooks hooks;
    hooks.onApiWinner = [this](const std::string& url) { sdk->httpService().switchBaseUrl(url); };
    controller = std::make_shared<EndpointRaceController>(
        std::move(hooks),
        EndpointRaceSettings{.clock = &clock,
                             .allowLoopbackHttp = true,
                             .probe = [](std::string, http::CancelToken) -> QCoro::Task<bool> { co_return true; }});
    controller->setEndpoints({BootstrapEndpoint{.url = base()}}, {});
    controller->acceptRecoveredApi(base());
    controller->start();
    container.read(xboardSdkProvider.notifier())->set(shared);
    container.read(injectedRaceControllerProvider.notifier())->set(controller);
    recovery.set(0);
  }
  void TearDown() override {
    if (QWidget* toast = XbCenterToast::current()) delete toast;
    window.reset();
    XbUpdateService::reset();
    XbUpdateService::configure({});
    StandInPanelTest::TearDown();
  }
  std::string base() const { return server->url().toString().toStdString(); }

  // The page on a navigator in a shown window.
  XbAboutPage* open(XbUpdateDialogOpener opener = {}) {
    window = std::make_unique<QWidget>();
    window->setAttribute(Qt::WA_DontShowOnScreen);
    new brisel::Theme(window.get(), brisel::ThemeData::create({.brightness = brisel::Brightness::light}));
    page = new XbAboutPage({.container = &container, .recovery = &recovery, .openUpdateDialog = std::move(opener)});
    navigator = xbtest::showInNavigator(*window, page, {700, 760});
    QCoreApplication::processEvents();
    return page;
  }
  void press() {
    QWidget* button = page->checkButton();
    xbtest::clickAt(*window, button->mapTo(window.get(), button->rect().center()));
  }
  // Runs until the check has ended, moving the clock on whenever a retry waits.
  void settle() {
    ASSERT_TRUE(korvel::testing::processEventsUntil(
        [&] {
          if (clock.pendingTimerCount() > 0) clock.advance(std::chrono::seconds(5));
          async::drainMicrotasks();
          return !page->checking();
        },
        korvel::testing::kSafetyTimeout));
  }
  QString toast() {
    QWidget* shown = XbCenterToast::current();
    return shown ? shown->accessibleName() : QString();
  }
  bool badgeShown() const { return page->badge()->isVisibleTo(page); }

  container::ProviderContainer container;
  std::shared_ptr<panelkit::XBoardSDK> shared;
  std::shared_ptr<EndpointRaceController> controller;
  XbRecoverySource recovery;
  xbtest::ManualFrames frames;
  std::unique_ptr<QWidget> window;
  brisel::Navigator* navigator = nullptr;
  XbAboutPage* page = nullptr;
};

// Up to date; then, with the stand-in gone, the network text and a check of its own once the
// network is back and the stand-in answers on its port again.
TEST_F(AboutPageTest, UpToDateThenUnreachableThenCheckedAgainOnRecovery) {
  container.read(availableUpdateProvider.notifier())
      ->publish(std::make_shared<const panelkit::AppUpdateModel>(panelkit::AppUpdateModel{}), false);
  open();
  EXPECT_TRUE(badgeShown());
  press();
  EXPECT_TRUE(page->checking());
  EXPECT_EQ(page->checkButton()->look(), XbGradientAction::Look::busy);
  settle();
  EXPECT_EQ(toast(), QStringLiteral("已是最新版本 ✓"));
  EXPECT_FALSE(container.read(availableUpdateProvider).update) << "the record is cleared";
  EXPECT_FALSE(badgeShown());
  EXPECT_FALSE(page->retryOnRecovery());

  const quint16 port = server->port();
  server.reset();
  press();
  settle();
  EXPECT_EQ(toast(), QStringLiteral("网络暂不可用，恢复后将重试检查"));
  EXPECT_TRUE(page->retryOnRecovery());

  server = std::make_unique<outside::panel::PanelServer>();
  ASSERT_TRUE(server->start(port));
  recovery.set(1);
  EXPECT_TRUE(page->checking()) << "checked again without a tap";
  settle();
  EXPECT_EQ(sentTo(kVersionRoute), 1u);
  EXPECT_EQ(toast(), QStringLiteral("已是最新版本 ✓"));
  EXPECT_FALSE(page->retryOnRecovery());
}

// A refusal of the panel is no network failure: no check on recovery.
TEST_F(AboutPageTest, AFailureOtherThanTheNetworkIsNotRetried) {
  server->addFaults(QString::fromLatin1(kVersionRoute), {outside::panel::Fault{.kind = outside::panel::Fault::Kind::rejected,
                                                                               .status = 400,
                                                                               .text = QStringLiteral("bad")}});
  open();
  press();
  settle();
  EXPECT_EQ(toast(), QStringLiteral("检查失败，请稍后重试"));
  EXPECT_FALSE(page->retryOnRecovery());
  recovery.set(1);
  EXPECT_FALSE(page->checking());
}

// Without the library: the not-ready text, and a check once the network is back.
TEST_F(AboutPageTest, NotReadyIsCheckedAgainOnRecovery) {
  container.read(xboardSdkProvider.notifier())->set(nullptr);
  open();
  press();
  settle();
  EXPECT_EQ(toast(), QStringLiteral("服务未就绪，请稍后再试"));
  EXPECT_TRUE(page->retryOnRecovery());
  container.read(xboardSdkProvider.notifier())->set(shared);
  recovery.set(1);
  settle();
  EXPECT_EQ(toast(), QStringLiteral("已是最新版本 ✓"));
}

// An offered update is recorded without a prompt; the dialog opens while the page is on top, and
// the check lasts as long as the dialog: a second press meanwhile runs nothing.
TEST_F(AboutPageTest, AnOfferedUpdateShowsItsBadgeAndHoldsTheCheckWhileItsDialogIsOpen) {
  answerOnce(kVersionRoute, versionAnswer(buildNumber() + 1).constData());
  auto closed = std::make_shared<async::Completer<void>>();
  int opened = 0;
  open([&](QWidget*, std::shared_ptr<const panelkit::AppUpdateModel> update) -> QCoro::Task<void> {
    ++opened;
    EXPECT_EQ(update->versionCode, buildNumber() + 1);
    co_await *closed;
  });
  press();
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return opened == 1; }, korvel::testing::kSafetyTimeout));
  const AvailableUpdateState held = container.read(availableUpdateProvider);
  ASSERT_TRUE(held.update);
  EXPECT_FALSE(held.prompt) << "published without a prompt";
  EXPECT_TRUE(badgeShown());
  EXPECT_TRUE(page->checking());
  press();
  QCoreApplication::processEvents();
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(sentTo(kVersionRoute), 1u);
  closed->complete();
  settle();
  EXPECT_EQ(page->checkButton()->look(), XbGradientAction::Look::gradient);
}

// Given no opener, the page shows the update dialog itself, and its check ends when that closes.
TEST_F(AboutPageTest, WithoutAnOpenerTheUpdateDialogOpens) {
  answerOnce(kVersionRoute, versionAnswer(buildNumber() + 1).constData());
  open();
  press();
  // The dialog has no meta-object of its own: found by its type.
  const auto shownDialog = [&]() -> detail::UpdateDialog* {
    for (QWidget* widget : window->findChildren<QWidget*>())
      if (auto* dialog = dynamic_cast<detail::UpdateDialog*>(widget)) return dialog;
    return nullptr;
  };
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return shownDialog() != nullptr; }, korvel::testing::kSafetyTimeout));
  frames.advance(std::chrono::milliseconds(400));
  QCoreApplication::processEvents();
  EXPECT_TRUE(page->checking());
  detail::UpdateDialog* dialog = shownDialog();
  ASSERT_NE(dialog, nullptr);
  QWidget* later = dialog->button(QStringLiteral("以后再说"));
  ASSERT_NE(later, nullptr);
  xbtest::clickAt(*window, later->mapTo(window.get(), later->rect().center()));
  ASSERT_TRUE(korvel::testing::processEventsUntil(
      [&] {
        frames.advance(std::chrono::milliseconds(50));
        async::drainMicrotasks();
        return !page->checking();
      },
      korvel::testing::kSafetyTimeout));
}

// A check that answers while another page lies over the about page records the update but
// opens no dialog.
TEST_F(AboutPageTest, AnUpdateFoundUnderAnotherPageOpensNoDialog) {
  answerOnce(kVersionRoute, versionAnswer(buildNumber() + 1).constData());
  int opened = 0;
  open([&](QWidget*, std::shared_ptr<const panelkit::AppUpdateModel>) -> QCoro::Task<void> {
    ++opened;
    co_return;
  });
  page->checkForUpdate();
  navigator->push(new QWidget);
  frames.advance(std::chrono::milliseconds(400));
  settle();
  EXPECT_EQ(opened, 0);
  EXPECT_TRUE(container.read(availableUpdateProvider).update);
}

}  // namespace
}  // namespace korvel::xboard
