#include "korvel_app/xboard/pages/commission_write_guard.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "korvel_app/xboard/pages/commission_pending_review.h"
#include "korvel_app/xboard/tests/pages/commission_fixture.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::xboard::commissiontest {
namespace {

using korvel::testing::runUntilComplete;

void drain() {
  for (int i = 0; i < 3; ++i) {
    async::drainMicrotasks();
    QCoreApplication::processEvents();
  }
}

TEST(CommissionWriteSlot, WhoMayTakeTheSlot) {
  struct Case {
    const char* what;
    bool held;
    bool pending;
    bool write;
    bool review;
  };
  const Case cases[] = {
      {"free", false, false, true, true},
      {"held by a write", true, false, false, false},
      {"pending: only the review", false, true, false, true},
      {"pending and held by the review", true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool reconciliation : {false, true}) {
      CommissionSession session(1);
      if (c.pending) session.markUnconfirmed("划转", 4000);
      if (c.held) {
        ASSERT_TRUE(session.tryBeginWrite(true));
      }
      EXPECT_EQ(session.tryBeginWrite(reconciliation), reconciliation ? c.review : c.write);
    }
  }
}

TEST(CommissionWriteSlot, NothingClearsThePendingStateAndTheSlotHasNoQueue) {
  CommissionSession session(1);
  ASSERT_TRUE(session.tryBeginWrite());
  EXPECT_FALSE(session.tryBeginWrite()) << "refused, not queued";
  session.markUnconfirmed("提现申请", 20000);
  session.endWrite();
  EXPECT_FALSE(session.writeInFlight()) << "the refused caller did not take it on the way";
  session.endWrite();  // a second end changes nothing
  EXPECT_EQ(session.pendingLabel(), std::optional<std::string>("提现申请"));
  EXPECT_EQ(session.pendingCents(), 20000);
  EXPECT_FALSE(session.tryBeginWrite());
  ASSERT_TRUE(session.tryBeginWrite(true));
  session.endWrite();
  EXPECT_EQ(session.pendingLabel(), std::optional<std::string>("提现申请")) << "a review never clears it";
}

// The hold frees the slot on every way out: released, dropped, or lost with an exception.
TEST(CommissionWriteSlot, AHoldFreesTheSlotExactlyOnceAlsoAfterAnException) {
  auto session = std::make_shared<CommissionSession>(1);
  {
    CommissionWriteHold hold = CommissionWriteHold::take(session);
    ASSERT_TRUE(hold);
    EXPECT_FALSE(CommissionWriteHold::take(session)) << "a second hold is refused";
    CommissionWriteHold moved = std::move(hold);
    EXPECT_FALSE(hold);
    EXPECT_TRUE(session->writeInFlight());
  }
  EXPECT_FALSE(session->writeInFlight());

  const auto failing = [](std::shared_ptr<CommissionSession> s) -> QCoro::Task<void> {
    CommissionWriteHold hold = CommissionWriteHold::take(s);
    if (!hold) co_return;
    auto reads = waitForCommissionReads(s);
    co_await std::move(reads);
    throw std::runtime_error("the write failed");
  };
  EXPECT_THROW(runUntilComplete(failing(session)), std::runtime_error);
  EXPECT_FALSE(session->writeInFlight());
  EXPECT_TRUE(session->tryBeginWrite());
}

// Reads wait for a write in flight; a write waits for the reads already running.
TEST(CommissionWriteSlot, ReadsWaitForAWriteAndAWriteForRunningReads) {
  auto session = std::make_shared<CommissionSession>(1);
  async::Completer<int> readBody;
  bool readDone = false;
  auto reading = [](std::shared_ptr<CommissionSession> s, async::Completer<int> body, bool* done) -> QCoro::Task<void> {
    auto read = s->read<int>([body] { return body.future(); });
    co_await std::move(read);
    *done = true;
  };
  async::detach(reading(session, readBody, &readDone));
  drain();
  EXPECT_EQ(session->readers(), 1);

  ASSERT_TRUE(session->tryBeginWrite());
  bool readsOver = false;
  auto waiting = [](std::shared_ptr<CommissionSession> s, bool* over) -> QCoro::Task<void> {
    auto reads = waitForCommissionReads(s);
    co_await std::move(reads);
    *over = true;
  };
  async::detach(waiting(session, &readsOver));
  drain();
  EXPECT_FALSE(readsOver) << "the write waits for the running read";

  // A read that comes while the write holds the slot waits for it.
  async::Completer<int> lateBody;
  bool lateDone = false;
  bool lateStarted = false;
  auto late = [](std::shared_ptr<CommissionSession> s, async::Completer<int> body, bool* started,
                 bool* done) -> QCoro::Task<void> {
    auto read = s->read<int>([body, started] {
      *started = true;
      return body.future();
    });
    co_await std::move(read);
    *done = true;
  };
  async::detach(late(session, lateBody, &lateStarted, &lateDone));
  readBody.complete(1);
  drain();
  EXPECT_TRUE(readDone);
  EXPECT_TRUE(readsOver);
  EXPECT_FALSE(lateStarted) << "no read while the write holds the slot";
  session->endWrite();
  drain();
  EXPECT_TRUE(lateStarted);
  lateBody.complete(2);
  drain();
  EXPECT_TRUE(lateDone);
}

TEST(CommissionPendingReview, TheBodyNamesTheOperationAndItsAmount) {
  EXPECT_EQ(CommissionPendingReview::bodyText(std::string("提现申请"), 20000, std::nullopt),
            q("提现申请结果尚未确认，金额 ¥200.00。请核对余额与流水，并联系在线客服核实原交易。"
              "余额或流水变化不能证明该笔已到账，请勿重复提交。"));
  EXPECT_TRUE(CommissionPendingReview::bodyText(std::string("划转"), std::nullopt, q("结果"))
                  .startsWith(q("划转结果尚未确认，金额 ¥0.00。")));
  EXPECT_TRUE(CommissionPendingReview::bodyText(std::string("划转"), 4000, q("结果")).endsWith(q("请勿重复提交。\n结果")));
  struct Case {
    std::optional<double> balance;
    std::optional<std::size_t> records;
    const char* shown;
  };
  const Case cases[] = {
      {12.5, 3, "佣金余额：¥12.50；近期返佣流水：3 条。"},
      {0, 0, "佣金余额：¥0.00；近期返佣流水：未取得可核实的流水。"},
      {std::nullopt, std::nullopt, "佣金余额：无法核实；近期返佣流水：未取得可核实的流水。"},
  };
  for (const Case& c : cases) EXPECT_EQ(CommissionPendingReview::resultText(c.balance, c.records), q(c.shown));
}

struct ReviewFixture : CommissionFixture {
  CommissionPendingReview* review = nullptr;
  void openReview() {
    session()->markUnconfirmed("划转", 4000);
    review = open<CommissionPendingReview>(
        [this] { return new CommissionPendingReview(container, service, session()); });
    ASSERT_NE(review, nullptr);
  }
};

TEST_F(ReviewFixture, TheCheckReadsTheBalanceAndTheRecordsOnly) {
  openReview();
  EXPECT_TRUE(review->owned());
  click(review->reviewButton());
  EXPECT_TRUE(review->reviewing());
  EXPECT_EQ(static_cast<XbGradientAction*>(review->reviewButton())->look(), XbGradientAction::Look::busy);
  answerInvite(ok(invite(30)));
  // An empty list proves nothing: no count of zero.
  answerRecords(ok(List<XbCommissionRecord>()));
  EXPECT_FALSE(review->reviewing());
  EXPECT_TRUE(review->text().endsWith(q("\n佣金余额：¥30.00；近期返佣流水：未取得可核实的流水。")));
  EXPECT_TRUE(transferAmounts.empty());
  EXPECT_FALSE(session()->writeInFlight());
  EXPECT_EQ(session()->pendingLabel(), std::optional<std::string>("划转"));
}

TEST_F(ReviewFixture, TheCheckWaitsForATransferStillHoldingTheSlot) {
  ASSERT_TRUE(session()->tryBeginWrite());  // the transfer still being sent when the review opens
  openReview();
  click(review->reviewButton());
  EXPECT_FALSE(review->reviewing());
  EXPECT_TRUE(service->inviteReads.empty()) << "nothing read while the transfer runs";
  session()->endWrite();
  click(review->reviewButton());
  EXPECT_TRUE(review->reviewing());
  answerInvite(failure<XbInviteInfo>(serverDown()));
  answerRecords(failure<List<XbCommissionRecord>>(serverDown()));
  EXPECT_TRUE(review->text().endsWith(q("\n佣金余额：无法核实；近期返佣流水：未取得可核实的流水。")));
  EXPECT_EQ(toast(), QString()) << "failures are swallowed";
}

TEST_F(ReviewFixture, ALogoutDuringTheCheckDropsItsResultAndFreesTheSlot) {
  openReview();
  const std::shared_ptr<CommissionSession> own = session();
  click(review->reviewButton());
  ASSERT_EQ(service->inviteReads.size(), 1u);
  signOut();
  EXPECT_FALSE(review->owned());
  EXPECT_EQ(review->text(), q("账号已变化，请关闭。"));
  EXPECT_EQ(review->reviewButton()->objectName(), QStringLiteral("review-check-disabled"));
  answerInvite(ok(invite(30)));
  EXPECT_TRUE(service->recordReads.empty()) << "nothing more is read for a gone login";
  EXPECT_EQ(review->text(), q("账号已变化，请关闭。"));
  EXPECT_FALSE(own->writeInFlight());
  click(review->closeButton());
  EXPECT_FALSE(xbOpenSheetIn(&window));
}

}  // namespace
}  // namespace korvel::xboard::commissiontest
