#include "korvel_app/providers/feed.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::providers {
namespace {

using namespace std::chrono_literals;
using common::testing::LogCapture;
using core::CoreMethod;
using models::CoreStatus;

class FeedTest : public ::testing::Test {
 protected:
  template <class P>
  auto notifier(const P& provider) {
    return container.read(provider.notifier());
  }

  korvel::testing::ManualClock clock;
  common::Debouncer debouncer{clock};
  common::Throttler throttler{clock};
  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  container::ProviderContainer container{
      {coreHandlerProvider.overrideWithBuild([core = core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> {
        return core;
      })},
      nullptr,
      &clock};
  std::vector<std::string> banners;
  int groupReloads = 0;
  bool foreground = true;
};

class CoreStateFeedTest : public FeedTest {
 protected:
  CoreStateFeed feed{container, throttler, debouncer,
                     CoreStateFeed::Hooks{.showErrorBanner = [this](const std::string& text) { banners.push_back(text); },
                                          .scheduleUpdateGroups = [this] { ++groupReloads; },
                                          .isForeground = [this] { return foreground; }}};
};

TEST_F(CoreStateFeedTest, EventsLandInTheirBuffersAndCounters) {
  feed.onRequest({.id = "c1", .upload = 1, .download = 1});
  feed.onRequest({.id = "c2"});
  feed.onRequestTraffic({{"c1", {500, 20}}});
  feed.onDns({.domain = "example.com"});
  feed.onLog({.logLevel = models::LogLevel::info, .payload = "hello"});

  EXPECT_EQ(container.read(requestCountProvider), 2);
  EXPECT_EQ(container.read(requestsProvider)[0].download, 500);
  EXPECT_EQ(container.read(requestsProvider)[0].upload, 20);
  EXPECT_EQ(container.read(dnsQueryCountProvider), 1);
  EXPECT_EQ(container.read(dnsQueriesProvider)[0].domain, "example.com");
  EXPECT_EQ(container.read(logsProvider)[0].payload, "hello");
  EXPECT_TRUE(banners.empty());
}

TEST_F(CoreStateFeedTest, ErrorLinesShowOneBannerPerThreeSeconds) {
  feed.onLog({.logLevel = models::LogLevel::error, .payload = "first"});
  feed.onLog({.logLevel = models::LogLevel::error, .payload = "second"});
  feed.onLog({.logLevel = models::LogLevel::warning, .payload = "warned"});
  EXPECT_EQ(banners, std::vector<std::string>{"first"});
  clock.advance(3s);
  feed.onLog({.logLevel = models::LogLevel::error, .payload = "third"});
  EXPECT_EQ(banners, (std::vector<std::string>{"first", "third"}));
  EXPECT_EQ(container.read(logsProvider).size(), 4u);  // every line is kept
}

// The core names the links it fetches: the logs view and the banner show them without their
// tokens, in the path or in the query.
TEST_F(CoreStateFeedTest, TheCoresLinesReachTheLogsAndTheBannerWithoutTheirTokens) {
  feed.onLog({.logLevel = models::LogLevel::error,
              .payload = "fetch https://h.example/api/v1/client/subscribe/3f9c2a7d41b6e8050c1d?token=q1w2e3 failed"});
  const std::string shown = "fetch https://h.example/api/v1/client/subscribe/***?*** failed";
  EXPECT_EQ(container.read(logsProvider)[0].payload, shown);
  EXPECT_EQ(banners, std::vector<std::string>{shown});
}

TEST_F(CoreStateFeedTest, ACrashDisconnectsOnlyAConnectedCore) {
  feed.onCrash("while connecting");
  EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::disconnected);  // its own first value, unchanged

  notifier(coreStatusProvider)->setValue(CoreStatus::connecting);
  feed.onCrash("while connecting");
  EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::connecting);
  EXPECT_TRUE(banners.empty());

