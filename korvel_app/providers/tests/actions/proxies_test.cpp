// The proxies action over a fake core, a manual clock and a database file: delay tests in a
// pool of 32 with batched publication, the selection of a proxy with its rollback, and the
// coalesced reloads of the groups.

#include "korvel_app/providers/actions/proxies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "korvel_app/common/debounce.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/method.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/database/profiles.h"
#include "korvel_app/database/tests/db_fixture.h"
#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/core.h"
#include "korvel_app/providers/actions/environment.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/app_state.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/providers/database.h"
#include "korvel_app/providers/feed.h"
#include "korvel_app/providers/global_state.h"
#include "korvel_app/providers/proxies_state.h"
#include "korvel_app/providers/tests/actions/actions_fixture.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::providers {
namespace {

using namespace std::chrono_literals;
using common::LogLevel;
using core::CoreErrorCode;
using core::CoreMethod;
using core::testing::FakeCoreHandler;
using korvel::testing::TaskProbe;
using providers::testing::coreFailure;
using models::DelayTestPhase;

FakeCoreHandler::Answer jsonAnswer(Json json) { return core::CoreResult(std::move(json)); }

models::Proxy proxy(const std::string& name) { return models::Proxy{.name = name, .type = "Shadowsocks"}; }

models::Group selector(const std::string& name, std::vector<std::string> members, std::optional<std::string> testUrl = {}) {
  std::vector<models::Proxy> all;
  for (const auto& member : members) all.push_back(proxy(member));
  return models::Group{.type = models::GroupType::Selector,
                       .all = List<models::Proxy>(std::move(all)),
                       .now = members.front(),
                       .testUrl = std::move(testUrl),
                       .name = name};
}

class ProxiesActionTest : public database::testing::DbTest {
 protected:
  ProxiesActionTest() {
    state.setErrorPresenter([this](const ErrorNotice& notice) { banners.push_back(notice.message); });
    core->answer(CoreMethod::proxyList,
                 R"({"proxies": {"G": {"name": "G", "type": "Selector", "all": ["hk"], "now": "hk"},
                                 "hk": {"name": "hk", "type": "Shadowsocks"}}, "all": ["G", "hk"]})");
    core->answer(CoreMethod::proxySelect, R"({"changed": false})");
    auto environment = std::make_shared<ActionEnvironment>();
    environment->state = &state;
    environment->debouncer = &debouncer;
    state.setContainer(createAppContainer(
        makeInitialAppState(14, Brightness::light), models::defaultConfig(),
        {databaseBindingProvider.overrideWithBuild([this](container::Ref) { return DatabaseBinding{.db = &db()}; }),
         coreHandlerProvider.overrideWithBuild(
             [handler = core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return handler; }),
         actionEnvironmentProvider.overrideWithBuild(
             [environment](container::Ref) -> std::shared_ptr<const ActionEnvironment> { return environment; })},
        &clock));
    _keepSettings = container().listen(configProvider, [](const models::Config&) {});
    // The views keep the profile list alive in the application.
    _keepProfiles = container().listen(profilesProvider, [](const List<models::Profile>&) {});
  }

  // The profile writes that selections started end before the container goes.
  void TearDown() override { database::testing::DbTest::settle(); }

  container::ProviderContainer& container() { return state.container(); }
  std::shared_ptr<ProxiesAction> proxies() { return container().read(proxiesActionProvider.notifier()); }

  void setStatus(models::CoreStatus status) { container().read(coreStatusProvider.notifier())->setValue(status); }
  // Runs what completed answers resumed, without moving the clock.
  void drain() { clock.advance(0ms); }
  void settle(const std::function<bool()>& done) {
    ASSERT_TRUE(korvel::testing::processEventsUntil(done, 10s)) << "still waiting";
  }

  std::string defaultUrl() { return container().read(patchClashConfigProvider).testUrl; }
  static std::string keyOf(const std::string& url, const std::string& name) { return url + '\0' + name; }
  std::optional<DelayTestPhase> phaseOf(const std::string& name) {
    const auto phases = container().read(pendingDelayTestsProvider);
    const auto* phase = phases.find(keyOf(defaultUrl(), name));
    return phase ? std::optional<DelayTestPhase>(*phase) : std::nullopt;
  }
  std::optional<std::int64_t> delayOf(const std::string& name) {
    const auto delays = container().read(delayDataSourceProvider);
    const auto* inner = delays.find(defaultUrl());
    const auto* value = inner ? inner->find(name) : nullptr;
    return value ? *value : std::nullopt;
  }

  std::vector<Json> testCalls() const {
    std::vector<Json> out;
    for (const auto& call : core->calls)
      if (call.method == CoreMethod::proxyTestDelay) out.push_back(call.arguments);
    return out;
  }
  // Answers the oldest held delay test: the proxy it asked for, measured at `value`.
  void answerNextTest(std::int64_t value) {
    const Json asked = testCalls().at(_answeredTests++);
    ASSERT_TRUE(core->releaseOne(CoreMethod::proxyTestDelay,
                                 jsonAnswer({{"name", asked.at("proxy-name")}, {"url", asked.at("test-url")},
                                             {"value", value}})));
    drain();
  }
  void failNextTest(CoreErrorCode code) {
    ++_answeredTests;
    ASSERT_TRUE(core->releaseOne(CoreMethod::proxyTestDelay, coreFailure(code)));
    drain();
  }

  // One entry of proxies p0 .. p<count - 1> under the default URL.
  static std::vector<DelayTestEntry> numberedProxies(int count) {
    std::vector<models::Proxy> list;
    for (int i = 0; i < count; ++i) list.push_back(proxy("p" + std::to_string(i)));
    return {DelayTestEntry{.proxies = List<models::Proxy>(std::move(list))}};
  }

  // Stores the profile and makes it current once the profile list shows it.
  void makeCurrent(const models::Profile& profile) {
    await(db().insertOnConflictUpdate(db().profiles(), database::toCompanion(profile)));
    settle([&] {
      for (const auto& p : container().read(profilesProvider))
        if (p.id == profile.id) return true;
      return false;
    });
    container().read(currentProfileIdProvider.notifier())->setValue(profile.id);
  }
  models::Profile profileWithChoice(std::int64_t id, const std::string& group, const std::string& choice) {
    models::Profile p = profile(id);
    p.selectedMap = models::SelectedMap(std::vector<std::pair<std::string, std::string>>{{group, choice}});
    return p;
  }
  std::string shownChoice(const std::string& group) {
    const auto selected = container().read(selectedMapProvider);
    const auto* choice = selected.find(group);
    return choice ? *choice : "<none>";
  }
  std::vector<std::string> sentSelections() const {
    std::vector<std::string> out;
    for (const auto& call : core->calls)
      if (call.method == CoreMethod::proxySelect)
        out.push_back(call.arguments.at("group-name").get<std::string>() + "=" +
                      call.arguments.at("proxy-name").get<std::string>());
    return out;
  }

  korvel::testing::ManualClock clock;
  common::Debouncer debouncer{clock};
  std::shared_ptr<FakeCoreHandler> core = std::make_shared<FakeCoreHandler>();
  std::vector<std::string> banners;
  // Owns the container, which goes first.
  GlobalState state;

 private:
  std::size_t _answeredTests = 0;
  Subscription _keepSettings;
  Subscription _keepProfiles;
};

