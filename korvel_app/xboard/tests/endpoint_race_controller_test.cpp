#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/tests/race_hook_record.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"
#include "platform/http/tests/test_servers.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::RawAnswer;
using korvel::testing::RawHttpServer;
using korvel::testing::TaskProbe;

constexpr auto kCn = BootstrapRegion::cn;
constexpr auto kOverseas = BootstrapRegion::overseas;
constexpr auto kUnknown = BootstrapRegion::unknown;

const std::string kA = "https://a.example.test";
const std::string kB = "https://b.example.test";
const std::string kC = "https://c.example.test";

// Probes answered by hand, in any order the test wants.
struct HandProbes {
  struct Call {
    std::string url;
    async::Completer<bool> answer;
    http::CancelToken cancel;
  };
  std::vector<Call> calls;

  EndpointProbe probe() {
    return [this](std::string url, http::CancelToken cancel) {
      async::Completer<bool> answer;
      calls.push_back({std::move(url), answer, std::move(cancel)});
      return answer.future();
    };
  }
  std::vector<std::string> urls() const {
    std::vector<std::string> out;
    for (const auto& call : calls) out.push_back(call.url);
    return out;
  }
  // The latest unanswered probe of `url`.
  bool answer(const std::string& url, bool healthy) {
    for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
      if (call->url == url && !call->answer.isCompleted()) return call->answer.complete(healthy);
    }
    ADD_FAILURE() << "no open probe of " << url;
    return false;
  }
};

struct RaceFixture : ::testing::Test, testing::RaceHookRecord {
  korvel::testing::ManualClock clock;
  HandProbes probes;
  std::unique_ptr<EndpointRaceController> controller = make();

  // `realProbes`: the guest configuration GET through the release client, else the hand probes.
  std::unique_ptr<EndpointRaceController> make(bool allowLoopbackHttp = false, bool realProbes = false) {
    return std::make_unique<EndpointRaceController>(
        hooks(), EndpointRaceSettings{.clock = &clock,
                                               .allowLoopbackHttp = allowLoopbackHttp,
                                               .probe = realProbes ? EndpointProbe() : probes.probe()});
  }
  void settle() { clock.advance(0ms); }

  // A race over `api` whose winner is `winner` (probed first in the list's order).
  void winRace(const List<BootstrapEndpoint>& api, const std::string& winner) {
    TaskProbe race(controller->raceApi(api));
    probes.answer(winner, true);
    settle();
    ASSERT_TRUE(race.done());
  }
};

List<BootstrapEndpoint> list(std::vector<BootstrapEndpoint> endpoints) { return endpoints; }

TEST_F(RaceFixture, CandidatesFollowTheRaceOrder) {
  const auto api = list({{kA, kCn}, {"", kOverseas}, {kB, kOverseas}, {"http://plain.example.test", kOverseas},
                         {kC, kUnknown}, {"http://127.0.0.1:9", kOverseas}});
  controller->setEndpoints(api, list({{kA, kCn}, {kB, kOverseas}, {kA, kOverseas}, {kC, kUnknown}}));
  // Empty URLs and plain http away from loopback are never used.
  EXPECT_EQ(controller->candidates(), (std::vector<std::string>{kA, kB, kC}));
  EXPECT_EQ(controller->recoveryCandidates(), controller->candidates());
  EXPECT_EQ(controller->subscriptionCandidates(), (std::vector<std::string>{kA, kB, kC}));
  controller->onNetworkChanged(true);
  EXPECT_EQ(controller->candidates(), (std::vector<std::string>{kB, kA, kC}));
  EXPECT_EQ(controller->subscriptionCandidates(), (std::vector<std::string>{kB, kA, kC}));
  controller->acceptRecoveredSubscription(kC);
  // The current one first, then the overseas group ahead of it.
  EXPECT_EQ(controller->subscriptionCandidates(), (std::vector<std::string>{kB, kC, kA}));
  controller->onNetworkChanged(false);
  controller->acceptRecoveredSubscription(kC);
  EXPECT_EQ(controller->subscriptionCandidates(), (std::vector<std::string>{kC, kA, kB}));

  auto loopback = make(true);
  loopback->setEndpoints(api, {});
  EXPECT_EQ(loopback->candidates(), (std::vector<std::string>{kA, kB, kC, "http://127.0.0.1:9"}));
}

