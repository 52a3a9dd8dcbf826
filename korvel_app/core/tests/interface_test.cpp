#include "korvel_app/core/interface.h"

#include <gtest/gtest.h>

#include <deque>
#include <variant>

#include <nlohmann/json.hpp>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/core/testsupport/outcomes.h"
#include "korvel_app/models/clash_config.h"
#include "korvel_app/models/common.h"
#include "korvel_app/models/core.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::core {
namespace {

using common::LogLevel;
using common::testing::LogCapture;
using korvel::core::testing::failureOf;
using korvel::core::testing::FakeCoreHandler;
using korvel::testing::runUntilComplete;
using namespace std::chrono_literals;

TEST(CoreHandlerInterface, EachOperationSendsItsMethodArgumentsAndTimeOut) {
  using Op = std::function<QCoro::Task<>(CoreHandlerInterface&)>;
  const auto ignore = [](auto task) -> QCoro::Task<> { co_await std::move(task); };
  struct Case {
    Op run;
    const char* answer;  // the result the fake gives back
    std::string method;
    std::string arguments;
    std::optional<CoreHandlerInterface::Duration> timeout;
  };
  const models::CoreOptions options{.testUrl = "http://t", .skipCertVerify = true, .delayTestTimeout = 5000};
  const std::vector<Case> cases = {
      {[&](auto& h) { return h.init({.homeDir = "/data", .version = 14}); }, "null", "core.init",
       R"({"home-dir":"/data","version":14})", {}},
      {[&](auto& h) { return h.setup({.selectedMap = Map<std::string, std::string>({{"G", "a"}}), .options = options}); },
       "null", "config.setup",
       R"({"selected-map":{"G":"a"},"options":{"test-url":"http://t","skip-cert-verify":true,"delay-test-timeout":5000,"mitm-capture":false}})",
       {}},
      {[&](auto& h) { return ignore(h.configDecrypt("/p", "AGE-KEY")); }, R"("text")", "config.decrypt",
       R"({"path":"/p","age-secret-key":"AGE-KEY"})", {}},
      {[&](auto& h) { return ignore(h.buildProfile({.path = "/p", .overlay = "mode: rule"})); }, R"("/r")",
       "profile.build", R"({"path":"/p","overlay":"mode: rule"})", {}},
      {[&](auto& h) { return h.clearProfileEffect(7); }, "null", "profile.clearEffect", R"({"profile-id":7})", {}},
      {[&](auto& h) { return ignore(h.changeProxy({.groupName = "G", .proxyName = "a"})); }, "{}", "proxy.select",
       R"({"group-name":"G","proxy-name":"a"})", {}},
      {[&](auto& h) { return ignore(h.testDelay({.proxyName = "a", .testUrl = "http://t", .timeout = 4000})); },
       R"({"name":"a","url":"http://t"})", "proxy.testDelay", R"({"proxy-name":"a","test-url":"http://t","timeout":4000})",
       30s},
      {[&](auto& h) { return ignore(h.compileRuleSet("set", std::nullopt)); },
       R"({"behavior":"domain","format":"mrs"})", "ruleSet.compile", R"({"name":"set","url":""})", {}},
      {[&](auto& h) { return ignore(h.getTotalTraffic(true)); }, "{}", "traffic.total", R"({"only-proxy":true})", {}},
      {[&](auto& h) { return h.resetTraffic(); }, "null", "traffic.reset", "null", {}},
      {[&](auto& h) { return ignore(h.watchRoute(true)); }, "{}", "route.watch", R"({"watch":true})", {}},
      {[&](auto& h) {
         return ignore(h.checkRoutes({.routes = List<List<models::RouteHit>>({List<models::RouteHit>(
                                          {models::RouteHit{.host = "h", .proxy = "p", .exit = "e"}})})}));
       },
       "{}", "route.check", R"({"routes":[[{"host":"h","proxy":"p","exit":"e"}]]})", 25s},
      {[&](auto& h) {
         return ignore(h.probeOutbound({.proxyName = "a", .urls = List<std::string>({"u"}), .timeout = 6000}));
       },
       "{}", "probe.outboundIp", R"({"proxy-name":"a","urls":["u"],"timeout":6000})", 17s},
      {[&](auto& h) {
         return ignore(h.probeServices({.proxyName = "a", .names = List<std::string>({"n"}), .timeout = 1000}));
       },
       "[]", "probe.services", R"({"proxy-name":"a","names":["n"],"timeout":1000})", 11s},
      {[&](auto& h) { return ignore(h.sideLoadExternalProvider("p", "data")); }, "null", "provider.sideLoad",
       R"({"name":"p","data":"data"})", {}},
      {[&](auto& h) { return ignore(h.decodeShareLinks(List<std::string>({"ss://x"}))); }, "[[]]", "shareLink.decode",
       R"({"lines":["ss://x"]})", {}},
      {[&](auto& h) { return h.closeConnection("c1"); }, "null", "connection.close", R"({"id":"c1"})", {}},
  };
  for (const auto& c : cases) {
    FakeCoreHandler handler;
    handler.answer(c.answer);
    runUntilComplete(c.run(handler));
    ASSERT_EQ(handler.calls.size(), 1u) << c.method;
    EXPECT_EQ(coreMethodWireName(handler.calls[0].method), c.method);
    EXPECT_EQ(handler.calls[0].arguments.dump(), c.arguments) << c.method;
    EXPECT_EQ(handler.calls[0].timeout, c.timeout) << c.method;
  }
}

TEST(CoreHandlerInterface, RequiredResultsMustBeThereAndOfTheirShape) {
  FakeCoreHandler handler;
  handler.next.emplace_back(CoreResult());
  EXPECT_EQ(failureOf(handler.isInitialized()), "empty_result: Core answered core.initialized with nothing");
  handler.answer(R"("yes")");
  EXPECT_NE(failureOf(handler.isInitialized()), "no failure");
  handler.answer("12.0");
  EXPECT_EQ(runUntilComplete(handler.countConnections()), 12);
  handler.answer(R"({"behavior":"DOMAIN","format":"mrs"})");
  EXPECT_EQ(failureOf(handler.compileRuleSet("s", "http://u")), "No enum value with that name");
  handler.answer(R"({"behavior":"ipcidr","format":"text"})");
  EXPECT_EQ(runUntilComplete(handler.compileRuleSet("s", "http://u")),
            (CoreHandlerInterface::RuleSetKind{models::RuleProviderBehavior::ipcidr, models::RuleProviderFormat::text}));
  handler.answer(R"("not a map")");
  EXPECT_NE(failureOf(handler.readConfig("/p")), "no failure");
  handler.answer(R"([{"name":"a"}, "b"])");
  EXPECT_NE(failureOf(handler.proxyConvert("/p")), "no failure");
}

TEST(CoreHandlerInterface, OptionalResultsMayBeAbsent) {
  FakeCoreHandler handler;
  EXPECT_EQ(runUntilComplete(handler.validateConfig("/p")), std::nullopt);
  handler.answer(R"("line 3: bad")");
  EXPECT_EQ(runUntilComplete(handler.validateConfig("/p")), "line 3: bad");
  EXPECT_FALSE(runUntilComplete(handler.getExternalProvider("p")));
  EXPECT_FALSE(runUntilComplete(handler.getProxyDefinition("p")));
}

TEST(CoreHandlerInterface, IssuesKeepOnlyWellFormedEntries) {
  FakeCoreHandler handler;
  handler.answer(R"([{"index":2,"message":"bad"},{"index":"x","message":"y"},7,{"index":4.9,"message":"a"},
                     {"index":4,"message":"b"}])");
  EXPECT_EQ(runUntilComplete(handler.validateProxies(List<AnyValue>({AnyValue(Json::object())}))),
            (IssueMap{{2, "bad"}, {4, "b"}}));
}

// The core's words about a document or a proxy may quote it: each road of them into the
// application's texts keeps where and what, without the secrets quoted.
TEST(CoreHandlerInterface, TheCoresTextsShowNoSecretTheyQuote) {
  const std::pair<std::string, std::string> texts[] = {
      {"yaml: line 4: mapping values are not allowed near 'password: hunter2'",
       "yaml: line 4: mapping values are not allowed near 'password: ***'"},
      {"proxy 0 {name: a, type: ss, password: s3cret}: unknown cipher", "proxy 0 {name: a, type: ss, password: ***}: unknown cipher"},
      {"fetching https://u:p@example.com/s?token=t: 404", "fetching https://***@example.com/s?***: 404"},
  };
  for (const auto& [text, shown] : texts) {
    SCOPED_TRACE(text);
    FakeCoreHandler handler;
    handler.answer(Json(text).dump().c_str());
    EXPECT_EQ(runUntilComplete(handler.validateConfig("/p")), shown);
    handler.answer(Json::array({{{"index", 1}, {"message", text}}}).dump().c_str());
    EXPECT_EQ(runUntilComplete(handler.validateProxies(List<AnyValue>({AnyValue(Json::object())}))),
              (IssueMap{{1, shown}}));
    const CoreMethodException failure(
        CoreMethodError{.code = "config_rejected", .message = text, .details = Json(text)});
    EXPECT_EQ(failure.message(), shown);
    EXPECT_EQ(std::string(failure.what()), "CoreMethodException(config_rejected, " + shown + ", " + shown + ")");
  }
}

TEST(CoreHandlerInterface, EmptyListsNeedNoCall) {
  FakeCoreHandler handler;
  EXPECT_TRUE(runUntilComplete(handler.encodeShareLinks({})).empty());
  EXPECT_TRUE(runUntilComplete(handler.decodeShareLinks({})).empty());
  EXPECT_TRUE(runUntilComplete(handler.validateProxies({})).empty());
  EXPECT_TRUE(handler.calls.empty());
}

TEST(CoreHandlerInterface, ConnectionsComeFromDecodedRecordsOrTheSnapshot) {
  FakeCoreHandler handler;
  const Json connection = Json::parse(R"({"id":"c","start":"2024-01-02T03:04:05Z","metadata":{},"chains":[],
                                          "rule":"","rulePayload":""})");
  handler.next.emplace_back(CoreResult(List<models::TrackerInfo>({models::TrackerInfo::fromJson(connection)})));
  handler.next.emplace_back(CoreResult(Json{{"connections", Json::array({connection, connection})}}));
  EXPECT_EQ(runUntilComplete(handler.listConnections()).size(), 1u);
  EXPECT_EQ(runUntilComplete(handler.listConnections()).size(), 2u);
}

