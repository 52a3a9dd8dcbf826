// Failing over between stand-in panels: which endpoint is tried when, what a failure marks,
// the budget on a clock moved by hand, and what stops a recovery.
#include <gtest/gtest.h>

#include <QHttpServerRequest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "outside/panel/panel_server.h"
#include "panelkit/src/core/auth/token_manager.h"
#include "panelkit/src/core/auth/token_storage.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/http/api_recovery.h"
#include "panelkit/src/core/http/http_service.h"
#include "panelkit/src/core/logging/sdk_logger.h"
#include "platform/async/completer.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::panelkit {
namespace {

using namespace std::chrono_literals;
using korvel::testing::TaskProbe;
using outside::panel::Fault;
using outside::panel::PanelServer;

constexpr const char* kConfig = "/api/v1/guest/comm/config";
constexpr const char* kConfigRoute = "GET /api/v1/guest/comm/config";
// A second recoverable read; the stand-in has no such route, so its answer is scripted.
constexpr const char* kVersion = "/api/v1/guest/app/version";
constexpr const char* kVersionRoute = "GET /api/v1/guest/app/version";
const QByteArray kVersionAnswer = R"({"status":"success","message":"","data":{"version":"1.0.0"}})";

// A stand-in panel that notes each request it gets in one shared order, and can run something
// while it holds the next one: the clock moving on, as at an endpoint slow to fail.
class Endpoint final : public PanelServer {
 public:
  Endpoint(std::string name, std::vector<std::string>& hits) : _name(std::move(name)), _hits(hits) {}

  std::string base() const { return url().toString().toStdString(); }
  void beforeNextAnswer(std::function<void()> step) { _step = std::move(step); }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    _hits.push_back(_name);
    if (_step) std::exchange(_step, nullptr)();
    return PanelServer::handleRequest(request, socket);
  }

 private:
  std::string _name;
  std::vector<std::string>& _hits;
  std::function<void()> _step;
};

// The endpoint races' side of the recovery, as a test sets it.
struct FakeCandidates {
  std::vector<std::string> list;
  std::vector<std::string> recovered;

  std::function<std::vector<std::string>()> candidates() {
    return [this] { return list; };
  }
  std::function<void(const std::string&)> onRecovered() {
    return [this](const std::string& endpoint) { recovered.push_back(endpoint); };
  }
};

// A store whose writes can be held, then fail: a login whose token could not be kept.
class FailingWriteStorage final : public TokenStorage {
 public:
  QCoro::Task<void> ready() override { co_return; }
  QCoro::Task<std::optional<std::string>> readToken() override { co_return std::nullopt; }
  QCoro::Task<void> writeToken(std::string) override {
    const async::Completer<void> waiting = gate;
    co_await waiting;
    throw std::runtime_error("keyring locked");
  }
  QCoro::Task<void> deleteToken() override { co_return; }

  async::Completer<void> gate;
};

class ApiRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (Endpoint* endpoint : {&a, &b, &c}) ASSERT_TRUE(endpoint->start());
    previousHook = SdkLogger::setOnLog(
        [this](LogLevel, const std::string& message, const std::exception_ptr&) { logs.push_back(message); });
    korvel::testing::runUntilComplete(tokens.ready());
    // The client is on B.
    service = std::make_unique<HttpService>(b.base(), tokens, HttpServiceHooks{.clock = &clock, .allowLoopbackHttp = true});
    fake.list = {a.base(), b.base() + "/", c.base()};
    service->attachRecovery(fake.candidates(), fake.onRecovered());
  }
  void TearDown() override { SdkLogger::setOnLog(previousHook); }

  // How the request ended: "" for an answer, else the exception's kind and message.
  static std::string outcomeOf(const TaskProbe<Json>& probe) {
    try {
      probe.get();
      return "";
    } catch (const RequestNotDispatchedException& e) {
      return "not dispatched: " + e.message();
    } catch (const EndpointException& e) {
      return "endpoint " + std::to_string(e.statusCode().value_or(0));
    } catch (const ApiException& e) {
      return "api " + std::to_string(e.statusCode().value_or(0)) + ": " + e.message();
    } catch (const NetworkException& e) {
      return "network: " + e.message();
    }
  }

  bool settle(const TaskProbe<Json>& probe) {
    return korvel::testing::processEventsUntil([&] { return probe.done(); }, korvel::testing::kSafetyTimeout);
  }

  std::string finish(QCoro::Task<Json> task) {
    TaskProbe<Json> probe(std::move(task));
    if (!settle(probe)) return "still running";
    return outcomeOf(probe);
  }

  // Waits until `count` requests reached the stand-ins.
  bool hitsReach(std::size_t count) {
    return korvel::testing::processEventsUntil([&] { return hits.size() >= count; }, korvel::testing::kSafetyTimeout);
  }

  int countLogs(std::string_view part) const {
    return int(std::count_if(logs.begin(), logs.end(),
                             [&](const std::string& line) { return line.find(part) != std::string::npos; }));
  }

  using Hits = std::vector<std::string>;
  korvel::testing::ManualClock clock;
  Hits hits;
  Endpoint a{"A", hits};
  Endpoint b{"B", hits};
  Endpoint c{"C", hits};
  std::shared_ptr<FailingWriteStorage> storage = std::make_shared<FailingWriteStorage>();
  TokenManager tokens{storage};
  FakeCandidates fake;
  std::unique_ptr<HttpService> service;
  std::vector<std::string> logs;
  SdkLogger::Hook previousHook;
};

TEST(RecoveryCandidates, AreTrimmedWithoutTrailingSlashesEmptiesOrRepeats) {
  ApiRecovery recovery([] { return std::vector<std::string>{" https://a.example/ ", "", "https://b.example//",
                                                            "https://a.example", "  "}; },
                       {});
  EXPECT_EQ(recovery.currentCandidates(), (std::vector<std::string>{"https://a.example", "https://b.example"}));
  EXPECT_TRUE(recovery.isCandidate("https://b.example/"));
  EXPECT_FALSE(recovery.isCandidate("https://c.example"));
  EXPECT_FALSE(ApiRecovery({}, {}).isCandidate("https://a.example"));
}

TEST_F(ApiRecoveryTest, TheCurrentEndpointGoesFirstThenTheOthersInTheirOrder) {
  b.addFaults(kConfigRoute, {Fault::htmlPage()});
  a.addFaults(kConfigRoute, {Fault::htmlPage()});
  EXPECT_EQ(finish(service->getRequest(kConfig)), "");
  EXPECT_EQ(hits, (Hits{"B", "A", "C"}));
  EXPECT_EQ(fake.recovered, std::vector<std::string>{c.base()});
  EXPECT_EQ(countLogs("[ApiRecovery] attempt=1/3"), 1);
  EXPECT_EQ(countLogs("[ApiRecovery] attempt=3/3"), 1);
  EXPECT_EQ(countLogs("[HttpService] API recovered: retry succeeded"), 1);
  // Each attempt was sent once: the retries stay out of a recovery's way.
  EXPECT_EQ(service->sendCount(), 3);
}

TEST_F(ApiRecoveryTest, AnEndpointThatAnsweredIsReportedOnlyWhileTheClientStayedOnItsFirstBase) {
  b.addFaults(kConfigRoute, {Fault::serverStatus(502)});
  // The endpoint races switch the client to C while A answers.
  a.beforeNextAnswer([this] { service->switchBaseUrl(c.base()); });
  EXPECT_EQ(finish(service->getRequest(kConfig)), "");
  EXPECT_EQ(hits, (Hits{"B", "A"}));
  EXPECT_TRUE(fake.recovered.empty());
}

