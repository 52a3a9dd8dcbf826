// The bootstrap fetch and the endpoint race against stand-in panels: mirrors that serve the
// sealed document in each wrapping, instances as endpoints with regions, silence by fault script.

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QScopeGuard>
#include <QSslConfiguration>
#include <QSslSocket>
#include <gtest/gtest.h>

#include "korvel_app/xboard/services/bootstrap_fetcher.h"
#include "korvel_app/xboard/services/endpoint_race_controller.h"
#include "korvel_app/xboard/tests/race_hook_record.h"
#include "korvel_app/xboard/tests/sealed_document.h"
#include "korvel_app/xboard/util/release_http_client.h"
#include "outside/panel/panel_server.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"
#include "platform/testsupport/temp_dir.h"
#include "platform/http/tests/self_signed.h"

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

// The mirror's next answers are `body`, in place of its document.
void answerWith(PanelServer& server, const std::string& body, int times = 1) {
  server.addFaults(mirrorRoute(), std::vector<Fault>(static_cast<std::size_t>(times),
                                                     Fault::json(200, QByteArray::fromStdString(body))));
}

std::string sealedText(std::string_view plain, const DocumentKey& key = mirrorKey()) {
  return testing::toBase64(testing::sealedBytes(key, kBootstrapContext, plain));
}
std::string envelopeOf(const std::string& sealed) {
  return outside::panel::envelopeJson(QByteArray::fromStdString(sealed)).toStdString();
}

constexpr std::string_view kUsablePlain =
    R"({"api_endpoints":["https://api.example.test/"],"subscription_endpoints":[{"url":"https://sub.example.test","region":"overseas"}]})";

struct StandInFetch : ::testing::Test {
  korvel::testing::ManualClock clock;
  std::vector<std::pair<std::string, std::string>> tags;
  // Its own client: the mirrors' five redirects.
  BootstrapFetcher fetcher{BootstrapDecryptor(mirrorKey()),
                           {.clock = &clock,
                            .setTag = [this](std::string_view k, std::string_view v) { tags.emplace_back(k, v); },
                            .allowLoopbackHttp = true}};

  // Moves the manual clock once `server` has been asked for its document `requests` times.
  void passAttempt(const PanelServer& server, int requests, std::chrono::milliseconds by = 5s) {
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
    EXPECT_EQ(result.sourceUrl, mirrorOf(*server, form));
    EXPECT_EQ(result.payload->apiEndpoints, expected);
    EXPECT_EQ(result.payload->subscriptionEndpoints, expected);
    EXPECT_EQ(tags.back(), (std::pair<std::string, std::string>{"bootstrap.parse_path", path}));
  }
}

