#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/xboard/services/encrypted_subscription_service.h"
#include "korvel_app/xboard/tests/sealed_document.h"
#include "korvel_app/xboard/util/release_http_client.h"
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
using models::BootstrapRegion;
using F = EncryptedSubscriptionFailure;

TEST(EncryptedSubscriptionUrl, MovesTheTokenUnderEncryptedOntoTheEndpoint) {
  struct Case {
    const char* subscribe;
    std::optional<std::string_view> endpoint;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"https://panel.test/s/tok", std::nullopt, "https://panel.test/s/encrypted/tok"},
      {"  https://panel.test/s/tok?flag=1  ", std::nullopt, "https://panel.test/s/encrypted/tok?flag=1"},
      // The endpoint's path leads unless the subscribe path already begins with it.
      {"https://panel.test/api/s/tok", "https://sub.test/api", "https://sub.test/api/s/encrypted/tok"},
      {"https://panel.test/s/tok", "https://sub.test/api", "https://sub.test/api/s/encrypted/tok"},
      {"https://panel.test/s/tok", "https://sub.test/", "https://sub.test/s/encrypted/tok"},
      // Ports: the endpoint's explicit one; else the URL's own, unless it is the new scheme's default.
      {"https://panel.test:8443/s/tok", "https://sub.test:9443", "https://sub.test:9443/s/encrypted/tok"},
      {"https://panel.test:8443/s/tok", "https://sub.test", "https://sub.test:8443/s/encrypted/tok"},
      {"http://panel.test:443/s/tok", "https://sub.test", "https://sub.test/s/encrypted/tok"},
      // An endpoint that is no URL with a host changes nothing.
      {"https://panel.test/s/tok", "not a url", "https://panel.test/s/encrypted/tok"},
      {"https://panel.test/s/tok", "", "https://panel.test/s/encrypted/tok"},
      // No host, no path: none.
      {"/s/tok", std::nullopt, std::nullopt},
      {"https://panel.test/", std::nullopt, std::nullopt},
      {"https://panel.test", "https://sub.test", std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.subscribe) + " on " + std::string(c.endpoint.value_or("none")));
    EXPECT_EQ(buildEncryptedUrl(c.subscribe, c.endpoint), c.expected);
  }
}

TEST(EncryptedSubscriptionUrl, AnswersAreReadByBodyCodeThenStatus) {
  struct Case {
    int status;
    std::string body;
    F expected;
  };
  const Case cases[] = {
      {403, R"({"code":40301})", F::unauthorized},    {403, R"({"code":"40302"})", F::unauthorized},
      {403, R"({"code":40303.9})", F::unauthorized},  {403, R"( {"code":40304,"message":"x"} )", F::subscriptionExpired},
      {200, R"({"code":40305})", F::noActivePlan},    {403, R"({"code":40307})", F::trafficExhausted},
      {500, R"({"code":50001})", F::serverNotConfigured},
      {403, R"({"code":40306})", F::network},         {404, "", F::network},
      {401, "not json", F::network},                  {503, R"([40304])", F::network},
      {418, R"({"code":"x"})", F::unknown},           {302, "", F::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    EXPECT_EQ(mapEncryptedResponse(c.status, c.body), c.expected);
  }
}

TEST(EncryptedSubscriptionUrl, AProxyConfigurationHasProxiesOrProviders) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"proxies:\n  - {name: a, type: ss}\n", true},
      {"proxies: []\n", true},
      {"proxy-providers:\n  p: {type: http}\n", true},
      {"proxies: {}\nproxy-providers: {}\n", true},
      {"mode: rule\nrules: []\n", false},
      {"proxies: none\n", false},
      {"proxy-providers: []\n", false},
      {"- proxies\n", false},
      {"", false},
      {"proxies: [\n", false},
      // Reading stops at the complete value; the core's validation reads the rest.
      {"proxies: []\nrules: [\n", true},
      {std::string("proxies: []\n# \xff\n"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(isProxyConfiguration(c.text), c.accepted);
  }
}

// ---- the race, against loopback servers ----

DocumentKey subscriptionKey() { return testing::documentKey(0x52); }

constexpr std::string_view kConfig = "proxies:\n  - {name: a, type: ss, server: 1.2.3.4, port: 1}\n";

std::string envelopeOf(std::string_view plain) {
  return R"({"schema_version":1,"encrypted":")" +
         testing::toBase64(testing::sealedBytes(subscriptionKey(), kEncryptedSubscriptionContext, plain)) + "\"}";
}

