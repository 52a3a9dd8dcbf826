// Fault scripts as the program reads them from a file, and the faults that cannot be made.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <stdexcept>
#include <string>

#include "outside/panel/faults.h"

namespace korvel::outside::panel {
namespace {

using namespace std::chrono_literals;

TEST(PanelFaultScriptTest, ReadsEveryFaultInItsRoutesOrder) {
  const auto script = parseFaultScript(R"({
    "POST /api/v1/passport/auth/login": [
      {"fault": "html"},
      {"fault": "redirect", "status": 302, "location": "https://elsewhere.example/"},
      {"fault": "status", "status": 502},
      {"fault": "cdn-block"},
      {"fault": "unauthenticated", "status": 401},
      {"fault": "rejected", "message": "Incorrect email or password"},
      {"fault": "invalid", "errors": {"email": ["The email must be a valid email address."]}},
      {"fault": "rate-limited", "minutes": 3},
      {"fault": "rate-limited", "minutes": 2, "message": "wait :minute"},
      {"fault": "text"},
      {"fault": "text", "body": "fine"},
      {"fault": "not-found"},
      {"fault": "not-found", "json": true},
      {"fault": "json", "status": 200, "body": {"data": [1, 2], "current_page": 1, "per_page": 2}},
      {"fault": "json", "status": 200, "raw": "{\"data\":"},
      {"fault": "delay", "ms": 1500},
      {"fault": "never"},
      {"fault": "drop"},
      {"fault": "cut"}
    ],
    "GET /api/v1/user/info": [{"fault": "status", "status": 405}]
  })");
  ASSERT_EQ(script.size(), 2U);
  const std::vector<Fault>& login = script.at("POST /api/v1/passport/auth/login");
  using K = Fault::Kind;
  const K kinds[] = {K::htmlPage, K::redirect,  K::status,    K::cdnBlock, K::unauthenticated, K::rejected,
                     K::invalid,  K::rateLimited, K::rateLimited, K::plainText, K::plainText,  K::notFound,
                     K::notFound, K::json,      K::json,      K::delay,    K::never,           K::dropped,
                     K::cut};
  ASSERT_EQ(login.size(), std::size(kinds));
  for (std::size_t i = 0; i < login.size(); ++i) EXPECT_EQ(login[i].kind, kinds[i]) << "entry " << i + 1;
  EXPECT_EQ(login[1].status, 302);
  EXPECT_EQ(login[1].text, "https://elsewhere.example/");
  EXPECT_EQ(login[2].status, 502);
  EXPECT_EQ(login[4].status, 401);
  EXPECT_EQ(login[5].text, "Incorrect email or password");
  EXPECT_EQ(login[6].errors.value("email").toArray().size(), 1);
  EXPECT_EQ(login[7].minutes, 3);
  EXPECT_EQ(login[8].text, "wait :minute");
  EXPECT_EQ(login[9].text, "OK");
  EXPECT_EQ(login[10].text, "fine");
  EXPECT_FALSE(login[11].asJson);
  EXPECT_TRUE(login[12].asJson);
  EXPECT_EQ(login[13].text, R"({"current_page":1,"data":[1,2],"per_page":2})");
  EXPECT_EQ(login[14].text, "{\"data\":");
  EXPECT_EQ(login[15].delay, 1500ms);
  EXPECT_EQ(script.at("GET /api/v1/user/info").at(0).status, 405);
}

TEST(PanelFaultScriptTest, NamesTheRouteAndEntryOfAMistake) {
  struct Case {
    const char* script;
    const char* message;
  };
  const Case cases[] = {
      {"{", "fault script: not JSON"},
      {"[]", "fault script: an object from route to a list of faults"},
      {R"({"login": []})", "fault script: \"login\": a route is a method and a path"},
      {R"({"get /api/v1/user/info": []})", "a route is a method and a path"},
      {R"({"GET api/v1/user/info": []})", "a route is a method and a path"},
      {R"({"GET /x": {"fault": "html"}})", "fault script: \"GET /x\": a list of faults"},
      {R"({"GET /x": ["html"]})", "fault script: \"GET /x\", entry 1: an object such as"},
      {R"({"GET /x": [{"fault": "html"}, {"fault": "bogus"}]})", "\"GET /x\", entry 2: unknown fault \"bogus\""},
      {R"({"GET /x": [{"status": 502}]})", "entry 1: \"fault\" must be text"},
      {R"({"GET /x": [{"fault": "status"}]})", "entry 1: \"status\" must be a whole number"},
      {R"({"GET /x": [{"fault": "status", "status": "502"}]})", "\"status\" must be a whole number"},
      {R"({"GET /x": [{"fault": "status", "status": 502.5}]})", "\"status\" must be a whole number"},
      {R"({"GET /x": [{"fault": "status", "status": 404}]})", "a server status is 405 or 5xx"},
      {R"({"GET /x": [{"fault": "redirect", "status": 200, "location": "/"}]})", "a redirect has a 3xx status"},
      {R"({"GET /x": [{"fault": "redirect", "status": 302}]})", "\"location\" must be text"},
      {R"({"GET /x": [{"fault": "redirect", "status": 302, "location": "/a\r\nSet-Cookie: x=1"}]})",
       "a redirect's location is one line"},
      {R"({"GET /x": [{"fault": "unauthenticated", "status": 400}]})", "an unauthenticated answer is 401 or 403"},
      {R"({"GET /x": [{"fault": "invalid", "errors": {}}]})", "a validation answer names at least one field"},
      {R"({"GET /x": [{"fault": "invalid"}]})", "\"errors\" must be an object"},
      {R"({"GET /x": [{"fault": "rate-limited", "minutes": -1}]})", "the minutes of a rate limit are not negative"},
      {R"({"GET /x": [{"fault": "json", "status": 200}]})", "a json fault has a \"body\" or a \"raw\" text"},
      {R"({"GET /x": [{"fault": "json", "status": 700, "body": 1}]})", "a status is 100 to 599"},
      {R"({"GET /x": [{"fault": "delay", "ms": -5}]})", "a delay is not negative"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    try {
      parseFaultScript(c.script);
      ADD_FAILURE() << "read without a complaint";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace korvel::outside::panel
