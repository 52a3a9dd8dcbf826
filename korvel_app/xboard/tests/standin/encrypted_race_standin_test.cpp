#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/xboard/services/encrypted_subscription_service.h"
#include "korvel_app/xboard/tests/sealed_document.h"
#include "korvel_app/xboard/util/release_http_client.h"
#include "outside/panel/panel_server.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/log_hook_capture.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::TaskProbe;
using models::BootstrapRegion;
using outside::panel::Fault;
using outside::panel::PanelServer;
using outside::panel::SubscriptionEndpointServer;
using outside::panel::SubscriptionState;
using F = EncryptedSubscriptionFailure;

constexpr const char* kRaceEmail = "alice@example.test";

DocumentKey key() { return testing::documentKey(0x17); }

// The stand-in panel with one account, and subscription endpoints beside it on demand.
struct StandinRace : ::testing::Test {
  PanelServer panel;
  std::vector<std::unique_ptr<SubscriptionEndpointServer>> endpoints;
  std::string subscribeUrl;
  korvel::testing::ManualClock clock;
  ReleaseHttpClient release = createReleaseHttpClient(15s);
  EncryptedSubscriptionService service{BootstrapDecryptor(key()),
                                       {.client = release.client.get(), .clock = &clock, .allowLoopbackHttp = true}};

  void SetUp() override {
    ASSERT_TRUE(panel.start());
    panel.encryptedSubscriptions().setKey(QByteArray(reinterpret_cast<const char*>(key().data()), 32));
    const auto& account = panel.accounts().create(kRaceEmail, "password-1");
    panel.encryptedSubscriptions().setState(kRaceEmail, SubscriptionState::active);
    subscribeUrl = panel.url("/api/v1/client/subscribe/" + account.subscribeToken).toString().toStdString();
  }
  BootstrapEndpoint endpoint(BootstrapRegion region = BootstrapRegion::unknown, QString prefix = {}) {
    endpoints.push_back(std::make_unique<SubscriptionEndpointServer>(panel, prefix));
    EXPECT_TRUE(endpoints.back()->start());
    return {endpoints.back()->url().toString().toStdString(), region};
  }
  EncryptedSubscriptionResult run(TaskProbe<EncryptedSubscriptionResult>& probe) {
    EXPECT_TRUE(processEventsUntil([&] { return probe.done(); }, 10s));
    return probe.get();
  }
};

TEST_F(StandinRace, TheAccountsConfigurationOpensFromAnEndpointUnderItsPrefix) {
  const BootstrapEndpoint api = endpoint(BootstrapRegion::cn, "/api");
  TaskProbe probe(service.fetch(subscribeUrl, {}, {api}, false));
  const auto result = run(probe);
  ASSERT_FALSE(result.failure) << records::enumName(*result.failure);
  EXPECT_NE(result.content->find("stand-in-a"), std::string::npos);
  // The subscribe path already begins with the endpoint's "api": it is not doubled.
  EXPECT_EQ(result.url->find("/api/api/"), std::string::npos);
}

TEST_F(StandinRace, AnExpiredAccountOnOneEndpointWhileAnotherTimesOutIsSubscriptionExpired) {
  const BootstrapEndpoint hanging = endpoint();
  endpoints.back()->addFaults({Fault::never()});
  const BootstrapEndpoint answering = endpoint();
  panel.encryptedSubscriptions().setState(kRaceEmail, SubscriptionState::expired);
  korvel::testing::LogHookCapture log;
  TaskProbe probe(service.fetch(subscribeUrl, {}, {hanging, answering}, false));
  // The refusal has arrived (its attempt line is written) before the other attempt times out.
  ASSERT_TRUE(processEventsUntil([&] { return log.count("result=subscriptionExpired") == 1; }, 10s));
  ASSERT_EQ(endpoints[0]->requests(), 1);
  clock.advance(5s);
  EXPECT_EQ(run(probe).failure, F::subscriptionExpired);
}