  notifier(coreStatusProvider)->setValue(CoreStatus::connected);
  foreground = false;
  feed.onCrash("in the background");
  EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::disconnected);
  EXPECT_TRUE(banners.empty());

  notifier(coreStatusProvider)->setValue(CoreStatus::connected);
  foreground = true;
  feed.onCrash("core crashed");
  EXPECT_EQ(container.read(coreStatusProvider), CoreStatus::disconnected);
  EXPECT_EQ(banners, std::vector<std::string>{"core crashed"});
}

TEST_F(CoreStateFeedTest, ALoadedProviderIsReloadedAndTheGroupsFollowOnce) {
  notifier(providersProvider)
      ->setValue(List<models::ExternalProvider>({{.name = "sub", .type = "Proxy", .count = 1}}));
  core->answer(CoreMethod::providerGet,
               R"({"name":"sub","type":"Proxy","count":9,"vehicle-type":"HTTP","update-at":"2024-01-01T00:00:00Z"})");
  feed.onLoaded("sub");
  async::drainMicrotasks();
  feed.onLoaded("sub");
  async::drainMicrotasks();
  EXPECT_EQ(container.read(providersProvider)[0].count, 9);
  EXPECT_EQ(core->last(CoreMethod::providerGet)->arguments.at("name"), "sub");
  clock.advance(4999ms);
  EXPECT_EQ(groupReloads, 0);
  clock.advance(1ms);
  EXPECT_EQ(groupReloads, 1);

  // The core cannot be asked: no reload of the groups.
  LogCapture log;
  core->fail(CoreMethod::providerGet,
             std::make_exception_ptr(core::CoreMethodException(core::CoreErrorCode::coreUnavailable, "gone")));
  feed.onLoaded("sub");
  clock.advance(10s);
  EXPECT_EQ(groupReloads, 1);
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back().level, models::LogLevel::debug);
}

TEST_F(FeedTest, AProviderAnsweredAfterTheFeedIsGoneChangesNothing) {
  core->hold(CoreMethod::providerGet);
  core->answer(CoreMethod::providerGet,
               R"({"name":"sub","type":"Proxy","count":9,"vehicle-type":"HTTP","update-at":"2024-01-01T00:00:00Z"})");
  notifier(providersProvider)->setValue(List<models::ExternalProvider>({{.name = "sub", .type = "Proxy"}}));
  {
    CoreStateFeed feed(container, throttler, debouncer, {.scheduleUpdateGroups = [this] { ++groupReloads; }});
    feed.onLoaded("sub");
  }
  core->release(CoreMethod::providerGet);
  clock.advance(10s);
  EXPECT_EQ(container.read(providersProvider)[0].count, 0);
  EXPECT_EQ(groupReloads, 0);
}

TEST_F(FeedTest, TheFeedHearsTheCoreEventManagerWhileItLives) {
  core::CoreEventManager manager;
  auto send = [&](models::CoreEventType type, const char* data) {
    manager.sendEvent({.type = type, .data = AnyValue(Json::parse(data))});
    async::drainMicrotasks();
  };
  {
    CoreStateFeed feed(container, throttler, debouncer, {}, &manager);
    send(models::CoreEventType::log, R"({"LogLevel": "warning", "Payload": "from the core"})");
    send(models::CoreEventType::dns, R"({"domain": "a.example", "type": "A", "time": "2024-01-01T00:00:00Z"})");
  }
  send(models::CoreEventType::log, R"({"LogLevel": "info", "Payload": "after"})");
  ASSERT_EQ(container.read(logsProvider).size(), 1u);
  EXPECT_EQ(container.read(logsProvider)[0].payload, "from the core");
  EXPECT_EQ(container.read(logsProvider)[0].logLevel, models::LogLevel::warning);
  EXPECT_EQ(container.read(dnsQueryCountProvider), 1);
}

// ---- traffic and run time ----