TEST_F(RaceFixture, TheFirstHealthyProbeWinsAndLaterAnswersAreIgnored) {
  TaskProbe race(controller->raceApi(list({{kA, kCn}, {kB, kUnknown}, {kC, kOverseas}})));
  EXPECT_EQ(probes.urls(), (std::vector<std::string>{kA, kB, kC}));
  probes.answer(kA, false);
  probes.answer(kC, true);
  settle();
  ASSERT_TRUE(race.done());
  probes.answer(kB, true);
  settle();
  EXPECT_EQ(controller->currentApi(), kC);
  EXPECT_EQ(apiWinners, (std::vector<std::string>{kC}));
  EXPECT_TRUE(probes.calls[1].cancel.isCancelled());
  EXPECT_EQ(controller->raceAttempts(), 1);
  EXPECT_EQ(tags, (std::vector<std::pair<std::string, std::string>>{{"endpoint.race_attempts", "1"},
                                                                    {"connectivity.online", "true"}}));
}

TEST_F(RaceFixture, NoWinnerKeepsThePreviousOne) {
  winRace(list({{kA, kCn}, {kB, kCn}}), kA);
  TaskProbe race(controller->raceApi(list({{kA, kCn}, {kB, kCn}})));
  probes.answer(kA, false);
  probes.answer(kB, false);
  settle();
  ASSERT_TRUE(race.done());
  EXPECT_EQ(controller->currentApi(), kA);
  EXPECT_EQ(apiWinners.size(), 1u);
}

TEST_F(RaceFixture, WithTheProxyOnTheOverseasGroupIsRacedFirst) {
  controller->onNetworkChanged(true);
  // Overseas endpoints failing: the others are raced next.
  TaskProbe mixed(controller->raceApi(list({{kA, kCn}, {kB, kOverseas}, {kC, kUnknown}})));
  EXPECT_EQ(probes.urls(), (std::vector<std::string>{kB}));
  probes.answer(kB, false);
  settle();
  EXPECT_EQ(probes.urls(), (std::vector<std::string>{kB, kA, kC}));
  probes.answer(kC, true);
  settle();
  ASSERT_TRUE(mixed.done());
  EXPECT_EQ(controller->currentApi(), kC);

  // Only overseas endpoints: raced a second time.
  probes.calls.clear();
  TaskProbe overseas(controller->raceApi(list({{kA, kOverseas}, {kB, kOverseas}})));
  probes.answer(kA, false);
  probes.answer(kB, false);
  settle();
  EXPECT_EQ(probes.urls(), (std::vector<std::string>{kA, kB, kA, kB}));
  probes.answer(kA, false);
  probes.answer(kB, true);
  settle();
  ASSERT_TRUE(overseas.done());
  EXPECT_EQ(controller->currentApi(), kB);
}

TEST_F(RaceFixture, TheSameListKeepsTheWinnerAndAnotherOrderCountsAsAChange) {
  const auto api = list({{kA, kCn}, {kB, kOverseas}});
  controller->setEndpoints(api, {});
  EXPECT_EQ(endpointsChanged, 1);
  winRace(api, kB);
  controller->setEndpoints(list({{kA, kCn}, {kB, kOverseas}}), {});
  EXPECT_EQ(endpointsChanged, 1);
  EXPECT_EQ(controller->currentApi(), kB);

  struct Case {
    const char* name;
    List<BootstrapEndpoint> api;
    std::optional<std::string> current;
  };
  const std::vector<Case> cases{
      {"another order", list({{kB, kOverseas}, {kA, kCn}}), kB},
      {"another region", list({{kB, kCn}, {kA, kCn}}), kB},
      {"the winner gone", list({{kA, kCn}}), std::nullopt},
  };
  int changes = endpointsChanged;
  for (const Case& c : cases) {
    controller->setEndpoints(c.api, {});
    EXPECT_EQ(endpointsChanged, ++changes) << c.name;
    EXPECT_EQ(controller->currentApi(), c.current) << c.name;
  }
}

