// The home tab's latency: its generations, every change that clears it, the target it
// measures and the nodes being measured.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/home_latency_provider.h"
#include "korvel_app/xboard/providers/network_recovery_provider.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::runUntilComplete;
namespace p = korvel::providers;

struct LatencyFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  container::ProviderContainer container{{}, nullptr, &clock};

  std::shared_ptr<HomeLatencyNotifier> latency() { return container.read(homeLatencyProvider.notifier()); }
  HomeLatencyState state() { return container.read(homeLatencyProvider); }
  void pump() { clock.advance(0ms); }
  void signIn() {
    auto session = container.read(authStateProvider.notifier())->session();
    ASSERT_TRUE(runUntilComplete(session->establish(std::nullopt, std::string("token-a"))));
    pump();
  }
};

TEST_F(LatencyFixture, ATestWritesItsResultOnlyWhileItsGenerationIsCurrent) {
  EXPECT_EQ(state(), HomeLatencyState{});
  const std::int64_t first = latency()->begin();
  EXPECT_EQ(state(), (HomeLatencyState{.measured = true, .testing = true}));
  latency()->finish(first, 120);
  EXPECT_EQ(state(), (HomeLatencyState{.measured = true, .testing = false, .resultMs = 120}));
  // A finished test cannot finish twice.
  latency()->finish(first, 80);
  EXPECT_EQ(state().resultMs, 120);

  // A new test keeps the old result on screen; an older test that ends later writes nothing.
  const std::int64_t second = latency()->begin();
  EXPECT_EQ(state(), (HomeLatencyState{.measured = true, .testing = true, .resultMs = 120}));
  const std::int64_t third = latency()->begin();
  latency()->finish(second, 50);
  EXPECT_EQ(state().resultMs, 120);
  EXPECT_TRUE(state().testing);
  // No value from the core: measured, without a result.
  latency()->finish(third, 0);
  EXPECT_EQ(state(), (HomeLatencyState{.measured = true, .testing = false}));
}

struct Trigger {
  const char* name;
  std::function<void(LatencyFixture&)> change;
  bool clears;
};

TEST_F(LatencyFixture, EveryChangeOfTheRouteClearsTheLatencyAndDropsTheRunningTest) {
  const Trigger triggers[] = {
      {"the proxy starts", [](LatencyFixture& f) { f.container.read(p::runTimeProvider.notifier())->setValue(1); },
       true},
      {"a verified route", [](LatencyFixture& f) { f.container.read(verifiedRouteEpochProvider.notifier())->bump(); },
       true},
      {"suspended on an excluded network",
       [](LatencyFixture& f) {
         // The list is watched once a network name is known.
         f.container.read(p::currentSSIDProvider.notifier())->setValue(std::string("Office"));
         f.container.read(p::excludeSSIDsProvider.notifier())->setValue(List<std::string>{"Office"});
       },
       true},
      {"a sign-in", [](LatencyFixture& f) { f.signIn(); }, true},
      {"another profile", [](LatencyFixture& f) { f.container.read(p::currentProfileIdProvider.notifier())->setValue(4); },
       true},
      {"the proxy mode",
       [](LatencyFixture& f) {
         f.container.read(p::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig c) {
           c.mode = models::Mode::global;
           return c;
         });
       },
       true},
      {"another setting than the mode",
       [](LatencyFixture& f) {
         f.container.read(p::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig c) {
           c.allowLan = !c.allowLan;
           return c;
         });
       },
       false},
      {"the core connected",
       [](LatencyFixture& f) {
         f.container.read(p::coreStatusProvider.notifier())->setValue(models::CoreStatus::connected);
       },
       false},
      {"the core connected, then disconnected",
       [](LatencyFixture& f) {
         f.container.read(p::coreStatusProvider.notifier())->setValue(models::CoreStatus::connected);
         f.container.read(p::coreStatusProvider.notifier())->setValue(models::CoreStatus::disconnected);
       },
       false},
      {"the core connecting again",
       [](LatencyFixture& f) {
         f.container.read(p::coreStatusProvider.notifier())->setValue(models::CoreStatus::connecting);
       },
       true},
  };
  for (const Trigger& t : triggers) {
    SCOPED_TRACE(t.name);
    const std::int64_t measured = latency()->begin();
    latency()->finish(measured, 90);
    const std::int64_t running = latency()->begin();
    t.change(*this);
    pump();
    // The test started before the change ends.
    latency()->finish(running, 40);
    if (t.clears) {
      EXPECT_EQ(state(), HomeLatencyState{});
    } else {
      EXPECT_EQ(state(), (HomeLatencyState{.measured = true, .testing = false, .resultMs = 40}));
    }
  }
}

