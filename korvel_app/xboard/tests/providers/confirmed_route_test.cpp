#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/providers/app.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/xboard/providers/xb_confirmed_route_provider.h"
#include "platform/container/container.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using models::Group;
using models::GroupType;
using models::Mode;

Group group(std::string name, GroupType type, std::optional<std::string> now, std::vector<std::string> members,
            bool hidden = false) {
  Group g;
  g.name = std::move(name);
  g.type = type;
  g.now = std::move(now);
  g.hidden = hidden;
  std::vector<models::Proxy> all;
  for (auto& member : members) all.push_back(models::Proxy{.name = member, .type = "Shadowsocks"});
  g.all = List<models::Proxy>(std::move(all));
  return g;
}

TEST(ConfirmedLeaf, FollowsWhatTheCoreReports) {
  const List<Group> chain = {group("GLOBAL", GroupType::Selector, "Auto", {"Auto", "Proxy"}),
                             group("Hidden", GroupType::Selector, "x", {"x"}, true),
                             group("Proxy", GroupType::Selector, "Auto", {"Auto", "DIRECT"}),
                             group("Auto", GroupType::URLTest, "Tokyo", {"Tokyo", "Osaka"})};
  struct Case {
    List<Group> groups;
    Mode mode;
    std::optional<std::string> leaf;
  };
  const Case cases[] = {
      {chain, Mode::rule, "Tokyo"},
      {chain, Mode::global, "Tokyo"},
      {chain, Mode::direct, std::nullopt},
      {{group("Proxy", GroupType::Selector, "DIRECT", {"DIRECT"})}, Mode::rule, "DIRECT"},
      {{group("Proxy", GroupType::LoadBalance, "a", {"a"})}, Mode::rule, std::nullopt},
      {{group("Proxy", GroupType::Selector, "Chain", {"Chain"}), group("Chain", GroupType::Relay, "a", {"a"})},
       Mode::rule, std::nullopt},
      {{group("A", GroupType::Selector, "B", {"B"}), group("B", GroupType::Selector, "A", {"A"})}, Mode::rule,
       std::nullopt},
      {{group("Proxy", GroupType::Selector, "gone", {"a"})}, Mode::rule, std::nullopt},
      {{group("Proxy", GroupType::Selector, "", {"a"})}, Mode::rule, std::nullopt},
      {{group("Proxy", GroupType::Selector, "a", {"a"})}, Mode::global, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(confirmedLeaf(cases[i].groups, cases[i].mode), cases[i].leaf) << "case " << i;
}

class RunningFlag : public container::Notifier<bool> {
 public:
  bool build() override { return true; }
  void set(bool value) { setState(value); }
};
const container::NotifierProvider<RunningFlag> runningProvider("runningProvider");

struct RouteFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  container::ProviderContainer container{
      {providers::isStartProvider.overrideWithBuild([](container::Ref ref) { return ref.watch(runningProvider); }),
       providers::suspendProvider.overrideWithBuild([](container::Ref) { return false; })},
      nullptr,
      &clock};
  std::vector<std::string> calls;
  Subscription watch;

  void SetUp() override {
    setGroups("Tokyo");
    watch = listenConfirmedRoute(container, [this] { calls.push_back("leaf"); }, [this] { calls.push_back("reset"); });
  }
  void setGroups(const std::string& now) {
    container.read(providers::groupsProvider.notifier())
        ->setState({group("Proxy", GroupType::Selector, now, {"Tokyo", "Osaka"})});
    pump();
  }
  void pump() { clock.advance(std::chrono::milliseconds(0)); }
};

TEST_F(RouteFixture, OnlyALeafMoveAsksForARecheck) {
  EXPECT_EQ(calls, std::vector<std::string>{"reset"});
  setGroups("Osaka");
  EXPECT_EQ(calls, (std::vector<std::string>{"reset", "leaf"}));
  container.read(providers::currentProfileIdProvider.notifier())->setState(4);
  pump();
  EXPECT_EQ(calls.back(), "reset");
  container.read(runningProvider.notifier())->set(false);
  pump();
  EXPECT_EQ(container.read(xbConfirmedRouteProvider), std::nullopt);
  EXPECT_EQ(calls.size(), 4u);
}

TEST_F(RouteFixture, AModeSwitchToAnotherLeafResetsInsteadOfRechecking) {
  container.read(providers::groupsProvider.notifier())
      ->setState({group("Proxy", GroupType::Selector, "Tokyo", {"Tokyo", "Osaka"}),
                  group("GLOBAL", GroupType::Selector, "Osaka", {"Proxy", "Osaka"})});
  pump();
  calls.clear();
  container.read(providers::patchClashConfigProvider.notifier())->updateState([](models::PatchClashConfig p) {
    p.mode = Mode::global;
    return p;
  });
  pump();
  ASSERT_TRUE(container.read(xbConfirmedRouteProvider));
  EXPECT_EQ(container.read(xbConfirmedRouteProvider)->leaf, "Osaka");
  EXPECT_EQ(calls, std::vector<std::string>{"reset"});
  // A selection inside a load-balancing group confirms no route, so nothing is rechecked.
  container.read(providers::groupsProvider.notifier())
      ->setState({group("GLOBAL", GroupType::LoadBalance, "Osaka", {"Tokyo", "Osaka"})});
  pump();
  EXPECT_EQ(container.read(xbConfirmedRouteProvider), std::nullopt);
  EXPECT_EQ(calls, (std::vector<std::string>{"reset", "reset"}));
}

}  // namespace
}  // namespace korvel::xboard