// ---- delay tests ----

TEST_F(ProxiesActionTest, FortyTargetsRun32AtOnceQueueEightAndPublishInBatches) {
  setStatus(models::CoreStatus::connected);
  core->hold(CoreMethod::proxyTestDelay);
  TaskProbe<std::vector<models::Delay>> run(proxies()->runDelayTests(numberedProxies(40)));
  drain();

  EXPECT_EQ(core->waiting(CoreMethod::proxyTestDelay), 32u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(phaseOf("p" + std::to_string(i)), i < 32 ? DelayTestPhase::running : DelayTestPhase::queued) << i;
  }
  EXPECT_EQ(testCalls().front(),
            (Json{{"proxy-name", "p0"}, {"test-url", defaultUrl()}, {"timeout", 8000}}));

  // p0's slot goes to p32 at once; the views hear of both only when the batch is published.
  answerNextTest(80);
  EXPECT_EQ(testCalls().size(), 33u);
  EXPECT_EQ(testCalls().back().at("proxy-name"), "p32");
  EXPECT_EQ(phaseOf("p0"), DelayTestPhase::running);
  EXPECT_EQ(phaseOf("p32"), DelayTestPhase::queued);
  EXPECT_EQ(delayOf("p0"), std::nullopt);
  // A second result inside the window joins the same batch: its timer does not restart.
  clock.advance(200ms);
  answerNextTest(90);
  clock.advance(100ms);
  EXPECT_EQ(phaseOf("p0"), std::nullopt);
  EXPECT_EQ(phaseOf("p1"), std::nullopt);
  EXPECT_EQ(phaseOf("p32"), DelayTestPhase::running);
  EXPECT_EQ(phaseOf("p33"), DelayTestPhase::running);
  EXPECT_EQ(delayOf("p0"), 80);
  EXPECT_EQ(delayOf("p1"), 90);

  while (core->waiting(CoreMethod::proxyTestDelay) > 0) answerNextTest(100);
  settle([&] { return run.done(); });
  EXPECT_EQ(run.get().size(), 40u);
  EXPECT_TRUE(container().read(pendingDelayTestsProvider).empty());
  EXPECT_EQ(delayOf("p39"), 100);
}

