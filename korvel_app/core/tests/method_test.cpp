#include "korvel_app/core/method.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "korvel_app/models/clash_config.h"
#include "platform/records/json.h"

namespace korvel::core {
namespace {

TEST(CoreMethod, IsFoundByItsExactWireName) {
  EXPECT_EQ(coreMethodFromWireName("config.setup"), CoreMethod::configSetup);
  EXPECT_EQ(coreMethodFromWireName("message"), CoreMethod::message);
  EXPECT_EQ(coreMethodWireName(CoreMethod::proxyTestDelay), "proxy.testDelay");
  for (const char* name : {"Config.setup", "config.SETUP", "", "proxy.testdelay"}) {
    try {
      coreMethodFromWireName(name);
      ADD_FAILURE() << name;
    } catch (const models::ArgumentError& e) {
      EXPECT_STREQ(e.what(), "Unknown Core method");
      EXPECT_EQ(e.name(), "name");
      EXPECT_EQ(e.invalidValue(), name);
    }
  }
}

TEST(CoreMethodRecords, WriteTheirKeysInTheProtocolsOrder) {
  EXPECT_EQ((CoreMethodCall{.id = "4", .method = CoreMethod::proxySelect, .arguments = Json{{"b", 1}, {"a", 2}}})
                .toJson()
                .dump(),
            R"({"id":"4","method":"proxy.select","arguments":{"b":1,"a":2}})");
  EXPECT_EQ(CoreMethodCall{.method = CoreMethod::message}.toJson().dump(), R"({"method":"message","arguments":null})");
  EXPECT_EQ(CoreMethodResponse{}.toJson().dump(), R"({"result":null})");
  EXPECT_EQ((CoreMethodResponse{.id = "1",
                                .result = Json(3),
                                .error = CoreMethodError{.code = "c", .message = "m"},
                                .file = "/f"})
                .toJson()
                .dump(),
            R"({"id":"1","result":3,"error":{"code":"c","message":"m","details":null},"file":"/f"})");
}

TEST(CoreMethodRecords, ReadResponsesStrictly) {
  struct Case {
    const char* json;
    std::string outcome;  // "ok <id> <error code>" or the failure's path
  };
  const Case cases[] = {
      {R"({"id":"1","result":{"a":1}})", "ok 1 -"},
      {R"({"result":1})", "ok - -"},
      {R"({"id":null,"file":null,"error":null})", "ok - -"},
      {R"({"id":"1","error":{"code":"x","message":"y","details":[1]}})", "ok 1 x"},
      {R"({"id":"1","error":"boom"})", "ok 1 malformed_error"},
      {R"({"id":"1","error":7})", "ok 1 malformed_error"},
      {R"({"id":1,"result":true})", "fail id"},
      {R"({"id":"1","file":2})", "fail file"},
      {R"({"id":"1","error":{"code":"x"}})", "fail error.message"},
      {R"({"id":"1","error":{"code":1,"message":"m"}})", "fail error.code"},
  };
  for (const auto& c : cases) {
    std::string outcome;
    try {
      const auto response = CoreMethodResponse::fromJson(Json::parse(c.json));
      outcome = "ok " + response.id.value_or("-") + " " + (response.error ? response.error->code : "-");
    } catch (const records::DecodeError& e) {
      outcome = "fail " + e.path();
    }
    EXPECT_EQ(outcome, c.outcome) << c.json;
  }
  const auto malformed = CoreMethodResponse::fromJson(Json::parse(R"({"id":"1","error":"boom"})"));
  EXPECT_EQ(malformed.error->message, "Core answered with a malformed error");
  EXPECT_EQ(malformed.error->details.text(), R"("boom")");
}

TEST(CoreMethodRecords, ReadCoreCalls) {
  const auto call = CoreMethodCall::fromJson(Json::parse(R"({"method":"message","arguments":[{"type":"log"}]})"));
  EXPECT_EQ(call.method, CoreMethod::message);
  EXPECT_FALSE(call.id);
  EXPECT_EQ(call.arguments.text(), R"([{"type":"log"}])");
  EXPECT_THROW(CoreMethodCall::fromJson(Json::parse(R"({"method":"nope"})")), models::ArgumentError);
  EXPECT_THROW(CoreMethodCall::fromJson(Json::parse(R"({"method":3})")), records::DecodeError);
  EXPECT_THROW(CoreMethodCall::fromJson(Json::parse(R"({"method":"message","id":5})")), records::DecodeError);
}

TEST(CoreMethodException, DetailsThatEchoTheCallNeverShowItsSecrets) {
  const CoreMethodException failure(
      CoreErrorCode::configRejected, "rejected",
      Json::parse(R"({"arguments": {"secret": "canary-secret", "authentication": ["user:canary-pass"],
                                    "mixed-port": 7890}})"));
  const std::string text = failure.what();
  EXPECT_EQ(text.find("canary"), std::string::npos) << text;
  EXPECT_NE(text.find("7890"), std::string::npos) << text;
  EXPECT_EQ(failure.details()->at("arguments").at("secret"), "canary-secret") << "the value itself is kept";
}

// Whoever raises it, the text shows no token or password of a link, a message or a detail;
// the message and the details themselves are kept.
TEST(CoreMethodException, ItsTextShowsNoSecretOfItsMessageOrOfTextInsideItsDetails) {
  const std::string message = "fetch https://me:canary-pass@panel.example/sub?token=canary-token failed";
  const CoreMethodException failure(
      CoreErrorCode::requestError, message,
      Json::parse(R"({"lines": ["password=canary-line", "https://h.example/a?token=canary-query"],
                      "note": "url https://h.example/b?key=canary-key"})"));
  const std::string text = failure.what();
  EXPECT_EQ(text.find("canary"), std::string::npos) << text;
  EXPECT_NE(text.find("panel.example"), std::string::npos) << text;
  EXPECT_EQ(failure.message(), message);
}

TEST(CoreMethodException, ShowsCodeMessageAndDetails) {
  EXPECT_STREQ(CoreMethodException(CoreErrorCode::transportError, "Core transport failed", Json("broken pipe")).what(),
               "CoreMethodException(transport_error, Core transport failed, broken pipe)");
  EXPECT_STREQ(CoreMethodException(CoreErrorCode::emptyResult, "y").what(),
               "CoreMethodException(empty_result, y, null)");
  // A code the application does not know keeps the core's text.
  EXPECT_STREQ(CoreMethodException(CoreMethodError{.code = "a", .message = "b", .details = Json{{"k", 1}}}).what(),
               R"(CoreMethodException(a, b, {"k":1}))");
}

// The core's code text is read once, where its error object arrives; every test after that
// is on the enum, so a code is never told by comparing texts.
TEST(CoreMethodException, ReadsTheCoresCodeOnce) {
  const std::pair<std::string, CoreErrorCode> cases[] = {
      {"rule_set_empty", CoreErrorCode::ruleSetEmpty},
      {"request_bad_response", CoreErrorCode::requestBadResponse},
      {"service_refused", CoreErrorCode::serviceRefused},
      {"config_rejected", CoreErrorCode::configRejected},
      {"Rule_Set_Empty", CoreErrorCode::other},
      {"busy", CoreErrorCode::other},
      {"", CoreErrorCode::other},
  };
  for (const auto& [text, code] : cases) {
    EXPECT_EQ(CoreMethodException(CoreMethodError{.code = text, .message = "m"}).code(), code) << text;
  }
  for (CoreErrorCode code : records::enumValues<CoreErrorCode>()) {
    if (code == CoreErrorCode::other) continue;
    EXPECT_EQ(coreErrorCodeFromWire(coreErrorWireName(code)), code) << records::enumName(code);
  }
  EXPECT_EQ(coreErrorWireName(CoreErrorCode::other), "");
}

TEST(CoreFailureClassification, TellsAnUnreachableCoreFromARefusal) {
  struct Case {
    std::exception_ptr error;
    bool unreachable;
    bool unreachableOrRefused;
    common::LogLevel level;
  };
  const auto failure = [](CoreErrorCode code) { return std::make_exception_ptr(CoreMethodException(code, "m")); };
  using common::LogLevel;
  const Case cases[] = {
      {std::make_exception_ptr(async::TimeoutError(std::chrono::seconds(1))), true, true, LogLevel::debug},
      {std::make_exception_ptr(CoreMethodTimeoutError("Core method a.b timed out", std::chrono::seconds(1))), true, true,
       LogLevel::debug},
      {failure(CoreErrorCode::noResponse), true, true, LogLevel::warning},
      {failure(CoreErrorCode::coreUnavailable), true, true, LogLevel::debug},
      {failure(CoreErrorCode::serviceRefused), false, true, LogLevel::warning},
      {failure(CoreErrorCode::transportDisconnected), false, false, LogLevel::debug},
      {failure(CoreErrorCode::transportError), false, false, LogLevel::debug},
      {failure(CoreErrorCode::configRejected), false, false, LogLevel::warning},
      {std::make_exception_ptr(std::runtime_error("other")), false, false, LogLevel::warning},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isCoreUnreachable(c.error), c.unreachable);
    EXPECT_EQ(isCoreUnreachableOrRefused(c.error), c.unreachableOrRefused);
    EXPECT_EQ(coreFailureLogLevel(c.error), c.level);
  }
  EXPECT_TRUE(isTransportFailureCode(CoreErrorCode::coreUnavailable));
  EXPECT_FALSE(isTransportFailureCode(CoreErrorCode::noResponse));
}

}  // namespace
}  // namespace korvel::core
