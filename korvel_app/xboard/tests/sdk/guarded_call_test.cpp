#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "korvel_app/xboard/sdk/guarded_call.h"
#include "korvel_app/xboard/tests/services/recording_transport.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard {
namespace {

using korvel::testing::runUntilComplete;
using panelkit::NetworkErrorKind;

XbResult<int> call(const std::string& operation, std::function<void()> fail) {
  return runUntilComplete(guardedCall<int>(operation, [fail]() -> QCoro::Task<int> {
    if (fail) fail();
    co_return 7;
  }));
}

using GuardedCallTest = testing::ReportingTest;

TEST_F(GuardedCallTest, MapsWhatTheBodyThrowsInTheTablesOrder) {
  start();
  EXPECT_EQ(call("getPlans", {}).value(), 7);

  struct Case {
    const char* name;
    std::function<void()> fail;
    XbErrorKind kind;
    std::string message;
  };
  const Case cases[] = {
      {"auth", [] { throw panelkit::AuthException("Unauthenticated.", 401); }, XbErrorKind::unauthorized,
       "Unauthenticated."},
      {"endpoint", [] { throw panelkit::EndpointException("bad gateway", 502); }, XbErrorKind::server, "bad gateway"},
      {"not dispatched", [] { throw panelkit::RequestNotDispatchedException("stale"); }, XbErrorKind::network, "stale"},
      {"network", [] { throw panelkit::NetworkException("reset", 503); }, XbErrorKind::network, "reset"},
      {"api", [] { throw panelkit::ApiException("sold out", 400); }, XbErrorKind::business, "sold out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const XbResult<int> result = call("getPlans", c.fail);
    ASSERT_FALSE(result.isSuccess());
    EXPECT_EQ(result.error().kind(), c.kind);
    EXPECT_EQ(result.error().message(), c.message);
  }
  EXPECT_EQ(static_cast<const XbNetwork&>(call("x", cases[2].fail).error()).networkKind(), NetworkErrorKind::cancelled);
  EXPECT_EQ(static_cast<const XbNetwork&>(call("x", cases[3].fail).error()).networkKind(), NetworkErrorKind::unknown);
  EXPECT_EQ(static_cast<const XbBusiness&>(call("x", cases[4].fail).error()).businessKind(),
            panelkit::BusinessErrorKind::generic);
  // None of these is a crash report.
  EXPECT_TRUE(events->empty());
}

TEST_F(GuardedCallTest, AnEndpointFailureWithoutStatusIsServerZero) {
  const auto result = call("getUserInfo", [] { throw panelkit::EndpointException("no status"); });
  EXPECT_EQ(static_cast<const XbServer&>(result.error()).statusCode(), 0);
}

TEST_F(GuardedCallTest, AnUnconfirmedWriteIsServer200WithItsText) {
  const auto result = call("transferCommission", [] { throw panelkit::EndpointException("操作结果尚未确认，请先核对结果", 200); });
  ASSERT_EQ(result.error().kind(), XbErrorKind::server);
  EXPECT_EQ(static_cast<const XbServer&>(result.error()).statusCode(), 200);
  EXPECT_EQ(result.error().message(), "操作结果尚未确认，请先核对结果");
  try {
    throwOrderUnconfirmed();
    FAIL();
  } catch (const panelkit::EndpointException& e) {
    EXPECT_EQ(e.message(), "订单字段或状态无法确认");
    EXPECT_EQ(e.statusCode(), 200);
  }
}

TEST_F(GuardedCallTest, ADecodingErrorIsUnexpectedAndReportedOnce) {
  start();
  const auto result = call("getPlans", [] {
    const nlohmann::json parsed = nlohmann::json::parse("{not json");
    (void)parsed;
  });
  ASSERT_EQ(result.error().kind(), XbErrorKind::unexpected);
  EXPECT_EQ(static_cast<const XbUnexpected&>(result.error()).operation(), "getPlans");
  EXPECT_FALSE(result.error().message().empty());
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ(events->at(0).at("tags").at("swallowed.where"), "api:getPlans");
}

TEST_F(GuardedCallTest, AVoidOperationSucceedsWithoutAValue) {
  const auto result = runUntilComplete(guardedCall<void>("logout", []() -> QCoro::Task<void> { co_return; }));
  EXPECT_TRUE(result.isSuccess());
}

// Lives counted: a value that the result holds must be made as often as it is destroyed.
struct Lives {
  int made = 0;
  int destroyed = 0;
};
class Counted {
 public:
  explicit Counted(Lives& lives) : _lives(&lives) { ++lives.made; }
  Counted(const Counted& other) : _lives(other._lives) { ++_lives->made; }
  Counted(Counted&& other) noexcept : _lives(other._lives) { ++_lives->made; }
  Counted& operator=(const Counted&) = delete;
  ~Counted() { ++_lives->destroyed; }

 private:
  Lives* _lives;
};

TEST_F(GuardedCallTest, AValueThatOwnsMemoryIsDestroyedOnce) {
  Lives lives;
  {
    const auto result =
        runUntilComplete(guardedCall<Counted>("getPlans", [&lives]() -> QCoro::Task<Counted> { co_return Counted(lives); }));
    EXPECT_TRUE(result.isSuccess());
  }
  EXPECT_EQ(lives.made, lives.destroyed);
}

}  // namespace
}  // namespace korvel::xboard