TEST_F(ProxiesActionTest, TargetsFollowSelectionsAndEachUrlTestsAProxyOnce) {
  const std::string def = defaultUrl();
  container().read(groupsProvider.notifier())
      ->setValue(List<models::Group>{selector("G1", {"hk", "jp"}), selector("G2", {"jp"}, "https://g2.test")});
  const std::vector<DelayTestEntry> entries{
      // G1 leads to hk, which the entry lists again; an empty name leads nowhere.
      {.proxies = List<models::Proxy>{proxy("G1"), proxy("hk"), proxy("")}},
      // hk again under another URL; G2's own URL wins over the entry's.
      {.proxies = List<models::Proxy>{proxy("hk"), proxy("G2")}, .testUrl = "https://b.test"},
      // A blank URL falls back to the default one.
      {.proxies = List<models::Proxy>{proxy("jp")}, .testUrl = "  "},
  };
  std::vector<std::string> keys;
  for (const auto& target : proxies()->collectDelayTargets(entries)) keys.push_back(target.key);
  EXPECT_EQ(keys, (std::vector<std::string>{keyOf(def, "hk"), keyOf("https://b.test", "hk"),
                                            keyOf("https://g2.test", "jp"), keyOf(def, "jp")}));

  // Nothing to test: no call and no phase.
  const auto none = await(proxies()->runDelayTests({DelayTestEntry{.proxies = List<models::Proxy>{proxy("")}}}));
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(testCalls().empty());
  EXPECT_TRUE(container().read(pendingDelayTestsProvider).empty());
}

TEST_F(ProxiesActionTest, ALeafReachedThroughSeveralGroupsIsTestedAndAnsweredOnce) {
  setStatus(models::CoreStatus::connected);
  container().read(groupsProvider.notifier())
      ->setValue(List<models::Group>{selector("G1", {"hk"}), selector("G2", {"hk"})});
  core->hold(CoreMethod::proxyTestDelay);
  TaskProbe<std::vector<models::Delay>> run(proxies()->runDelayTests(
      {{.proxies = List<models::Proxy>{proxy("G1"), proxy("hk"), proxy("hk")}},
       {.proxies = List<models::Proxy>{proxy("G2")}}}));
  drain();
  ASSERT_EQ(testCalls().size(), 1u);
  EXPECT_EQ(testCalls()[0].at("proxy-name"), "hk");
  answerNextTest(70);
  settle([&] { return run.done(); });
  ASSERT_EQ(run.get().size(), 1u);
  EXPECT_EQ(run.get()[0].name, "hk");
  EXPECT_TRUE(container().read(pendingDelayTestsProvider).empty());
}

