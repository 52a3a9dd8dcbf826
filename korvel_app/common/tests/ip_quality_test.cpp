#include "korvel_app/common/ip_quality.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/http_client.h"
#include "platform/records/enums.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/loopback_http.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::common {
namespace {

using namespace std::chrono_literals;
using korvel::testing::kSafetyTimeout;
using korvel::testing::processEventsUntil;
using korvel::testing::TaskProbe;
using models::IpQuality;
using models::IpQualitySource;
using models::IpQualitySourceStatus;
using models::IpType;
using Status = IpQualitySourceStatus;
using Source = IpQualitySource;

constexpr char kIp[] = "203.0.113.7";

TEST(IpQualityReadingTest, ReadsEachSourceByItsRules) {
  struct Case {
    Source source;
    std::string body;
    // The answer, or the status of the failure.
    std::optional<IpQuality> quality;
    bool inferred = false;
    std::optional<Status> failure;
    std::string ip = kIp;
  };
  const auto q = [](Source source, IpType type, IpQuality fields = {}) {
    fields.ip = kIp;
    fields.source = source;
    fields.type = type;
    return fields;
  };
  const Case cases[] = {
      // The echo must name the address looked up; one written another way counts.
      {Source::identMe, R"({"ip": "203.0.113.7", "type": "isp", "aso": "Echo Net", "asn": 64500})",
       q(Source::identMe, IpType::residential, {.organization = "Echo Net", .asn = 64500})},
      {Source::identMe, R"({"ip": "2001:0db8:0:0:0:0:0:1", "type": "education"})",
       IpQuality{.ip = "2001:db8::1", .source = Source::identMe, .type = IpType::business}, false, std::nullopt,
       "2001:db8::1"},
      {Source::identMe, R"({"ip": "198.51.100.1", "type": "hosting"})", std::nullopt, false, Status::ipMismatch},
      {Source::identMe, R"({"type": "hosting"})", std::nullopt, false, Status::ipMismatch},
      {Source::identMe, R"({"ip": "203.0.113.7", "type": "ISP"})", std::nullopt, false, Status::noType},
      // Residential assumed without the flags; only the literal true is a flag; an empty
      // organization gives way to the next field.
      {Source::ipApiCom,
       R"({"status": "success", "org": "", "isp": "Geo Isp", "as": "AS13335 Cloudflare, Inc.", "proxy": true})",
       q(Source::ipApiCom, IpType::residential, {.organization = "Geo Isp", .asn = 13335, .isProxy = true}), true},
      {Source::ipApiCom, R"({"status": "success", "hosting": true, "mobile": true, "proxy": "true", "as": 7})",
       q(Source::ipApiCom, IpType::hosting, {.asn = 7})},
      {Source::ipApiCom, R"({"status": "fail", "hosting": true})", std::nullopt, false, Status::failed},
      {Source::ipQuery,
       R"({"isp": {"org": "Org", "isp": "Isp", "asn": "AS64501"}, "risk": {"is_mobile": true, "is_vpn": true, "is_tor": 1}})",
       q(Source::ipQuery, IpType::mobile, {.organization = "Org", .asn = 64501, .isVpn = true})},
      {Source::ipQuery, R"({"risk": {"is_datacenter": true, "is_mobile": true, "is_tor": true}, "isp": [1]})",
       q(Source::ipQuery, IpType::hosting, {.isTor = true})},
      {Source::ipQuery, "{}", q(Source::ipQuery, IpType::residential), true},
      // The company's type word before the network's; the hosting flag over both.
      {Source::ipLocate,
       R"({"privacy": {"is_abuser": true}, "company": {"type": "isp", "name": "Home Net"},
           "asn": {"type": "hosting", "name": "Asn Name", "asn": "AS64502"}})",
       q(Source::ipLocate, IpType::residential, {.organization = "Home Net", .asn = 64502, .isAbuser = true})},
      {Source::ipLocate, R"({"privacy": {"is_hosting": true}, "company": {"type": "isp"}})",
       q(Source::ipLocate, IpType::hosting)},
      {Source::ipLocate, R"({"company": {"type": "other"}, "asn": {"type": "government", "name": "Gov"}})",
       q(Source::ipLocate, IpType::business, {.organization = "Gov"})},
      {Source::ipLocate, R"({"privacy": {"is_vpn": true}})", std::nullopt, false, Status::noType},
      // The entry under the address; "denied" is the service's rate limit.
      {Source::proxyCheck,
       R"({"status": "ok", "203.0.113.7": {"network": {"type": "Wireless", "organisation": "Mobile Co",
           "asn": "AS64503"}, "detections": {"proxy": true, "vpn": true, "tor": false, "hosting": false}}})",
       q(Source::proxyCheck, IpType::mobile,
         {.organization = "Mobile Co", .asn = 64503, .isProxy = true, .isVpn = true})},
      {Source::proxyCheck,
       R"({"status": "warning", "203.0.113.7": {"network": {"type": "Residential"}, "detections": {"hosting": true}}})",
       q(Source::proxyCheck, IpType::hosting)},
      {Source::proxyCheck, R"({"status": "ok", "203.0.113.7": {"network": {"type": "Business"}}})",
       q(Source::proxyCheck, IpType::business)},
      {Source::proxyCheck, R"({"status": "ok", "198.51.100.1": {"network": {"type": "Business"}}})", std::nullopt,
       false, Status::noType},
      {Source::proxyCheck, R"({"status": "denied", "message": "1000 free queries exhausted"})", std::nullopt, false,
       Status::rateLimited},
      {Source::proxyCheck, R"({"status": "error"})", std::nullopt, false, Status::failed},
      // Mobile only after the hosting test; an ASN text without digits, or beyond an integer, is none.
      {Source::ipApiIs,
       R"({"is_mobile": true, "is_tor": true, "company": {"type": "business", "name": "Biz"},
           "asn": {"type": "isp", "org": "Asn Org", "asn": 64504}})",
       q(Source::ipApiIs, IpType::mobile, {.organization = "Biz", .asn = 64504, .isTor = true})},
      {Source::ipApiIs,
       R"({"is_mobile": true, "company": {"type": "hosting"}, "asn": {"org": "Asn Org", "asn": "none"}})",
       q(Source::ipApiIs, IpType::hosting, {.organization = "Asn Org"})},
      {Source::ipApiIs, R"({"company": {}, "asn": {"type": "banking", "asn": "AS99999999999999999999"}})",
       q(Source::ipApiIs, IpType::business)},
      {Source::ipApiIs, R"({"is_proxy": true})", std::nullopt, false, Status::noType},
      // Nothing but a JSON object is an answer.
      {Source::ipApiIs, "", std::nullopt, false, Status::failed},
      {Source::ipLocate, "[1, 2]", std::nullopt, false, Status::failed},
      {Source::ipQuery, "<html>busy</html>", std::nullopt, false, Status::failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    try {
      const IpQualityAnswer answer = detail::readIpQualityAnswer(c.source, c.ip, QByteArray::fromStdString(c.body));
      ASSERT_TRUE(c.quality) << "answered, expected " << records::enumName(*c.failure);
      EXPECT_EQ(answer, (IpQualityAnswer{.inferred = c.inferred, .quality = *c.quality}));
    } catch (const detail::SourceFailure& failure) {
      ASSERT_TRUE(c.failure) << "failed with " << records::enumName(failure.status());
      EXPECT_EQ(failure.status(), *c.failure);
    }
  }
}

