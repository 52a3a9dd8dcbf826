// The panel's delay runners: one node verified under the current route, and a group tested
// ten members at a time with three attempts each, recorded only while the route, the sign-in
// and the profile stay.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "korvel_app/xboard/shell/tabs/nodes/tests/node_test_support.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using core::CoreErrorCode;
using korvel::testing::TaskProbe;
using models::GroupType;
using nodestest::group;
using nodestest::numbered;

struct GroupRunners : nodestest::NodesFixture {
  void SetUp() override { signIn(); }

  std::vector<std::pair<int, int>> progress;
  TaskProbe<void> testGroup(const std::string& name) {
    TaskProbe<void> probe(XbNodesAdapter::testGroup(container, name, [this](int done, int total) {
      progress.emplace_back(done, total);
    }));
    settle();
    return probe;
  }
};

TEST_F(GroupRunners, VerifyNodeRecordsOnlyUnderAnUnchangedVerifiedRoute) {
  using Answer = nodestest::HeldDelayCore::Answer;
  const struct {
    const char* name;
    bool verifiedRoute;
    Answer answer;
    bool moveRouteMeanwhile;
    std::optional<std::int64_t> recorded;
  } cases[] = {
      {"before any verified route nothing is recorded", false, Answer(std::int64_t(120)), false, std::nullopt},
      {"a measured delay", true, Answer(std::int64_t(120)), false, 120},
      {"a failed test is recorded as -1", true, Answer(CoreErrorCode::proxyNotFound), false, -1},
      {"a route verified meanwhile drops the result", true, Answer(std::int64_t(120)), true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.verifiedRoute && container.read(verifiedRouteEpochProvider) == 0) bumpEpoch();
    TaskProbe<std::optional<models::Delay>> run(
        XbNodesAdapter::verifyNode(container, "Tokyo", std::string("https://t.test/204"), "Shadowsocks"));
    settle();
    if (c.moveRouteMeanwhile) bumpEpoch();
    answer("Tokyo", c.answer);
    ASSERT_TRUE(run.done());
    EXPECT_EQ(run.get().has_value(), std::holds_alternative<std::int64_t>(c.answer));
    EXPECT_EQ(verified("Tokyo", "https://t.test/204"), c.recorded);
    // Each case starts from an empty verified map.
    bumpEpoch();
  }
}

TEST_F(GroupRunners, AnUnknownGroupFailsWithItsName) {
  setGroups({group("Proxy", GroupType::Selector, {"Tokyo"})});
  TaskProbe<void> run = testGroup("X");
  ASSERT_TRUE(run.done());
  try {
    run.get();
    ADD_FAILURE() << "no failure";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "group not found: X");
  }
  EXPECT_TRUE(core->tested.empty());
}

TEST_F(GroupRunners, TenMembersRunAtOnceEachTriedThreeTimesAndASilentOneIsMarkedFailed) {
  bumpEpoch();
  setGroups({group("Proxy", GroupType::Selector, numbered("n", 12))});
  TaskProbe<void> run = testGroup("Proxy");
  EXPECT_EQ(core->waiting.size(), 10u);
  EXPECT_EQ(core->testsOf("n10"), 0);
  EXPECT_TRUE(container.read(xbMeasuringNodesProvider).contains("n0"));

  // n0 fails twice and is tried again in its own slot; n10 waits for a member to end.
  answer("n0", CoreErrorCode::proxyNotFound);
  answer("n0", CoreErrorCode::proxyNotFound);
  EXPECT_EQ(core->testsOf("n0"), 3);
  EXPECT_EQ(core->testsOf("n10"), 0);
  EXPECT_TRUE(progress.empty());
  answer("n0", CoreErrorCode::proxyNotFound);
  EXPECT_EQ(core->testsOf("n0"), 3);
  EXPECT_EQ(core->testsOf("n10"), 1);
  EXPECT_EQ(appDelay("n0"), -1);
  EXPECT_EQ(verified("n0"), -1);
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 12}}));
  EXPECT_FALSE(container.read(xbMeasuringNodesProvider).contains("n0"));

  // A delay of 0 counts as an answer.
  answer("n1", std::int64_t(0));
  EXPECT_EQ(core->testsOf("n1"), 1);
  for (const std::string& name : numbered("n", 12))
    while (core->answer(name, std::int64_t(90))) settle();
  ASSERT_TRUE(run.done());
  run.get();
  EXPECT_EQ(progress.back(), (std::pair<int, int>{12, 12}));
  EXPECT_EQ(progress.size(), 12u);
  EXPECT_EQ(verified("n1"), 0);
  EXPECT_EQ(verified("n11"), 90);
  EXPECT_TRUE(container.read(xbMeasuringNodesProvider).empty());
  EXPECT_TRUE(container.read(providers::pendingDelayTestsProvider).empty());
}

