#include <gtest/gtest.h>

#include <QDir>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "korvel_app/startup/xboard_config.h"
#include "korvel_app/xboard/services/sentry_bootstrap.h"
#include "korvel_app/xboard/services/sentry_reporting_preference.h"
#include "korvel_app/xboard/tests/services/recording_transport.h"
#include "korvel_app/xboard/tests/services/sentry_preference_stand_ins.h"
#include "platform/async/completer.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

using container::ProviderContainer;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using Result = SentryReportingChangeResult;

// The switch over a preferences file, with the DSN, the restart flag and the apply step set
// by the test.
class SentryReportingPreferenceTest : public ::testing::Test, protected testing::SentryPreferenceStandIns {
 protected:
  void SetUp() override { SentryBootstrap::resetForTesting(); }
  void TearDown() override { SentryBootstrap::resetForTesting(); }

  std::unique_ptr<ProviderContainer> container(bool withDsn = true) {
    configured = withDsn;
    return std::make_unique<ProviderContainer>(overrides());
  }
  static SentryReportingPreference read(ProviderContainer& c) {
    return runUntilComplete(c.read(sentryReportingPreferenceProvider.future()));
  }
  static Result setEnabled(ProviderContainer& c, bool enabled, bool force = false) {
    return runUntilComplete(c.read(sentryReportingPreferenceProvider.notifier())->setEnabled(enabled, force));
  }
  static SentryReportingPreference current(ProviderContainer& c) {
    return c.read(sentryReportingPreferenceProvider).requireValue();
  }
};

TEST_F(SentryReportingPreferenceTest, NothingStoredReadsEnabled) {
  auto c = container();
  EXPECT_EQ(read(*c), (SentryReportingPreference{.enabled = true, .configured = true}));
  ASSERT_TRUE(store.setBool(startup::kCrashReportingEnabledKey, false).ok());
  c->invalidate(sentryReportingPreferenceProvider);
  EXPECT_FALSE(read(*c).enabled);
}

TEST_F(SentryReportingPreferenceTest, TheFirstBuildShowsWhatTheEarlyStartRead) {
  ASSERT_TRUE(store.setBool(startup::kCrashReportingEnabledKey, true).ok());
  startup::XboardConfig config = startup::XboardConfig::placeholder();
  runUntilComplete(SentryBootstrap::startEarly(config, []() -> QCoro::Task<bool> { co_return false; }, true));
  auto c = container();
  EXPECT_FALSE(read(*c).enabled);
  startup::XboardConfig::setCurrent(startup::XboardConfig::placeholder());
}

TEST_F(SentryReportingPreferenceTest, WithoutADsnEveryChangeIsUnavailableAndStoresNothing) {
  auto c = container(false);
  EXPECT_FALSE(read(*c).configured);
  EXPECT_EQ(setEnabled(*c, false), Result::unavailable);
  EXPECT_EQ(setEnabled(*c, false, true), Result::unavailable);
  EXPECT_FALSE(store.contains(startup::kCrashReportingEnabledKey));
  EXPECT_TRUE(applied.empty());
}

TEST_F(SentryReportingPreferenceTest, ASuccessfulChangeIsStoredAndApplied) {
  auto c = container();
  read(*c);
  EXPECT_EQ(setEnabled(*c, false), Result::success);
  EXPECT_EQ(store.getBool(startup::kCrashReportingEnabledKey), false);
  EXPECT_EQ(applied, std::vector<bool>{true});
  EXPECT_EQ(current(*c), (SentryReportingPreference{.enabled = false, .configured = true}));
  // The same choice again does nothing, unless forced.
  EXPECT_EQ(setEnabled(*c, false), Result::success);
  EXPECT_EQ(applied.size(), 1u);
  EXPECT_EQ(setEnabled(*c, false, true), Result::success);
  EXPECT_EQ(applied.size(), 2u);
}