TEST(IpQualityReadingTest, TheAddressCannotChangeTheRestOfTheRequest) {
  const IpQualityEndpoints defaults;
  EXPECT_EQ(ipQualityRequestUrl(Source::identMe, kIp, defaults).toString(), "https://ident.me/json");
  EXPECT_EQ(ipQualityRequestUrl(Source::ipApiCom, kIp, defaults).toString(),
            "http://ip-api.com/json/203.0.113.7?fields=status,isp,org,as,mobile,proxy,hosting");
  EXPECT_EQ(ipQualityRequestUrl(Source::ipApiIs, "2001:db8::1", defaults).toString(),
            "https://api.ipapi.is?q=2001:db8::1");
  const IpQualityEndpoints local{.riskQuery = "http://127.0.0.1:9/risk/",
                                 .companyLookup = "http://127.0.0.1:9/company"};
  EXPECT_EQ(ipQualityRequestUrl(Source::ipQuery, "1.2.3.4/../x?y#z", local).toEncoded(),
            "http://127.0.0.1:9/risk/1.2.3.4%2F..%2Fx%3Fy%23z?format=json");
  EXPECT_EQ(ipQualityRequestUrl(Source::ipApiIs, "1.2.3.4&format=xml#", local).toEncoded(),
            "http://127.0.0.1:9/company?q=1.2.3.4%26format%3Dxml%23");
}

