// Invitations against the stand-in panel: the invite and commission reads with their reading
// rules, and the code generation: one save per session while its outcome is unknown, the
// read-back that confirms it, and the session checks between the two requests.

#include <gtest/gtest.h>

#include <QJsonObject>

#include "panelkit/src/adapters/xboard/xboard_invite_adapter.h"
#include "panelkit/tests/panel_test_support.h"

namespace korvel::panelkit {
namespace {

using namespace std::chrono_literals;
using outside::panel::Fault;

constexpr const char* kFetchRoute = "GET /api/v1/user/invite/fetch";
constexpr const char* kSaveRoute = "GET /api/v1/user/invite/save";
constexpr const char* kDetailsRoute = "GET /api/v1/user/invite/details";
constexpr const char* kInviter = "ada@example.org";

class InviteTest : public testing::StandInPanelTest {
 protected:
  void SetUp() override {
    StandInPanelTest::SetUp();
    signIn(kInviter);
  }
  outside::panel::Purse& purse() { return server->money().purse(kInviter); }
  XBoardInviteAdapter& invites() { return *sdk->inviteAdapter(); }
  std::string generate() {
    return testing::outcomeOf<std::string>(invites().generateInviteCode(), [](const std::string& c) { return c; });
  }
  // The code, or the failure's message.
  QCoro::Task<std::string> generatedOrMessage() {
    try {
      co_return co_await invites().generateInviteCode();
    } catch (const XBoardException& e) {
      co_return e.message();
    }
  }
  void addBookings(int count) {
    for (int i = 1; i <= count; ++i) {
      purse().commissions.push_back(QJsonObject{{"id", i},
                                                {"order_amount", 1990},
                                                {"trade_no", QStringLiteral("T%1").arg(i)},
                                                {"get_amount", 199},
                                                {"created_at", 1767225600 + i}});
    }
  }
};

TEST_F(InviteTest, InviteInfoHoldsTheCodesAndTheStatistics) {
  purse().codes.push_back({.code = "USED01", .used = true, .pv = 7, .createdAt = 1767225600});
  purse().codes.push_back({.code = "FREE01", .used = false, .pv = 2, .createdAt = 1767225601});
  purse().registeredInvitees = 4;
  addBookings(2);
  const InviteInfoModel info = korvel::testing::runUntilComplete(invites().getInviteInfo());
  ASSERT_EQ(info.codes.size(), 2U);
  EXPECT_EQ(info.codes[0].code, "USED01");
  EXPECT_TRUE(info.codes[0].status);
  EXPECT_EQ(info.codes[1].pv, 2);
  EXPECT_EQ(secondsOf(info.codes[1].createdAt), 1767225601);
  EXPECT_EQ(info.registeredCount(), 4);
  EXPECT_EQ(info.totalCommission(), 398);
  EXPECT_EQ(info.pendingCommission(), 0);
  EXPECT_EQ(info.commissionRate(), 10);

  const std::string code = R"({"user_id":1,"code":"A","pv":0,"status":false,"created_at":1,"updated_at":1})";
  const struct {
    std::string data;
    std::string expected;
  } cases[] = {
      {R"({"codes":[],"stat":[3]})", "ok 0 3 0 0 0"},
      {R"({"codes":[],"stat":[]})", "ok 0 0 0 0 0"},
      {R"({"codes":[)" + code + R"(],"stat":[1.9,2,3,4,5]})", "ok 1 1 2 3 4"},
      {R"({"codes":[{"user_id":1,"code":"A","pv":0,"status":0,"created_at":1,"updated_at":1}],"stat":[]})",
       "api(-): Fetch invite codes failed: codes[0].status: type 'int' is not a subtype of type 'bool'"},
      {R"({"codes":[{"user_id":1,"code":"A","pv":0,"status":false,"created_at":1}],"stat":[]})",
       "api(-): Fetch invite codes failed: codes[0].updated_at: missing required key \"updated_at\""},
      {R"({"codes":[]})", "api(-): Fetch invite codes failed: stat: missing required key \"stat\""},
      {R"([])", "api(-): Fetch invite codes failed: ..."},
      {R"(null)", "api(-): Invite info response missing data field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const std::string body = R"({"status":"success","data":)" + c.data + "}";
    answerOnce(kFetchRoute, body.c_str());
    const std::string outcome =
        testing::outcomeOf<InviteInfoModel>(invites().getInviteInfo(), [](const InviteInfoModel& i) {
          return std::to_string(i.codes.size()) + " " + std::to_string(i.registeredCount()) + " " +
                 std::to_string(i.totalCommission()) + " " + std::to_string(i.pendingCommission()) + " " +
                 std::to_string(i.commissionRate());
        });
    if (c.expected.ends_with("...")) {
      EXPECT_TRUE(outcome.starts_with(c.expected.substr(0, c.expected.size() - 3))) << outcome;
    } else {
      EXPECT_EQ(outcome, c.expected);
    }
  }
}

TEST_F(InviteTest, OnlyTheFirstFiftyBookingsAreRead) {
  addBookings(60);
  const List<CommissionDetailModel> details = korvel::testing::runUntilComplete(invites().getCommissionDetails(1));
  ASSERT_EQ(details.size(), 50U);
  EXPECT_EQ(details[0].tradeNo, "T60");
  EXPECT_EQ(details[0].getAmount, 199);
  EXPECT_EQ(server->requests().back().target, "/api/v1/user/invite/details?current=1&page_size=50");
  EXPECT_EQ(sentTo(kDetailsRoute), 1U);

  const std::string booking = R"({"id":1,"order_amount":100,"trade_no":"X","get_amount":10,"created_at":5})";
  const struct {
    std::string body;
    std::string expected;
  } cases[] = {
      {R"({"status":"success","data":[)" + booking + "]}", "ok 1"},
      {R"({"data":[)" + booking + R"(],"total":1})", "ok 1"},
      {R"({"status":"success","data":{"data":null}})", "ok 0"},
      {R"({"status":"success","data":{}})", "ok 0"},
      {R"({"status":"success","data":"none"})", "ok 0"},
      {R"({"status":"fail","data":[)" + booking + "]}", "ok 1"},
      {R"({"status":"success","message":5,"data":[]})", "api(-): Fetch commission details failed: message: ..."},
      {R"({"status":"success","data":[1]})", "api(-): Fetch commission details failed: ..."},
      {R"({"status":"success","data":{"data":"x"}})", "api(-): Fetch commission details failed: ..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    answerOnce(kDetailsRoute, c.body.c_str());
    const std::string outcome = testing::outcomeOf<List<CommissionDetailModel>>(
        invites().getCommissionDetails(1),
        [](const List<CommissionDetailModel>& list) { return std::to_string(list.size()); });
    if (c.expected.ends_with("...")) {
      EXPECT_TRUE(outcome.starts_with(c.expected.substr(0, c.expected.size() - 3))) << outcome;
    } else {
      EXPECT_EQ(outcome, c.expected);
    }
  }
}

TEST_F(InviteTest, OverlappingGenerationsMakeOneSaveAndGetOneCode) {
  server->addFaults(kSaveRoute, {Fault::delayed(100ms)});
  auto both = [this]() -> QCoro::Task<std::pair<std::string, std::string>> {
    QCoro::Task<std::string> first = invites().generateInviteCode();
    QCoro::Task<std::string> second = invites().generateInviteCode();
    const std::string a = co_await std::move(first);
    const std::string b = co_await std::move(second);
    co_return std::pair{a, b};
  };
  const auto [a, b] = korvel::testing::runUntilComplete(both());
  EXPECT_EQ(a, "KV000001");
  EXPECT_EQ(b, a);
  EXPECT_EQ(sentTo(kSaveRoute), 1U);
  EXPECT_EQ(sentTo(kFetchRoute), 1U);
  // Confirmed: the next call saves again, and the saved code is in the next fetch.
  EXPECT_EQ(generate(), "ok KV000001");  // the first usable code is still the first one
  EXPECT_EQ(sentTo(kSaveRoute), 2U);
  EXPECT_EQ(korvel::testing::runUntilComplete(invites().getInviteInfo()).codes.size(), 2U);
}

TEST_F(InviteTest, ASaveThatMayHaveTakenEffectIsNeverSentAgainInTheSession) {
  // Sent, then no answer: the panel may have made the code.
  server->addFaults(kSaveRoute, {Fault::never()});
  const std::string timedOut = generate();
  EXPECT_TRUE(timedOut.starts_with("network(")) << timedOut;
  EXPECT_EQ(sentTo(kSaveRoute), 1U);
  purse().codes.push_back({.code = "LATE01", .used = false, .pv = 0, .createdAt = 1767225600});
  EXPECT_EQ(generate(), "ok LATE01");
  EXPECT_EQ(sentTo(kSaveRoute), 1U);
  EXPECT_EQ(sentTo(kFetchRoute), 1U);

  // "data" false neither refuses nor confirms: the flag stays.
  server->addFaults(kSaveRoute, {Fault::json(200, R"({"status":"success","data":false})")});
  EXPECT_EQ(generate(), "endpoint(200): 操作结果尚未确认，请先核对结果");
  EXPECT_EQ(generate(), "ok LATE01");
  EXPECT_EQ(sentTo(kSaveRoute), 2U);

  // A refusal made nothing: the next call saves again.
  server->addFaults(kSaveRoute, {Fault::invalid(QJsonObject{{"code", QJsonArray{"Too many codes"}}})});
  EXPECT_EQ(generate(), "api(422): Too many codes");
  EXPECT_EQ(generate(), "ok LATE01");
  EXPECT_EQ(sentTo(kSaveRoute), 4U);
}

TEST_F(InviteTest, TheReadBackDecidesWhatTheCallerHears) {
  const struct {
    Fault fault;
    const char* expected;
  } cases[] = {
      {Fault::rateLimited(1), "api(429): "},
      {Fault::rejected("nope"), "endpoint(200): 邀请码已提交，查询结果尚未确认"},
      {Fault::json(200, R"({"status":"success","data":{"codes":[],"stat":[]}})"),
       "endpoint(200): 邀请码已提交，但尚未查询到有效结果"},
      {Fault::json(200, R"({"status":"success","data":{"codes":[{"user_id":1,"code":" ","pv":0,"status":false,)"
                        R"("created_at":1,"updated_at":1},{"user_id":1,"code":"B","pv":0,"status":true,)"
                        R"("created_at":1,"updated_at":1}],"stat":[]}})"),
       "endpoint(200): 邀请码已提交，但尚未查询到有效结果"},
      {Fault::json(200, R"({"status":"success","data":[]})"), "endpoint(200): 邀请码已提交，查询结果尚未确认"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    purse().codes.clear();
    server->addFaults(kFetchRoute, {c.fault});
    const std::size_t saves = sentTo(kSaveRoute);
    const std::string outcome = generate();
    EXPECT_TRUE(outcome.starts_with(c.expected)) << outcome;
    // The flag stays set: the next call only reads back, and finds the code the save made.
    EXPECT_EQ(generate().substr(0, 3), "ok ");
    EXPECT_EQ(sentTo(kSaveRoute), saves + 1);
  }
  // A lost login passes as it came.
  server->addFaults(kFetchRoute, {Fault::unauthenticated(401)});
  EXPECT_EQ(generate(), "auth(401): Unauthenticated");
}

TEST_F(InviteTest, ALogoutBetweenSaveAndReadBackFailsAndTheNextSessionStartsClear) {
  server->addFaults(kSaveRoute, {Fault::delayed(200ms)});
  korvel::testing::TaskProbe<std::string> call(generatedOrMessage());
  ASSERT_TRUE(korvel::testing::processEventsUntil([this] { return sentTo(kSaveRoute) == 1; }, 5s));
  ASSERT_TRUE(korvel::testing::runUntilComplete(sdk->clearSessionIfRevision(sdk->sessionRevision().revision)));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return call.done(); }, 5s));
  EXPECT_EQ(call.get(), "Invitation request cancelled after session change");
  EXPECT_EQ(sentTo(kFetchRoute), 0U);

  const std::string token = server->accounts().openSession(kInviter).toStdString();
  ASSERT_TRUE(korvel::testing::runUntilComplete(sdk->saveTokenIfRevision(token, sdk->sessionRevision().revision)));
  // A new session: its own save.
  EXPECT_EQ(generate(), "ok KV000001");
  EXPECT_EQ(sentTo(kSaveRoute), 2U);
}

}  // namespace
}  // namespace korvel::panelkit