TEST_F(StandInFetch, EachKindOfBodyIsReadOrPassedOverWithItsFailure) {
  const std::string sealed = sealedText(kUsablePlain);
  // Sealed to a length that needs padding.
  const std::string urlSafe = testing::toBase64(testing::sealedBytes(mirrorKey(), kBootstrapContext, kUsablePlain), true);
  ASSERT_TRUE(urlSafe.ends_with('='));
  const std::string unpadded = urlSafe.substr(0, urlSafe.find('='));
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> path;  // none: no payload
    std::optional<BootstrapDecryptFailure> failure;
  };
  const Case cases[] = {
      {"a call ending in a semicolon", "load(" + envelopeOf(sealed) + ");", "jsonp_wrapped", std::nullopt},
      {"a pre element", "<html><body><pre>\n" + sealed + "\n</pre></body></html>", "html_wrapped", std::nullopt},
      {"base64 between double quotes", "\"" + sealed + "\"", "quoted_base64", std::nullopt},
      // Both alphabets are read wherever the text comes from, a JSON envelope included; only
      // there is padding not added.
      {"the url-safe alphabet inside an envelope", R"({"encrypted":")" + urlSafe + R"("})", "json_envelope",
       std::nullopt},
      {"the url-safe alphabet unpadded inside an envelope", R"({"encrypted":")" + unpadded + R"("})", std::nullopt,
       BootstrapDecryptFailure::malformedCiphertext},
      {"the url-safe alphabet unpadded on its own", unpadded, "raw_base64", std::nullopt},
      {"27 bytes are no document", testing::toBase64(std::string(27, 'x')), std::nullopt, std::nullopt},
      {"28 bytes: an empty sealed text", sealedText(""), std::nullopt, BootstrapDecryptFailure::payloadParseError},
      {"28 bytes sealed under another key", sealedText("", testing::documentKey(0x55)), std::nullopt,
       BootstrapDecryptFailure::decryptError},
      {"a document without subscription endpoints",
       sealedText(R"({"api_endpoints":["https://api.example.test"],"subscription_endpoints":[" "],)"
                  R"("next_bootstrap_urls":["https://next.example.test/d"]})"),
       std::nullopt, BootstrapDecryptFailure::payloadEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tags.clear();
    const auto server = standIn();
    answerWith(*server, c.body);
    const BootstrapFetchResult result = runUntilComplete(fetcher.fetch({mirrorOf(*server)}));
    ASSERT_EQ(result.payload.has_value(), c.path.has_value());
    EXPECT_EQ(result.parsePath, c.path);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(askedOf(*server, mirrorRoute()), 1);
    if (c.path) {
      EXPECT_EQ(result.payload->apiEndpoints, (List<BootstrapEndpoint>{{"https://api.example.test", BootstrapRegion::unknown}}));
      EXPECT_EQ(result.payload->subscriptionEndpoints,
                (List<BootstrapEndpoint>{{"https://sub.example.test", BootstrapRegion::overseas}}));
    }
    const bool failureTagged = std::any_of(tags.begin(), tags.end(), [](const auto& t) { return t.first == "bootstrap.decryption_failure"; });
    EXPECT_EQ(failureTagged, c.failure.has_value());
  }
}

TEST_F(StandInFetch, FiveRedirectsAreFollowedButNotASixth) {
  for (const int hops : {kBootstrapMaxRedirects, kBootstrapMaxRedirects + 1}) {
    SCOPED_TRACE(hops);
    const auto server = standIn();
    server->addFaults(mirrorRoute(), std::vector<Fault>(static_cast<std::size_t>(hops),
                                                        Fault::redirect(302, QString::fromStdString(mirrorOf(*server)))));
    const BootstrapFetchResult result = runUntilComplete(fetcher.fetch({mirrorOf(*server)}));
    EXPECT_EQ(result.payload.has_value(), hops == kBootstrapMaxRedirects);
    // The first request and five followed; a chain too long is not asked again.
    EXPECT_EQ(askedOf(*server, mirrorRoute()), kBootstrapMaxRedirects + 1);
    EXPECT_EQ(server->pendingFaults(mirrorRoute()), 0u);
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
  EXPECT_EQ(result.sourceUrl, mirrorOf(*good, "jsonp"));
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
  // 5 s an attempt, two on each mirror: the third mirror's second attempt is cut off by the
  // whole fetch's 30 s, not by its own limit.
  for (int i = 0; i < 3; ++i) {
    passAttempt(*mirrors[i], 1);
    passAttempt(*mirrors[i], 2, i == 2 ? 5s - 1ms : 5s);
  }
  EXPECT_FALSE(probe.done());
  EXPECT_EQ(askedOf(*mirrors[2], mirrorRoute()), 2);
  clock.advance(1ms);
  ASSERT_TRUE(processEventsUntil([&] { return probe.done(); }, 10s));
  const BootstrapFetchResult result = probe.get();
  EXPECT_FALSE(result.payload || result.failure || result.sourceUrl);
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

TEST_F(StandInFetch, AFailureIsToldOnlyWhenEveryMirrorWasTriedInTime) {
  enum class End { deadline, cancel };
  for (const End end : {End::deadline, End::cancel}) {
    SCOPED_TRACE(end == End::deadline ? "deadline" : "cancel");
    tags.clear();
    const auto otherKey = standIn({}, {}, testing::documentKey(0x55));
    // Silent for longer than the fetch may take.
    std::vector<std::unique_ptr<PanelServer>> silent;
    std::vector<std::string> mirrors{mirrorOf(*otherKey)};
    for (int i = 0; i < 3; ++i) {
      silent.push_back(standIn());
      silence(*silent.back(), mirrorRoute(), 2);
      mirrors.push_back(mirrorOf(*silent.back()));
    }
    http::CancelToken caller;
    TaskProbe probe(fetcher.fetch(mirrors, caller));
    ASSERT_TRUE(processEventsUntil([&] { return askedOf(*silent[0], mirrorRoute()) == 1; }, 10s));
    if (end == End::deadline) {
      for (const auto& mirror : silent) {
        passAttempt(*mirror, 1);
        passAttempt(*mirror, 2);
      }
    } else {
      caller.cancel();
    }
    ASSERT_TRUE(processEventsUntil([&] { return probe.done(); }, 10s));
    const BootstrapFetchResult result = probe.get();
    EXPECT_FALSE(result.payload || result.failure);
    EXPECT_TRUE(tags.empty());
    EXPECT_EQ(askedOf(*otherKey, mirrorRoute()), 1);
  }
}

TEST_F(StandInFetch, MirrorsGivenByAddressAreReadOverTlsWithTheirCertificateChecked) {
  if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
  // Plain http to loopback is no longer allowed: only the certificate stands between.
  BootstrapFetcher strict{BootstrapDecryptor(mirrorKey()), {.clock = &clock}};
  struct Case {
    const char* name;
    const char* namedAddress;
    bool trusted;
    bool served;
  };
  const Case cases[] = {
      {"a trusted certificate naming the address", "127.0.0.1", true, true},
      {"a trusted certificate naming another address", "127.0.0.2", true, false},
      {"a certificate naming the address that nobody trusts", "127.0.0.1", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(before); });
    const korvel::testing::SelfSigned pair = korvel::testing::makeSelfSigned(c.namedAddress);
    if (c.trusted) {
      // Trusted by this process alone, and only for this case.
      QSslConfiguration trusting = before;
      trusting.addCaCertificate(pair.certificate);
      QSslConfiguration::setDefaultConfiguration(trusting);
    }
    outside::panel::PanelOptions options;
    options.mirrors.key = QByteArray(reinterpret_cast<const char*>(mirrorKey().data()), qsizetype(mirrorKey().size()));
    PanelServer server(options);
    QSslConfiguration serving = QSslConfiguration::defaultConfiguration();
    serving.setLocalCertificate(pair.certificate);
    serving.setPrivateKey(pair.key);
    serving.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.sslSetup(serving);
    ASSERT_TRUE(server.start());
    QUrl mirror = server.url(mirrorPath(QStringLiteral("json")));
    mirror.setScheme(QStringLiteral("https"));
    const BootstrapFetchResult result = runUntilComplete(strict.fetch({mirror.toString().toStdString()}));
    EXPECT_EQ(result.payload.has_value(), c.served);
    // A refused certificate ends the connection before any request is written.
    EXPECT_EQ(askedOf(server, mirrorRoute()), c.served ? 1 : 0);
  }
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
  BootstrapFetcher fetcher{BootstrapDecryptor(mirrorKey()), {.clock = &clock, .allowLoopbackHttp = true}};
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

TEST_F(StandInRace, AnInstanceBehindFiveRedirectsAnswersButNotBehindSix) {
  for (const int hops : {kBootstrapMaxRedirects, kBootstrapMaxRedirects + 1}) {
    SCOPED_TRACE(hops);
    const auto instance = standIn();
    instance->addFaults(kGuestConfigRoute,
                        std::vector<Fault>(static_cast<std::size_t>(hops),
                                           Fault::redirect(302, instance->url(QString::fromLatin1(kGuestConfigPath)).toString())));
    runUntilComplete(controller.raceApi({{baseOf(*instance), BootstrapRegion::unknown}}));
    EXPECT_EQ(controller.currentApi().has_value(), hops == kBootstrapMaxRedirects);
    EXPECT_EQ(askedOf(*instance, kGuestConfigRoute), kBootstrapMaxRedirects + 1);
  }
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

// ---- each behaviour of the race controller with instances answering over loopback, on a manual clock ----

// A stand-in instance that can be down (a server error to each probe) and can run a step of
// the test at the moment it takes its next request, before it answers: an event of the
// application arriving while an endpoint is being asked.
class RacedInstance final : public PanelServer {
 public:
  RacedInstance() { EXPECT_TRUE(start()); }
  std::string base() const { return baseOf(*this); }
  int asked() const { return askedOf(*this, kGuestConfigRoute); }
  void setDown(bool down) { _down = down; }
  void whileAsked(std::function<void()> step) { _step = std::move(step); }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    if (_step) std::exchange(_step, nullptr)();
    if (_down) addFaults(kGuestConfigRoute, {Fault::serverStatus(502)});
    return PanelServer::handleRequest(request, socket);
  }

 private:
  bool _down = false;
  std::function<void()> _step;
};

// A race ends at its first healthy answer and cancels the other probes, so whether a loser was
// asked at all is up to the loopback's timing: only the asking of instances whose answer
// decides something is counted.
struct StandInRaceEvents : ::testing::Test, testing::RaceHookRecord {
  korvel::testing::ManualClock clock;
  RacedInstance a, b, c, d;
  EndpointRaceController controller{hooks(), {.clock = &clock, .allowLoopbackHttp = true}};

  // Only the given instances answer.
  void up(std::initializer_list<RacedInstance*> answering) {
    for (RacedInstance* i : {&a, &b, &c, &d})
      i->setDown(std::find(answering.begin(), answering.end(), i) == answering.end());
  }
  template <typename T>
  void finish(const TaskProbe<T>& task) {
    ASSERT_TRUE(processEventsUntil([&] { return task.done(); }, 10s));
  }
};

List<BootstrapEndpoint> racedEndpoints(std::vector<std::pair<const RacedInstance*, BootstrapRegion>> instances) {
  std::vector<BootstrapEndpoint> out;
  for (const auto& [instance, region] : instances) out.push_back({instance->base(), region});
  return out;
}

TEST_F(StandInRaceEvents, TheSameListKeepsItsWinnerAndAnotherOrderOrRegionCountsAsAChange) {
  const auto api = racedEndpoints({{&a, BootstrapRegion::cn}, {&b, BootstrapRegion::cn}});
  up({&a});
  runUntilComplete(controller.raceApi(api));
  ASSERT_EQ(controller.currentApi(), a.base());
  EXPECT_EQ(endpointsChanged, 1);

  // The same list again: no change, and a race that a wins again tells no one.
  controller.setEndpoints(racedEndpoints({{&a, BootstrapRegion::cn}, {&b, BootstrapRegion::cn}}), {});
  EXPECT_EQ(endpointsChanged, 1);
  runUntilComplete(controller.raceApi(api));
  EXPECT_EQ(controller.currentApi(), a.base());
  EXPECT_EQ(apiWinners, std::vector<std::string>{a.base()});
  EXPECT_EQ(a.asked(), 2);

  struct Case {
    const char* name;
    List<BootstrapEndpoint> api;
    // The one instance answering the race over the new list.
    RacedInstance* answers;
  };
  const std::vector<Case> cases{
      {"another order", racedEndpoints({{&b, BootstrapRegion::cn}, {&a, BootstrapRegion::cn}}), &b},
      {"another region", racedEndpoints({{&b, BootstrapRegion::cn}, {&a, BootstrapRegion::overseas}}), &a},
      {"the winner gone", racedEndpoints({{&b, BootstrapRegion::cn}, {&c, BootstrapRegion::cn}}), &c},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::optional<std::string> before = controller.currentApi();
    const int changes = endpointsChanged;
    controller.setEndpoints(k.api, {});
    EXPECT_EQ(endpointsChanged, changes + 1);
    const bool kept = std::any_of(k.api.begin(), k.api.end(), [&](const auto& e) { return e.url == before; });
    EXPECT_EQ(controller.currentApi(), kept ? before : std::nullopt);
    up({k.answers});
    runUntilComplete(controller.raceApi(k.api));
    EXPECT_EQ(controller.currentApi(), k.answers->base());
    // The race over the list it was given counts as no further change.
    EXPECT_EQ(endpointsChanged, changes + 1);
  }
  EXPECT_EQ(apiWinners, (std::vector<std::string>{a.base(), b.base(), a.base(), c.base()}));
  EXPECT_EQ(d.asked(), 0);
}

TEST_F(StandInRaceEvents, ANetworkChangeWhileInstancesAnswerVoidsBothRacesAndClearsOnlyTheSubscriptionWinner) {
  runUntilComplete(controller.raceApi(racedEndpoints({{&a, BootstrapRegion::cn}})));
  runUntilComplete(controller.raceSubscription(racedEndpoints({{&c, BootstrapRegion::cn}})));
  ASSERT_EQ(controller.currentApi(), a.base());
  ASSERT_EQ(controller.currentSubscription(), c.base());

  // Only b and d answer; whichever of them is asked first sees the network change.
  up({&b, &d});
  int changes = 0;
  const auto change = [&] {
    if (changes++ == 0) controller.onNetworkChanged();
  };
  b.whileAsked(change);
  d.whileAsked(change);
  const auto api = racedEndpoints({{&a, BootstrapRegion::cn}, {&b, BootstrapRegion::cn}});
  const auto subscription = racedEndpoints({{&c, BootstrapRegion::cn}, {&d, BootstrapRegion::cn}});
  TaskProbe<void> apiRace(controller.raceApi(api));
  TaskProbe<void> subscriptionRace(controller.raceSubscription(subscription));
  finish(apiRace);
  finish(subscriptionRace);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(healthResets, 1);
  EXPECT_EQ(controller.currentApi(), a.base());
  EXPECT_FALSE(controller.currentSubscription());
  EXPECT_EQ(apiWinners, std::vector<std::string>{a.base()});
  EXPECT_EQ(subscriptionWinners, std::vector<std::string>{c.base()});
  EXPECT_EQ(subscriptionAdopted, 1);

  // The next races after the change count again.
  runUntilComplete(controller.raceApi(api));
  runUntilComplete(controller.raceSubscription(subscription));
  EXPECT_EQ(controller.currentApi(), b.base());
  EXPECT_EQ(controller.currentSubscription(), d.base());
  EXPECT_EQ(subscriptionAdopted, 2);
}

TEST_F(StandInRaceEvents, SwitchStormsFromRacesClearTheHistoryWhileThoseFromRecoveryRaceTheInstances) {
  const auto api = racedEndpoints({{&a, BootstrapRegion::cn}, {&b, BootstrapRegion::cn}});
  // Six races whose winners alternate: five switches, settled by the races themselves.
  for (RacedInstance* answering : {&a, &b, &a, &b, &a, &b}) {
    up({answering});
    runUntilComplete(controller.raceApi(api));
    ASSERT_EQ(controller.currentApi(), answering->base());
  }
  EXPECT_EQ(apiWinners.size(), 6u);
  EXPECT_EQ(controller.raceAttempts(), 6);

  // The history was cleared: four adoptions, then four more after half an hour, start nothing.
  for (const RacedInstance* i : {&a, &b, &a, &b}) controller.acceptRecoveredApi(i->base());
  clock.advance(kSwitchStormWindow + 1s);
  for (const RacedInstance* i : {&a, &b, &a, &b}) controller.acceptRecoveredApi(i->base());
  EXPECT_EQ(controller.raceAttempts(), 6);

  // The fifth within the window races both instances, and the one that answers wins.
  const int asked = b.asked();
  controller.acceptRecoveredApi(a.base());
  EXPECT_EQ(controller.raceAttempts(), 7);
  ASSERT_TRUE(processEventsUntil([&] { return apiWinners.back() == b.base(); }, 10s));
  EXPECT_EQ(controller.currentApi(), b.base());
  EXPECT_EQ(b.asked(), asked + 1);
}

TEST_F(StandInRaceEvents, ARecoveredInstanceIsAdoptedOnlyFromTheListsAndWithoutBeingAsked) {
  controller.setEndpoints(racedEndpoints({{&a, BootstrapRegion::cn}, {&b, BootstrapRegion::cn}}),
                          racedEndpoints({{&c, BootstrapRegion::cn}}));
  std::string elsewhere = a.base();
  elsewhere.replace(elsewhere.find("127.0.0.1"), 9, "panel.example.test");
  for (const std::string& url : {c.base(), d.base(), a.base() + "/", elsewhere, "https" + a.base().substr(4)}) {
    controller.acceptRecoveredApi(url);
    EXPECT_FALSE(controller.currentApi()) << url;
  }
  controller.acceptRecoveredSubscription(a.base());
  EXPECT_FALSE(controller.currentSubscription());

  controller.acceptRecoveredApi(b.base());
  controller.acceptRecoveredSubscription(c.base());
  EXPECT_EQ(controller.currentApi(), b.base());
  EXPECT_EQ(controller.currentSubscription(), c.base());
  EXPECT_EQ(apiWinners, std::vector<std::string>{b.base()});

  // A race under way is overtaken by recovered instances: a's answer counts for nothing.
  up({&a});
  TaskProbe<void> race(controller.raceApi(racedEndpoints({{&a, BootstrapRegion::cn}, {&b, BootstrapRegion::cn}})));
  controller.acceptRecoveredApi(a.base());
  controller.acceptRecoveredApi(b.base());
  finish(race);
  EXPECT_EQ(controller.currentApi(), b.base());
  EXPECT_EQ(a.asked(), 1);
  EXPECT_EQ(c.asked() + d.asked(), 0);
  EXPECT_EQ(apiWinners, (std::vector<std::string>{b.base(), a.base(), b.base()}));
}

TEST_F(StandInRaceEvents, TwoFailOversShareOneRoundThatAsksTheOtherInstancesInTurn) {
  controller.setEndpoints(racedEndpoints({{&a, BootstrapRegion::cn},
                                       {&b, BootstrapRegion::cn},
                                       {&c, BootstrapRegion::cn},
                                       {&d, BootstrapRegion::cn}}),
                          {});
  controller.acceptRecoveredApi(a.base());

  // b is down, c in cool-down, d answers.
  unavailable = {c.base()};
  up({&a, &d});
  TaskProbe<void> first(controller.failOverApi());
  TaskProbe<void> second(controller.failOverApi());
  finish(first);
  finish(second);
  EXPECT_EQ((std::vector<int>{a.asked(), b.asked(), c.asked(), d.asked()}), (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(apiWinners, (std::vector<std::string>{a.base(), d.base()}));
  EXPECT_EQ(controller.raceAttempts(), 0);

  // Every other one down: each asked once, then one race over the whole list keeps d.
  unavailable.clear();
  up({&d});
  TaskProbe<void> third(controller.failOverApi());
  TaskProbe<void> fourth(controller.failOverApi());
  finish(third);
  finish(fourth);
  EXPECT_GE(a.asked(), 1);
  EXPECT_GE(b.asked(), 2);
  EXPECT_GE(c.asked(), 1);
  EXPECT_EQ(d.asked(), 2);
  EXPECT_EQ(controller.raceAttempts(), 1);
  EXPECT_EQ(controller.currentApi(), d.base());
  EXPECT_EQ(apiWinners, (std::vector<std::string>{a.base(), d.base()}));
}

TEST_F(StandInRaceEvents, TwoNodeChangesWithinTheDelayGiveOneRaceOverTheInstances) {
  controller.setEndpoints(racedEndpoints({{&a, BootstrapRegion::overseas}, {&b, BootstrapRegion::cn}}), {});
  controller.onNetworkChanged(true);
  // In cool-down, but a node change asks for a recovery: it is raced all the same.
  unavailable = {a.base()};
  controller.confirmedNodeChanged();
  clock.advance(kNodeChangeDelay - 100ms);
  controller.confirmedNodeChanged();
  clock.advance(kNodeChangeDelay - 100ms);
  EXPECT_EQ(controller.raceAttempts(), 0);
  clock.advance(100ms);
  EXPECT_EQ(controller.raceAttempts(), 1);
  ASSERT_TRUE(processEventsUntil([&] { return controller.currentApi().has_value(); }, 10s));
  clock.advance(kNodeChangeDelay * 4);
  EXPECT_EQ(controller.raceAttempts(), 1);
  EXPECT_EQ(controller.currentApi(), a.base());
  // With the proxy on the overseas instance is asked alone first, and answers.
  EXPECT_EQ(a.asked(), 1);
  EXPECT_EQ(b.asked(), 0);
  EXPECT_EQ(confirmed, std::vector<std::string>{a.base()});
  EXPECT_EQ(recoveryConfirmed, 1);
}

TEST_F(StandInRaceEvents, ARecheckOfSilentInstancesEndsWithTheirProbesWithinItsLimit) {
  controller.setEndpoints(
      racedEndpoints({{&a, BootstrapRegion::cn}, {&b, BootstrapRegion::cn}, {&a, BootstrapRegion::overseas}}), {});
  silence(a, kGuestConfigRoute, 1);
  silence(b, kGuestConfigRoute, 1);
  TaskProbe<std::optional<bool>> recheck(controller.recheck([] { return true; }));
  // One already running: none, and nothing asked twice.
  TaskProbe<std::optional<bool>> second(controller.recheck([] { return true; }));
  ASSERT_TRUE(processEventsUntil([&] { return a.asked() == 1 && b.asked() == 1 && second.done(); }, 10s));
  EXPECT_EQ(second.get(), std::nullopt);
  clock.advance(kEndpointProbeLimit - 1ms);
  EXPECT_FALSE(recheck.done());
  clock.advance(1ms);
  finish(recheck);
  EXPECT_EQ(recheck.get(), std::optional<bool>(false));
  EXPECT_FALSE(controller.currentApi());

  // Then one answering within the limit is adopted as a recovery.
  up({&b});
  EXPECT_EQ(runUntilComplete(controller.recheck([] { return true; })), std::optional<bool>(true));
  EXPECT_EQ(controller.currentApi(), b.base());
  EXPECT_EQ(confirmed, std::vector<std::string>{b.base()});
  EXPECT_EQ(recoveryConfirmed, 1);
  EXPECT_EQ(b.asked(), 2);
}

// The guest-configuration probe, noting when it has ended.
QCoro::Task<bool> notedProbe(const ReleaseHttpClient& release, async::Clock& clock, int& ended, std::string url,
                             http::CancelToken cancel) {
  QCoro::Task<bool> probe =
      probeGuestConfig(*release.client, release.requestOptions(), clock, std::move(url), std::move(cancel));
  const bool healthy = co_await std::move(probe);
  ++ended;
  co_return healthy;
}

TEST_F(StandInRaceEvents, ARecheckGivesUpAtTenSecondsWhenItsProbesWaitLonger) {
  // The probes' own limit runs on a clock that stays put: only the recheck's limit can end them.
  korvel::testing::ManualClock probeClock;
  const ReleaseHttpClient release = createReleaseHttpClient(kEndpointRecheckLimit * 3);
  int ended = 0;
  EndpointRaceController patient{hooks(),
                                 {.clock = &clock,
                                  .allowLoopbackHttp = true,
                                  .probe = [&](std::string url, http::CancelToken cancel) {
                                    return notedProbe(release, probeClock, ended, std::move(url), std::move(cancel));
                                  }}};
  patient.setEndpoints(racedEndpoints({{&a, BootstrapRegion::cn}, {&b, BootstrapRegion::cn}}), {});
  silence(a, kGuestConfigRoute, 1);
  silence(b, kGuestConfigRoute, 1);
  TaskProbe<std::optional<bool>> recheck(patient.recheck([] { return true; }));
  ASSERT_TRUE(processEventsUntil([&] { return a.asked() == 1 && b.asked() == 1; }, 10s));
  clock.advance(kEndpointProbeLimit);
  EXPECT_FALSE(recheck.done());
  clock.advance(kEndpointRecheckLimit - kEndpointProbeLimit - 1ms);
  EXPECT_FALSE(recheck.done());
  clock.advance(1ms);
  finish(recheck);
  EXPECT_EQ(recheck.get(), std::optional<bool>(false));
  // Given up means its probes are called off too.
  ASSERT_TRUE(processEventsUntil([&] { return ended == 2; }, 10s));
  EXPECT_FALSE(patient.currentApi());
  EXPECT_TRUE(apiWinners.empty());

  // Within the limit an answer is adopted.
  EXPECT_EQ(runUntilComplete(patient.recheck([] { return true; })), std::optional<bool>(true));
  EXPECT_TRUE(patient.currentApi() == a.base() || patient.currentApi() == b.base());
  EXPECT_EQ(confirmed.size(), 1u);
  ASSERT_TRUE(processEventsUntil([&] { return ended == 4; }, 10s));
}

}  // namespace
}  // namespace korvel::xboard
