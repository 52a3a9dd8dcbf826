#include "korvel_app/xboard/services/xb_update_region.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>
#include <gtest/gtest.h>

#include "korvel_app/startup/xboard_config.h"
#include "outside/panel/ip_info.h"
#include "outside/panel/panel_server.h"
#include "platform/http/http_client.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::outside::panel::Fault;
using korvel::outside::panel::PanelServer;
using korvel::testing::runUntilComplete;

const char* const kPaths[] = {"/ip/1/", "/ip/2/", "/ip/3/json", "/ip/4/json", "/ip/5/json", "/ip/6/geoip", "/ip/7/json"};

struct ExitIpProbeTest : ::testing::Test {
  PanelServer server;
  void SetUp() override { ASSERT_TRUE(server.start()); }

  XbExitIpSource source(std::size_t n) const {
    return {server.url(QString::fromLatin1(kPaths[n - 1])).toString().toStdString(), kExitIpSourceKeys[n - 1].ip,
            kExitIpSourceKeys[n - 1].country};
  }
  static QString route(std::size_t n) { return QStringLiteral("GET ") + QString::fromLatin1(kPaths[n - 1]); }
  std::vector<XbExitIpSource> allSources() const {
    std::vector<XbExitIpSource> sources;
    for (std::size_t n = 1; n <= 7; ++n) sources.push_back(source(n));
    return sources;
  }
  std::optional<XbExitIpResult> lookUp(std::vector<XbExitIpSource> sources, bool requireCountry = false,
                                       std::chrono::milliseconds timeout = 10s) {
    XbExitIpProbe probe({.sources = std::move(sources), .timeout = timeout, .requireCountry = requireCountry});
    return runUntilComplete(probe.start());
  }
};

TEST_F(ExitIpProbeTest, AnswersOfOneSource) {
  const std::string padding(70000, 'x');
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::optional<XbExitIpResult> expected;
  };
  const Case cases[] = {
      {"blanks around the address are trimmed", 200, R"({"ip":"  8.8.4.4 \n","country_code":"US"})",
       XbExitIpResult{"8.8.4.4", "US"}},
      {"a host name is no address", 200, R"({"ip":"exit.example.com","country_code":"US"})", std::nullopt},
      {"a lower-case country is upper-cased", 200, R"({"ip":"8.8.4.4","country_code":"de"})",
       XbExitIpResult{"8.8.4.4", "DE"}},
      {"three letters are no country", 200, R"({"ip":"8.8.4.4","country_code":"DEU"})",
       XbExitIpResult{"8.8.4.4", std::nullopt}},
      {"a country with a digit is none", 200, R"({"ip":"8.8.4.4","country_code":"D1"})",
       XbExitIpResult{"8.8.4.4", std::nullopt}},
      {"a country that is no text is none", 200, R"({"ip":"8.8.4.4","country_code":49})",
       XbExitIpResult{"8.8.4.4", std::nullopt}},
      {"an IPv6 address", 200, R"({"ip":"2001:db8::7","country_code":"JP"})", XbExitIpResult{"2001:db8::7", "JP"}},
      {"a shortened IPv4 form is refused", 200, R"({"ip":"8.8","country_code":"US"})", std::nullopt},
      {"an address that is no text", 200, R"({"ip":134744072,"country_code":"US"})", std::nullopt},
      {"another key than the source's", 200, R"({"query":"8.8.4.4","country_code":"US"})", std::nullopt},
      {"a list is no answer", 200, R"(["8.8.4.4"])", std::nullopt},
      {"another status than 200", 203, R"({"ip":"8.8.4.4","country_code":"US"})", std::nullopt},
      {"a refusal", 429, R"({"ip":"8.8.4.4","country_code":"US"})", std::nullopt},
      {"a body beyond 64 KiB", 200, R"({"ip":"8.8.4.4","country_code":"US","pad":")" + padding + R"("})",
       std::nullopt},
      {"text that is no JSON", 200, "8.8.4.4", std::nullopt},
  };
  for (const Case& c : cases) {
    server.addFaults(route(1), {Fault::json(c.status, QByteArray::fromStdString(c.body))});
    EXPECT_EQ(lookUp({source(1)}), c.expected) << c.name;
  }
}

TEST_F(ExitIpProbeTest, EachShapeIsReadWithItsOwnKeysAndTheBrowserAgent) {
  for (std::size_t n = 1; n <= 7; ++n) {
    EXPECT_EQ(lookUp({source(n)}), (XbExitIpResult{outside::panel::kStandinExitIp, outside::panel::kStandinExitCountry}))
        << "source " << n;
  }
  ASSERT_EQ(server.requests().size(), 7u);
  for (const auto& request : server.requests()) EXPECT_EQ(request.header("User-Agent"), QByteArray(kExitIpUserAgent));
}

TEST_F(ExitIpProbeTest, TheFirstUsableAnswerWinsAndTheOthersAreCancelled) {
  // Six sources that never answer: the result must not wait for them.
  for (std::size_t n = 2; n <= 7; ++n) server.addFaults(route(n), {Fault::never()});
  server.addFaults(route(1), {Fault::delayed(50ms)});
  XbExitIpProbe probe({.sources = allSources()});
  EXPECT_EQ(runUntilComplete(probe.start(), 5s),
            (XbExitIpResult{outside::panel::kStandinExitIp, outside::panel::kStandinExitCountry}));
  EXPECT_TRUE(probe.finished());
  // A second start answers the same and asks nobody again.
  const std::size_t asked = server.requests().size();
  EXPECT_EQ(runUntilComplete(probe.start())->ip, outside::panel::kStandinExitIp);
  EXPECT_EQ(server.requests().size(), asked);
}

