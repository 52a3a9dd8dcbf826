// The update check against the stand-in panel: shared flights, the build number it compares
// with, what it names in its request, the start-up day and the retry after an endpoint change.

#include <gtest/gtest.h>

#include <QUrlQuery>

#include <memory>
#include <string>
#include <variant>

#include "korvel_app/xboard/providers/xboard_providers.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/services/xb_update_service.h"
#include "panelkit/tests/panel_test_support.h"
#include "platform/container/container.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using panelkit::UpdateAvailable;
using panelkit::UpdateCheckFailed;
using panelkit::UpdateCheckResult;

constexpr const char* kVersionRoute = "GET /api/v1/guest/app/version";
constexpr const char* kRefusal = R"({"status":"fail","message":"busy","data":null})";

QByteArray versionAnswer(int code) {
  return QByteArray(R"({"status":"success","message":"ok","data":{"version_code":)") + QByteArray::number(code) +
         R"(,"version_name":"1.5.8","region":"overseas","downloads":[{"url":"https://dl.example.test/k.pkg"}]}})";
}

// "update <code>", "none", "failed" or "not ready".
std::string shown(const UpdateCheckResult& result) {
  if (const auto* update = std::get_if<UpdateAvailable>(&result)) return "update " + std::to_string(update->update.versionCode);
  if (const auto* failed = std::get_if<UpdateCheckFailed>(&result)) return failed->apiNotReady ? "not ready" : "failed";
  return "none";
}

class UpdateCheckTest : public panelkit::testing::StandInPanelTest {
 protected:
  void SetUp() override {
    StandInPanelTest::SetUp();
    XbUpdateService::reset();
    configure(buildNumber());
    shared = std::shared_ptr<panelkit::XBoardSDK>(sdk.get(), [](panelkit::XBoardSDK*) {});
    EndpointRaceHooks hooks;
    hooks.onApiWinner = [this](const std::string& url) {
      sdk->httpService().switchBaseUrl(url);
      XbUpdateService::apiEndpointChanged(container);
    };
    controller = std::make_shared<EndpointRaceController>(
        std::move(hooks),
        EndpointRaceSettings{.clock = &clock,
                             .allowLoopbackHttp = true,
                             .probe = [](std::string, http::CancelToken) -> QCoro::Task<bool> { co_return true; }});
    controller->setEndpoints(endpoints({base()}), {});
    controller->acceptRecoveredApi(base());
    controller->start();
    container.read(xboardSdkProvider.notifier())->set(shared);
    container.read(injectedRaceControllerProvider.notifier())->set(controller);
  }
  void TearDown() override {
    XbUpdateService::reset();
    XbUpdateService::configure({});
    StandInPanelTest::TearDown();
  }

  void configure(std::int64_t build) {
    XbUpdateService::configure({.buildNumber = build,
                                .processor = []() -> QCoro::Task<std::string> { co_return "x64"; },
                                .clock = &clock});
  }
  std::string base() const { return server->url().toString().toStdString(); }
  static List<BootstrapEndpoint> endpoints(const std::vector<std::string>& urls) {
    std::vector<BootstrapEndpoint> list;
    for (const std::string& url : urls) list.push_back({.url = url});
    return list;
  }
  std::string check() { return shown(withRetries(XbUpdateService::check(shared, controller))); }
  void runAutomatic(bool startup) { withRetries(XbUpdateService::runAutomatic(container, startup)); }
  AvailableUpdateState available() { return container.read(availableUpdateProvider); }

  container::ProviderContainer container;
  std::shared_ptr<panelkit::XBoardSDK> shared;
  std::shared_ptr<EndpointRaceController> controller;
};