TEST_F(StandinRace, AccountStatesAndServerFaultsAsFailures) {
  struct Case {
    const char* name;
    SubscriptionState state;
    std::optional<QByteArray> configuration;
    std::optional<Fault> fault;
    bool keyed;
    std::optional<F> failure;
  };
  const Case cases[] = {
      {"served", SubscriptionState::active, std::nullopt, std::nullopt, true, std::nullopt},
      {"a valid YAML without proxies or providers", SubscriptionState::active, QByteArray("mode: rule\n"),
       std::nullopt, true, F::decryptFailed},
      {"no plan", SubscriptionState::followShop, std::nullopt, std::nullopt, true, F::noActivePlan},
      {"banned", SubscriptionState::banned, std::nullopt, std::nullopt, true, F::unauthorized},
      {"suspended", SubscriptionState::suspended, std::nullopt, std::nullopt, true, F::unauthorized},
      {"expired", SubscriptionState::expired, std::nullopt, std::nullopt, true, F::subscriptionExpired},
      {"traffic used up", SubscriptionState::trafficExhausted, std::nullopt, std::nullopt, true, F::trafficExhausted},
      {"no key on the server", SubscriptionState::active, std::nullopt, std::nullopt, false, F::serverNotConfigured},
      {"a bad gateway", SubscriptionState::active, std::nullopt, Fault::serverStatus(502), true, F::network},
      {"an HTML page", SubscriptionState::active, std::nullopt, Fault::htmlPage(), true, F::decryptFailed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    panel.encryptedSubscriptions().setState(kRaceEmail, c.state);
    panel.encryptedSubscriptions().setConfiguration(
        kRaceEmail, c.configuration.value_or(outside::panel::defaultSubscriptionConfiguration()));
    panel.encryptedSubscriptions().setKey(c.keyed ? std::optional(QByteArray(reinterpret_cast<const char*>(key().data()), 32))
                                                  : std::nullopt);
    const BootstrapEndpoint e = endpoint();
    if (c.fault) endpoints.back()->addFaults({*c.fault});
    TaskProbe probe(service.fetch(subscribeUrl, {}, {e}, false));
    EXPECT_EQ(run(probe).failure, c.failure);
  }
}

TEST_F(StandinRace, AnUnknownTokenIsUnauthorized) {
  const BootstrapEndpoint e = endpoint();
  TaskProbe probe(service.fetch(panel.url("/api/v1/client/subscribe/nobody").toString().toStdString(), {}, {e}, false));
  EXPECT_EQ(run(probe).failure, F::unauthorized);
}

TEST_F(StandinRace, NoEndpointsUsesTheSubscribeUrlsOwnHost) {
  korvel::testing::LogHookCapture log;
  TaskProbe probe(service.fetch(subscribeUrl, {}, {}, true));
  const auto result = run(probe);
  // The panel's log line masks the subscription token, the account's credential.
  const std::string token = subscribeUrl.substr(subscribeUrl.rfind('/') + 1);
  EXPECT_EQ(log.count("GET /api/v1/client/subscribe/encrypted/*** -> 200"), 1u);
  EXPECT_EQ(log.count(token), 0u);
  EXPECT_FALSE(result.failure);
  EXPECT_EQ(panel.encryptedSubscriptions().served(), 1);
  EXPECT_EQ(result.url, panel.url("/api/v1/client/subscribe/encrypted/").toString().toStdString() +
                            subscribeUrl.substr(subscribeUrl.rfind('/') + 1));
}

TEST_F(StandinRace, RegionSplitWithOnlyOverseasEndpointsIsOneGroupWithTheWholeBudget) {
  // Ten silent overseas endpoints, two at a time for 5 s each: the fifth pair starts 20 s in,
  // after half the budget.
  std::vector<BootstrapEndpoint> list;
  for (int i = 0; i < 10; ++i) {
    list.push_back(endpoint(BootstrapRegion::overseas));
    endpoints.back()->addFaults({Fault::never()});
  }
  TaskProbe probe(service.fetch(subscribeUrl, {}, list, true));
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(processEventsUntil(
        [&] { return endpoints[2 * round]->requests() == 1 && endpoints[2 * round + 1]->requests() == 1; }, 10s));
    ASSERT_FALSE(probe.done());
    clock.advance(5s);
  }
  EXPECT_EQ(run(probe).failure, F::network);
}

TEST_F(StandinRace, WithTwoGroupsTheOverseasOneHasHalfTheBudget) {
  // Nine silent overseas endpoints, two at a time for 5 s each: the fifth round would start
  // 20 s in, when the group's half of the budget has run out. Then the domestic one serves.
  std::vector<BootstrapEndpoint> list;
  for (int i = 0; i < 9; ++i) {
    list.push_back(endpoint(BootstrapRegion::overseas));
    endpoints.back()->addFaults({Fault::never()});
  }
  list.push_back(endpoint(BootstrapRegion::cn));
  TaskProbe probe(service.fetch(subscribeUrl, {}, list, true));
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(processEventsUntil(
        [&] { return endpoints[2 * round]->requests() == 1 && endpoints[2 * round + 1]->requests() == 1; }, 10s));
    clock.advance(5s);
  }
  // 20 s in: the overseas group's half is spent before its ninth endpoint is asked.
  const auto result = run(probe);
  EXPECT_FALSE(result.failure);
  EXPECT_EQ(endpoints[8]->requests(), 0);
  EXPECT_EQ(endpoints[9]->requests(), 1);
}

}  // namespace
}  // namespace korvel::xboard
