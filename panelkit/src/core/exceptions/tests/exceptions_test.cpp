#include "panelkit/src/core/exceptions/exceptions.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <utility>

namespace korvel::panelkit {
namespace {

// The base is abstract by construction; a kind of failure that adds nothing stands in.
class SomeFailure : public XBoardException {
 public:
  SomeFailure(std::string message, std::optional<int> code) : XBoardException(std::move(message), code) {}
};

TEST(XBoardException, TextShowsTheCodeOnlyWhenThereIsOne) {
  struct Case {
    std::optional<int> code;
    std::string text;
  };
  const Case cases[] = {
      {std::nullopt, "XBoardException: token expired"},
      {401, "XBoardException(401): token expired"},
      {0, "XBoardException(0): token expired"},
  };
  for (const auto& c : cases) {
    const SomeFailure failure("token expired", c.code);
    EXPECT_EQ(std::string(failure.what()), c.text);
    EXPECT_EQ(failure.message(), "token expired");
    EXPECT_EQ(failure.statusCode(), c.code);
  }
}

// Every kind: thrown as itself, caught through the bases callers catch, same text form.
TEST(XBoardException, EveryKindKeepsItsBaseAndTheCommonTextForm) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    bool isNetwork;
  };
  const Case cases[] = {
      {"ParameterException", [] { throw ParameterException("email is empty"); }, false},
      {"ConfigException", [] { throw ConfigException("email is empty", 0); }, false},
      {"ApiException", [] { throw ApiException("email is empty", 422); }, false},
      {"AuthException", [] { throw AuthException("email is empty", 401); }, false},
      {"NetworkException", [] { throw NetworkException("email is empty"); }, true},
      {"EndpointException", [] { throw EndpointException("email is empty", 502); }, true},
      {"RequestNotDispatchedException", [] { throw RequestNotDispatchedException("email is empty"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      c.raise();
      FAIL() << "nothing thrown";
    } catch (const XBoardException& e) {
      const std::string head =
          e.statusCode() ? "XBoardException(" + std::to_string(*e.statusCode()) + ")" : "XBoardException";
      EXPECT_EQ(std::string(e.what()), head + ": email is empty");
      EXPECT_EQ(e.message(), "email is empty");
      EXPECT_EQ(dynamic_cast<const NetworkException*>(&e) != nullptr, c.isNetwork);
    }
  }
}

TEST(XBoardException, CarriesTheFieldErrorsAndTheUnavailableText) {
  const ApiException withErrors("The given data was invalid.", 422, FieldErrors{{"email", {"is taken", "is long"}}});
  ASSERT_TRUE(withErrors.errors().has_value());
  EXPECT_EQ(withErrors.errors()->at("email"), (std::vector<std::string>{"is taken", "is long"}));
  EXPECT_FALSE(ApiException("refused", 400).errors().has_value());

  const EndpointException unavailable = EndpointException::unavailable(502);
  EXPECT_EQ(unavailable.message(), "服务暂时不可用，请稍后重试（HTTP 502）。如问题持续，请向客服反馈此问题。");
  EXPECT_EQ(unavailable.statusCode(), 502);
}

}  // namespace
}  // namespace korvel::panelkit