TEST_F(GroupRunners, MembersFollowNestedSelectionsAndAnEmptyNameIsNeverMarkedFailed) {
  models::Group automatic = group("Auto", GroupType::URLTest, {"Kyoto", "Osaka"}, "https://auto.test");
  automatic.now = "Osaka";
  setGroups({group("Proxy", GroupType::Selector, {"Auto", ""}, "https://proxy.test"), automatic});
  TaskProbe<void> run = testGroup("Proxy");
  // Auto leads to Osaka, tested under Auto's URL; the nameless member asks the core nothing.
  ASSERT_EQ(core->waiting.size(), 1u);
  EXPECT_EQ(core->waiting[0].name, "Osaka");
  EXPECT_EQ(core->waiting[0].url, "https://auto.test");
  for (int attempt = 0; attempt < 3; ++attempt) answer("Osaka", CoreErrorCode::proxyNotFound);
  ASSERT_TRUE(run.done());
  EXPECT_EQ(appDelay("Osaka", "https://auto.test"), -1);
  const auto delays = container.read(providers::delayDataSourceProvider);
  for (const auto& [url, byProxy] : delays) EXPECT_EQ(byProxy.find(""), nullptr) << url;
  // Before a verified route nothing is verified; both members count as done.
  EXPECT_EQ(verified("Auto", "https://proxy.test"), std::nullopt);
  EXPECT_EQ(progress.back(), (std::pair<int, int>{2, 2}));
}

TEST_F(GroupRunners, AChangeOfSignInProfileOrRouteStopsRecordingAndProgress) {
  struct Case {
    const char* name;
    std::function<void(GroupRunners&)> change;
  };
  const Case cases[] = {
      {"sign-out", [](GroupRunners& f) { f.signOut(); }},
      {"another profile",
       [](GroupRunners& f) { f.container.read(providers::currentProfileIdProvider.notifier())->setValue(7); }},
      {"a new verified route", [](GroupRunners& f) { f.bumpEpoch(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (container.read(authStateProvider) != AuthState::authenticated) signIn();
    bumpEpoch();
    progress.clear();
    core->tested.clear();
    setGroups({group("Proxy", GroupType::Selector, {"Tokyo", "Osaka"})});
    TaskProbe<void> run = testGroup("Proxy");
    answer("Tokyo", std::int64_t(80));
    EXPECT_EQ(verified("Tokyo"), 80);
    EXPECT_EQ(progress.size(), 1u);

    c.change(*this);
    answer("Osaka", std::int64_t(95));
    ASSERT_TRUE(run.done());
    EXPECT_EQ(verified("Osaka"), std::nullopt);
    EXPECT_EQ(verified("Tokyo"), std::nullopt);
    EXPECT_EQ(progress.size(), 1u);
    // No second attempt once the guard broke, and no member left measuring.
    EXPECT_EQ(core->testsOf("Osaka"), 1);
    EXPECT_TRUE(container.read(xbMeasuringNodesProvider).empty());
  }
}

}  // namespace
}  // namespace korvel::xboard