TEST_F(RaceFixture, ANetworkChangeVoidsRunningRacesAndClearsOnlyTheSubscriptionWinner) {
  const auto api = list({{kA, kCn}});
  const auto sub = list({{kC, kCn}});
  winRace(api, kA);
  TaskProbe firstSub(controller->raceSubscription(sub));
  probes.answer(kC, true);
  settle();
  ASSERT_EQ(controller->currentSubscription(), kC);
  EXPECT_EQ(subscriptionAdopted, 1);

  TaskProbe apiRace(controller->raceApi(list({{kA, kCn}, {kB, kCn}})));
  TaskProbe subRace(controller->raceSubscription(list({{kC, kCn}, {kB, kCn}})));
  controller->onNetworkChanged();
  EXPECT_FALSE(controller->currentSubscription());
  EXPECT_EQ(controller->currentApi(), kA);
  EXPECT_EQ(healthResets, 1);
  probes.answer(kB, true);
  probes.answer(kB, true);
  settle();
  ASSERT_TRUE(apiRace.done() && subRace.done());
  EXPECT_EQ(controller->currentApi(), kA);
  EXPECT_FALSE(controller->currentSubscription());
  EXPECT_EQ(apiWinners, (std::vector<std::string>{kA}));
  EXPECT_EQ(subscriptionWinners, (std::vector<std::string>{kC}));
}

TEST_F(RaceFixture, AnEndpointInCoolDownIsLeftOutUnlessARecoveryIsPending) {
  unavailable = {kA};
  TaskProbe race(controller->raceApi(list({{kA, kCn}, {kB, kCn}})));
  EXPECT_EQ(probes.urls(), (std::vector<std::string>{kB}));
  probes.answer(kB, true);
  settle();
  ASSERT_TRUE(race.done());
  EXPECT_TRUE(confirmed.empty());
  EXPECT_EQ(recoveryConfirmed, 0);
}

TEST_F(RaceFixture, RecoveredEndpointsAreAdoptedOnlyFromTheLists) {
  controller->setEndpoints(list({{kA, kCn}, {kB, kCn}, {"http://plain.example.test", kCn}}), list({{kC, kCn}}));
  controller->acceptRecoveredApi(kC);
  controller->acceptRecoveredApi("http://plain.example.test");
  controller->acceptRecoveredApi(kA + "/");
  EXPECT_FALSE(controller->currentApi());
  controller->acceptRecoveredApi(kA);
  controller->acceptRecoveredApi(kA);
  EXPECT_EQ(apiWinners, (std::vector<std::string>{kA}));

  controller->acceptRecoveredSubscription(kA);
  EXPECT_FALSE(controller->currentSubscription());
  controller->acceptRecoveredSubscription(kC);
  EXPECT_EQ(controller->currentSubscription(), kC);
  EXPECT_EQ(subscriptionWinners, (std::vector<std::string>{kC}));
}

TEST_F(RaceFixture, ARecoveredEndpointOvertakesARunningRace) {
  TaskProbe race(controller->raceApi(list({{kA, kCn}, {kB, kCn}})));
  controller->acceptRecoveredApi(kB);
  probes.answer(kA, true);
  settle();
  ASSERT_TRUE(race.done());
  EXPECT_EQ(controller->currentApi(), kB);
  EXPECT_EQ(apiWinners, (std::vector<std::string>{kB}));
}

RawAnswer jsonAnswer(const std::string& body, int status = 200) {
  return {.head = QByteArray::fromStdString("HTTP/1.1 " + std::to_string(status) +
                                            " X\r\nContent-Type: application/json\r\nContent-Length: " +
                                            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body)};
}
constexpr const char* kHealthy = R"({"status":"success","data":{"is_email_verify":0}})";

std::string baseOf(const RawHttpServer& server) {
  return "http://127.0.0.1:" + std::to_string(server.port());
}

