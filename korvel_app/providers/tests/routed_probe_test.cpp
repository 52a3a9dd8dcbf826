#include "korvel_app/providers/routed_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/providers/routed_probe_impl.h"
#include "korvel_app/providers/tests/route_fixture.h"
#include "platform/async/completer.h"

namespace korvel::providers {

// A probe of numbers whose answers the test gives by hand.
class HandProbe : public RoutedProbe<std::string, int> {
 public:
  struct Fetch {
    std::string key;
    RouteState route;
    async::Completer<Answers> answers;
  };
  std::vector<Fetch> fetches;

 protected:
  QCoro::Task<Answers> _fetch(std::string key, RouteState route) override {
    // The frame awaits without a producer of its own: a probe dropped with fetches unanswered
    // ends them with BrokenPromise instead of keeping them suspended for ever.
    async::Completer<Answers> answers;
    auto answered = answers.future();
    fetches.push_back({key, route, std::move(answers)});
    co_return co_await std::move(answered);
  }
  Entry _answerEntry(const std::optional<int>& value, const RouteStamp& stamp) const override {
    return Entry{.phase = value ? models::ProbePhase::fresh : models::ProbePhase::failed, .value = value, .stamp = stamp};
  }
  bool _usable(const std::optional<int>& value) const override { return value.has_value(); }
};

template class RoutedProbe<std::string, int>;

namespace testing {
namespace {

using models::ProbePhase;
using models::RouteHit;
using Entry = ProbeEntry<int>;
using Answers = HandProbe::Answers;

const container::NotifierProvider<HandProbe> handProbeProvider("handProbeProvider");

List<RouteHit> hitsOf(const std::string& key) { return {RouteHit{.host = key + ".test", .proxy = key, .exit = "E"}}; }

HandProbe::Answer answer(std::optional<int> value, std::int64_t epoch, std::int64_t version, const std::string& key) {
  return {.value = value, .coreEpoch = epoch, .routeVersion = version, .hits = hitsOf(key)};
}

class ProbeHarness : public RouteHarness {
 public:
  HandProbe& probe() { return *container.read(handProbeProvider.notifier()); }
  Entry entry(const std::string& key) { return container.read(handProbeProvider).entryFor(key); }
  std::size_t fetchCount() { return probe().fetches.size(); }
  // Answers the fetch made `index`-th.
  void reply(std::size_t index, Answers answers) {
    probe().fetches.at(index).answers.complete(std::move(answers));
    settle();
  }
  void replyOwn(std::size_t index, std::optional<int> value, std::int64_t epoch = 1, std::int64_t version = 1) {
    const std::string key = probe().fetches.at(index).key;
    reply(index, {{key, answer(value, epoch, version, key)}});
  }
  // Holds `key` and answers its probe with `value` under epoch 1, version 1.
  void holdFresh(const std::string& key, int value) {
    probe().hold(key);
    settle();
    replyOwn(fetchCount() - 1, value);
  }
  std::size_t checkCalls() const { return core->count(CoreMethod::routeCheck); }
};

class RoutedProbeTest : public ::testing::Test, public ProbeHarness {
 protected:
  RoutedProbeTest() { connect(1, 1); }
};

TEST_F(RoutedProbeTest, AHeldKeyIsProbedOnceAndStampedWithItsRoute) {
  probe().hold("a");
  probe().request("a");  // before the launch: the same probe
  settle();
  ASSERT_EQ(fetchCount(), 1u);
  EXPECT_TRUE(container.read(handProbeProvider).isLoading("a"));
  EXPECT_EQ(probe().fetches[0].route.hostEpoch, 1);
  replyOwn(0, 7);
  EXPECT_EQ(entry("a"), (Entry{.phase = ProbePhase::fresh,
                               .value = 7,
                               .stamp = RouteStamp{.coreEpoch = 1, .routeVersion = 1, .hostEpoch = 1,
                                                   .hits = hitsOf("a")}}));

  // Holding a fresh key again starts nothing; the route came back as it was.
  probe().releaseHold("a");
  settle();
  EXPECT_FALSE(route().live);
  probe().hold("a");
  probe().hold("a");
  probe().releaseHold("a");
  settle();
  EXPECT_EQ(fetchCount(), 1u);
  EXPECT_TRUE(route().live);

  // Still held once: a route change probes it again.
  routeChanged(2, 1);
  EXPECT_EQ(entry("a").phase, ProbePhase::probing);
  advance(300ms);
  EXPECT_EQ(fetchCount(), 2u);
}

TEST_F(RoutedProbeTest, ReleasingTheLastHolderDropsAPlainRequestButNotAForcedOne) {
  holdFresh("a", 1);
  holdFresh("b", 2);
  routeChanged(2, 1);  // both wait 300 ms to be probed again
  ASSERT_EQ(entry("a").phase, ProbePhase::probing);

  probe().releaseHold("a");
  EXPECT_EQ(entry("a").phase, ProbePhase::probing);
  settle();
  EXPECT_EQ(container.read(handProbeProvider).entries.find("a"), nullptr);

  probe().refresh({"b"});
  probe().releaseHold("b");
  settle();
  ASSERT_EQ(fetchCount(), 3u);
  EXPECT_EQ(probe().fetches[2].key, "b");
  advance(300ms);
  EXPECT_EQ(fetchCount(), 3u);
}

TEST_F(RoutedProbeTest, APlainRequestWaitsForTheCooldownAndThenLaunchesByItself) {
  holdFresh("a", 1);
  advance(1s);
  probe().request("a");
  settle();
  EXPECT_EQ(fetchCount(), 1u);
  advance(3999ms);
  EXPECT_EQ(fetchCount(), 1u);
  advance(1ms);
  EXPECT_EQ(fetchCount(), 2u);

  // A refresh passes the cool-down and shows the old value meanwhile.
  replyOwn(1, 2);
  probe().refresh({"a"});
  settle();
  EXPECT_EQ(fetchCount(), 3u);
  EXPECT_EQ(entry("a"), (Entry{.phase = ProbePhase::probing, .value = 2}));
}

TEST_F(RoutedProbeTest, ARouteChangeDuringAProbeRelaunchesItAndDropsTheLateAnswer) {
  probe().hold("a");
  settle();
  ASSERT_EQ(fetchCount(), 1u);
  routeChanged(2, 1);
  routeChanged(3, 1);  // a burst: still one probe, 300 ms after it began
  advance(299ms);
  EXPECT_EQ(fetchCount(), 1u);
  advance(1ms);
  ASSERT_EQ(fetchCount(), 2u);
  EXPECT_EQ(probe().fetches[1].route.coreEpoch, 3);

  replyOwn(0, 1, 1);
  EXPECT_EQ(entry("a").phase, ProbePhase::probing);
  replyOwn(1, 3, 3);
  EXPECT_EQ(entry("a").value, 3);
  EXPECT_EQ(entry("a").phase, ProbePhase::fresh);
}

TEST_F(RoutedProbeTest, AnAnswerFromAnotherCoreEpochIsProbedAgainOnceThenFails) {
  probe().hold("a");
  settle();
  const std::size_t watches = watchCalls();
  replyOwn(0, 5, 9);
  EXPECT_EQ(entry("a").phase, ProbePhase::probing);
  EXPECT_EQ(watchCalls(), watches + 1);  // the tracker asks the core again
  advance(300ms);
  ASSERT_EQ(fetchCount(), 2u);
  replyOwn(1, 6, 9);
  EXPECT_EQ(entry("a"),
            (Entry{.phase = ProbePhase::failed,
                   .stamp = RouteStamp{.coreEpoch = 9, .routeVersion = 1, .hostEpoch = 1, .hits = hitsOf("a")}}));
}

TEST_F(RoutedProbeTest, AnAnswerForAnotherKeyFillsItWithoutAProbe) {
  probe().hold("a");
  settle();
  reply(0, {{"a", answer(1, 1, 1, "a")}, {"node", answer(2, 1, 1, "node")}, {"gone", answer(std::nullopt, 1, 1, "x")},
            {"old", answer(4, 1, 0, "old")}});
  EXPECT_EQ(entry("node").value, 2);
  EXPECT_EQ(entry("node").phase, ProbePhase::fresh);
  EXPECT_EQ(entry("gone").phase, ProbePhase::empty);  // no value to take over
  EXPECT_EQ(entry("old").phase, ProbePhase::empty);   // measured under an older version
  probe().hold("node");
  settle();
  EXPECT_EQ(fetchCount(), 1u);
}

// A new route version alone: one route check decides which results stand.
TEST(RoutedProbeRouteCheck, ResultsTheCheckConfirmsKeepTheirValueTheOthersAreProbedAgain) {
  struct Case {
    const char* name;
    const char* result;  // null: the check fails
    ProbePhase phase;
    std::int64_t version;
    bool ahead = false;  // the result is ahead of the tracker
  };
  for (const auto& c : std::vector<Case>{
           {"held", R"({"core-epoch":1,"route-version":2,"held":[true]})", ProbePhase::fresh, 2},
           {"newer version", R"({"core-epoch":1,"route-version":3,"held":[true]})", ProbePhase::fresh, 3, true},
           {"refused", R"({"core-epoch":1,"route-version":2,"held":[false]})", ProbePhase::probing, 0},
           {"short list", R"({"core-epoch":1,"route-version":2,"held":[]})", ProbePhase::probing, 0},
           {"other epoch", R"({"core-epoch":7,"route-version":2,"held":[true]})", ProbePhase::probing, 0, true},
           {"failed", nullptr, ProbePhase::probing, 0}}) {
    SCOPED_TRACE(c.name);
    ProbeHarness h;
    h.connect(1, 1);
    h.holdFresh("a", 1);
    if (c.result) h.core->answer(CoreMethod::routeCheck, c.result);
    else h.core->fail(CoreMethod::routeCheck, std::make_exception_ptr(std::runtime_error("broken")));
    const std::size_t watches = h.watchCalls();
    h.routeChanged(1, 2);
    h.advance(1499ms);
    EXPECT_EQ(h.checkCalls(), 0u);
    h.advance(1ms);
    ASSERT_EQ(h.checkCalls(), 1u);
    EXPECT_EQ(h.core->last(CoreMethod::routeCheck)->arguments,
              Json::parse(R"({"routes":[[{"host":"a.test","proxy":"a","exit":"E"}]]})"));
    const Entry entry = h.entry("a");
    EXPECT_EQ(entry.phase, c.phase);
    if (c.phase == ProbePhase::fresh) {
      EXPECT_EQ(entry.value, 1);
      EXPECT_EQ(entry.stamp->routeVersion, c.version);
    } else {
      h.advance(5s);  // after the cool-down of its first probe
      EXPECT_EQ(h.fetchCount(), 2u);
    }
    // A result ahead of the tracker makes it ask the core again.
    EXPECT_EQ(h.watchCalls(), watches + (c.ahead ? 1 : 0));
  }
}

// A probe disposed with a fetch unanswered ends that fetch itself: no failure to report, at
// the application's end or between two tests.
TEST(RoutedProbeDisposal, AProbeDisposedWithAFetchUnansweredLogsNoFailure) {
  common::testing::LogCapture log;
  {
    ProbeHarness h;
    h.connect(1, 1);
    h.probe().hold("a");
    h.settle();
    ASSERT_EQ(h.fetchCount(), 1u);
  }
  async::drainMicrotasks();
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("failed"), std::string::npos) << line.text;
}

TEST_F(RoutedProbeTest, AResultMeasuredUnderAnOlderVersionWaitsForTheCheck) {
  probe().hold("a");
  settle();
  core->answer(CoreMethod::routeCheck, R"({"core-epoch":1,"route-version":2,"held":[true]})");
  routeChanged(1, 2);
  replyOwn(0, 5, 1, 1);
  // Held back until confirmed; the check runs at once.
  EXPECT_EQ(checkCalls(), 1u);
  EXPECT_EQ(entry("a").value, 5);
  EXPECT_EQ(entry("a").stamp->routeVersion, 2);
}

TEST_F(RoutedProbeTest, NothingIsLaunchedOrCheckedWhileTheApplicationIsHidden) {
  holdFresh("a", 1);
  core->answer(CoreMethod::routeCheck, R"({"core-epoch":1,"route-version":2,"held":[true]})");
  setVisible(false);
  routeChanged(1, 2);  // a route-changed event arrives meanwhile
  probe().hold("b");
  advance(10s);
  EXPECT_EQ(fetchCount(), 1u);
  EXPECT_EQ(checkCalls(), 0u);

  answerWatch(1, 2);
  setVisible(true);
  EXPECT_EQ(fetchCount(), 2u);
  EXPECT_EQ(checkCalls(), 1u);
  EXPECT_EQ(entry("a").stamp->routeVersion, 2);
}

TEST_F(RoutedProbeTest, AFailedResultIsRequestedAgainAfterTheApplicationResumes) {
  probe().hold("a");
  settle();
  replyOwn(0, std::nullopt);
  ASSERT_EQ(entry("a").phase, ProbePhase::failed);
  tracker().setState(route().with(&RouteState::resumes, 1));
  settle();
  advance(5s);
  EXPECT_EQ(fetchCount(), 2u);
}

}  // namespace
}  // namespace testing
}  // namespace korvel::providers