TEST_F(UpdateCheckTest, TwoManualChecksAtOnceMakeOneRequestAndShareItsAnswer) {
  answerOnce(kVersionRoute, versionAnswer(58).constData());
  TaskProbe first(XbUpdateService::check(shared, controller));
  TaskProbe second(XbUpdateService::check(shared, controller));
  EXPECT_TRUE(XbUpdateService::isChecking(controller));
  ASSERT_TRUE(processEventsUntil([&] { return first.done() && second.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_FALSE(XbUpdateService::isChecking(controller));
  EXPECT_EQ(sentTo(kVersionRoute), 1u);
  EXPECT_EQ(shown(first.get()), "update 58");
  EXPECT_EQ(shown(second.get()), "update 58");
  // The next check is a flight of its own: the stand-in offers nothing on this platform.
  EXPECT_EQ(check(), "none");
  EXPECT_EQ(sentTo(kVersionRoute), 2u);
}

TEST_F(UpdateCheckTest, OnlyACodeAboveTheBuildNumberIsAnUpdate) {
  struct Case {
    std::int64_t build;
    const char* answer;  // null: the panel publishes none
    std::string expected;
  };
  const std::string v57 = versionAnswer(57).toStdString();
  const std::string v58 = versionAnswer(58).toStdString();
  const std::string v61 = versionAnswer(61).toStdString();
  const Case cases[] = {
      {57, v57.c_str(), "none"},
      {57, v58.c_str(), "update 58"},
      {60, v58.c_str(), "none"},
      {60, v61.c_str(), "update 61"},
      {57, R"({"status":"success","message":"ok","data":null})", "none"},
      {57, kRefusal, "failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.build) + " " + c.answer);
    configure(c.build);
    answerOnce(kVersionRoute, c.answer);
    EXPECT_EQ(check(), c.expected);
  }
}

// The stand-in's own feed, published for this platform: its build 57 is no update for build 57,
// its 58 is, and what it offers keeps only the https lines of its list.
TEST_F(UpdateCheckTest, TheFeedsBuildIsAnUpdateOnlyWhenNewer) {
  server->guestSettings().updatePlatforms << QString::fromStdString(runningPlatformName());
  struct Case {
    int offered;
    std::string expected;
  };
  for (const Case& c : {Case{57, "none"}, Case{58, "update 58"}}) {
    SCOPED_TRACE(c.offered);
    server->guestSettings().offeredBuild = c.offered;
    const UpdateCheckResult result = withRetries(XbUpdateService::check(shared, controller));
    EXPECT_EQ(shown(result), c.expected);
    if (const auto* update = std::get_if<UpdateAvailable>(&result)) {
      for (const std::string& url : update->update.downloadCandidates())
        EXPECT_TRUE(url.starts_with("https://")) << url;
      EXPECT_EQ(update->update.downloads.size(), 9U);
    }
  }
}

TEST_F(UpdateCheckTest, TheRequestNamesTheRunningPlatformAndTheBuildNumberOfTheBuild) {
  XbUpdateService::configure({.processor = []() -> QCoro::Task<std::string> { co_return "arm64"; }});
  check();
  ASSERT_EQ(sentTo(kVersionRoute), 1u);
  const QByteArray target = server->requests().back().target;
  const QUrlQuery query(QString::fromUtf8(target.mid(target.indexOf('?') + 1)));
  EXPECT_EQ(query.queryItemValue("platform").toStdString(), runningPlatformName());
  EXPECT_EQ(query.queryItemValue("current").toLongLong(), buildNumber());
  EXPECT_EQ(query.queryItemValue("abi"), "arm64");
  EXPECT_EQ(buildNumber(), 57);
#if defined(Q_OS_LINUX)
  EXPECT_EQ(runningPlatformName(), "linux");
#elif defined(Q_OS_MACOS)
  EXPECT_EQ(runningPlatformName(), "macos");
#endif
}

TEST_F(UpdateCheckTest, WithoutAControllerOrAnAdoptedEndpointTheApiIsNotReady) {
  EXPECT_EQ(shown(runUntilComplete(XbUpdateService::check(shared, nullptr))), "not ready");
  sdk->httpService().switchBaseUrl("http://127.0.0.1:9");
  EXPECT_EQ(check(), "not ready");
  EXPECT_EQ(sentTo(kVersionRoute), 0u);
}

TEST_F(UpdateCheckTest, TheStartUpCheckRunsOnceADayAndTheOthersAlways) {
  answerOnce(kVersionRoute, versionAnswer(58).constData());
  runAutomatic(true);
  EXPECT_EQ(sentTo(kVersionRoute), 1u);
  ASSERT_TRUE(available().update);
  EXPECT_EQ(available().update->versionCode, 58);
  EXPECT_EQ(available().prompt, available().update);
  EXPECT_EQ(available().promptCount, 1u);

  clock.advance(23h + 59min);
  runAutomatic(true);
  EXPECT_EQ(available().promptCount, 1u);
  // Not throttled: it runs, on the cached answer of the same endpoint.
  runAutomatic(false);
  EXPECT_EQ(available().promptCount, 2u);
  EXPECT_EQ(sentTo(kVersionRoute), 1u);

  // A day after the answer: it no longer stands in, the panel is asked again.
  clock.advance(1min);
  answerOnce(kVersionRoute, versionAnswer(58).constData());
  runAutomatic(true);
  EXPECT_EQ(available().promptCount, 3u);
  EXPECT_EQ(sentTo(kVersionRoute), 2u);
  // The fresh answer stands in for the next hours again.
  runAutomatic(false);
  EXPECT_EQ(sentTo(kVersionRoute), 2u);
  EXPECT_EQ(available().promptCount, 4u);
}

TEST_F(UpdateCheckTest, ThePublishingCheckOffersAnUpdateClearsOnNoneAndKeepsItOnAFailure) {
  answerOnce(kVersionRoute, versionAnswer(58).constData());
  withRetries(XbUpdateService::checkAndPublish(container));
  ASSERT_TRUE(available().update);
  EXPECT_EQ(available().update->versionCode, 58);
  EXPECT_EQ(available().prompt, available().update);

  answerOnce(kVersionRoute, kRefusal);
  withRetries(XbUpdateService::checkAndPublish(container));
  ASSERT_TRUE(available().update);

  // The stand-in offers nothing on this platform.
  withRetries(XbUpdateService::checkAndPublish(container));
  EXPECT_FALSE(available().update);
  EXPECT_FALSE(available().prompt);
}

TEST_F(UpdateCheckTest, TwoStartUpChecksAtOnceAreOne) {
  server->addFaults(kVersionRoute, {outside::panel::Fault::delayed(50ms)});
  TaskProbe first(XbUpdateService::runAutomatic(container, true));
  TaskProbe second(XbUpdateService::runAutomatic(container, true));
  EXPECT_TRUE(second.done());
  ASSERT_TRUE(processEventsUntil([&] { return first.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(sentTo(kVersionRoute), 1u);
  EXPECT_FALSE(available().update);
}

class UpdateEndpointChangeTest : public UpdateCheckTest {
 protected:
  void SetUp() override {
    UpdateCheckTest::SetUp();
    other = std::make_unique<outside::panel::PanelServer>();
    ASSERT_TRUE(other->start());
    answerOnce(kVersionRoute, kRefusal);
    other->addFaults(kVersionRoute, {outside::panel::Fault::json(200, versionAnswer(58))});
  }
  std::string otherBase() const { return other->url().toString().toStdString(); }
  std::size_t sentToOther() const {
    std::size_t count = 0;
    for (const auto& request : other->requests()) count += request.route() == QLatin1String(kVersionRoute) ? 1 : 0;
    return count;
  }
  std::unique_ptr<outside::panel::PanelServer> other;
};

TEST_F(UpdateEndpointChangeTest, AFailedAutomaticCheckRunsAgainOnTheNextEndpoint) {
  runAutomatic(true);
  EXPECT_FALSE(available().update);
  EXPECT_EQ(sentTo(kVersionRoute), 1u);

  controller->setEndpoints(endpoints({base(), otherBase()}), {});
  controller->acceptRecoveredApi(otherBase());
  EXPECT_TRUE(XbUpdateService::isChecking(controller));
  ASSERT_TRUE(processEventsUntil([&] { return available().update != nullptr; }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(sentToOther(), 1u);
  EXPECT_EQ(available().update->versionCode, 58);
  // It was the start-up check: the day starts now.
  runAutomatic(true);
  EXPECT_EQ(sentToOther(), 1u);
}

TEST_F(UpdateEndpointChangeTest, AManualCheckThatSucceedsLeavesNoRetryBehind) {
  runAutomatic(false);
  answerOnce(kVersionRoute, versionAnswer(57).constData());
  EXPECT_EQ(check(), "none");

  controller->setEndpoints(endpoints({base(), otherBase()}), {});
  controller->acceptRecoveredApi(otherBase());
  EXPECT_FALSE(XbUpdateService::isChecking(controller));
}

TEST_F(UpdateEndpointChangeTest, AFailureOnTheControlledEndpointFailsOverOnceAndAsksAgain) {
  controller->setEndpoints(endpoints({base(), otherBase()}), {});
  EXPECT_EQ(check(), "update 58");
  EXPECT_EQ(sentTo(kVersionRoute), 1u);
  EXPECT_EQ(sentToOther(), 1u);
  EXPECT_EQ(XbUpdateService::sdkBaseUrl(sdk.get()), otherBase());
}

TEST(AvailableUpdateState, APublishedUpdateIsOfferedUnlessToldNotToAndAClearForgetsBoth) {
  container::ProviderContainer container;
  int heard = 0;
  const Subscription listening = container.listen(availableUpdateProvider, [&](const AvailableUpdateState&) { ++heard; });
  AvailableUpdate& available = *container.read(availableUpdateProvider.notifier());
  const auto update = std::make_shared<const panelkit::AppUpdateModel>(panelkit::AppUpdateModel{.versionCode = 58});

  available.publish(update, false);
  EXPECT_EQ(container.read(availableUpdateProvider).update, update);
  EXPECT_EQ(container.read(availableUpdateProvider).prompt, nullptr);
  // The same update, still not to be offered: nothing to hear.
  available.publish(update, false);
  EXPECT_EQ(heard, 1);
  // Offered again and again: each is heard.
  available.publish(update);
  available.publish(update);
  EXPECT_EQ(heard, 3);
  EXPECT_EQ(container.read(availableUpdateProvider).prompt, update);

  available.clear();
  EXPECT_EQ(container.read(availableUpdateProvider).update, nullptr);
  EXPECT_EQ(container.read(availableUpdateProvider).prompt, nullptr);
  EXPECT_EQ(heard, 4);
}

TEST(UpdateBaseUrl, NormalisesBlanksAndTrailingSlashesOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {" https://a.example.test/ ", "https://a.example.test"},
      {"https://a.example.test/api//", "https://a.example.test/api"},
      {"https:///", "https://"},
      {"https://", "https://"},
      {"", ""},
  };
  for (const auto& [url, expected] : cases) EXPECT_EQ(normalizedBaseUrl(url), expected) << url;
}

}  // namespace
}  // namespace korvel::xboard