TEST_F(ProxiesActionTest, ALostCoreEndsTheJobWhileOtherFailuresOnlyCostTheirProxy) {
  struct Case {
    CoreErrorCode code;
    bool endsJob;
    LogLevel level;
  };
  for (const Case& c : {Case{CoreErrorCode::transportDisconnected, true, LogLevel::debug},
                        Case{CoreErrorCode::transportError, true, LogLevel::debug},
                        Case{CoreErrorCode::coreUnavailable, true, LogLevel::debug},
                        Case{CoreErrorCode::proxyNotFound, false, LogLevel::warning}}) {
    SCOPED_TRACE(std::string(records::enumWireName(c.code)));
    setStatus(models::CoreStatus::connected);
    core->hold(CoreMethod::proxyTestDelay);
    const std::size_t callsBefore = testCalls().size();
    common::testing::LogCapture log;
    TaskProbe<std::vector<models::Delay>> run(proxies()->runDelayTests(numberedProxies(40)));
    drain();

    failNextTest(c.code);
    // A lost core is not asked for p32, whose turn came with the failure.
    EXPECT_EQ(testCalls().size() - callsBefore, c.endsJob ? 32u : 33u);
    while (core->waiting(CoreMethod::proxyTestDelay) > 0) answerNextTest(100);
    settle([&] { return run.done(); });

    EXPECT_EQ(run.get().size(), c.endsJob ? 0u : 39u);
    EXPECT_TRUE(container().read(pendingDelayTestsProvider).empty());
    const auto lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const auto& line) {
      return line.level == c.level && line.text.find("Delay test failed for p0: ") != std::string::npos;
    }));
    core->release(CoreMethod::proxyTestDelay);
    container().read(delayDataSourceProvider.notifier())->setValue({});
  }
}

TEST_F(ProxiesActionTest, OneProxysTestAnswersItsDelayOrNone) {
  setStatus(models::CoreStatus::connected);
  core->hold(CoreMethod::proxyTestDelay);
  TaskProbe<std::optional<models::Delay>> answered(proxies()->testProxyDelay(proxy("hk"), std::nullopt));
  drain();
  EXPECT_EQ(phaseOf("hk"), DelayTestPhase::running);
  answerNextTest(140);
  settle([&] { return answered.done(); });
  ASSERT_TRUE(answered.get().has_value());
  EXPECT_EQ(answered.get()->name, "hk");
  EXPECT_EQ(answered.get()->value, 140);

  TaskProbe<std::optional<models::Delay>> failed(proxies()->testProxyDelay(proxy("jp"), std::nullopt));
  drain();
  failNextTest(CoreErrorCode::proxyNotFound);
  settle([&] { return failed.done(); });
  EXPECT_EQ(failed.get(), std::nullopt);
  // A proxy without a name is never asked for.
  EXPECT_EQ(await(proxies()->testProxyDelay(proxy(""), std::nullopt)), std::nullopt);
  EXPECT_EQ(testCalls().size(), 2u);
  EXPECT_TRUE(container().read(pendingDelayTestsProvider).empty());
}

TEST_F(ProxiesActionTest, ADisconnectClearsThePhasesAtOnceAndTheJobReturnsWhatItHad) {
  setStatus(models::CoreStatus::connected);
  core->hold(CoreMethod::proxyTestDelay);
  TaskProbe<std::vector<models::Delay>> run(proxies()->runDelayTests(numberedProxies(3)));
  drain();
  answerNextTest(50);

  setStatus(models::CoreStatus::disconnected);
  EXPECT_TRUE(container().read(pendingDelayTestsProvider).empty());
  answerNextTest(60);
  answerNextTest(70);
  settle([&] { return run.done(); });
  clock.advance(1s);

  const auto results = run.get();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].name, "p0");
  EXPECT_EQ(results[0].value, 50);
  // Nothing of the cancelled job is published afterwards.
  EXPECT_TRUE(container().read(pendingDelayTestsProvider).empty());
  EXPECT_TRUE(container().read(delayDataSourceProvider).empty());
}

TEST_F(ProxiesActionTest, CoreDelayEventsJoinTheBatchesAndReloadTheGroupsOnceTheyPause) {
  common::Throttler throttler{clock};
  CoreStateFeed feed(container(), throttler, debouncer,
                     {.scheduleUpdateGroups = [this] { proxies()->scheduleUpdateGroups(); },
                      .recordDelay = [this](const models::Delay& delay) { proxies()->recordDelay(delay); }});
  int published = 0;
  auto counting = container().listen(delayDataSourceProvider, [&](const models::DelayMap&) { ++published; });

  feed.onDelay({.name = "hk", .url = defaultUrl(), .value = 120});
  clock.advance(300ms);
  EXPECT_EQ(delayOf("hk"), 120);
  EXPECT_EQ(published, 1);
  // The same value again changes nothing that watchers see.
  clock.advance(1s);
  feed.onDelay({.name = "hk", .url = defaultUrl(), .value = 120});
  clock.advance(300ms);
  EXPECT_EQ(published, 1);

  // One reload of the groups once the events have paused for 5 s and the reload's own 600 ms.
  clock.advance(5s);
  EXPECT_EQ(core->count(CoreMethod::proxyList), 0u);
  clock.advance(300ms);
  settle([&] { return core->count(CoreMethod::proxyList) == 1; });
  clock.advance(10s);
  EXPECT_EQ(core->count(CoreMethod::proxyList), 1u);
}