TEST(EndpointProbe, OnlyAGuestConfigurationWithAnObjectCounts) {
  struct Case {
    const char* name;
    RawAnswer answer;
    bool healthy;
  };
  const std::vector<Case> cases{
      {"healthy", jsonAnswer(kHealthy), true},
      {"success false", jsonAnswer(R"({"success":false,"data":{}})"), false},
      {"status fail", jsonAnswer(R"({"status":"fail","data":{}})"), false},
      {"data not an object", jsonAnswer(R"({"status":"success","data":[1]})"), false},
      {"no data", jsonAnswer(R"({"status":"success"})"), false},
      {"not JSON", jsonAnswer("<html>maintenance</html>"), false},
      {"a JSON list", jsonAnswer("[]"), false},
      {"status 500", jsonAnswer(kHealthy, 500), false},
      {"status 302", jsonAnswer(kHealthy, 302), false},
      {"reset", {.end = RawAnswer::End::abort}, false},
  };
  korvel::testing::ManualClock clock;
  ReleaseHttpClient release = createReleaseHttpClient(5s);
  for (const Case& c : cases) {
    RawHttpServer server(c.answer);
    const bool healthy = korvel::testing::runUntilComplete(
        probeGuestConfig(*release.client, release.requestOptions(), clock, baseOf(server), {}));
    EXPECT_EQ(healthy, c.healthy) << c.name;
    ASSERT_FALSE(server.heads().empty()) << c.name;
    EXPECT_TRUE(server.heads()[0].startsWith("GET /api/v1/guest/comm/config HTTP/1.1")) << c.name;
  }
}

TEST(EndpointProbe, ASilentEndpointIsGivenUpAfterFiveSeconds) {
  korvel::testing::ManualClock clock;
  ReleaseHttpClient release = createReleaseHttpClient(5s);
  RawHttpServer silent({.end = RawAnswer::End::stayOpen});
  TaskProbe<bool> probe(probeGuestConfig(*release.client, release.requestOptions(), clock, baseOf(silent), {}));
  ASSERT_TRUE(processEventsUntil([&] { return silent.requests() == 1; }, 10s));
  clock.advance(4900ms);
  EXPECT_FALSE(probe.done());
  clock.advance(100ms);
  ASSERT_TRUE(processEventsUntil([&] { return probe.done(); }, 10s));
  EXPECT_FALSE(probe.get());
  // Given up means the connection goes too.
  EXPECT_TRUE(processEventsUntil([&] { return silent.open() == 0; }, 10s));
}

TEST_F(RaceFixture, PlainHttpAwayFromLoopbackIsNeverProbed) {
  RawHttpServer local(jsonAnswer(kHealthy));
  // Loopback http is refused too unless the settings allow it.
  TaskProbe<void> race(controller->raceApi(list({{"http://panel.example.test", kCn}, {baseOf(local), kCn}})));
  settle();
  EXPECT_TRUE(race.done());
  EXPECT_TRUE(probes.calls.empty());
  EXPECT_FALSE(controller->currentApi());
}

TEST_F(RaceFixture, TwoFailOversShareOneThatTriesTheOthersInTurn) {
  const auto api = list({{kA, kCn}, {kB, kCn}, {"https://d.example.test", kCn}, {kC, kCn}});
  winRace(api, kA);
  probes.calls.clear();
  unavailable = {"https://d.example.test"};
  TaskProbe<void> first(controller->failOverApi());
  TaskProbe<void> second(controller->failOverApi());
  EXPECT_EQ(probes.urls(), (std::vector<std::string>{kB}));
  probes.answer(kB, false);
  settle();
  EXPECT_EQ(probes.urls(), (std::vector<std::string>{kB, kC}));
  probes.answer(kC, true);
  settle();
  EXPECT_TRUE(first.done() && second.done());
  EXPECT_EQ(apiWinners, (std::vector<std::string>{kA, kC}));

  // Once ended, the next call runs anew.
  TaskProbe<void> third(controller->failOverApi());
  EXPECT_EQ(probes.urls().back(), kA);
  probes.answer(kA, true);
  settle();
  EXPECT_TRUE(third.done());
  EXPECT_EQ(apiWinners, (std::vector<std::string>{kA, kC, kA}));
}

TEST_F(RaceFixture, AFailOverWhereNoOtherAnswersRacesTheWholeList) {
  const auto api = list({{kA, kCn}, {kB, kCn}});
  winRace(api, kA);
  probes.calls.clear();
  TaskProbe<void> failOver(controller->failOverApi());
  probes.answer(kB, false);
  settle();
  EXPECT_EQ(probes.urls(), (std::vector<std::string>{kB, kA, kB}));
  probes.answer(kA, true);
  settle();
  EXPECT_TRUE(failOver.done());
  EXPECT_EQ(controller->raceAttempts(), 2);
  EXPECT_EQ(controller->currentApi(), kA);

  // Nothing to fail over to with no list at all.
  EndpointRaceController empty({}, {.clock = &clock, .probe = probes.probe()});
  TaskProbe<void> none(empty.failOverApi());
  EXPECT_TRUE(none.done());
}