TEST_F(SentryReportingPreferenceTest, AChangeWhileSavingIsBusy) {
  auto c = container();
  read(*c);
  holdApply.emplace();
  TaskProbe<Result> first(c->read(sentryReportingPreferenceProvider.notifier())->setEnabled(false));
  EXPECT_TRUE(current(*c).saving);
  EXPECT_EQ(setEnabled(*c, true), Result::busy);
  holdApply->complete();
  ASSERT_TRUE(processEventsUntil([&] { return first.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(first.get(), Result::success);
  EXPECT_FALSE(current(*c).saving);
}

TEST_F(SentryReportingPreferenceTest, ARefusedWriteRestoresTheStateAndReloadsTheStore) {
  auto c = container();
  const SentryReportingPreference before = read(*c);
  storeMissing = true;
  EXPECT_EQ(setEnabled(*c, false), Result::persistenceFailed);
  EXPECT_EQ(current(*c), before);
  EXPECT_TRUE(applied.empty());
  EXPECT_EQ(reloads, 1);
  storeMissing = false;
  EXPECT_EQ(setEnabled(*c, false), Result::success);
  EXPECT_EQ(reloads, 1) << "a write that went through reloads nothing";
}

TEST(SentryReportingPreferenceStore, AFailedWriteFailsWithOneTextWhateverTheReloadDoes) {
  korvel::testing::TempDir dir;
  // A folder where the file should be: the store cannot save.
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("preferences.json")));
  prefs::PrefsStore refusing{dir.filePath("preferences.json")};
  int reloads = 0;
  const SentryReportingPreferenceStore store([&] { return &refusing; }, [&] {
    ++reloads;
    throw std::runtime_error("reload failed too");
  });
  try {
    runUntilComplete(store.writeEnabled(false));
    ADD_FAILURE() << "the write went through";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Could not save crash reporting preference");
  }
  EXPECT_EQ(reloads, 1);
}

TEST_F(SentryReportingPreferenceTest, AFailedApplyKeepsTheValueAndIsRetriedWithTheSameValue) {
  auto c = container();
  read(*c);
  applyError = std::make_exception_ptr(std::runtime_error("client busy"));
  EXPECT_EQ(setEnabled(*c, false), Result::runtimeFailed);
  EXPECT_EQ(current(*c), (SentryReportingPreference{.enabled = false, .configured = true, .syncFailed = true}));
  EXPECT_EQ(store.getBool(startup::kCrashReportingEnabledKey), false);
  applyError = nullptr;
  EXPECT_EQ(setEnabled(*c, false), Result::success);
  EXPECT_EQ(applied.size(), 2u);
  EXPECT_FALSE(current(*c).syncFailed);
}

TEST_F(SentryReportingPreferenceTest, RestartRequiredIsKept) {
  auto c = container();
  read(*c);
  applyError = std::make_exception_ptr(SentryRestartRequiredException());
  EXPECT_EQ(setEnabled(*c, false), Result::restartRequired);
  EXPECT_EQ(current(*c), (SentryReportingPreference{.enabled = false, .configured = true, .restartRequired = true}));
  // The next choice is still stored for the next launch, and the answer stays the same.
  applyError = nullptr;
  EXPECT_EQ(setEnabled(*c, true), Result::restartRequired);
  EXPECT_EQ(store.getBool(startup::kCrashReportingEnabledKey), true);
  EXPECT_TRUE(current(*c).restartRequired);
  EXPECT_EQ(setEnabled(*c, true), Result::restartRequired);
}

TEST_F(SentryReportingPreferenceTest, TheRuntimesRestartFlagIsAskedAtEachChange) {
  auto c = container();
  read(*c);
  runtimeRestart = true;
  EXPECT_EQ(setEnabled(*c, true), Result::restartRequired);
  EXPECT_TRUE(current(*c).restartRequired);
  EXPECT_TRUE(applied.empty());
}

TEST_F(SentryReportingPreferenceTest, OffAndOnAgainThroughTheRunningClientBothNeedARestart) {
  SentryBootstrap::setTransportFactory([](const CrashClientOptions&) {
    return std::make_unique<testing::RecordingTransport>(std::make_shared<testing::Events>());
  });
  startup::XboardConfig config = startup::XboardConfig::placeholder();
  config.crashReportDsn = "https://public@crash.example/42";
  runUntilComplete(SentryBootstrap::startEarly(config, []() -> QCoro::Task<bool> { co_return true; }, true));
  ASSERT_TRUE(SentryBootstrap::enabled());
  ProviderContainer c(std::vector<container::Override>{
      sentryReportingPreferenceStoreProvider.overrideWithBuild([this](container::Ref) {
        return std::make_shared<const SentryReportingPreferenceStore>([this] { return &store; });
      })});
  EXPECT_TRUE(read(c).enabled);
  EXPECT_EQ(setEnabled(c, false), Result::restartRequired);
  EXPECT_FALSE(SentryBootstrap::enabled());
  EXPECT_EQ(setEnabled(c, true), Result::restartRequired);
  EXPECT_EQ(store.getBool(startup::kCrashReportingEnabledKey), true);
  EXPECT_FALSE(SentryBootstrap::enabled());
  startup::XboardConfig::setCurrent(startup::XboardConfig::placeholder());
}

TEST_F(SentryReportingPreferenceTest, TheConsentReaderAnswersTheStoredChoiceAndOffWhenItFails) {
  ASSERT_TRUE(store.setBool(startup::kCrashReportingEnabledKey, false).ok());
  auto c = container();
  EXPECT_FALSE(runUntilComplete(readReportingEnabled(c.get())));
  ASSERT_TRUE(store.setBool(startup::kCrashReportingEnabledKey, true).ok());
  c->invalidate(sentryReportingPreferenceProvider);
  EXPECT_TRUE(runUntilComplete(readReportingEnabled(c.get())));

  // The early start's read failed: the build fails with it, and reporting counts as off.
  runUntilComplete(SentryBootstrap::startEarly(
      startup::XboardConfig::placeholder(), []() -> QCoro::Task<bool> { throw std::runtime_error("unreadable"); },
      true));
  auto failing = container();
  EXPECT_FALSE(runUntilComplete(readReportingEnabled(failing.get())));
  EXPECT_THROW(read(*failing), std::runtime_error);
  startup::XboardConfig::setCurrent(startup::XboardConfig::placeholder());
}

TEST(SentryReportingChangeText, ShowsEachResult) {
  EXPECT_EQ(sentryReportingChangeText(Result::success, true), "已开启崩溃信息上报");
  EXPECT_EQ(sentryReportingChangeText(Result::success, false), "已关闭崩溃信息上报");
  EXPECT_EQ(sentryReportingChangeText(Result::persistenceFailed, true), "设置保存失败，请重试");
  EXPECT_EQ(sentryReportingChangeText(Result::runtimeFailed, false), "偏好已保存，当前状态同步失败，请重试或重启应用");
  EXPECT_EQ(sentryReportingChangeText(Result::restartRequired, true), "偏好已保存，重启应用后生效");
  EXPECT_EQ(sentryReportingChangeText(Result::busy, true), std::nullopt);
  EXPECT_EQ(sentryReportingChangeText(Result::unavailable, true), std::nullopt);
  EXPECT_EQ(kSentryReportingMessageDuration, std::chrono::seconds(4));
}

}  // namespace
}  // namespace korvel::xboard