// ---- groups ----

TEST_F(ProxiesActionTest, GroupReloadsAreCoalescedAndRetriedWhileTheCoreListsNone) {
  for (int i = 0; i < 3; ++i) {
    proxies()->scheduleUpdateGroups();
    clock.advance(500ms);
  }
  EXPECT_EQ(core->count(CoreMethod::proxyList), 0u);
  const char* empty = R"({"proxies": {}, "all": []})";
  core->answer(empty);
  core->answer(empty);
  common::testing::LogCapture log;
  clock.advance(100ms);
  settle([&] { return core->count(CoreMethod::proxyList) == 1; });
  for (std::size_t fetch = 2; fetch <= 3; ++fetch) {
    settle([&] {
      clock.advance(200ms);
      return core->count(CoreMethod::proxyList) == fetch;
    });
  }
  settle([&] { return container().read(groupsProvider).size() == 1; });
  EXPECT_EQ(container().read(groupsProvider).begin()->name, "G");
  for (const auto& line : log.lines()) EXPECT_EQ(line.text.find("updateGroups"), std::string::npos) << line.text;
}

TEST_F(ProxiesActionTest, ACoreLeftDownIsNotAskedForItsGroupsAndTheGroupsStay) {
  proxies()->scheduleUpdateGroups();
  clock.advance(1s);
  settle([&] { return container().read(groupsProvider).size() == 1; });
  const std::size_t asked = core->count(CoreMethod::proxyList);
  container().read(coreActionProvider.notifier())->markLeftDown();
  setStatus(models::CoreStatus::disconnected);
  // The page, the delay events and the reload after a selection keep asking for a reload.
  for (int i = 0; i < 4; ++i) {
    proxies()->scheduleUpdateGroups();
    clock.advance(15s);
    drain();
  }
  TaskProbe<void> probe(proxies()->updateGroups());
  settle([&] { return probe.done(); });
  EXPECT_EQ(core->count(CoreMethod::proxyList), asked);
  ASSERT_EQ(container().read(groupsProvider).size(), 1u);
  EXPECT_EQ(container().read(groupsProvider).begin()->name, "G");
}

// ---- proxy selection ----

TEST_F(ProxiesActionTest, ARefusedSelectionReturnsToTheChoiceBeforeTheBurst) {
  struct Case {
    const char* name;
    FakeCoreHandler::Answer refusal;
  };
  const Case cases[] = {{"message", jsonAnswer({{"message", "proxy B is gone"}, {"changed", false}})},
                        {"error", coreFailure(CoreErrorCode::proxyNotFound)}};
  std::int64_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    banners.clear();
    const std::size_t sentBefore = sentSelections().size();
    makeCurrent(profileWithChoice(id++, "G", "X"));
    core->hold(CoreMethod::proxySelect);

    proxies()->selectProxy("G", "A");
    EXPECT_EQ(shownChoice("G"), "A");
    clock.advance(300ms);
    proxies()->selectProxy("G", "B");
    EXPECT_EQ(shownChoice("G"), "B");
    clock.advance(600ms);

    // Only B was sent; its refusal goes back to X, which held before A.
    ASSERT_EQ(sentSelections().size(), sentBefore + 1);
    EXPECT_EQ(sentSelections().back(), "G=B");
    ASSERT_TRUE(core->releaseOne(CoreMethod::proxySelect, c.refusal));
    settle([&] { return !banners.empty(); });
    EXPECT_EQ(shownChoice("G"), "X");
    EXPECT_EQ(banners, std::vector<std::string>{"Failed to switch proxy; the previous selection has been restored"});
    core->release(CoreMethod::proxySelect);
  }
}