TEST_F(ApiRecoveryTest, AGatewayErrorMarksTheEndpointForEveryRouteForAMinute) {
  b.addFaults(kConfigRoute, {Fault::serverStatus(502)});
  EXPECT_EQ(finish(service->getRequest(kConfig)), "");
  EXPECT_EQ(hits, (Hits{"B", "A"}));
  EXPECT_EQ(fake.recovered, std::vector<std::string>{a.base()});
  EXPECT_FALSE(service->isEndpointAvailable(b.base()));
  EXPECT_TRUE(service->isEndpointAvailable(a.base()));

  // Another route skips B too.
  for (Endpoint* endpoint : {&a, &b}) endpoint->addFaults(kVersionRoute, {Fault::json(200, kVersionAnswer)});
  hits.clear();
  EXPECT_EQ(finish(service->getRequest(kVersion)), "");
  EXPECT_EQ(hits, Hits{"A"});

  clock.advance(59s);
  EXPECT_FALSE(service->isEndpointAvailable(b.base()));
  clock.advance(1s);
  EXPECT_TRUE(service->isEndpointAvailable(b.base()));
  hits.clear();
  EXPECT_EQ(finish(service->getRequest(kVersion)), "");
  EXPECT_EQ(hits, Hits{"B"});
}

TEST_F(ApiRecoveryTest, AReachableEndpointConfirmedLosesItsMarkForEveryRouteOnly) {
  b.addFaults(kConfigRoute, {Fault::serverStatus(503)});
  EXPECT_EQ(finish(service->getRequest(kConfig)), "");
  a.addFaults(kConfigRoute, {Fault::htmlPage()});
  hits.clear();
  EXPECT_EQ(finish(service->getRequest(kConfig)), "");
  EXPECT_EQ(hits, (Hits{"A", "C"}));
  // A is marked for this route alone, so it stays available.
  EXPECT_TRUE(service->isEndpointAvailable(a.base()));

  service->confirmEndpointReachable("https://not-a-candidate.example");
  service->confirmEndpointReachable(b.base() + "/");
  EXPECT_TRUE(service->isEndpointAvailable(b.base()));
  hits.clear();
  EXPECT_EQ(finish(service->getRequest(kConfig)), "");
  EXPECT_EQ(hits, Hits{"B"});
}

TEST_F(ApiRecoveryTest, AnErrorPageMarksOnlyTheRouteThatFailed) {
  b.addFaults(kConfigRoute, {Fault::htmlPage()});
  EXPECT_EQ(finish(service->getRequest(kConfig)), "");
  EXPECT_EQ(hits, (Hits{"B", "A"}));
  EXPECT_TRUE(service->isEndpointAvailable(b.base()));

  b.addFaults(kVersionRoute, {Fault::json(200, kVersionAnswer)});
  hits.clear();
  EXPECT_EQ(finish(service->getRequest(kVersion)), "");
  EXPECT_EQ(hits, Hits{"B"});

  hits.clear();
  EXPECT_EQ(finish(service->getRequest(kConfig)), "");
  EXPECT_EQ(hits, Hits{"A"});
}

TEST_F(ApiRecoveryTest, OnlyADownEndpointIsMarkedForEveryRoute) {
  struct Case {
    const char* name;
    Fault fault;
    bool everyRoute;
  };
  const std::vector<Case> cases = {
      {"502", Fault::serverStatus(502), true},
      {"503", Fault::serverStatus(503), true},
      {"504", Fault::serverStatus(504), true},
      {"CDN block page", Fault::cdnBlock(), true},
      {"HTML page", Fault::htmlPage(), false},
      {"HTML page with 403", Fault::json(403, "<!DOCTYPE html><html><body>Forbidden</body></html>"), false},
      {"redirect", Fault::redirect(302, "https://elsewhere.example/"), false},
      {"405", Fault::serverStatus(405), false},
      {"500", Fault::serverStatus(500), false},
      {"text with 200", Fault::plainText(), false},
      {"404 as text", Fault::notFound(false), false},
  };
  for (const Case& c : cases) {
    service->resetEndpointHealth();
    hits.clear();
    b.addFaults(kConfigRoute, {c.fault});
    EXPECT_EQ(finish(service->getRequest(kConfig)), "") << c.name;
    EXPECT_EQ(hits, (Hits{"B", "A"})) << c.name;
    EXPECT_EQ(service->isEndpointAvailable(b.base()), !c.everyRoute) << c.name;
  }
}

