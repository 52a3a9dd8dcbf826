// The bootstrap fetch and the endpoint race against stand-in panels: mirrors that serve the
// sealed document in each wrapping, instances as endpoints with regions, silence by fault script.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel_app/xboard/services/bootstrap_fetcher.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/tests/sealed_document.h"
#include "korvel_app/xboard/util/release_http_client.h"
#include "outside/panel/panel_server.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using outside::panel::Fault;
using outside::panel::MirrorEndpoint;
using outside::panel::mirrorPath;
using outside::panel::PanelServer;

DocumentKey mirrorKey() { return testing::documentKey(0x31); }

const QString kGuestConfigRoute = QStringLiteral("GET /api/v1/guest/comm/config");

// A stand-in whose mirrors seal with `key` and name `endpoints` (none: itself).
std::unique_ptr<PanelServer> standIn(std::vector<MirrorEndpoint> endpoints = {}, std::vector<QString> next = {},
                                     const DocumentKey& key = mirrorKey()) {
  outside::panel::PanelOptions options;
  options.mirrors.key = QByteArray(reinterpret_cast<const char*>(key.data()), qsizetype(key.size()));
  options.mirrors.endpoints = std::move(endpoints);
  options.mirrors.nextMirrors = std::move(next);
  auto server = std::make_unique<PanelServer>(options);
  EXPECT_TRUE(server->start());
  return server;
}

std::string mirrorOf(const PanelServer& server, const QString& form = QStringLiteral("json")) {
  return server.url(mirrorPath(form)).toString().toStdString();
}
std::string baseOf(const PanelServer& server) { return server.url().toString().toStdString(); }

int askedOf(const PanelServer& server, const QString& route) {
  int asked = 0;
  for (const auto& request : server.requests()) asked += request.route() == route ? 1 : 0;
  return asked;
}
QString mirrorRoute(const QString& form = QStringLiteral("json")) { return QStringLiteral("GET ") + mirrorPath(form); }

// The next `times` requests of the route get no answer at all.
void silence(PanelServer& server, const QString& route, int times) {
  server.addFaults(route, std::vector<Fault>(static_cast<std::size_t>(times), Fault::never()));
}

struct StandInFetch : ::testing::Test {
  korvel::testing::ManualClock clock;
  ReleaseHttpClient release = createReleaseHttpClient(5s);
  std::vector<std::pair<std::string, std::string>> tags;
  BootstrapFetcher fetcher{BootstrapDecryptor(mirrorKey()),
                           {.client = release.client.get(),
                            .clock = &clock,
                            .setTag = [this](std::string_view k, std::string_view v) { tags.emplace_back(k, v); },
                            .allowLoopbackHttp = true}};

  // Moves the manual clock once `server` has been asked for its document `requests` times.
  void passAttempt(const PanelServer& server, int requests, std::chrono::seconds by = 5s) {
    ASSERT_TRUE(processEventsUntil([&] { return askedOf(server, mirrorRoute()) >= requests; }, 10s));
    clock.advance(by);
  }
};

TEST_F(StandInFetch, EveryWrappingAndByteOrderOfTheDocumentIsReadWithItsEndpoints) {
  const auto server = standIn({{QUrl("https://cn.example.test/"), "cn"}, {QUrl("https://os.example.test"), "overseas"},
                               {QUrl("https://any.example.test//"), ""}});
  const std::pair<QString, std::string> forms[] = {
      {"json", "json_envelope"},   {"jsonp", "jsonp_wrapped"},    {"html", "html_wrapped"},
      {"raw", "raw_base64"},       {"quoted", "quoted_base64"},   {"utf8-bom", "json_envelope"},
      {"utf16le", "json_envelope"}, {"utf16be", "json_envelope"},
  };
  ASSERT_EQ(std::size(forms), outside::panel::mirrorForms().size());
  const List<BootstrapEndpoint> expected{{"https://cn.example.test", BootstrapRegion::cn},
                                         {"https://os.example.test", BootstrapRegion::overseas},
                                         {"https://any.example.test", BootstrapRegion::unknown}};
  for (const auto& [form, path] : forms) {
    SCOPED_TRACE(form.toStdString());
    tags.clear();
    const BootstrapFetchResult result = runUntilComplete(fetcher.fetch({mirrorOf(*server, form)}));
    ASSERT_TRUE(result.payload);
    EXPECT_EQ(result.parsePath, path);
    EXPECT_EQ(result.mirrorUrl, mirrorOf(*server, form));
    EXPECT_EQ(result.payload->apiEndpoints, expected);
    EXPECT_EQ(result.payload->subscriptionEndpoints, expected);
    EXPECT_EQ(tags.back(), (std::pair<std::string, std::string>{"bootstrap.parse_path", path}));
  }
}