TEST_F(LatencyFixture, MeasuringNodesEnterWithTheirFirstMeasurement) {
  std::vector<Set<std::string>> seen;
  const Subscription watching =
      container.listen(xbMeasuringNodesProvider, [&](const Set<std::string>& names) { seen.push_back(names); });
  auto measuring = container.read(xbMeasuringNodesProvider.notifier());
  EXPECT_TRUE(container.read(xbMeasuringNodesProvider).empty());
  measuring->add("香港 01");
  measuring->add("香港 01");
  measuring->add("日本 02");
  EXPECT_EQ(container.read(xbMeasuringNodesProvider), (Set<std::string>{"香港 01", "日本 02"}));
  // A second measurement of a node already in the set publishes nothing new.
  EXPECT_EQ(seen.size(), 2u);
}

// A group whose selection the core reports as `now`.
models::Group group(std::string name, models::GroupType type, std::vector<std::string> members, std::string now,
                    std::optional<std::string> testUrl = std::nullopt) {
  models::Group g;
  g.name = std::move(name);
  g.type = type;
  std::vector<models::Proxy> all;
  for (auto& m : members) {
    models::Proxy proxy;
    proxy.name = m;
    all.push_back(proxy);
  }
  g.all = List<models::Proxy>(std::move(all));
  g.now = std::move(now);
  g.testUrl = std::move(testUrl);
  return g;
}

TEST_F(LatencyFixture, TheTargetFollowsTheSelectionToTheProxyReallyUsed) {
  using T = models::GroupType;
  container.read(p::groupsProvider.notifier())
      ->setValue(List<models::Group>{group("节点选择", T::Selector, {"自动", "香港 01", "DIRECT"}, "自动"),
                                     group("自动", T::URLTest, {"日本 02"}, "日本 02", std::string("  https://probe.test/a  ")),
                                     group("拦截", T::Selector, {"REJECT"}, "REJECT")});
  const std::string appUrl = container.read(p::realTestUrlProvider(std::nullopt));
  const struct {
    const char* name;
    std::string explicitNode;
    std::optional<std::string> currentLine;
    std::optional<LatencyTarget> target;
  } cases[] = {
      {"a proxy by name", "香港 01", std::nullopt, LatencyTarget{"香港 01", appUrl}},
      {"DIRECT named", "DIRECT", std::string("香港 01"), std::nullopt},
      {"REJECT named", "REJECT", std::nullopt, std::nullopt},
      {"a group leading to REJECT", "拦截", std::nullopt, std::nullopt},
      {"the current line when none is named", "", std::string("香港 01"), LatencyTarget{"香港 01", appUrl}},
      {"no line at all", "", std::nullopt, std::nullopt},
      {"through a group with its own test URL", "自动", std::nullopt,
       LatencyTarget{"日本 02", "https://probe.test/a"}},
      {"through two groups", "", std::string("节点选择"), LatencyTarget{"日本 02", "https://probe.test/a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto line = [&] { return c.currentLine; };
    EXPECT_EQ(resolveLatencyTarget(container, c.explicitNode, line), c.target);
  }
}

}  // namespace
}  // namespace korvel::xboard