TEST_F(ApiRecoveryTest, APanelRefusalComesBackAtOnceAndMarksNothing) {
  b.addFaults(kConfigRoute, {Fault::rejected("Too Many Attempts.")});
  EXPECT_EQ(finish(service->getRequest(kConfig)), "api 400: Too Many Attempts.");
  EXPECT_EQ(hits, Hits{"B"});
  EXPECT_TRUE(fake.recovered.empty());
  EXPECT_TRUE(service->isEndpointAvailable(b.base()));
  hits.clear();
  EXPECT_EQ(finish(service->getRequest(kConfig)), "");
  EXPECT_EQ(hits, Hits{"B"});
}

TEST_F(ApiRecoveryTest, AfterTwentySixSecondsTheAttemptGetsFourAndAfterThirtyNoneStarts) {
  // Seven endpoints and one more, all candidates; the client is on B.
  Endpoint d{"D", hits}, e{"E", hits}, f{"F", hits}, g{"G", hits}, h{"H", hits};
  for (Endpoint* endpoint : {&d, &e, &f, &g, &h}) {
    ASSERT_TRUE(endpoint->start());
    fake.list.push_back(endpoint->base());
  }
  for (Endpoint* endpoint : {&b, &a, &c, &d, &e, &g}) endpoint->addFaults(kConfigRoute, {Fault::never()});
  f.addFaults(kConfigRoute, {Fault::serverStatus(500)});
  f.beforeNextAnswer([this] { clock.advance(1s); });

  TaskProbe<Json> request(service->getRequest(kConfig));
  // Five endpoints that never answer take their whole 5 s each.
  for (std::size_t attempt = 1; attempt <= 5; ++attempt) {
    ASSERT_TRUE(hitsReach(attempt));
    clock.advance(5s);
  }
  // F fails after 1 s more: 26 s are spent, 4 s are left for G.
  ASSERT_TRUE(hitsReach(7));
  EXPECT_EQ(hits, (Hits{"B", "A", "C", "D", "E", "F", "G"}));
  clock.advance(3900ms);
  korvel::testing::processEventsUntil([] { return false; }, 50ms);
  EXPECT_FALSE(request.done());
  clock.advance(100ms);
  ASSERT_TRUE(settle(request));
  EXPECT_EQ(outcomeOf(request), "network: receiveTimeout");
  // No attempt started on H, the last candidate.
  EXPECT_EQ(hits.size(), 7u);
  EXPECT_EQ(countLogs("[HttpService] API request failed: GET /api/v1/guest/comm/config (receiveTimeout)"), 1);
  // An endpoint that never answered is down for every route; F's 500 marked one route.
  EXPECT_FALSE(service->isEndpointAvailable(b.base()));
  EXPECT_FALSE(service->isEndpointAvailable(g.base()));
  EXPECT_TRUE(service->isEndpointAvailable(f.base()));
}

TEST_F(ApiRecoveryTest, WithEveryCandidateMarkedARequestFailsAtOnce) {
  for (Endpoint* endpoint : {&a, &b, &c}) endpoint->addFaults(kConfigRoute, {Fault::serverStatus(504)});
  EXPECT_EQ(finish(service->getRequest(kConfig)), "endpoint 504");
  EXPECT_EQ(hits, (Hits{"B", "A", "C"}));
  hits.clear();
  EXPECT_EQ(finish(service->getRequest(kConfig)), "network: No available API within request budget");
  EXPECT_TRUE(hits.empty());
  // Only the request that was sent is logged as failed.
  EXPECT_EQ(countLogs("[HttpService] API request failed: GET /api/v1/guest/comm/config"), 1);
}

