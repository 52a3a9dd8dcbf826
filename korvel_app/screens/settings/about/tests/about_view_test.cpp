// The About page in the kit root: the five-tap gesture on a manual clock, developer mode turned
// on with its banner, the links opened only after "Go", and the header while a check runs.

#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "brisel_ui/controls/button.h"
#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/settings/about/about_parts.h"
#include "korvel_app/screens/settings/about/about_view.h"
#include "korvel_app/screens/settings/about/developer_mode_detector.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens {
namespace about_view_test {

using namespace std::chrono_literals;
using detail::DeveloperModeDetector;

void settle() { korvel::testing::processEventsUntil([] { return false; }, 20ms); }

class AboutPageTest : public KitRootTest {
 protected:
  void SetUp() override {
    KitRootTest::SetUp();
    host->openUrl = [this](std::string url) { opened.push_back(url); };
  }
  AboutView* show() {
    auto* view = new AboutView(container);
    root.setHome(view);
    settle();
    return view;
  }
  // Every banner shown, also one that refreshed an equal banner still on screen.
  static std::vector<std::string> bannersIn(const common::testing::LogCapture& log) {
    std::vector<std::string> out;
    for (const auto& line : log.lines())
      if (const auto at = line.text.find("banner: "); at != std::string::npos) out.push_back(line.text.substr(at + 8));
    return out;
  }
  void tap(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

  korvel::testing::ManualClock clock;
  std::shared_ptr<providers::DesktopHost> host = std::make_shared<providers::DesktopHost>();
  container::ProviderContainer container{{providers::desktopHostProvider.overrideWithBuild(
                                             [host = host](container::Ref) -> std::shared_ptr<const providers::DesktopHost> {
                                               return host;
                                             })},
                                         nullptr,
                                         &clock};
  std::vector<std::string> opened;
  // The settings stay, as the application's save road keeps them.
  Subscription keepSettings = container.listen(providers::appSettingProvider, [](const models::AppSettingProps&) {});
};

TEST_F(AboutPageTest, FiveTapsEachWithinASecondOfTheLastFireOnce) {
  struct Case {
    const char* name;
    std::vector<std::chrono::milliseconds> pausesBefore;  // one per tap
    int fired;
  };
  const std::vector<std::chrono::milliseconds> quick(10, 0ms);
  const Case cases[] = {
      {"four, a pause of a second, four", {0ms, 0ms, 0ms, 0ms, 1000ms, 0ms, 0ms, 0ms}, 0},
      {"five, 0.9 s apart", {0ms, 900ms, 900ms, 900ms, 900ms}, 1},
      {"ten quick ones", quick, 2},
  };
  for (const Case& c : cases) {
    int fired = 0;
    auto* detector = new DeveloperModeDetector(new QWidget, clock, [&fired] { ++fired; });
    detector->resize(96, 96);
    root.setHome(detector);
    settle();
    for (const auto pause : c.pausesBefore) {
      clock.advance(pause);
      tap(detector);
    }
    EXPECT_EQ(fired, c.fired) << c.name;
    // A pending timer ends with the detector.
    root.setHome(new QWidget);
    settle();
  }
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(AboutPageTest, TheGestureTurnsDeveloperModeOnAndSaysSoEveryTime) {
  AboutView* view = show();
  ASSERT_FALSE(container.read(providers::appSettingProvider).developerMode);
  DeveloperModeDetector* icon = view->hero()->detector();
  common::testing::LogCapture log;
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < DeveloperModeDetector::kTaps; ++i) tap(icon);
  settle();
  EXPECT_TRUE(container.read(providers::appSettingProvider).developerMode);
  EXPECT_EQ(bannersIn(log), (std::vector<std::string>{"Developer mode is enabled.", "Developer mode is enabled."}));
}

TEST_F(AboutPageTest, ALinkOpensOnlyAfterGo) {
  AboutView* view = show();
  std::vector<ListItem*> rows;
  for (ListItem* row : brisel::childrenOfType<ListItem>(view))
    if (row->hasTapHandler()) rows.push_back(row);
  ASSERT_EQ(rows.size(), 3u) << "project, core, channel";
  const std::vector<detail::AboutLink> links = detail::aboutLinks();
  EXPECT_TRUE(links[0].url.startsWith(QStringLiteral("https://"))) << links[0].url.toStdString();

  clickCentre(rows[0]);
  EXPECT_EQ(question(), links[0].url);
  answer(QStringLiteral("Cancel"));
  EXPECT_TRUE(opened.empty());

  clickCentre(rows[2]);
  EXPECT_EQ(question(), links[2].url);
  answer(QStringLiteral("Go"));
  EXPECT_EQ(opened, (std::vector<std::string>{links[2].url.toStdString()}));
}

TEST_F(AboutPageTest, WhileACheckRunsThePageShowsItsLoadingStateAndTheButtonRests) {
  AboutView* view = show();
  brisel::TonalButton* check = view->hero()->checkButton();
  EXPECT_FALSE(view->scaffold()->options().isLoading);
  EXPECT_TRUE(check->isActive());
  container.read(providers::loadingProvider(models::LoadingTag::checkUpdate).notifier())->start();
  settle();
  EXPECT_TRUE(view->scaffold()->options().isLoading);
  EXPECT_FALSE(check->isActive());
}

}  // namespace about_view_test
}  // namespace korvel::screens