TEST_F(FeedTest, ATrafficSampleStoresWhatTheCoreAnswered) {
  LogCapture log;
  TrafficSampler sampler(container);
  core->fail(CoreMethod::trafficCurrent,
             std::make_exception_ptr(core::CoreMethodException(core::CoreErrorCode::transportError, "down")));
  core->answer(CoreMethod::trafficTotal, R"({"up": 10, "down": 20})");
  sampler.updateTraffic();
  async::drainMicrotasks();
  EXPECT_TRUE(container.read(trafficsProvider).empty());
  EXPECT_EQ(container.read(totalTrafficProvider), (models::Traffic{.up = 10, .down = 20}));
  ASSERT_FALSE(log.lines().empty());
  EXPECT_EQ(log.lines().back().level, models::LogLevel::debug);
  EXPECT_NE(log.lines().back().text.find("updateTraffic error: "), std::string::npos);
  EXPECT_FALSE(sampler.isBusy());

  core->answer(CoreMethod::trafficCurrent, R"({"up": 1, "down": 2})");
  notifier(appSettingProvider)->updateState([](models::AppSettingProps s) {
    s.onlyStatisticsProxy = true;
    return s;
  });
  sampler.updateTraffic();
  async::drainMicrotasks();
  EXPECT_EQ(container.read(trafficsProvider).size(), 1u);
  EXPECT_EQ(core->last(CoreMethod::trafficCurrent)->arguments.at("only-proxy"), true);
}

TEST_F(FeedTest, ASampleThatStartsWhileThePreviousWaitsDoesNothing) {
  TrafficSampler sampler(container);
  core->hold(CoreMethod::trafficCurrent);
  sampler.updateTraffic();
  sampler.updateTraffic();
  EXPECT_EQ(core->count(CoreMethod::trafficCurrent), 1u);
  EXPECT_TRUE(sampler.isBusy());
  core->release(CoreMethod::trafficCurrent);
  async::drainMicrotasks();
  EXPECT_FALSE(sampler.isBusy());
  sampler.updateTraffic();
  EXPECT_EQ(core->count(CoreMethod::trafficCurrent), 2u);
}

TEST_F(FeedTest, AStopClearsTheTrafficAndAFullSetupEmptiesTheBuffersOnceStarted) {
  notifier(trafficsProvider)->add({.up = 1});
  notifier(totalTrafficProvider)->setValue({.up = 5, .down = 5});
  clearTrafficState(container);
  EXPECT_TRUE(container.read(trafficsProvider).empty());
  EXPECT_EQ(container.read(totalTrafficProvider), models::Traffic{});

  notifier(logsProvider)->add({.payload = "kept"});
  notifier(requestCountProvider)->setValue(3);
  EXPECT_FALSE(resetStateForFullSetup(container));
  EXPECT_EQ(container.read(logsProvider).size(), 1u);

  notifier(initProvider)->setValue(true);
  EXPECT_TRUE(resetStateForFullSetup(container));
  EXPECT_TRUE(container.read(logsProvider).empty());
  EXPECT_EQ(container.read(logsProvider).maxLength(), kLogsCapacity);
  EXPECT_EQ(container.read(dnsQueriesProvider).maxLength(), kDnsQueriesCapacity);
  EXPECT_EQ(container.read(requestCountProvider), 0);
}

TEST_F(FeedTest, VisibilityFollowsTheLifecycle) {
  struct Case {
    std::optional<AppLifecycleState> state;
    bool visible;
  };
  for (const auto& c : std::vector<Case>{{AppLifecycleState::resumed, true},
                                         {AppLifecycleState::hidden, false},
                                         {AppLifecycleState::inactive, true},
                                         {AppLifecycleState::paused, false},
                                         {std::nullopt, true},
                                         {AppLifecycleState::detached, false}}) {
    updateAppVisible(container, c.state);
    EXPECT_EQ(container.read(appVisibleProvider), c.visible);
  }
}

}  // namespace
}  // namespace korvel::providers