TEST_F(ApiRecoveryTest, ANewNetworkContextCandidateListOrRecoveryCancelsTheRecoveryAndMarksNothing) {
  struct Case {
    std::function<void(HttpService&)> change;
    std::string outcome;
  };
  const std::vector<Case> cases = {
      {[](HttpService& s) { s.resetEndpointHealth(); }, "network: API network context changed"},
      {[](HttpService& s) { s.onEndpointCandidatesChanged(); }, "network: API candidates changed"},
      // A recovery attached anew resets the one before.
      {[this](HttpService& s) { s.attachRecovery(fake.candidates(), fake.onRecovered()); },
       "network: API network context changed"},
  };
  for (const Case& change : cases) {
    hits.clear();
    b.addFaults(kConfigRoute, {Fault::never()});
    TaskProbe<Json> request(service->getRequest(kConfig));
    ASSERT_TRUE(hitsReach(1));
    change.change(*service);
    ASSERT_TRUE(settle(request));
    EXPECT_EQ(outcomeOf(request), change.outcome);
    EXPECT_EQ(hits, Hits{"B"});
    EXPECT_TRUE(service->isEndpointAvailable(b.base()));
    // Nothing marked: B answers the next request.
    hits.clear();
    EXPECT_EQ(finish(service->getRequest(kConfig)), "");
    EXPECT_EQ(hits, Hits{"B"});
  }
  EXPECT_EQ(countLogs("API request failed"), 0);
}

TEST_F(ApiRecoveryTest, ANewNetworkContextClearsEveryMarkAndANewListThoseOfEndpointsGone) {
  for (Endpoint* endpoint : {&b, &a}) endpoint->addFaults(kConfigRoute, {Fault::serverStatus(502)});
  EXPECT_EQ(finish(service->getRequest(kConfig)), "");
  service->resetEndpointHealth();
  EXPECT_TRUE(service->isEndpointAvailable(a.base()));
  EXPECT_TRUE(service->isEndpointAvailable(b.base()));

  for (Endpoint* endpoint : {&b, &a}) endpoint->addFaults(kConfigRoute, {Fault::serverStatus(502)});
  EXPECT_EQ(finish(service->getRequest(kConfig)), "");
  fake.list = {a.base(), c.base()};
  service->onEndpointCandidatesChanged();
  // A is still listed and keeps its mark; B's went with it.
  EXPECT_FALSE(service->isEndpointAvailable(a.base()));
  EXPECT_TRUE(service->isEndpointAvailable(b.base()));
}

TEST_F(ApiRecoveryTest, AWriteIsSentOnceAndOnlyToAnEndpointStillListed) {
  constexpr const char* kOrderSave = "/api/v1/user/order/save";
  b.addFaults("POST /api/v1/user/order/save", {Fault::serverStatus(502)});
  EXPECT_EQ(finish(service->postRequest(kOrderSave, Json{{"plan_id", 1}})), "endpoint 502");
  EXPECT_EQ(hits, Hits{"B"});

  // B left the candidates: nothing is sent.
  hits.clear();
  fake.list = {a.base(), c.base()};
  service->onEndpointCandidatesChanged();
  EXPECT_EQ(finish(service->postRequest(kOrderSave, Json{{"plan_id", 1}})),
            "not dispatched: API配置已更新，本次请求尚未发送，请稍后重试。");

  // B leaves while the write waits for the token queue: it is stopped before dispatch.
  fake.list = {a.base(), b.base(), c.base()};
  service->onEndpointCandidatesChanged();
  TaskProbe<std::optional<AuthSessionSnapshot>> saving(
      tokens.saveTokenIfRevision("token", tokens.currentSnapshot().revision));
  TaskProbe<Json> write(service->postRequest(kOrderSave, Json{{"plan_id", 1}}));
  fake.list = {a.base(), c.base()};
  service->onEndpointCandidatesChanged();
  storage->gate.complete();
  ASSERT_TRUE(settle(write));
  EXPECT_EQ(outcomeOf(write), "not dispatched: 请求在派发前已失效，尚未发送");
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(countLogs("API request failed: POST"), 1);
}

}  // namespace
}  // namespace korvel::panelkit