// The lookup against stand-ins of the six services on loopback, its timers on a clock the
// test moves.
class IpQualityLookupTest : public ::testing::Test {
 protected:
  using Route = korvel::testing::LoopbackHttpServer::Route;
  using Kind = korvel::testing::LoopbackHttpServer::Kind;

  ~IpQualityLookupTest() override {
    // No lookup may outlive the client it asks through.
    _cancel.cancel();
    if (_probe) processEventsUntil([this] { return _probe->done(); }, kSafetyTimeout);
  }

  static Route answer(std::string body) { return {.body = QByteArray::fromStdString(body)}; }
  static Route status(QByteArray line) { return {.status = std::move(line), .body = "{}"}; }
  static Route silence() { return {.kind = Kind::silent}; }

  QByteArray target(Source source) const {
    return ipQualityRequestUrl(source, kIp, _endpoints).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
  }
  void serve(std::map<Source, Route> routes) {
    _server.routes.clear();
    _server.targets.clear();
    for (auto& [source, route] : routes) _server.routes[target(source)] = std::move(route);
  }
  bool asked(Source source) const {
    return std::find(_server.targets.begin(), _server.targets.end(), target(source)) != _server.targets.end();
  }
  void waitUntilAsked(Source source) {
    ASSERT_TRUE(processEventsUntil([&] { return asked(source); }, kSafetyTimeout)) << records::enumName(source);
  }

  TaskProbe<IpQuality>& start() {
    _cancel = http::CancelToken();
    _probe.emplace(lookUpIpQuality(_client, kIp, _cancel, {.endpoints = _endpoints, .clock = &_clock}));
    return *_probe;
  }
  TaskProbe<IpQuality>& finish() {
    EXPECT_TRUE(processEventsUntil([this] { return _probe->done(); }, kSafetyTimeout));
    return *_probe;
  }
  std::vector<IpQualityAttempt> failures() {
    try {
      finish().get();
    } catch (const IpQualityLookupException& error) {
      return error.attempts();
    }
    ADD_FAILURE() << "the lookup did not fail";
    return {};
  }

  korvel::testing::ManualClock _clock;
  korvel::testing::LoopbackHttpServer _server;
  http::HttpClient _client;
  const IpQualityEndpoints _endpoints{
      .ipEcho = _server.url("/echo").toStdString(),
      .geoFlags = _server.url("/geo").toStdString(),
      .riskQuery = _server.url("/risk").toStdString(),
      .privacyLookup = _server.url("/privacy").toStdString(),
      .proxyDetect = _server.url("/proxy").toStdString(),
      .companyLookup = _server.url("/company").toStdString(),
  };
  http::CancelToken _cancel;
  std::optional<TaskProbe<IpQuality>> _probe;
};

const std::string kEchoHosting = R"({"ip": "203.0.113.7", "type": "hosting", "aso": "Echo Host"})";
const std::string kGeoInferred = R"({"status": "success", "isp": "Geo Isp"})";
const std::string kPrivacyHome = R"({"company": {"type": "isp", "name": "Home Net"}})";

TEST_F(IpQualityLookupTest, ADefiniteFirstAnswerEndsTheLookupAndAbortsTheOpenRequests) {
  serve({{Source::identMe, answer(kEchoHosting)}, {Source::ipApiCom, silence()}, {Source::ipQuery, silence()}});
  start();
  // It ends although two requests were never answered: they were aborted.
  const IpQuality got = finish().get();
  EXPECT_EQ(got,
            (IpQuality{.ip = kIp, .source = Source::identMe, .type = IpType::hosting, .organization = "Echo Host"}));
  EXPECT_EQ(_clock.pendingTimerCount(), 0u);
  _clock.advance(20s);
  for (const Source later : {Source::ipLocate, Source::ipApiIs, Source::proxyCheck})
    EXPECT_FALSE(asked(later)) << records::enumName(later);
}

