// The update from the stand-in panel to the browser: the check publishes the update, the home
// pill appears, and "立即更新" hands the line that really serves the package to the launcher.

#include <gtest/gtest.h>

#include <QTest>

#include "korvel_app/xboard/providers/xb_exit_ip_provider.h"
#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/services/xb_update_region.h"
#include "korvel_app/xboard/services/xb_update_service.h"
#include "korvel_app/xboard/tests/widgets/panel_window.h"
#include "korvel_app/xboard/widgets/xb_sheet.h"
#include "korvel_app/xboard/widgets/xb_update_dialog.h"
#include "outside/panel/update_mirrors.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

class UpdateDialogStandIn : public panelkit::testing::StandInPanelTest {
 protected:
  void SetUp() override {
    StandInPanelTest::SetUp();
    XbUpdateService::reset();
    // The stand-in publishes its build for macOS only.
    XbUpdateService::configure({.platform = "macos",
                                .processor = []() -> QCoro::Task<std::string> { co_return "x64"; },
                                .clock = &clock});
    shared = std::shared_ptr<panelkit::XBoardSDK>(sdk.get(), [](panelkit::XBoardSDK*) {});
    const std::string base = server->url().toString().toStdString();
    controller = std::make_shared<EndpointRaceController>(
        EndpointRaceHooks{},
        EndpointRaceSettings{.clock = &clock,
                             .allowLoopbackHttp = true,
                             .probe = [](std::string, http::CancelToken) -> QCoro::Task<bool> { co_return true; }});
    controller->setEndpoints(List<BootstrapEndpoint>{{BootstrapEndpoint{.url = base}}}, {});
    controller->acceptRecoveredApi(base);
    controller->start();
    // The region from the stand-in's own IP-information route.
    const XbExitIpSource ipInfo{server->url(QStringLiteral("/ip/1/")).toString().toStdString(), "ip", "country_code"};
    container = std::make_unique<container::ProviderContainer>(std::vector<container::Override>{
        xbUpdateRegionLookupFactoryProvider.overrideWithBuild([ipInfo](container::Ref) -> XbUpdateRegionLookupFactory {
          return [ipInfo] { return std::make_shared<XbUpdateRegionLookup>(XbExitIpProbeOptions{.sources = {{ipInfo}}}); };
        })});
    container->read(xboardSdkProvider.notifier())->set(shared);
    container->read(injectedRaceControllerProvider.notifier())->set(controller);
  }
  void TearDown() override {
    container.reset();
    XbUpdateService::reset();
    XbUpdateService::configure({});
    StandInPanelTest::TearDown();
  }

  std::shared_ptr<panelkit::XBoardSDK> shared;
  std::shared_ptr<EndpointRaceController> controller;
  std::unique_ptr<container::ProviderContainer> container;
};

TEST_F(UpdateDialogStandIn, ThePillAppearsAndUpdateNowHandsThePackageLineToTheBrowser) {
  xbtest::PanelWindow w({900, 700});
  std::vector<std::string> launched;
  auto* pill = new detail::HomeUpdatePill(
      {.container = container.get(),
       .launch = [&launched](QUrl url) -> QCoro::Task<bool> {
         launched.push_back(url.toString().toStdString());
         co_return true;
       },
       .allowLoopbackHttp = true},
      false, w.page);
  pill->move(20, 20);
  EXPECT_FALSE(pill->shows());

  runUntilComplete(XbUpdateService::checkAndPublish(*container));
  ASSERT_TRUE(processEventsUntil([&] { return pill->shows(); }, korvel::testing::kSafetyTimeout));
  EXPECT_TRUE(pill->isVisible());
  pill->resize(pill->sizeHint());
  QTest::mouseClick(pill, Qt::LeftButton, {}, pill->rect().center());
  std::optional<XbOpenSheet> sheet;
  ASSERT_TRUE(processEventsUntil([&] { return (sheet = xbOpenSheetIn(&w.window)).has_value(); },
                                 korvel::testing::kSafetyTimeout));
  detail::UpdateDialog* dialog = nullptr;
  ASSERT_TRUE(processEventsUntil(
      [&] {
        for (QWidget* child : sheet->frame->findChildren<QWidget*>())
          if (auto* found = dynamic_cast<detail::UpdateDialog*>(child)) dialog = found;
        QWidget* update = dialog ? dialog->button(QStringLiteral("立即更新")) : nullptr;
        return update && update->isVisible() && update->height() > 0 && sheet->frame->isVisible();
      },
      korvel::testing::kSafetyTimeout));
  QWidget* update = dialog->button(QStringLiteral("立即更新"));
  QTest::mouseClick(update, Qt::LeftButton, {}, update->rect().center());
  ASSERT_TRUE(processEventsUntil([&] { return !launched.empty() && !dialog->browserOpening(); },
                                 korvel::testing::kSafetyTimeout));
  const std::string package = server->url(QString::fromLatin1(outside::panel::kUpdatePackagePath)).toString().toStdString();
  EXPECT_EQ(launched, std::vector<std::string>{package});
  EXPECT_EQ(dialog->state(), detail::UpdateDialog::DialogState::browser);
  EXPECT_EQ(dialog->browserSources().front(), package);
  // The loopback lines and the https mirrors; the plain http mirror is never a line.
  EXPECT_EQ(dialog->browserSources().size(), 8u);
  EXPECT_EQ(dialog->lineText(), QStringLiteral("线路 1/8 · 127.0.0.1"));
}

}  // namespace
}  // namespace korvel::xboard