TEST(CoreHandlerInterface, LoggedCallsNeverFail) {
  LogCapture capture;
  FakeCoreHandler handler;
  handler.next.emplace_back(std::make_exception_ptr(CoreMethodException(CoreErrorCode::transportError, "gone")));
  handler.next.emplace_back(std::make_exception_ptr(CoreMethodException(CoreMethodError{.code = "busy", .message = "later"})));
  runUntilComplete(handler.startLog());
  runUntilComplete(handler.stopLog());
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], (LogCapture::Line{LogLevel::debug,
                                        "[APP] log.start failed: CoreMethodException(transport_error, gone, null)"}));
  EXPECT_EQ(lines[1],
            (LogCapture::Line{LogLevel::warning, "[APP] log.stop failed: CoreMethodException(busy, later, null)"}));
}

TEST(CoreHandlerInterface, ReadConfigAsksForThePathAndNeedsAnObject) {
  FakeCoreHandler handler;
  handler.answer(R"({"mixed-port":7890,"proxies":[]})");
  EXPECT_EQ(runUntilComplete(handler.readConfig("/data/profiles/1.yaml")).json(),
            Json::parse(R"({"mixed-port":7890,"proxies":[]})"));
  ASSERT_EQ(handler.calls.size(), 1u);
  EXPECT_EQ(coreMethodWireName(handler.calls[0].method), "config.read");
  EXPECT_EQ(handler.calls[0].arguments.dump(), R"({"path":"/data/profiles/1.yaml"})");
  handler.next.emplace_back(CoreResult());
  EXPECT_EQ(failureOf(handler.readConfig("/p")), "empty_result: Core answered config.read with nothing");
  handler.answer("[1, 2]");
  EXPECT_NE(failureOf(handler.readConfig("/p")), "no failure");
}

}  // namespace
}  // namespace korvel::core
