#include "platform/base/describe_error.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/base/result.h"
#include "platform/base/soft_assert.h"
#include "platform/testsupport/log_hook_capture.h"

namespace korvel {
namespace {

enum class DiskError { full };
constexpr std::string_view kDiskNames[] = {"full"};
const ErrorDomain& errorDomain(DiskError) {
  static constexpr ErrorDomain kDomain{"disk", kDiskNames};
  return kDomain;
}

struct PlacedFailure : std::runtime_error, DescribedException {
  PlacedFailure() : std::runtime_error("bad value") {}
  std::string description() const override { return "settings.port: bad value"; }
};

struct HttpFailure : std::runtime_error {
  explicit HttpFailure(std::optional<int> status) : std::runtime_error("http"), status(status) {}
  std::optional<int> status;
};

// A JSON parser's text quotes the input it stopped at, which may be part of a secret.
constexpr const char* kParserText = "parse error at 3; last read: '\"password\": \"hunter2'; unexpected end";

TEST(DescribeError, GivesOneShortTextForEveryKindOfFailure) {
  const std::pair<std::exception_ptr, std::string> cases[] = {
      {std::make_exception_ptr(std::runtime_error("disk full")), "disk full"},
      {std::make_exception_ptr(std::runtime_error(kParserText)), "parse error at 3; unexpected end"},
      {std::make_exception_ptr(PlacedFailure()), "settings.port: bad value"},
      {std::make_exception_ptr(Error{.code = DiskError::full, .message = "no space", .context = "/p.json"}),
       "disk.full: no space (/p.json)"},
      {std::make_exception_ptr(42), "unknown error"},
      {nullptr, "unknown error"},
  };
  for (const auto& [error, expected] : cases) EXPECT_EQ(describeError(error), expected);
  EXPECT_EQ(describeError(std::runtime_error(kParserText)), "parse error at 3; unexpected end");
  EXPECT_EQ(describeError(PlacedFailure()), "settings.port: bad value");
}

TEST(DescribeError, AsksTheHttpDescriberFirstAndGoesOnWithoutIt) {
  const auto previous = setHttpErrorDescriber([](const std::exception_ptr& error) -> std::optional<std::string> {
    try {
      std::rethrow_exception(error);
    } catch (const HttpFailure& e) {
      if (!e.status) throw std::logic_error("describer fault");
      return "HttpFailure(badResponse, HTTP " + std::to_string(*e.status) + ")";
    } catch (...) {
      return std::nullopt;
    }
  });
  EXPECT_EQ(describeError(std::make_exception_ptr(HttpFailure(503))), "HttpFailure(badResponse, HTTP 503)");
  EXPECT_EQ(describeError(std::make_exception_ptr(HttpFailure(std::nullopt))), "http") << "a failing describer";
  EXPECT_EQ(describeError(std::make_exception_ptr(std::runtime_error("disk full"))), "disk full");
  setHttpErrorDescriber(previous);
  EXPECT_EQ(describeError(std::make_exception_ptr(HttpFailure(503))), "http");
}

// The platform's own log lines used to carry what() as it was, parser input and all.
TEST(DescribeError, KeepsQuotedInputOutOfUncaughtFailureLines) {
  testing::LogHookCapture log(testing::LogHookCapture::SoftAsserts::logged);
  reportUncaught("paint", std::make_exception_ptr(std::runtime_error(kParserText)));
  reportUncaught("timer", std::make_exception_ptr(42));
  EXPECT_EQ(log.count("paint threw: parse error at 3; unexpected end"), 1u);
  EXPECT_EQ(log.count("timer threw: unknown error"), 1u);
  EXPECT_EQ(log.count("hunter2"), 0u);
}

}  // namespace
}  // namespace korvel
