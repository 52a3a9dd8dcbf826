// The developer page: the log test against a full buffer, the rows each build channel offers,
// and the switch that turns the mode off, driven with clicks.

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "brisel_ui/controls/switch.h"
#include "korvel_app/common/debounce.h"
#include "korvel_app/core/method.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/providers/actions/desktop_host.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/models/common.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/screens/components/emoji_text.h"
#include "korvel_app/screens/components/list_item.h"
#include "korvel_app/screens/components/list_section.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/settings/about/developer_view.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::screens {
namespace developer_view_test {

using namespace std::chrono_literals;

void settle() { korvel::testing::processEventsUntil([] { return false; }, 20ms); }

TEST(DeveloperLogsTest, AFullBufferKeepsItsNewest4000AndTakesTheThousandNewOnes) {
  container::ProviderContainer container;
  auto logs = container.read(providers::logsProvider.notifier());
  for (int i = 0; i < 5000; ++i) logs->add(models::Log::now("old " + std::to_string(i)));
  std::mt19937 random(7);
  detail::addTestLogs(container, random);

  const auto entries = container.read(providers::logsProvider).list();
  ASSERT_EQ(entries->size(), 5000u);
  EXPECT_EQ((*entries)[0].payload, "old 1000");
  EXPECT_EQ((*entries)[3999].payload, "old 4999");
  const QRegularExpression shape(QStringLiteral("^\\[(\\d+)\\]([a-zA-Z0-9\\x{4E00}-\\x{9FA5}]{20,200})$"));
  bool sawIdeograph = false;
  bool sawLatin = false;
  for (int i = 0; i < 1000; ++i) {
    const models::Log& log = (*entries)[std::size_t(4000 + i)];
    EXPECT_EQ(log.logLevel, models::LogLevel::info);
    const QRegularExpressionMatch match = shape.match(QString::fromStdString(log.payload));
    ASSERT_TRUE(match.hasMatch()) << log.payload;
    EXPECT_EQ(match.captured(1).toInt(), i);
    for (const QChar c : match.captured(2)) (c.unicode() >= 0x4E00 ? sawIdeograph : sawLatin) = true;
  }
  EXPECT_TRUE(sawIdeograph && sawLatin);
}

class DeveloperPageTest : public KitRootTest {
 protected:
  DeveloperView* show(const std::string& appEnv) {
    state.setAppEnv(appEnv);
    auto* view = new DeveloperView(container);
    root.setHome(view);
    settle();
    return view;
  }
  static std::vector<QString> titlesOf(ListSection* section) {
    std::vector<QString> out;
    for (ListItem* row : brisel::childrenOfType<ListItem>(section))
      for (auto* text : brisel::childrenOfType<EmojiText>(row)) {
        out.push_back(text->text());
        break;
      }
    return out;
  }

  ListItem* rowTitled(DeveloperView* view, const QString& title) {
    for (ListItem* row : brisel::childrenOfType<ListItem>(view->optionsSection()))
      for (auto* text : brisel::childrenOfType<EmojiText>(row))
        if (text->text() == title) return row;
    return nullptr;
  }

  korvel::testing::ManualClock clock;
  common::Debouncer debouncer{clock};
  korvel::testing::TempDir dataDir;
  providers::GlobalState state;
  int resets = 0;
  std::vector<int> ended;
  std::shared_ptr<providers::ActionEnvironment> environment = [this] {
    auto made = std::make_shared<providers::ActionEnvironment>();
    made->state = &state;
    made->debouncer = &debouncer;
    made->dataDir = [this] { return dataDir.path(); };
    made->resetAppData = [this]() -> QCoro::Task<void> {
      ++resets;
      co_return;
    };
    return made;
  }();
  std::shared_ptr<providers::DesktopHost> host = [this] {
    auto made = std::make_shared<providers::DesktopHost>();
    made->endProcess = [this](int code) { ended.push_back(code); };
    return made;
  }();
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  container::ProviderContainer container{
      {providers::actionEnvironmentProvider.overrideWithBuild(
           [environment = environment](container::Ref) -> std::shared_ptr<const providers::ActionEnvironment> {
             return environment;
           }),
       providers::desktopHostProvider.overrideWithBuild(
           [host = host](container::Ref) -> std::shared_ptr<const providers::DesktopHost> { return host; }),
       providers::coreHandlerProvider.overrideWithBuild(
           [core = core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; }),
       providers::profilesProvider.overrideWithBuild(
           [](container::Ref, providers::Profiles&) { return List<models::Profile>(); })},
      nullptr,
      &clock};
};

TEST_F(DeveloperPageTest, ProductionBuildsOfferNoCrashTestAndThisDesktopNoDownloadTest) {
  DeveloperView* view = show("stable");
  EXPECT_EQ(titlesOf(view->optionsSection()->section()),
            (std::vector<QString>{QStringLiteral("Message test"), QStringLiteral("Logs test"),
                                  QStringLiteral("Clear data"), QStringLiteral("Prune cache")}));
}

TEST_F(DeveloperPageTest, DevelopmentBuildsOfferTheCrashTest) {
  DeveloperView* view = show("dev");
  EXPECT_EQ(titlesOf(view->optionsSection()->section()),
            (std::vector<QString>{QStringLiteral("Message test"), QStringLiteral("Logs test"),
                                  QStringLiteral("Crash test"), QStringLiteral("Clear data"),
                                  QStringLiteral("Prune cache")}));
}

TEST_F(DeveloperPageTest, TheSwitchTurnsTheModeOff) {
  container.read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.developerMode = true;
    return settings;
  });
  DeveloperView* view = show("stable");
  auto switches = brisel::childrenOfType<brisel::Switch>(view->switchSection());
  ASSERT_EQ(switches.size(), 1u);
  clickCentre(switches.front());
  settle();
  EXPECT_FALSE(container.read(providers::appSettingProvider).developerMode);
}

// Only "Confirm" or "Clear data" counts as consent; "Cancel" leaves everything as it was.
TEST_F(DeveloperPageTest, TheCrashTestAndClearDataActOnlyOnConsent) {
  DeveloperView* view = show("dev");
  clickCentre(rowTitled(view, QStringLiteral("Crash test")));
  EXPECT_EQ(question(), QStringLiteral("Are you sure you want to force crash the core?"));
  answer(QStringLiteral("Cancel"));
  EXPECT_EQ(core->count(core::CoreMethod::coreCrash), 0u);
  clickCentre(rowTitled(view, QStringLiteral("Crash test")));
  answer(QStringLiteral("Confirm"));
  EXPECT_EQ(core->count(core::CoreMethod::coreCrash), 1u);

  clickCentre(rowTitled(view, QStringLiteral("Clear data")));
  EXPECT_EQ(question(), QStringLiteral("Are you sure you want to clear all data?"));
  answer(QStringLiteral("Cancel"));
  EXPECT_EQ(resets, 0);
  clickCentre(rowTitled(view, QStringLiteral("Clear data")));
  answer(QStringLiteral("Clear data"));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !ended.empty(); }, 5s));
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(ended, std::vector<int>{0});
}

}  // namespace developer_view_test
}  // namespace korvel::screens