TEST_F(ExitIpProbeTest, ARequiredCountryWaitsForALaterAnswer) {
  for (const bool requireCountry : {false, true}) {
    server.addFaults(route(1), {Fault::json(200, R"({"ip":"8.8.4.4","country_code":"XYZ"})")});
    server.addFaults(route(2), {Fault::delayed(300ms)});
    const auto result = lookUp({source(1), source(2)}, requireCountry);
    if (requireCountry) {
      EXPECT_EQ(result, (XbExitIpResult{outside::panel::kStandinExitIp, outside::panel::kStandinExitCountry}));
    } else {
      EXPECT_EQ(result, (XbExitIpResult{"8.8.4.4", std::nullopt}));
    }
  }
}

TEST_F(ExitIpProbeTest, NoUsableAnswerGivesNone) {
  std::vector<XbExitIpSource> sources = allSources();
  for (std::size_t n = 1; n <= 7; ++n) server.addFaults(route(n), {Fault::serverStatus(502)});
  EXPECT_EQ(lookUp(sources), std::nullopt);
  // Answers without a country do not count when one is required.
  for (std::size_t n = 1; n <= 7; ++n) {
    server.addFaults(route(n), {Fault::json(200, R"({"ip":"8.8.4.4","country":"??","cc":1,"country_code":null})")});
  }
  EXPECT_EQ(lookUp(sources, true), std::nullopt);
}

TEST_F(ExitIpProbeTest, NoSourcesGiveNoneAtOnce) {
  XbExitIpProbe probe({.sources = std::vector<XbExitIpSource>{}});
  auto outcome = probe.start();
  EXPECT_TRUE(probe.finished());
  EXPECT_EQ(runUntilComplete(std::move(outcome)), std::nullopt);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ExitIpProbeTest, ASilentSourceIsCutOffAtTheTimeOut) {
  server.addFaults(route(1), {Fault::never()});
  EXPECT_EQ(lookUp({source(1)}, false, 200ms), std::nullopt);
}

TEST_F(ExitIpProbeTest, FinishingEndsAWaitingLookupWithNone) {
  server.addFaults(route(1), {Fault::never()});
  XbExitIpProbe probe({.sources = std::vector<XbExitIpSource>{source(1)}});
  auto outcome = probe.start();
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !server.requests().empty(); }, 5s));
  probe.finish();
  probe.finish();
  EXPECT_EQ(runUntilComplete(std::move(outcome)), std::nullopt);
}

// Records the connections the overrides were asked about, and lets them go direct.
struct RecordingOverrides : http::HttpOverrides {
  std::vector<QUrl> asked;
  std::string findProxy(const QUrl& url) override {
    asked.push_back(url);
    return "DIRECT";
  }
  bool acceptUntrustedCertificate(const QSslCertificate&, const QString&, int) override { return false; }
};

TEST_F(ExitIpProbeTest, RequestsGoAsTheApplicationOverridesSay) {
  auto overrides = std::make_shared<RecordingOverrides>();
  http::setHttpOverrides(overrides);
  const auto result = lookUp({source(3)});
  http::setHttpOverrides(nullptr);
  ASSERT_TRUE(result);
  ASSERT_EQ(overrides->asked.size(), 1u);
  EXPECT_EQ(overrides->asked.front().path(), "/ip/3/json");
}

TEST_F(ExitIpProbeTest, TheRegionLookupAnswersOnlyACountry) {
  std::vector<XbExitIpSource> sources{source(1), source(2)};
  {
    XbUpdateRegionLookup lookup({.sources = sources});
    EXPECT_EQ(runUntilComplete(lookup.lookup()), std::optional<std::string>(outside::panel::kStandinExitCountry));
  }
  {
    server.addFaults(route(1), {Fault::json(200, R"({"ip":"8.8.4.4"})")});
    server.addFaults(route(2), {Fault::json(200, R"({"ip":"8.8.4.4","cc":"abc"})")});
    XbUpdateRegionLookup lookup({.sources = sources});
    EXPECT_EQ(runUntilComplete(lookup.lookup()), std::nullopt);
  }
  {
    const std::size_t asked = server.requests().size();
    XbUpdateRegionLookup lookup({.sources = sources});
    lookup.cancel();
    EXPECT_EQ(runUntilComplete(lookup.lookup()), std::nullopt);
    EXPECT_EQ(server.requests().size(), asked);
  }
  {
    server.addFaults(route(1), {Fault::never()});
    server.addFaults(route(2), {Fault::never()});
    XbUpdateRegionLookup lookup({.sources = sources});
    auto answer = lookup.lookup();
    lookup.cancel();
    EXPECT_EQ(runUntilComplete(std::move(answer), 2s), std::nullopt);
  }
}

TEST(ExitIpSources, TheConfiguredServicesWithTheirKeys) {
  startup::XboardConfig config;
  config.exitIpSourceUrls = {"https://a.example/", " https://b.example/ ", "", "http://c.example/json",
                             "http://127.0.0.1:8787/ip/5/json", "ftp://d.example/", "https://g.example/json",
                             "https://beyond.example/"};
  const std::vector<XbExitIpSource> expected = {
      {"https://a.example/", "ip", "country_code"},
      {"https://b.example/", "ip", "cc"},
      {"http://127.0.0.1:8787/ip/5/json", "query", "countryCode"},
      {"https://g.example/json", "ip", "country"},
  };
  EXPECT_EQ(exitIpSourcesOf(config), expected);
  EXPECT_EQ(startup::buildXboardConfig().exitIpSourceUrls.size(), 7u);
  for (const std::string& url : startup::buildXboardConfig().exitIpSourceUrls) {
    EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
  }
}

}  // namespace
}  // namespace korvel::xboard
