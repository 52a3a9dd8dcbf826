// Mutated panel answers through what the HTTP service reads them with: each ends in a map, a
// classification or nothing, never in an exception, a crash or a hang.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "panelkit/src/core/http/business_rejection.h"
#include "panelkit/src/core/http/envelope.h"
#include "platform/testsupport/fuzz.h"

namespace korvel::panelkit {
namespace {

using korvel::testing::FuzzInput;
using korvel::testing::FuzzMutator;

constexpr std::uint32_t kSeed = 119;
constexpr std::size_t kMutations = 400;
constexpr std::size_t kMaxBytes = 64 * 1024;

// Answers of each shape the panel and the things in front of it send.
std::vector<std::string> panelAnswers() {
  return {
      R"({"status":"success","message":"操作成功","data":{"email":"a@b.c","transfer_enable":107374182400,"expired_at":1767225600,"balance":0,"plan_id":1},"total":1})",
      R"({"status":"fail","message":"邮箱或密码错误","data":null,"error":null})",
      R"({"success":true,"message":"","data":[{"id":1,"name":"Basic","month_price":1990,"renew":"1"}]})",
      R"({"data":[{"trade_no":"2026122900001","status":0,"total_amount":1990}],"total":25,"current_page":2,"per_page":10,"last_page":3})",
      R"({"message":"The given data was invalid.","errors":{"email":["The email must be a valid email address."],"password":["The password must be at least 8 characters."]}})",
      R"({"message":"There are too many password errors, please try again after 30 minutes."})",
      R"({"cloudflare_error":true,"error_code":1034,"type":"https://developers.cloudflare.com/support/troubleshooting/error-1034/","title":"Edge IP Restricted"})",
      R"({"message":"Server Error","exception":"ErrorException","file":"/var/www/app.php","line":12,"trace":[{"file":"x"}]})",
      "<!DOCTYPE html><html><head><title>502 Bad Gateway</title></head><body>nginx</body></html>",
      R"([1,"two",{"three":[3.0e10,null,true]}])",
  };
}

TEST(PanelAnswerFuzz, MutatedAnswersAreReadWithoutAnException) {
  const FuzzMutator mutator(panelAnswers(), kSeed, kMaxBytes);
  korvel::testing::forEachFuzzInput(mutator, kMutations, "panel answers", [](const FuzzInput& input) {
    return korvel::testing::untypedFailureOf<>([&] {
      for (const int status : {200, 400, 403, 422, 429, 502}) {
        const Json body = decodeBody(input.bytes, status, [](int, std::size_t, std::string_view) {});
        (void)isEndpointFailure(status, body);
        const Json map = normaliseEnvelope(body);
        (void)ApiResponse<Json>::fromMap(map, [](const Json& data) { return data; });
        (void)errorMessageOf(status, body);
        (void)validationErrorsOf(body);
        for (const char* path : {"/api/v1/passport/auth/login", "/api/v1/user/coupon/check", "/api/v1/user/info"})
          (void)classifyBusinessRejection(body, "POST", path, status);
      }
    });
  });
}

}  // namespace
}  // namespace korvel::panelkit