TEST_F(StandInFetch, ASilentMirrorIsAskedTwiceThenTheNextServesTheDocument) {
  const auto silent = standIn();
  silence(*silent, mirrorRoute(), 2);
  // Sealed with another key: opens to nothing, and the loop goes on.
  const auto otherKey = standIn({}, {}, testing::documentKey(0x55));
  const auto good = standIn({{QUrl("https://api.example.test"), ""}});
  TaskProbe probe(fetcher.fetch({mirrorOf(*silent), mirrorOf(*otherKey), mirrorOf(*good, "jsonp")}));
  passAttempt(*silent, 1);
  passAttempt(*silent, 2);
  ASSERT_TRUE(processEventsUntil([&] { return probe.done(); }, 10s));
  const BootstrapFetchResult result = probe.get();
  EXPECT_EQ(askedOf(*silent, mirrorRoute()), 2);
  EXPECT_EQ(askedOf(*otherKey, mirrorRoute()), 1);
  ASSERT_TRUE(result.payload);
  EXPECT_EQ(result.mirrorUrl, mirrorOf(*good, "jsonp"));
  EXPECT_EQ(result.parsePath, "jsonp_wrapped");
  EXPECT_FALSE(result.failure);
  EXPECT_EQ(result.payload->apiEndpoints[0].url, "https://api.example.test");
  const std::vector<std::pair<std::string, std::string>> expected{
      {"bootstrap.stage", "remote_fetched"},
      {"bootstrap.envelope_source", "remote"},
      {"bootstrap.parse_path", "jsonp_wrapped"}};
  EXPECT_EQ(tags, expected);
}

TEST_F(StandInFetch, ThirtySecondsOfSilenceGiveAnEmptyResult) {
  std::vector<std::unique_ptr<PanelServer>> mirrors;
  for (int i = 0; i < 4; ++i) {
    mirrors.push_back(standIn());
    silence(*mirrors.back(), mirrorRoute(), 2);
  }
  TaskProbe probe(fetcher.fetch({mirrorOf(*mirrors[0]), mirrorOf(*mirrors[1]), mirrorOf(*mirrors[2]),
                                 mirrorOf(*mirrors[3])}));
  // 5 s an attempt, two on each mirror: the third mirror's second attempt is the last one.
  for (int i = 0; i < 3; ++i) {
    passAttempt(*mirrors[i], 1);
    passAttempt(*mirrors[i], 2);
  }
  ASSERT_TRUE(processEventsUntil([&] { return probe.done(); }, 10s));
  const BootstrapFetchResult result = probe.get();
  EXPECT_FALSE(result.payload || result.failure || result.mirrorUrl);
  EXPECT_EQ(askedOf(*mirrors[3], mirrorRoute()), 0);
  EXPECT_TRUE(tags.empty());
}

TEST_F(StandInFetch, ACallerCancelEndsTheFetchWithNothing) {
  const auto silent = standIn();
  silence(*silent, mirrorRoute(), 1);
  const auto good = standIn();
  http::CancelToken caller;
  TaskProbe probe(fetcher.fetch({mirrorOf(*silent), mirrorOf(*good)}, caller));
  ASSERT_TRUE(processEventsUntil([&] { return askedOf(*silent, mirrorRoute()) == 1; }, 10s));
  caller.cancel();
  ASSERT_TRUE(processEventsUntil([&] { return probe.done(); }, 10s));
  EXPECT_FALSE(probe.get().payload);
  EXPECT_TRUE(good->requests().empty());
}

TEST_F(StandInFetch, TheLastFailureIsReportedAndMirrorsOutsideTheRulesAreNotAsked) {
  const auto otherKey = standIn({}, {}, testing::documentKey(0x55));
  const auto notFound = standIn();
  const auto plainRemote = standIn();
  std::string remote = mirrorOf(*plainRemote);
  remote.replace(remote.find("127.0.0.1"), 9, "example.test");
  const BootstrapFetchResult result = runUntilComplete(fetcher.fetch(
      {mirrorOf(*otherKey), mirrorOf(*notFound, "none"), remote, "ftp://127.0.0.1/bootstrap/json"}));
  EXPECT_FALSE(result.payload);
  EXPECT_EQ(result.failure, BootstrapDecryptFailure::decryptError);
  EXPECT_EQ(askedOf(*notFound, mirrorRoute("none")), 1);
  EXPECT_TRUE(plainRemote->requests().empty());
  const std::vector<std::pair<std::string, std::string>> expected{{"bootstrap.decryption_failure", "decrypt_error"}};
  EXPECT_EQ(tags, expected);
}