TEST_F(RaceFixture, ANetworkChangeStopsAFailOverAtOnce) {
  const auto api = list({{kA, kCn}, {kB, kCn}, {kC, kCn}});
  winRace(api, kA);
  probes.calls.clear();
  TaskProbe<void> failOver(controller->failOverApi());
  controller->onNetworkChanged();
  probes.answer(kB, true);
  settle();
  EXPECT_TRUE(failOver.done());
  EXPECT_EQ(probes.urls(), (std::vector<std::string>{kB}));
  EXPECT_EQ(apiWinners, (std::vector<std::string>{kA}));
}

TEST_F(RaceFixture, FiveAdoptionsFromRecoveryWithinHalfAnHourStartARace) {
  controller->setEndpoints(list({{kA, kCn}, {kB, kCn}}), {});
  for (const auto& url : {kA, kB, kA, kB}) controller->acceptRecoveredApi(url);
  // The oldest four fall out of the window.
  clock.advance(kSwitchStormWindow + 1s);
  controller->acceptRecoveredApi(kA);
  EXPECT_EQ(controller->raceAttempts(), 0);
  for (const auto& url : {kB, kA, kB}) controller->acceptRecoveredApi(url);
  EXPECT_EQ(controller->raceAttempts(), 0);
  controller->acceptRecoveredApi(kA);
  EXPECT_EQ(controller->raceAttempts(), 1);
  EXPECT_EQ(probes.urls(), (std::vector<std::string>{kA, kB}));
}

TEST_F(RaceFixture, FiveWinnerChangesFromRacesOnlyClearTheHistory) {
  const auto api = list({{kA, kCn}, {kB, kCn}});
  // The first winner replaces none: no switch. Five changes follow.
  for (const auto& url : {kA, kB, kA, kB, kA, kB}) winRace(api, url);
  EXPECT_EQ(controller->raceAttempts(), 6);
  EXPECT_EQ(apiWinners.size(), 6u);
  // Cleared: four adoptions are not a storm yet, the fifth is.
  for (const auto& url : {kA, kB, kA, kB}) controller->acceptRecoveredApi(url);
  EXPECT_EQ(controller->raceAttempts(), 6);
  controller->acceptRecoveredApi(kA);
  EXPECT_EQ(controller->raceAttempts(), 7);
}

TEST_F(RaceFixture, TwoNodeChangesWithinTheDelayGiveOneRaceThatConfirmsTheRecovery) {
  controller->setEndpoints(list({{kA, kOverseas}, {kB, kCn}}), {});
  controller->confirmedNodeChanged();
  EXPECT_EQ(clock.pendingTimerCount(), 0u) << "the proxy is off";
  controller->onNetworkChanged(true);
  // The endpoint in cool-down is raced all the same: the node change asks for a recovery.
  unavailable = {kA};
  controller->confirmedNodeChanged();
  clock.advance(200ms);
  controller->confirmedNodeChanged();
  clock.advance(200ms);
  EXPECT_EQ(controller->raceAttempts(), 0);
  clock.advance(100ms);
  EXPECT_EQ(controller->raceAttempts(), 1);
  clock.advance(1s);
  EXPECT_EQ(controller->raceAttempts(), 1);
  EXPECT_EQ(probes.urls(), (std::vector<std::string>{kA}));
  probes.answer(kA, true);
  settle();
  EXPECT_EQ(controller->currentApi(), kA);
  EXPECT_EQ(confirmed, (std::vector<std::string>{kA}));
  EXPECT_EQ(recoveryConfirmed, 1);
}

TEST_F(RaceFixture, AForgottenNodeChangeRacesNothingOrIsOvertaken) {
  controller->setEndpoints(list({{kA, kOverseas}}), {});
  controller->onNetworkChanged(true);
  struct Case {
    const char* name;
    std::function<void()> forget;
  };
  const std::vector<Case> cases{
      {"forgotten", [this] { controller->forgetNodeChange(); }},
      {"network change", [this] { controller->onNetworkChanged(); }},
  };
  for (const Case& c : cases) {
    // Before the delay: no race at all.
    const auto attempts = controller->raceAttempts();
    controller->confirmedNodeChanged();
    c.forget();
    clock.advance(1s);
    EXPECT_EQ(controller->raceAttempts(), attempts) << c.name;

    // While its race runs: the race's winner counts for nothing.
    controller->confirmedNodeChanged();
    clock.advance(kNodeChangeDelay);
    EXPECT_EQ(controller->raceAttempts(), attempts + 1) << c.name;
    c.forget();
    probes.answer(kA, true);
    settle();
    EXPECT_FALSE(controller->currentApi()) << c.name;
  }
  EXPECT_TRUE(apiWinners.empty());
}

