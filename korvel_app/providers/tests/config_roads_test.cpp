#include "korvel_app/providers/config_roads.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>

#include "korvel_app/common/preferences.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::providers {
namespace {

using namespace std::chrono_literals;
using core::CoreMethod;
using models::PatchClashConfig;

// The application's container with the loaded configuration, a fake core, the debouncer on a
// manual clock, and both roads held as their owners hold them.
class ConfigRoadsTest : public ::testing::Test {
 protected:
  ConfigRoadsTest() {
    loaded.patchClashConfig.tun.enable = true;
    container = createAppContainer(makeInitialAppState(14, Brightness::light), loaded,
                                   {coreHandlerProvider.overrideWithBuild(
                                       [core = core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> {
                                         return core;
                                       })},
                                   &clock);
    saves = std::make_unique<ConfigSaves>(*container, debouncer,
                                          [this](const models::Config& config) { saved.push_back(config); });
    roads = std::make_unique<CoreConfigRoads>(
        *container, debouncer,
        CoreConfigRoads::Actions{.updateConfig = [this] { return sendConfigUpdate(*container, false); },
                                 .applyProfileDebounce = [this] { ++reapplies; }});
  }

  void changePatch(const std::function<void(PatchClashConfig&)>& change) {
    container->read(patchClashConfigProvider.notifier())->updateState([&](PatchClashConfig patch) {
      change(patch);
      return patch;
    });
  }

  models::Config loaded = models::defaultConfig();
  korvel::testing::ManualClock clock;
  common::Debouncer debouncer{clock};
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  std::unique_ptr<container::ProviderContainer> container;
  std::vector<models::Config> saved;
  int reapplies = 0;
  std::unique_ptr<ConfigSaves> saves;
  std::unique_ptr<CoreConfigRoads> roads;
};

TEST_F(ConfigRoadsTest, TenRapidChangesGiveOneSaveAndOneUpdate) {
  for (int i = 1; i <= 10; ++i) {
    changePatch([&](PatchClashConfig& p) { p.mixedPort = 7000 + i; });
    clock.advance(500ms);  // each change less than 600 ms after the previous one
  }
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(core->count(CoreMethod::configUpdate), 0u);

  clock.advance(100ms);  // 600 ms after the last change
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].patchClashConfig.mixedPort, 7010);
  ASSERT_EQ(core->count(CoreMethod::configUpdate), 1u);
  const Json& sent = core->last(CoreMethod::configUpdate)->arguments;
  EXPECT_EQ(sent.at("mixed-port"), 7010);
  // Built from the effective patch: TUN stays off until it is authorised.
  EXPECT_EQ(sent.at("tun").at("enable"), false);
  EXPECT_EQ(reapplies, 0);

  clock.advance(10s);
  EXPECT_EQ(saved.size(), 1u);
  EXPECT_EQ(core->count(CoreMethod::configUpdate), 1u);
}

TEST_F(ConfigRoadsTest, AChangeTheUpdateCannotCarrySchedulesOneReapply) {
  changePatch([](PatchClashConfig& p) { p.dns.enable = !p.dns.enable; });
  clock.advance(1s);
  EXPECT_EQ(reapplies, 1);
  EXPECT_EQ(core->count(CoreMethod::configUpdate), 0u);
  EXPECT_EQ(saved.size(), 1u);

  // The network flags the generated configuration depends on take the same road.
  container->read(networkSettingProvider.notifier())->updateState([](models::NetworkProps n) {
    n.appendSystemDns = !n.appendSystemDns;
    return n;
  });
  clock.advance(1s);
  EXPECT_EQ(reapplies, 2);
  EXPECT_EQ(core->count(CoreMethod::configUpdate), 0u);
}

TEST_F(ConfigRoadsTest, SettingsOutsideThePatchAreOnlySaved) {
  container->read(windowSettingProvider.notifier())->setValue({.width = 1280, .height = 800});
  container->read(themeSettingProvider.notifier())->updateState([](models::ThemeProps t) {
    t.pureBlack = !t.pureBlack;
    return t;
  });
  clock.advance(1s);
  EXPECT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].windowProps.width, 1280);
  EXPECT_EQ(reapplies, 0);
  EXPECT_EQ(core->count(CoreMethod::configUpdate), 0u);
}

TEST_F(ConfigRoadsTest, TheSaveWritesTheConfigurationOfTheMomentItRuns) {
  changePatch([](PatchClashConfig& p) { p.mixedPort = 1111; });
  clock.advance(300ms);
  container->read(currentProfileIdProvider.notifier())->setValue(42);
  clock.advance(600ms);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].patchClashConfig.mixedPort, 1111);
  EXPECT_EQ(saved[0].currentProfileId, 42);
}

// A write that fails must not pass unseen: it is logged and shown once as a banner, and the
// configuration in memory keeps the change.
TEST_F(ConfigRoadsTest, AFailedSaveIsLoggedAndShownAndTheValueStays) {
  korvel::testing::TempDir dir;
  const QString path = dir.filePath(QStringLiteral("preferences.json"));
  common::Preferences preferences(common::Preferences::openerAt(path));
  ASSERT_TRUE(preferences.saveConfig(loaded.toJson()).ok());
  // The file turning into a folder fails every write, for root as well.
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QDir().mkdir(path));

  common::testing::LogCapture log;
  GlobalState state;
  std::vector<ErrorNotice> notices;
  state.setErrorPresenter([&](const ErrorNotice& notice) { notices.push_back(notice); });
  saves = std::make_unique<ConfigSaves>(*container, debouncer, ConfigSaves::toPreferences(preferences, state));
  changePatch([](PatchClashConfig& p) { p.mixedPort = 2222; });
  clock.advance(1s);

  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].silence) << "a banner, not a dialog";
  // The user is told which file could not be saved; the log keeps the failure, path and all.
  EXPECT_EQ(notices[0].message, "The file preferences.json could not be saved");
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].text.find("Failed to save preferences: prefs.write_failed"), std::string::npos)
      << log.lines()[0].text;
  EXPECT_NE(log.lines()[0].text.find(path.toStdString()), std::string::npos) << log.lines()[0].text;
  EXPECT_EQ(log.lines()[0].level, models::LogLevel::warning);
  EXPECT_EQ(container->read(patchClashConfigProvider).mixedPort, 2222);
}

}  // namespace
}  // namespace korvel::providers
