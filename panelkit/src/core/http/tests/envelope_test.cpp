#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panelkit/src/core/http/business_rejection.h"
#include "panelkit/src/core/http/envelope.h"
#include "platform/records/json.h"

namespace korvel::panelkit {
namespace {

Json json(std::string_view text) { return records::parseJson(text); }

struct EnvelopeCase {
  const char* name;
  const char* body;
  const char* normalised;
};

class Envelopes : public ::testing::TestWithParam<EnvelopeCase> {};

TEST_P(Envelopes, BecomeOneMap) {
  const EnvelopeCase& c = GetParam();
  EXPECT_EQ(normaliseEnvelope(decodeBody(c.body, 200)).dump(), json(c.normalised).dump()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, Envelopes,
    ::testing::Values(
        EnvelopeCase{"shape A failing: data absent, total null", R"({"status":"fail","message":"no"})",
                     R"({"success":false,"status":"fail","message":"no","total":null})"},
        EnvelopeCase{"shape A with everything", R"({"status":"success","message":"ok","data":[1],"total":3,"code":0,"error":null,"errors":{}})",
                     R"({"success":true,"status":"success","message":"ok","data":[1],"total":3,"code":0,"error":null,"errors":{}})"},
        EnvelopeCase{"shape A, one page of a list", R"({"status":"success","data":[1],"meta":{"total":9},"next_page_url":"/p2","x":1})",
                     R"({"success":true,"status":"success","message":null,"data":[1],"total":null,"next_page_url":"/p2","meta":{"total":9}})"},
        EnvelopeCase{"shape A without message", R"({"status":"success","data":1})",
                     R"({"success":true,"status":"success","message":null,"data":1,"total":null})"},
        EnvelopeCase{"shape B unchanged", R"({"success":false,"message":"x","extra":1})",
                     R"({"success":false,"message":"x","extra":1})"},
        EnvelopeCase{"page", R"({"data":[1,2],"total":9,"current_page":2,"per_page":2,"last_page":5})",
                     R"({"success":true,"data":[1,2],"total":9,"current_page":2,"per_page":2,"last_page":5})"},
        EnvelopeCase{"page without last page", R"({"data":[],"current_page":1,"per_page":10})",
                     R"({"success":true,"data":[],"total":null,"current_page":1,"per_page":10,"last_page":null})"},
        EnvelopeCase{"bare list", "[1,2]", R"({"success":true,"data":[1,2]})"},
        EnvelopeCase{"other map", R"({"a":1})", R"({"success":true,"data":{"a":1}})"},
        EnvelopeCase{"a number stays its text", "42", R"({"success":true,"data":"42"})"},
        EnvelopeCase{"text", "hello", R"({"success":true,"data":"hello"})"}),
    [](const ::testing::TestParamInfo<EnvelopeCase>& info) { return "case" + std::to_string(info.index); });

TEST(ApiResponse, ReadsSuccessMessageAndData) {
  const auto read = [](const char* map) {
    return ApiResponse<int>::fromMap(json(map), [](const Json& d) { return d.get<int>(); });
  };
  EXPECT_TRUE(read(R"({"success":true,"data":3})").success);
  EXPECT_FALSE(read(R"({"success":null,"status":"success"})").success);  // success wins, null is false
  EXPECT_TRUE(read(R"({"status":"success"})").success);
  EXPECT_FALSE(read(R"({"status":"fail"})").success);
  EXPECT_EQ(read(R"({"success":true,"data":3})").data, 3);
  EXPECT_EQ(read(R"({"success":true,"data":null})").data, std::nullopt);
  EXPECT_EQ(read(R"({"success":true,"message":7})").message, std::nullopt);
  EXPECT_EQ(read(R"({"success":true,"message":"m"})").message, "m");
}

TEST(DecodeBody, MalformedJsonIsKeptAsTextAndReportedWithoutIt) {
  for (const std::string text : {R"({"token":"s3cret",)", R"({"token":s3cret})", R"([{"password":"s3cret"}x])"}) {
    std::string reported;
    const Json body = decodeBody(text, 200, [&](int status, std::size_t length, std::string_view error) {
      reported = std::to_string(status) + "/" + std::to_string(length) + "/" + std::string(error);
    });
    EXPECT_EQ(body, Json(text));
    EXPECT_TRUE(reported.starts_with("200/" + std::to_string(text.size()) + "/")) << reported;
    EXPECT_EQ(reported.find("s3cret"), std::string::npos) << reported;
  }
}

struct FailureCase {
  int status;
  const char* body;
  bool endpointFailure;
};

TEST(EndpointFailure, TellsBrokenEndpointsFromPanelAnswers) {
  const std::vector<FailureCase> cases = {
      {200, "<!DOCTYPE html><html><body>hi</body></html>", true},
      {200, "  <HTML>", true},
      {200, "plain words", true},
      {200, "42", false},
      {200, R"({"status":"success"})", false},
      {301, "", true},
      {302, R"({"a":1})", true},
      {405, R"({"message":"x"})", true},
      {500, R"({"message":"x"})", true},
      {502, "", true},
      {503, "", true},
      {504, "", true},
      {403, R"({"cloudflare_error":true,"error_code":1034})", true},
      {403, R"({"type":"https://developers.cloudflare.com/support/troubleshooting/error-1034/","error_code":"1034"})", true},
      {403, R"({"cloudflare_error":true,"error_code":1020})", false},
      {403, R"({"message":"Unauthenticated"})", false},
      {403, "<html>", true},
      {401, "<html>", false},
      {429, "<html>", false},
      {404, "Not Found", true},
      {404, R"({"message":"Not Found"})", false},
      {400, R"({"message":"x"})", false},
      {422, "text", false},
  };
  for (const FailureCase& c : cases)
    EXPECT_EQ(isEndpointFailure(c.status, decodeBody(c.body, c.status)), c.endpointFailure) << c.status << " " << c.body;
}

TEST(ErrorMessage, PrefersTheMessageThenErrorThenTextData) {
  EXPECT_EQ(errorMessageOf(400, json(R"({"message":"m","error":"e"})")), "m");
  EXPECT_EQ(errorMessageOf(400, json(R"({"error":"e","data":"d"})")), "e");
  EXPECT_EQ(errorMessageOf(400, json(R"({"error":{"a":1}})")), R"({"a":1})");
  EXPECT_EQ(errorMessageOf(400, json(R"({"error":3,"data":"d"})")), "d");
  EXPECT_EQ(errorMessageOf(500, json(R"({"x":1})")), "请求失败 (状态码: 500)");
  EXPECT_EQ(errorMessageOf(502, Json("Bad Gateway")), "Bad Gateway");
  EXPECT_EQ(errorMessageOf(502, Json("")), "请求失败 (状态码: 502)");
}

TEST(ValidationErrors, CollectListsAndTextsAndSkipTheRest) {
  const auto errors = validationErrorsOf(json(R"({"errors":{"email":["bad","worse"],"code":"short","n":3}})"));
  ASSERT_TRUE(errors);
  EXPECT_EQ(*errors, (FieldErrors{{"email", {"bad", "worse"}}, {"code", {"short"}}}));
  EXPECT_EQ(validationErrorsOf(json(R"({"errors":{"n":3}})")), std::nullopt);
  EXPECT_EQ(validationErrorsOf(json(R"({"errors":[]})")), std::nullopt);
}

TEST(LoginMissing, IsReadFromTheLowerCasedMessage) {
  for (const char* m : {"未登录或登陆已过期", "Unauthenticated.", "TOKEN EXPIRED soon", "您的登录已过期"})
    EXPECT_TRUE(saysLoginMissing(m)) << m;
  EXPECT_FALSE(saysLoginMissing("Forbidden"));
}

struct RejectionCase {
  const char* name;
  const char* method;
  const char* path;
  int status;
  const char* body;
  const char* reason;  // "" for none
};

TEST(BusinessRejection, ClassifiesExpectedRefusalsOnly) {
  const std::vector<RejectionCase> cases = {
      {"login refusal in Chinese", "post", "/api/v1/passport/auth/login", 400,
       R"({"status":"fail","message":"邮箱或密码错误"})", "business_rule"},
      {"login refusal in English, padded", "POST", "/api/v1/passport/auth/login?x=1", 400,
       R"({"message":" Incorrect email or password "})", "business_rule"},
      {"unknown message on a known route", "POST", "/api/v1/passport/auth/login", 400, R"({"message":"Nope"})", ""},
      {"known message on an unknown route", "POST", "/api/v1/other", 400,
       R"({"message":"Incorrect email or password"})", ""},
      {"a trace key", "POST", "/api/v1/passport/auth/login", 400,
       R"({"message":"Incorrect email or password","trace":[]})", ""},
      {"a 5xx code", "POST", "/api/v1/passport/auth/login", 400,
       R"({"message":"Incorrect email or password","code":"500001"})", ""},
      {"data present", "POST", "/api/v1/passport/auth/login", 400,
       R"({"message":"Incorrect email or password","data":1})", ""},
      {"status success", "POST", "/api/v1/passport/auth/login", 400,
       R"({"status":"success","message":"Incorrect email or password"})", ""},
      {"success true", "POST", "/api/v1/passport/auth/login", 400,
       R"({"success":true,"message":"Incorrect email or password"})", ""},
      {"blank message", "POST", "/api/v1/passport/auth/login", 400, R"({"message":"  "})", ""},
      {"rate limit, six digits", "POST", "/api/v1/passport/auth/login", 429,
       R"({"message":"There are too many password errors, please try again after 123456 minutes."})", "rate_limit"},
      {"rate limit, seven digits", "POST", "/api/v1/passport/auth/login", 429,
       R"({"message":"There are too many password errors, please try again after 1234567 minutes."})", ""},
      {"rate limit, no digits", "POST", "/api/v1/passport/auth/login", 429,
       R"({"message":"There are too many password errors, please try again after  minutes."})", ""},
      {"validation", "POST", "/api/v1/passport/auth/register", 422,
       R"({"message":"The given data was invalid.","errors":{"email":["The email must be a valid email address."]}})",
       "validation"},
      {"validation with an empty message list", "POST", "/api/v1/passport/auth/register", 422,
       R"({"message":"The given data was invalid.","errors":{"email":[]}})", ""},
      {"authentication on a user route", "GET", "/api/v1/user/info", 403, R"({"message":"Unauthenticated."})",
       "authentication"},
      {"authentication outside the user routes", "GET", "/api/v1/guest/comm/config", 401,
       R"({"message":"Unauthenticated."})", ""},
      {"coupon limit placeholder", "POST", "/api/v1/user/coupon/check", 400,
       R"({"message":"The coupon can only be used 3 per person"})", "business_rule"},
      {"not a map", "POST", "/api/v1/passport/auth/login", 400, R"("Incorrect email or password")", ""},
  };
  for (const RejectionCase& c : cases) {
    const auto reason = classifyBusinessRejection(json(c.body), c.method, c.path, c.status);
    EXPECT_EQ(reason.value_or(""), c.reason) << c.name;
  }
}

}  // namespace
}  // namespace korvel::panelkit