TEST_F(RaceFixture, ANetworkChangeResetsHealthAndMayTurnTheProxyOn) {
  controller->setEndpoints(list({{kA, kCn}, {kB, kOverseas}}), list({{kC, kCn}}));
  controller->acceptRecoveredSubscription(kC);
  const auto generation = controller->networkGeneration();
  controller->onNetworkChanged();
  EXPECT_FALSE(controller->vpnActive());
  EXPECT_EQ(controller->networkGeneration(), generation + 1);
  EXPECT_EQ(healthResets, 1);
  EXPECT_FALSE(controller->currentSubscription());
  controller->onNetworkChanged(true);
  EXPECT_TRUE(controller->vpnActive());
  EXPECT_EQ(controller->candidates(), (std::vector<std::string>{kB, kA}));

  controller->raceAll();
  settle();
  EXPECT_EQ(probes.urls(), (std::vector<std::string>{kB, kC}));
  probes.answer(kB, true);
  probes.answer(kC, true);
  settle();
  EXPECT_EQ(controller->currentApi(), kB);
  EXPECT_EQ(controller->currentSubscription(), kC);
  EXPECT_EQ(subscriptionAdopted, 1);
}

TEST_F(RaceFixture, ARecheckGivesUpAfterTenSeconds) {
  controller->setEndpoints(list({{kA, kCn}, {kB, kCn}, {kA, kOverseas}}), {});
  TaskProbe<std::optional<bool>> recheck(controller->recheck([] { return true; }));
  // Each URL once.
  EXPECT_EQ(probes.urls(), (std::vector<std::string>{kA, kB}));
  TaskProbe<std::optional<bool>> second(controller->recheck([] { return true; }));
  settle();
  ASSERT_TRUE(second.done());
  EXPECT_EQ(second.get(), std::nullopt);
  clock.advance(kEndpointRecheckLimit - 1ms);
  EXPECT_FALSE(recheck.done());
  clock.advance(1ms);
  ASSERT_TRUE(recheck.done());
  EXPECT_EQ(recheck.get(), std::optional<bool>(false));
  EXPECT_TRUE(probes.calls[0].cancel.isCancelled());
  // Answers after the limit adopt nothing.
  probes.answer(kA, true);
  settle();
  EXPECT_FALSE(controller->currentApi());
}

TEST_F(RaceFixture, ARecheckAdoptsAWinnerOrAnswersNoneWhenOvertaken) {
  controller->setEndpoints(list({{kA, kCn}, {kB, kCn}}), {});
  bool wanted = false;
  const auto stillWanted = [&wanted] { return wanted; };
  TaskProbe<std::optional<bool>> unwanted(controller->recheck(stillWanted));
  settle();
  EXPECT_EQ(unwanted.get(), std::nullopt);
  EXPECT_TRUE(probes.calls.empty());

  wanted = true;
  struct Case {
    const char* name;
    std::function<void()> meanwhile;
    std::optional<bool> answer;
  };
  const std::vector<Case> cases{
      {"a network change", [this] { controller->onNetworkChanged(); }, std::nullopt},
      {"no longer wanted", [&wanted] { wanted = false; }, std::nullopt},
      {"a race started", [this] { async::detach(controller->raceApi(controller->endpoints())); }, std::nullopt},
      {"nothing", [] {}, true},
  };
  for (const Case& c : cases) {
    wanted = true;
    const auto before = probes.calls.size();
    TaskProbe<std::optional<bool>> recheck(controller->recheck(stillWanted));
    c.meanwhile();
    // The recheck's probe and that of a race started meanwhile.
    for (auto i = before; i < probes.calls.size(); ++i)
      if (probes.calls[i].url == kB) probes.answer(kB, true);
    settle();
    ASSERT_TRUE(recheck.done()) << c.name;
    EXPECT_EQ(recheck.get(), c.answer) << c.name;
  }
  EXPECT_EQ(controller->currentApi(), kB);
  // The race that overtook the recheck adopted its winner, and the last recheck again.
  EXPECT_EQ(apiWinners, (std::vector<std::string>{kB, kB}));
  EXPECT_EQ(confirmed, (std::vector<std::string>{kB}));
  EXPECT_EQ(recoveryConfirmed, 1);

  // Every endpoint down: false.
  TaskProbe<std::optional<bool>> down(controller->recheck(stillWanted));
  probes.answer(kA, false);
  probes.answer(kB, false);
  settle();
  EXPECT_EQ(down.get(), std::optional<bool>(false));
}