RawAnswer answer(int status, const std::string& body) {
  return {.head = QByteArray::fromStdString("HTTP/1.1 " + std::to_string(status) +
                                            " X\r\nContent-Length: " + std::to_string(body.size()) +
                                            "\r\nConnection: close\r\n\r\n" + body)};
}
RawAnswer silent() { return {.end = RawAnswer::End::stayOpen}; }

struct RaceFixture : ::testing::Test {
  korvel::testing::ManualClock clock;
  ReleaseHttpClient release = createReleaseHttpClient(15s);
  EncryptedSubscriptionService service{BootstrapDecryptor(subscriptionKey()),
                                       {.client = release.client.get(), .clock = &clock, .allowLoopbackHttp = true}};

  static std::string root(const RawHttpServer& s) { return s.url("/").toString().toStdString(); }
  static std::string subscribeOn(const RawHttpServer& s) { return s.url("/s/tok123").toString().toStdString(); }
  static BootstrapEndpoint endpoint(const RawHttpServer& s, BootstrapRegion region = BootstrapRegion::unknown) {
    return {root(s), region};
  }

  EncryptedSubscriptionResult run(TaskProbe<EncryptedSubscriptionResult>& probe) {
    EXPECT_TRUE(processEventsUntil([&] { return probe.done(); }, 10s));
    return probe.get();
  }
};

TEST_F(RaceFixture, OutcomesOfOneEndpoint) {
  struct Case {
    const char* name;
    RawAnswer answer;
    std::optional<F> failure;
  };
  const std::string big(std::size_t(kEncryptedBodyLimit) + 1, 'x');
  const Case cases[] = {
      {"a configuration", answer(200, envelopeOf(kConfig)), std::nullopt},
      {"valid YAML without proxies or providers", answer(200, envelopeOf("mode: rule\n")), F::decryptFailed},
      {"not YAML", answer(200, envelopeOf("proxies: [\n")), F::decryptFailed},
      {"sealed under another label", answer(200, R"({"encrypted":")" +
                                                     testing::toBase64(testing::sealedBytes(
                                                         subscriptionKey(), kBootstrapContext, kConfig)) +
                                                     "\"}"),
       F::decryptFailed},
      {"no envelope", answer(200, "hello"), F::decryptFailed},
      {"empty", answer(200, ""), F::decryptFailed},
      {"over 32 MiB", answer(200, big), F::decryptFailed},
      {"server not configured", answer(500, R"({"code":50001})"), F::serverNotConfigured},
      {"a teapot", answer(418, ""), F::unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawHttpServer server(c.answer);
    TaskProbe probe(service.fetch("https://panel.test/s/tok123", {}, {endpoint(server)}, false));
    const auto result = run(probe);
    EXPECT_EQ(result.failure, c.failure);
    if (!c.failure) {
      EXPECT_EQ(result.content, std::string(kConfig));
      EXPECT_EQ(result.url, root(server) + "s/encrypted/tok123");
    }
  }
}

TEST_F(RaceFixture, ASubscribeUrlWithoutPathOrHostIsNoSubscribeUrl) {
  RawHttpServer server(answer(200, envelopeOf(kConfig)));
  for (const char* url : {"https://panel.test", "/s/tok"}) {
    SCOPED_TRACE(url);
    TaskProbe probe(service.fetch(url, {}, {endpoint(server), endpoint(server, BootstrapRegion::cn)}, false));
    EXPECT_EQ(run(probe).failure, F::noSubscribeUrl);
  }
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(RaceFixture, APlainHttpEndpointIsNotAskedForTheToken) {
  // Off loopback, plain http would carry the subscription token in the clear.
  EncryptedSubscriptionService strict{BootstrapDecryptor(subscriptionKey()),
                                      {.client = release.client.get(), .clock = &clock}};
  RawHttpServer server(answer(200, envelopeOf(kConfig)));
  TaskProbe probe(strict.fetch("https://panel.test/s/tok", {}, {endpoint(server)}, false));
  EXPECT_EQ(run(probe).failure, F::noSubscribeUrl);
  EXPECT_EQ(server.requests(), 0);
}

TEST_F(RaceFixture, ACancelledCallerEndsTheRaceWithNetwork) {
  RawHttpServer hanging(silent());
  http::CancelToken cancel;
  TaskProbe probe(service.fetch("https://panel.test/s/tok", cancel, {endpoint(hanging)}, false));
  ASSERT_TRUE(processEventsUntil([&] { return hanging.requests() == 1; }, 10s));
  cancel.cancel();
  EXPECT_EQ(run(probe).failure, F::network);
}

}  // namespace
}  // namespace korvel::xboard