TEST_F(ProxiesActionTest, OverlappingSelectionsRollBackOnlyToWhatTheCoreConfirmed) {
  struct Case {
    const char* name;
    bool aSucceeds;
    bool bSucceeds;
    bool bAnswersFirst;
    std::string shown;
    std::size_t banners;
  };
  const Case cases[] = {
      {"A confirmed, then B refused: back to A", true, false, false, "A", 1},
      {"B refused, then A confirmed: A after all", true, false, true, "A", 1},
      {"A refused while B is newer: B stays", false, true, false, "B", 0},
  };
  std::int64_t id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    banners.clear();
    makeCurrent(profileWithChoice(id++, "G", "X"));
    core->hold(CoreMethod::proxySelect);
    proxies()->selectProxy("G", "A");
    clock.advance(600ms);
    proxies()->selectProxy("G", "B");
    clock.advance(600ms);
    ASSERT_EQ(core->waiting(CoreMethod::proxySelect), 2u);

    const auto outcome = [](bool ok) {
      return ok ? jsonAnswer({{"changed", false}}) : FakeCoreHandler::Answer(coreFailure(CoreErrorCode::proxyNotFound));
    };
    // A's call is the first held, B's the second.
    if (c.bAnswersFirst) {
      ASSERT_TRUE(core->releaseOne(CoreMethod::proxySelect, outcome(c.bSucceeds), 1));
      drain();
      ASSERT_TRUE(core->releaseOne(CoreMethod::proxySelect, outcome(c.aSucceeds)));
    } else {
      ASSERT_TRUE(core->releaseOne(CoreMethod::proxySelect, outcome(c.aSucceeds)));
      drain();
      ASSERT_TRUE(core->releaseOne(CoreMethod::proxySelect, outcome(c.bSucceeds)));
    }
    drain();
    settle([&] { return shownChoice("G") == c.shown && banners.size() == c.banners; });
    clock.advance(1s);
    EXPECT_EQ(shownChoice("G"), c.shown);
    EXPECT_EQ(banners.size(), c.banners);
    core->release(CoreMethod::proxySelect);
  }
}

TEST_F(ProxiesActionTest, TheTraysChoiceIsSentAtOnceAndReplacesOneWaiting) {
  makeCurrent(profileWithChoice(1, "G", "X"));
  proxies()->selectProxy("G", "A");
  TaskProbe<void> choosing(proxies()->selectProxyNow("G", "B"));
  settle([&] { return choosing.done(); });
  ASSERT_EQ(sentSelections(), std::vector<std::string>{"G=B"});
  EXPECT_EQ(shownChoice("G"), "B");
  // The debounced choice it replaced never follows.
  clock.advance(1s);
  EXPECT_EQ(sentSelections().size(), 1u);
}

TEST_F(ProxiesActionTest, ASelectionWaitingWhenTheProfileChangesIsNeverSent) {
  makeCurrent(profileWithChoice(1, "G", "X"));
  proxies()->selectProxy("G", "A");
  makeCurrent(profile(2));
  clock.advance(1s);
  EXPECT_TRUE(sentSelections().empty());
  EXPECT_EQ(shownChoice("G"), "<none>");
  EXPECT_TRUE(banners.empty());
}

TEST_F(ProxiesActionTest, AChangedSelectionClosesOrResetsConnectionsByTheSetting) {
  struct Case {
    bool changed;
    bool closeConnections;
    std::size_t closed;
    std::size_t reset;
  };
  makeCurrent(profileWithChoice(1, "G", "X"));
  std::size_t closed = 0;
  std::size_t reset = 0;
  int n = 0;
  for (const Case& c : {Case{false, true, 0, 0}, Case{true, true, 1, 0}, Case{true, false, 0, 1}}) {
    SCOPED_TRACE(n);
    container().read(appSettingProvider.notifier())->updateState([&](models::AppSettingProps s) {
      s.closeConnections = c.closeConnections;
      return s;
    });
    core->answer(CoreMethod::proxySelect, c.changed ? R"({"changed": true})" : R"({"changed": false})");
    const std::size_t lists = core->count(CoreMethod::proxyList);
    proxies()->selectProxy("G", "P" + std::to_string(n++));
    clock.advance(600ms);
    drain();
    EXPECT_EQ(core->count(CoreMethod::connectionCloseAll) - closed, c.closed);
    EXPECT_EQ(core->count(CoreMethod::connectionReset) - reset, c.reset);
    closed = core->count(CoreMethod::connectionCloseAll);
    reset = core->count(CoreMethod::connectionReset);
    // The confirmed choice reloads the groups.
    clock.advance(600ms);
    EXPECT_EQ(core->count(CoreMethod::proxyList), lists + 1);
    settle([&] { return !container().read(groupsProvider).empty(); });
  }
}

}  // namespace
}  // namespace korvel::providers