TEST_F(RaceFixture, TheReadySignalOpensAtTheStartAndEndsOnceAnEndpointIsCurrent) {
  // Before the start there is nothing to wait for.
  TaskProbe<void> early(controller->ready());
  settle();
  EXPECT_TRUE(early.done());
  EXPECT_FALSE(controller->started());

  struct Case {
    const char* name;
    // Run after the start; true when the signal should have ended.
    std::function<void()> act;
    bool ready;
  };
  const std::vector<Case> cases{
      {"a race with a winner", [this] { winRace(list({{kA, kCn}, {kB, kCn}}), kB); }, true},
      {"a race without one",
       [this] {
         TaskProbe<void> race(controller->raceApi(list({{kA, kCn}})));
         probes.answer(kA, false);
         settle();
         EXPECT_TRUE(race.done());
       },
       false},
      {"a race over an empty list", [this] { async::detach(controller->raceApi({})); }, true},
      {"a recheck with a winner",
       [this] {
         controller->setEndpoints(list({{kA, kCn}}), {});
         async::detach(controller->recheck([] { return true; }));
         probes.answer(kA, true);
       },
       true},
      {"the start-up's pass ending without a winner",
       [this] {
         TaskProbe<void> race(controller->raceApi(list({{kA, kCn}})));
         probes.answer(kA, false);
         settle();
         controller->endBootstrapping();
       },
       true},
      {"an adoption from recovery, which is no race",
       [this] {
         controller->setEndpoints(list({{kA, kCn}}), {});
         controller->acceptRecoveredApi(kA);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller = make();
    controller->start();
    EXPECT_TRUE(controller->started());
    TaskProbe<void> ready(controller->ready());
    c.act();
    settle();
    EXPECT_EQ(ready.done(), c.ready);
    // Once ended it stays ended; a second start opens no new signal.
    controller->start();
    TaskProbe<void> again(controller->ready());
    settle();
    EXPECT_EQ(again.done(), c.ready);
    // A controller that goes first ends the waits that were still open.
    controller.reset();
    settle();
    EXPECT_TRUE(ready.done());
    EXPECT_TRUE(again.done());
    if (!c.ready) {
      EXPECT_THROW(ready.get(), async::BrokenPromise);
    }
  }

  // A winner adopted before the start already counts.
  controller = make();
  winRace(list({{kA, kCn}}), kA);
  controller->start();
  TaskProbe<void> ready(controller->ready());
  settle();
  EXPECT_TRUE(ready.done());
}

TEST_F(RaceFixture, SubscriptionRacesAdoptEveryWinnerAndIgnoreHealthMarks) {
  unavailable = {kC};
  const auto sub = list({{kC, kCn}, {kB, kCn}});
  for (int round = 1; round <= 2; ++round) {
    TaskProbe<void> race(controller->raceSubscription(sub));
    probes.answer(kC, true);
    settle();
    ASSERT_TRUE(race.done());
    // The same winner again still tells the subscription service.
    EXPECT_EQ(subscriptionAdopted, round);
  }
  EXPECT_EQ(subscriptionWinners, (std::vector<std::string>{kC, kC}));

  // A list without the winner drops it at once; new lists overtake a running race.
  TaskProbe<void> race(controller->raceSubscription(list({{kB, kCn}})));
  EXPECT_FALSE(controller->currentSubscription());
  controller->setEndpoints({}, list({{kB, kCn}}));
  probes.answer(kB, true);
  settle();
  ASSERT_TRUE(race.done());
  EXPECT_FALSE(controller->currentSubscription());
  EXPECT_EQ(subscriptionAdopted, 2);
}

}  // namespace
}  // namespace korvel::xboard