TEST_F(IpQualityLookupTest, AnInferredAnswerIsKeptUntilADefiniteOneAndTheNextWaveStartsWhenNothingIsOpen) {
  struct Case {
    const char* name;
    std::map<Source, Route> later;
    Source answeredBy;
  };
  const Case cases[] = {
      {"a later definite answer wins", {{Source::ipLocate, answer(kPrivacyHome)}}, Source::ipLocate},
      {"no definite answer: the inferred one",
       {{Source::ipLocate, answer("[]")},
        {Source::ipApiIs, status("503 Service Unavailable")},
        {Source::proxyCheck, answer(R"({"status": "denied"})")}},
       Source::ipApiCom},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<Source, Route> routes = c.later;
    routes[Source::identMe] = status("500 Internal Server Error");
    routes[Source::ipApiCom] = answer(kGeoInferred);
    routes[Source::ipQuery] = status("404 Not Found");
    serve(std::move(routes));
    // The clock never moves: every wave after the first starts because nothing was open.
    start();
    const IpQuality got = finish().get();
    EXPECT_EQ(got.source, c.answeredBy);
    EXPECT_EQ(got.type, IpType::residential);
    EXPECT_EQ(got.organization, c.answeredBy == Source::ipLocate ? "Home Net" : "Geo Isp");
    EXPECT_EQ(asked(Source::ipApiIs), c.answeredBy == Source::ipApiCom);
  }
}

TEST_F(IpQualityLookupTest, EverySourceFailingNamesEachOnceInSourceOrder) {
  serve({{Source::identMe, answer(R"({"ip": "198.51.100.1", "type": "hosting"})")},
         {Source::ipApiCom, status("429 Too Many Requests")},
         {Source::ipQuery, status("500 Internal Server Error")},
         {Source::ipLocate, answer(R"({"privacy": {}})")},
         {Source::ipApiIs, answer("not json")},
         {Source::proxyCheck, answer(R"({"status": "denied"})")}});
  start();
  EXPECT_EQ(failures(), (std::vector<IpQualityAttempt>{{Source::identMe, Status::ipMismatch},
                                                       {Source::ipApiCom, Status::rateLimited},
                                                       {Source::ipQuery, Status::failed},
                                                       {Source::ipLocate, Status::noType},
                                                       {Source::proxyCheck, Status::rateLimited},
                                                       {Source::ipApiIs, Status::failed}}));
}

// Silent services: a wave a second, each source given up after 8 seconds, so the last one
// ends the lookup 11 seconds in.
TEST_F(IpQualityLookupTest, WavesFollowEachSecondAndSilentSourcesTimeOut) {
  serve({});
  for (const Source source :
       {Source::identMe, Source::ipApiCom, Source::ipQuery, Source::ipLocate, Source::ipApiIs, Source::proxyCheck})
    _server.routes[target(source)] = silence();
  TaskProbe<IpQuality>& probe = start();
  waitUntilAsked(Source::ipQuery);
  for (const Source next : {Source::ipLocate, Source::ipApiIs, Source::proxyCheck}) {
    EXPECT_FALSE(asked(next));
    _clock.advance(1s);
    waitUntilAsked(next);
  }
  _clock.advance(8s - 1ms);
  EXPECT_FALSE(probe.done());
  _clock.advance(1ms);
  std::vector<IpQualityAttempt> expected;
  for (const Source source :
       {Source::identMe, Source::ipApiCom, Source::ipQuery, Source::ipLocate, Source::proxyCheck, Source::ipApiIs})
    expected.push_back({source, Status::timeout});
  EXPECT_EQ(failures(), expected);
}

TEST_F(IpQualityLookupTest, CancellingTheTokenAbortsEveryRequest) {
  serve({{Source::identMe, silence()}, {Source::ipApiCom, silence()}, {Source::ipQuery, silence()}});
  start();
  waitUntilAsked(Source::ipQuery);
  _cancel.cancel();
  // Without a move of the clock: nothing waits for a time limit.
  EXPECT_EQ(failures().size(), 6u);
  EXPECT_FALSE(asked(Source::ipLocate));
}

}  // namespace
}  // namespace korvel::common