TEST_F(StandInFetch, AUsablePayloadIsKeptWithItsHttpsNextMirrorsOnly) {
  const auto server = standIn({}, {" https://next.example.test/d ", "http://plain.example.test/d", ""});
  const BootstrapFetchResult result = runUntilComplete(fetcher.fetch({mirrorOf(*server, "raw")}));
  ASSERT_TRUE(result.payload && result.envelope);
  // What the start-up pass does with it.
  korvel::testing::TempDir dir;
  prefs::PrefsStore store{dir.path() + "/prefs.json"};
  BootstrapLocalLoader loader{store, BootstrapDecryptor(mirrorKey()), dir.path(), "brand_a"};
  loader.saveEnvelope(*result.envelope);
  loader.saveNextUrls(result.payload->nextBootstrapUrls);
  EXPECT_EQ(loader.readNextUrls(), std::vector<std::string>{"https://next.example.test/d"});
  EXPECT_EQ(runUntilComplete(loader.load()), result.payload);
}

// ---- the race over stand-in instances ----

struct StandInRace : ::testing::Test {
  korvel::testing::ManualClock clock;
  std::vector<std::string> winners;
  EndpointRaceController controller{
      {.onApiWinner = [this](const std::string& url) { winners.push_back(url); }},
      {.clock = &clock, .allowLoopbackHttp = true}};
};

TEST_F(StandInRace, TheDocumentsEndpointsAreRacedOverseasFirstWithTheProxyOn) {
  const auto cn = standIn();
  const auto overseas = standIn();
  const auto mirror = standIn({{cn->url(), "cn"}, {overseas->url(), "overseas"}});
  ReleaseHttpClient release = createReleaseHttpClient(5s);
  BootstrapFetcher fetcher{BootstrapDecryptor(mirrorKey()),
                           {.client = release.client.get(), .clock = &clock, .allowLoopbackHttp = true}};
  const BootstrapFetchResult fetched = runUntilComplete(fetcher.fetch({mirrorOf(*mirror)}));
  ASSERT_TRUE(fetched.payload);
  const List<BootstrapEndpoint> api = fetched.payload->apiEndpoints;

  // With the proxy on the overseas instance wins although the cn one would answer as fast.
  controller.onNetworkChanged(true);
  runUntilComplete(controller.raceApi(api));
  EXPECT_EQ(controller.currentApi(), baseOf(*overseas));
  EXPECT_EQ(askedOf(*overseas, kGuestConfigRoute), 1);
  EXPECT_EQ(askedOf(*cn, kGuestConfigRoute), 0);

  // A silent overseas instance is given up after its 5 s; then the cn one is asked and wins.
  silence(*overseas, kGuestConfigRoute, 1);
  TaskProbe<void> race(controller.raceApi(api));
  ASSERT_TRUE(processEventsUntil([&] { return askedOf(*overseas, kGuestConfigRoute) == 2; }, 10s));
  EXPECT_EQ(askedOf(*cn, kGuestConfigRoute), 0);
  clock.advance(kEndpointProbeLimit);
  ASSERT_TRUE(processEventsUntil([&] { return race.done(); }, 10s));
  EXPECT_EQ(controller.currentApi(), baseOf(*cn));
  EXPECT_EQ(askedOf(*cn, kGuestConfigRoute), 1);

  // With the proxy off every instance is raced at once; a silent one does not hold the race up.
  controller.onNetworkChanged(false);
  silence(*cn, kGuestConfigRoute, 1);
  runUntilComplete(controller.raceApi(api));
  EXPECT_EQ(controller.currentApi(), baseOf(*overseas));
  EXPECT_EQ(winners, (std::vector<std::string>{baseOf(*overseas), baseOf(*cn), baseOf(*overseas)}));
}

TEST_F(StandInRace, OverseasOnlyInstancesAreRacedASecondTimeWhenTheFirstRoundFails) {
  const auto first = standIn();
  const auto second = standIn();
  silence(*first, kGuestConfigRoute, 2);
  silence(*second, kGuestConfigRoute, 1);
  controller.onNetworkChanged(true);
  TaskProbe<void> race(controller.raceApi({{baseOf(*first), BootstrapRegion::overseas},
                                           {baseOf(*second), BootstrapRegion::overseas}}));
  ASSERT_TRUE(processEventsUntil([&] { return askedOf(*second, kGuestConfigRoute) == 1; }, 10s));
  EXPECT_EQ(askedOf(*first, kGuestConfigRoute), 1);
  clock.advance(kEndpointProbeLimit);
  // The second round asks both again; the first stays silent, the second answers.
  ASSERT_TRUE(processEventsUntil([&] { return race.done(); }, 10s));
  EXPECT_EQ(askedOf(*first, kGuestConfigRoute), 2);
  EXPECT_EQ(askedOf(*second, kGuestConfigRoute), 2);
  EXPECT_EQ(controller.currentApi(), baseOf(*second));
}

}  // namespace
}  // namespace korvel::xboard
