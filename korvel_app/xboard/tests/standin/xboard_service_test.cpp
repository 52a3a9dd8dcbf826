// The panel facade against the stand-in panel: results of an ended session are dropped and its
// requests never sent, reads fail over once, writes are held per group and read back instead of
// repeated, and the reads and mappings of the table answer what the panel said.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

#include "korvel_app/xboard/services/panel_user_key.h"
#include "korvel_app/xboard/tests/standin/facade_fixture.h"
#include "korvel_app/xboard/tests/standin/panel_base_scope.h"
#include "platform/http/http_client.h"

namespace korvel::xboard {
namespace {

using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;
using korvel::testing::TaskProbe;
using outside::panel::Fault;
using outside::panel::OrderState;
using namespace testing::routes;
using testing::describe;
using testing::kEnded;


std::string count(const XbResult<List<PlanItem>>& result) {
  return describe<List<PlanItem>>(result, [](const List<PlanItem>& plans) { return std::to_string(plans.size()); });
}
std::string orderCount(const XbResult<XbPagedList<OrderSummary>>& result) {
  return describe<XbPagedList<OrderSummary>>(
      result, [](const XbPagedList<OrderSummary>& page) { return std::to_string(page.items.size()); });
}

const std::string kUnconfirmedHint =
    "unconfirmed 操作结果尚未确认。请检测该订单的最新状态，勿重复支付或取消。 如问题持续，请向客服反馈此问题。";
constexpr const char* kNotPendingMessage = "无法确认订单仍待支付，本次未发送请求，请核对订单状态。";

// "ok redirect <url>", "ok qr <text>", "ok paid", or the failure.
std::string checkoutOutcome(const XbResult<CheckoutOutcomeUi>& result) {
  return describe<CheckoutOutcomeUi>(result, [](const CheckoutOutcomeUi& o) -> std::string {
    if (const auto* r = std::get_if<CheckoutRedirect>(&o)) return "redirect " + r->url;
    if (const auto* q = std::get_if<CheckoutQrCode>(&o)) return "qr " + q->code;
    if (std::holds_alternative<CheckoutPaid>(o)) return "paid";
    return "failed";
  });
}

class XboardServiceTest : public testing::FacadeTest {};

TEST_F(XboardServiceTest, AnEndedSessionSendsNothingAndDropsWhatArrivesLate) {
  EXPECT_EQ(count(run(facade->getPlans())), "ok 3");
  const std::size_t sent = requestCount();
  facade->invalidateSession();
  EXPECT_EQ(count(run(facade->getPlans())), kEnded);
  EXPECT_EQ(describe(run(facade->cancelOrder("T1"))), kEnded);
  EXPECT_EQ(requestCount(), sent);

  // A read of a new facade whose answer arrives after the login changed is dropped, though the
  // panel answered it.
  facade = makeFacade();
  server->addFaults(kPlansRoute, {Fault::delayed(std::chrono::milliseconds(1500))});
  TaskProbe<XbResult<List<PlanItem>>> late(facade->getPlans());
  ASSERT_TRUE(processEventsUntil([&] { return sentTo(kPlansRoute) == 2; }, korvel::testing::kSafetyTimeout));
  newSession();
  ASSERT_TRUE(processEventsUntil([&] { return late.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(count(late.get()), kEnded);
  // The facade is bound to the revision it was built under.
  EXPECT_EQ(count(run(facade->getPlans())), kEnded);
  EXPECT_EQ(sentTo(kPlansRoute), 2U);

  // The same after a logout while the answer is on its way.
  facade = makeFacade();
  server->addFaults(kPlansRoute, {Fault::delayed(std::chrono::milliseconds(1500))});
  TaskProbe<XbResult<List<PlanItem>>> afterLogout(facade->getPlans());
  ASSERT_TRUE(processEventsUntil([&] { return sentTo(kPlansRoute) == 3; }, korvel::testing::kSafetyTimeout));
  ASSERT_TRUE(runUntilComplete(sdk->clearSessionIfRevision(sdk->sessionRevision().revision)));
  ASSERT_TRUE(processEventsUntil([&] { return afterLogout.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(count(afterLogout.get()), kEnded);
  EXPECT_EQ(sentTo(kPlansRoute), 3U);
}

TEST_F(XboardServiceTest, AFailingReadIsRepeatedOnceAfterOneFailOverUnlessTheLibraryRecoversItself) {
  // The first endpoint's gateway gives up on every attempt; the fail-over moves to the panel.
  outside::panel::PanelServer broken;
  ASSERT_TRUE(broken.start());
  const std::string panelUrl = server->url().toString().toStdString();
  const auto pointAtBroken = [&] {
    sdk->httpService().switchBaseUrl(broken.url().toString().toStdString());
    broken.addFaults(kOrdersRoute, std::vector<Fault>(3, Fault::serverStatus(504)));
  };
  onFailOver = [&] { sdk->httpService().switchBaseUrl(panelUrl); };
  pendingOrder();

  pointAtBroken();
  EXPECT_EQ(orderCount(run(facade->getOrders(true))), "ok 1");
  EXPECT_EQ(failOvers, 1);
  EXPECT_EQ(sentTo(kOrdersRoute), 1U);

  // A second failure is answered as it is: there is never a second fail-over.
  pointAtBroken();
  onFailOver = [&] { broken.addFaults(kOrdersRoute, std::vector<Fault>(3, Fault::serverStatus(504))); };
  EXPECT_EQ(orderCount(run(facade->getOrders(true))).rfind("server(504)", 0), 0U);
  EXPECT_EQ(failOvers, 2);

  // A read outside the fixed list is not repeated.
  broken.addFaults(kDetailRoute, std::vector<Fault>(3, Fault::serverStatus(504)));
  EXPECT_FALSE(run(facade->requirePendingOrder("T1", "checkout")).isSuccess());
  EXPECT_EQ(failOvers, 3);  // "getOrder" is in the list
  EXPECT_FALSE(facade->isRecoverableRead("getOfficialSiteUrl"));
  EXPECT_FALSE(facade->isRecoverableRead("cancelOrder"));

  // Once the library carries its own recovery, the facade repeats nothing.
  sdk->httpService().attachRecovery([] { return std::vector<std::string>(); }, [](const std::string&) {});
  broken.addFaults(kOrdersRoute, std::vector<Fault>(3, Fault::serverStatus(504)));
  EXPECT_FALSE(run(facade->getOrders(true)).isSuccess());
  EXPECT_FALSE(facade->isRecoverableRead("getOrders"));
  EXPECT_EQ(failOvers, 3);
}

TEST_F(XboardServiceTest, OnlyTheSeventeenReadsMayBeRecovered) {
  const char* const recoverable[] = {
      "login",       "getEmailSuffixes",     "getSubscription",          "getSubscribeUrl",    "getPlans",
      "getOrders",   "getOrder",             "checkCoupon",              "getPaymentMethods",  "getInviteInfo",
      "getCommissionRecords", "getWithdrawalRecordCount", "getWithdrawMethods", "getShareLink", "getTutorials",
      "getTutorialDetail", "getNotices"};
  const char* const never[] = {
      // The writes.
      "register", "sendEmailVerifyCode", "forgotPassword", "createOrder", "checkout", "cancelOrder",
      "generateInviteCode", "withdrawCommission", "transferCommissionToBalance",
      // Reads outside the list, and near misses of names in it.
      "getOfficialSiteUrl", "confirmOrder", "logout", "Login", "getPlans ", ""};
  for (const char* label : recoverable) EXPECT_TRUE(facade->isRecoverableRead(label)) << label;
  for (const char* label : never) EXPECT_FALSE(facade->isRecoverableRead(label)) << label;
  // A library that recovers by itself leaves the facade nothing to recover.
  sdk->httpService().attachRecovery([] { return std::vector<std::string>(); }, [](const std::string&) {});
  for (const char* label : recoverable) EXPECT_FALSE(facade->isRecoverableRead(label)) << label;
}

// What one failure of a call leads to: one fail-over and one more try for a read of the list that
// failed on the network or the server (a login among them: a 502 or an HTML page is the
// endpoint's failure, not the panel's answer, and a login changes nothing the panel keeps);
// nothing for a refusal, a rate limit or a write. The library itself tries a read three times
// on a 5xx before the facade sees it; a write it sends once.
TEST_F(XboardServiceTest, AFailureIsRecoveredOnceOnlyForAReadOfTheList) {
  enum class Call { login, plans, registration, code, reset };
  struct Case {
    const char* name;
    Call call;
    const char* route;
    std::vector<Fault> faults;
    std::string expected;
    int failOvers;
    std::size_t sends;
  };
  const std::string unconfirmed = "unconfirmed 操作结果尚未确认。";
  const Case cases[] = {
      {"a login after a 502", Call::login, kLoginRoute, std::vector<Fault>(3, Fault::serverStatus(502)), "ok token",
       1, 4},
      {"a login after an HTML page", Call::login, kLoginRoute, {Fault::htmlPage()}, "ok token", 1, 2},
      {"a read failing twice", Call::plans, kPlansRoute, std::vector<Fault>(6, Fault::serverStatus(504)),
       "server(504)", 1, 6},
      {"a read after an HTML page", Call::plans, kPlansRoute, {Fault::htmlPage()}, "ok 3", 1, 2},
      {"a refused login", Call::login, kLoginRoute, {Fault::rejected("Incorrect email or password")},
       "business Incorrect email or password", 0, 1},
      {"a rate-limited login", Call::login, kLoginRoute, {Fault::rateLimited(3)}, "rateLimit", 0, 1},
      {"a refused read", Call::plans, kPlansRoute, {Fault::rejected("Plans are closed")}, "business Plans are closed",
       0, 1},
      {"a registration", Call::registration, kRegisterRoute, {Fault::serverStatus(502)}, unconfirmed, 0, 1},
      {"a code", Call::code, kCodeRoute, {Fault::serverStatus(502)}, unconfirmed, 0, 1},
      {"a reset", Call::reset, kForgetRoute, {Fault::htmlPage()}, unconfirmed, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    facade = makeFacade();
    failOvers = 0;
    const std::size_t before = sentTo(c.route);
    server->addFaults(c.route, c.faults);
    std::string outcome;
    switch (c.call) {
      case Call::login:
        outcome = describe<std::string>(run(facade->authenticate(kEmail, "correct horse", {})),
                                        [](const std::string&) { return std::string("token"); });
        break;
      case Call::plans: outcome = count(run(facade->getPlans())); break;
      case Call::registration: outcome = describe(run(facade->registerAccount("new@example.org", "correct horse", ""))); break;
      case Call::code: outcome = describe(run(facade->sendEmailVerifyCode("new@example.org"))); break;
      case Call::reset: outcome = describe(run(facade->forgotPassword(kEmail, "000000", "another horse"))); break;
    }
    EXPECT_EQ(outcome.rfind(c.expected, 0), 0U) << outcome;
    EXPECT_EQ(failOvers, c.failOvers);
    EXPECT_EQ(sentTo(c.route) - before, c.sends);
    EXPECT_EQ(server->pendingFaults(c.route), 0U);
  }
}

TEST_F(XboardServiceTest, ReadsFailingTogetherShareOneFailOver) {
  outside::panel::PanelServer broken;
  ASSERT_TRUE(broken.start());
  const std::string panelUrl = server->url().toString().toStdString();
  sdk->httpService().switchBaseUrl(broken.url().toString().toStdString());
  broken.addFaults(kPlansRoute, std::vector<Fault>(6, Fault::serverStatus(504)));
  failOverGate = std::make_shared<async::Completer<void>>();
  onFailOver = [&] { sdk->httpService().switchBaseUrl(panelUrl); };

  TaskProbe<XbResult<List<PlanItem>>> first(facade->getPlans());
  TaskProbe<XbResult<List<PlanItem>>> second(facade->getPlans());
  // Each read has failed for good once the library logged it.
  const auto failedReads = [&] {
    std::size_t n = 0;
    for (const auto& entry : logs.entries()) n += entry.message.starts_with("[HttpService] API request failed") ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(processEventsUntil(
      [&] {
        if (clock.pendingTimerCount() > 0) clock.advance(std::chrono::seconds(5));
        return failedReads() == 2;
      },
      korvel::testing::kSafetyTimeout));
  QCoreApplication::processEvents();
  EXPECT_EQ(failOvers, 1);
  EXPECT_FALSE(first.done());
  EXPECT_FALSE(second.done());
  failOverGate->complete();
  ASSERT_TRUE(processEventsUntil([&] { return first.done() && second.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(count(first.get()), "ok 3");
  EXPECT_EQ(count(second.get()), "ok 3");
  EXPECT_EQ(failOvers, 1);
  EXPECT_EQ(sentTo(kPlansRoute), 2U);

  // The fail-over has ended: the next failure starts one of its own.
  failOverGate.reset();
  sdk->httpService().switchBaseUrl(broken.url().toString().toStdString());
  broken.addFaults(kPlansRoute, std::vector<Fault>(3, Fault::serverStatus(504)));
  EXPECT_EQ(count(run(facade->getPlans())), "ok 3");
  EXPECT_EQ(failOvers, 2);
}

TEST_F(XboardServiceTest, OneWriteOfAGroupAtATime) {
  server->money().purse(kEmail).commissionBalance = 5000;
  server->addFaults(kWithdrawRoute, {Fault::delayed(std::chrono::milliseconds(300))});
  TaskProbe<XbResult<bool>> first(facade->withdrawCommission("支付宝", "ada@example.org"));
  const std::string held = "business " + std::string(kGroupHeldMessage);
  // Answered at once, without a request.
  EXPECT_EQ(describe(runUntilComplete(facade->withdrawCommission("支付宝", "ada@example.org"))), held);
  EXPECT_EQ(describe(runUntilComplete(facade->transferCommissionToBalance(100))), held);
  // Another group is not held.
  EXPECT_EQ(describe(runUntilComplete(facade->registerAccount("Bob@Example.org ", "correct horse", ""))), "ok true");
  ASSERT_TRUE(processEventsUntil([&] { return first.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(describe(first.get()), "ok true");
  EXPECT_EQ(sentTo(kWithdrawRoute), 1U);
  EXPECT_EQ(sentTo(kTransferRoute), 0U);
  EXPECT_TRUE(server->accounts().find("bob@example.org"));
  // The group is free again once the write ended (the withdrawal took the whole balance).
  EXPECT_EQ(describe(runUntilComplete(facade->transferCommissionToBalance(100))),
            "business Insufficient commission balance");
  EXPECT_EQ(sentTo(kTransferRoute), 1U);
}

TEST_F(XboardServiceTest, AnOrderWriteWhoseAnswerIsLostIsReadBackNeverRepeated) {
  // The cancellation happened; its answer was lost on the way.
  const std::string lost = pendingOrder();
  server->shop().script.lostCancelAnswers = 1;
  EXPECT_EQ(describe(run(facade->cancelOrder(lost))), "ok true");
  EXPECT_EQ(order(lost).state, OrderState::cancelled);

  // It did not happen: the order still reads pending.
  const std::string kept = pendingOrder(1, "month_price", 1990);
  server->addFaults(kCancelRoute, {Fault::serverStatus(504)});
  EXPECT_EQ(describe(run(facade->cancelOrder(kept))), kUnconfirmedHint);
  EXPECT_EQ(order(kept).state, OrderState::pending);
  EXPECT_EQ(sentTo(kCancelRoute), 2U);

  // A failing preflight sends nothing and frees the group: the next write of it runs.
  order(lost).state = OrderState::cancelled;
  EXPECT_EQ(describe<CheckoutOutcomeUi>(run(facade->checkout(lost, "1")), [](const auto&) { return ""; }),
            "unconfirmed " + std::string(kNotPendingMessage));
  EXPECT_EQ(sentTo(kCheckoutRoute), 0U);
  EXPECT_EQ(describe(run(facade->cancelOrder(kept))), "ok true");
}

TEST_F(XboardServiceTest, TheGuestCatalogIsReadBelowTheLibrarysBaseAndOnlyFromAnInitialisedLibrary) {
  const std::size_t before = server->requests().size();
  {
    const testing::PanelBaseForTest build(server->url().toString().toStdString());
    // The free trial has nothing but free periods: the public list leaves it out.
    EXPECT_EQ(count(runUntilComplete(facade->getGuestPlans())), "ok 2");
    ASSERT_EQ(server->requests().size(), before + 1);
    EXPECT_EQ(server->requests().back().route(), "GET /api/v1/guest/plan/fetch");
    EXPECT_FALSE(server->requests().back().header("Authorization"));
  }
  // The stand-in's plain http is a panel address only in a build against it.
  const testing::PanelBaseForTest build("https://panel.example.org");
  EXPECT_EQ(count(runUntilComplete(facade->getGuestPlans())), "unexpected 商店服务地址不可用");
  panelkit::XBoardSDK uninitialised;
  const testing::PanelBaseForTest standIn(server->url().toString().toStdString());
  EXPECT_EQ(count(runUntilComplete(XboardServiceImpl(uninitialised).getGuestPlans())), "unexpected 商店服务地址不可用");
  EXPECT_EQ(server->requests().size(), before + 1);
}

TEST_F(XboardServiceTest, ACheckoutOpensOnlyAnHttpsAddressOrTheStandInsPageWhereTheBuildAllowsIt) {
  const std::string tradeNo = pendingOrder();
  const std::string page = server->url("/pay/" + QString::fromStdString(tradeNo)).toString().toStdString();
  const std::string qr = server->url("/pay/qr/" + QString::fromStdString(tradeNo)).toString().toStdString();
  const std::string here = server->url().toString().toStdString();
  struct Case {
    const char* what;
    // The build's panel base: the stand-in's own (plain http on loopback) allows its page.
    std::string base;
    std::optional<std::pair<int, QJsonValue>> script;
    const char* method;
    std::string expected;
  } cases[] = {
      {"the stand-in's http page in a build of another panel", "https://panel.example.org", std::nullopt, "1",
       kUnconfirmedHint},
      {"the stand-in's http page in a build against it", here, std::nullopt, "1", "ok redirect " + page},
      {"a QR code", "https://panel.example.org", std::nullopt, "usdt", "ok qr " + qr},
      {"an https payment page", "https://panel.example.org", std::pair(1, QJsonValue("https://pay.example.org/T")), "1",
       "ok redirect https://pay.example.org/T"},
      {"plain http elsewhere, even in a build against the stand-in", here,
       std::pair(1, QJsonValue("http://pay.example.org/T")), "1", kUnconfirmedHint},
      {"a file", here, std::pair(1, QJsonValue("file:///etc/passwd")), "1", kUnconfirmedHint},
      {"a script", here, std::pair(1, QJsonValue("javascript:alert(1)")), "1", kUnconfirmedHint},
      {"an application's own scheme", here, std::pair(1, QJsonValue("alipays://platformapi/startapp?appId=1")), "1",
       kUnconfirmedHint},
      {"paid", here, std::pair(-1, QJsonValue(true)), "1", "ok paid"},
      {"an unknown answer", here, std::pair(7, QJsonValue("?")), "1", kUnconfirmedHint},
  };
  for (const Case& c : cases) {
    const testing::PanelBaseForTest build(c.base);
    server->shop().script.checkoutAnswer = c.script;
    EXPECT_EQ(checkoutOutcome(run(facade->checkout(tradeNo, c.method))), c.expected) << c.what;
  }
  // An answer lost after the order was paid reads back as paid.
  server->shop().script.checkoutAnswer.reset();
  server->shop().script.lostCheckoutAnswers = 1;
  const std::size_t detailReads = sentTo(kDetailRoute);
  EXPECT_EQ(checkoutOutcome(run(facade->checkout(tradeNo, "1"))), "ok paid");
  EXPECT_EQ(order(tradeNo).state, OrderState::completed);
  // Paid, whatever became of the answer: the plan is the account's.
  EXPECT_EQ(server->shop().activePlan(kEmail), 2);
  EXPECT_EQ(sentTo(kDetailRoute), detailReads + 2);  // the preflight and the read-back
  EXPECT_EQ(sentTo(kCheckoutRoute), std::size(cases) + 1);
}

TEST_F(XboardServiceTest, TheStandInsPaymentMethodsCarryTheirFeesAndIconsItServes) {
  const XbResult<List<PaymentMethodItem>> read = run(facade->getPaymentMethods());
  ASSERT_TRUE(read.isSuccess());
  const List<PaymentMethodItem>& methods = read.value();
  // The closed one is left out; one icon came as a path, one as a whole address.
  ASSERT_EQ(methods.size(), 2U);
  EXPECT_EQ(methods[0].id, "1");
  EXPECT_EQ(methods[0].feeFixedYuan, 1.0);
  EXPECT_EQ(methods[0].feePercent, 1.5);
  EXPECT_EQ(methods[0].icon, server->url("/icons/classes.svg").toString().toStdString());
  EXPECT_EQ(methods[1].id, "usdt");
  EXPECT_EQ(methods[1].feeFixedYuan, 2.5);
  EXPECT_EQ(methods[1].feePercent, 2.5);
  EXPECT_EQ(methods[1].icon, server->url("/icons/current.svg").toString().toStdString());
  http::HttpClient client;
  for (const PaymentMethodItem& method : methods) {
    const http::HttpResponse icon =
        runUntilComplete(client.send("GET", QUrl(QString::fromStdString(method.icon.value_or(""))), {}, {}));
    EXPECT_EQ(icon.status, 200) << method.id;
    EXPECT_TRUE(icon.body.startsWith("<svg")) << method.id;
  }
}

TEST_F(XboardServiceTest, ACheckoutAnsweredWithTypeTwoIsReadBack) {
  server->shop().script.checkoutAnswer = std::pair(2, QJsonValue("processing"));
  const struct {
    const char* what;
    bool settledMeanwhile;
    std::string expected;
  } cases[] = {
      {"the provider's notice came while the answer was on its way", true, "ok paid"},
      {"the order still waits", false, kUnconfirmedHint},
  };
  for (const auto& c : cases) {
    const std::string tradeNo = pendingOrder();
    const std::size_t checkouts = sentTo(kCheckoutRoute);
    const std::size_t detailReads = sentTo(kDetailRoute);
    server->addFaults(kCheckoutRoute, {Fault::delayed(std::chrono::milliseconds(500))});
    TaskProbe<XbResult<CheckoutOutcomeUi>> paying(facade->checkout(tradeNo, "1"));
    ASSERT_TRUE(processEventsUntil([&] { return sentTo(kCheckoutRoute) > checkouts; }, korvel::testing::kSafetyTimeout));
    if (c.settledMeanwhile) {
      ASSERT_TRUE(server->shop().settle(QString::fromStdString(tradeNo)));
    }
    ASSERT_TRUE(processEventsUntil([&] { return paying.done(); }, korvel::testing::kSafetyTimeout));
    EXPECT_EQ(checkoutOutcome(paying.get()), c.expected) << c.what;
    EXPECT_EQ(sentTo(kDetailRoute), detailReads + 2) << c.what;  // the preflight and the read-back
    EXPECT_EQ(sentTo(kCheckoutRoute), checkouts + 1) << c.what;
    if (!c.settledMeanwhile) server->shop().cancel(QString::fromStdString(tradeNo));
  }
}

TEST_F(XboardServiceTest, ACheckoutWhileTheOrderIsBeingCancelledIsRefusedWithoutSending) {
  const std::string tradeNo = pendingOrder();
  server->addFaults(kCancelRoute, {Fault::delayed(std::chrono::milliseconds(500))});
  TaskProbe<XbResult<bool>> cancelling(facade->cancelOrder(tradeNo));
  ASSERT_TRUE(processEventsUntil([&] { return sentTo(kCancelRoute) == 1; }, korvel::testing::kSafetyTimeout));
  const std::size_t detailReads = sentTo(kDetailRoute);
  EXPECT_EQ(checkoutOutcome(runUntilComplete(facade->checkout(tradeNo, "1"))),
            "business " + std::string(kGroupHeldMessage));
  EXPECT_EQ(sentTo(kDetailRoute), detailReads);
  ASSERT_TRUE(processEventsUntil([&] { return cancelling.done(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(describe(cancelling.get()), "ok true");
  // Only the cancellation reached the panel.
  const std::vector<outside::panel::OrderWrite> writes = {
      {QString::fromLatin1(kCancelRoute), QString::fromStdString(tradeNo), {}}};
  EXPECT_EQ(server->shop().writes(), writes);
}

TEST_F(XboardServiceTest, ACancelOfAnOrderSettledMeanwhileIsRefusedBeforeSendingAndTheOrderReadsPaid) {
  const std::string tradeNo = pendingOrder();
  ASSERT_TRUE(server->shop().settle(QString::fromStdString(tradeNo)));
  const std::size_t detailReads = sentTo(kDetailRoute);
  EXPECT_EQ(describe(run(facade->cancelOrder(tradeNo))), "unconfirmed " + std::string(kNotPendingMessage));
  EXPECT_EQ(sentTo(kDetailRoute), detailReads + 1);
  EXPECT_EQ(sentTo(kCancelRoute), 0U);
  EXPECT_TRUE(server->shop().writes().empty());
  // The page's re-read finds it paid.
  const XbResult<std::optional<OrderDetail>> read = run(facade->getOrder(tradeNo));
  ASSERT_TRUE(read.isSuccess() && read.value());
  EXPECT_EQ(read.value()->summary.status, models::XbOrderStatus::completed);
}

TEST_F(XboardServiceTest, ACancelAnsweredWithDataFalseIsTrueOnlyWhenTheOrderReadsCancelled) {
  const struct {
    const char* what;
    // Set: the panel cancels and answers this data; else a body of data false without cancelling.
    bool panelCancels;
    std::string expected;
    OrderState after;
  } cases[] = {
      {"cancelled all the same", true, "ok true", OrderState::cancelled},
      {"not cancelled", false, kUnconfirmedHint, OrderState::pending},
  };
  for (const auto& c : cases) {
    const std::string tradeNo = pendingOrder();
    if (c.panelCancels) {
      server->shop().script.cancelAnswerData = false;
    } else {
      server->addFaults(kCancelRoute, {Fault::json(200, R"({"status":"success","message":"","data":false})")});
    }
    const std::size_t detailReads = sentTo(kDetailRoute);
    EXPECT_EQ(describe(run(facade->cancelOrder(tradeNo))), c.expected) << c.what;
    EXPECT_EQ(order(tradeNo).state, c.after) << c.what;
    EXPECT_EQ(sentTo(kDetailRoute), detailReads + 2) << c.what;  // the preflight and the read-back
    server->shop().script.cancelAnswerData.reset();
    server->shop().cancel(QString::fromStdString(tradeNo));
  }
}

TEST_F(XboardServiceTest, AWriteWhoseConnectionDropsAfterItArrivedIsReadBackNeverRepeated) {
  const struct {
    const char* what;
    const char* route;
    int planId;
    const char* period;
    qint64 cents;
    std::string expected;
    OrderState after;
  } cases[] = {
      {"a cancellation that took effect", kCancelRoute, 2, "year_price", 39900, "ok true", OrderState::cancelled},
      {"a checkout of an order that waits for its payment", kCheckoutRoute, 2, "year_price", 39900, kUnconfirmedHint,
       OrderState::pending},
      {"a checkout of an order that cost nothing", kCheckoutRoute, 3, "onetime_price", 0, "ok paid",
       OrderState::completed},
  };
  for (const auto& c : cases) {
    const std::string tradeNo = pendingOrder(c.planId, c.period, c.cents);
    const std::size_t writes = server->shop().writes().size();
    server->addFaults(c.route, {Fault::dropped()});
    const std::string outcome = c.route == std::string(kCancelRoute)
                                    ? describe(run(facade->cancelOrder(tradeNo)))
                                    : checkoutOutcome(run(facade->checkout(tradeNo, "1")));
    EXPECT_EQ(outcome, c.expected) << c.what;
    EXPECT_EQ(order(tradeNo).state, c.after) << c.what;
    // Received once, and never sent again.
    ASSERT_EQ(server->shop().writes().size(), writes + 1) << c.what;
    EXPECT_EQ(server->shop().writes().back().route, QString::fromLatin1(c.route)) << c.what;
    EXPECT_EQ(server->shop().writes().back().tradeNo, QString::fromStdString(tradeNo)) << c.what;
    server->shop().cancel(QString::fromStdString(tradeNo));
  }
}

TEST_F(XboardServiceTest, AnUnconfirmedInviteCodeBlocksFurtherCodesUntilAUsableOneAppears) {
  const auto code = [](const XbResult<std::string>& result) {
    return describe<std::string>(result, [](const std::string& c) { return c; });
  };
  server->addFaults(kInviteSaveRoute, {Fault::serverStatus(502)});
  EXPECT_EQ(code(run(facade->generateInviteCode())),
            "unconfirmed 操作结果尚未确认。请刷新邀请码核对；本次会话不会自动重复生成。 如问题持续，请向客服反馈此问题。");
  EXPECT_TRUE(facade->inviteCodeCheckPending());
  EXPECT_EQ(code(run(facade->generateInviteCode())).rfind("unconfirmed 操作结果尚未确认。", 0), 0U);
  EXPECT_EQ(sentTo(kInviteSaveRoute), 1U);
  EXPECT_TRUE(facade->inviteCodeCheckPending());

  server->money().purse(kEmail).codes.push_back({.code = "LATE01", .used = false, .pv = 0, .createdAt = 1767225600});
  EXPECT_EQ(code(run(facade->generateInviteCode())), "ok LATE01");
  EXPECT_FALSE(facade->inviteCodeCheckPending());
  EXPECT_EQ(sentTo(kInviteSaveRoute), 1U);
  EXPECT_GE(sentTo(kInviteFetchRoute), 3U);
}

// The invitation page's calls carry its activity: once the page is gone nothing more is sent,
// also for a call that started while it stood.
TEST_F(XboardServiceTest, InvitationCallsOfAPageThatWentAwaySendNothing) {
  const auto invite = [](const XbResult<XbInviteInfo>& result) {
    return describe<XbInviteInfo>(result, [](const XbInviteInfo& i) { return i.code.value_or("<no code>"); });
  };
  const std::size_t fetches = sentTo(kInviteFetchRoute);
  auto standing = std::make_shared<bool>(true);
  const IsActive page = [standing] { return *standing; };
  QCoro::Task<XbResult<XbInviteInfo>> started = facade->getInviteInfo(page);
  *standing = false;
  EXPECT_EQ(invite(run(std::move(started))).rfind("network(NetworkErrorKind.cancelled)", 0), 0U);
  EXPECT_EQ(run(facade->getCommissionRecords(page)).error().kind(), XbErrorKind::network);
  EXPECT_EQ(run(facade->generateInviteCode(page)).error().kind(), XbErrorKind::network);
  EXPECT_EQ(sentTo(kInviteFetchRoute), fetches);
  EXPECT_EQ(sentTo(kInviteSaveRoute), 0U);
  EXPECT_FALSE(facade->inviteCodeCheckPending()) << "nothing was sent, so nothing is in doubt";

  *standing = true;
  EXPECT_TRUE(run(facade->getInviteInfo(page)).isSuccess());
  EXPECT_EQ(sentTo(kInviteFetchRoute), fetches + 1);
}

TEST_F(XboardServiceTest, OrderReadsAreStrict) {
  const std::string tradeNo = pendingOrder();
  const XbResult<std::optional<OrderDetail>> read = run(facade->getOrder(tradeNo));
  ASSERT_TRUE(read.isSuccess());
  EXPECT_EQ(read.value()->summary.tradeNo, tradeNo);
  EXPECT_EQ(read.value()->summary.totalAmountYuan, 399.0);

  // Refused before any request.
  const std::size_t sent = requestCount();
  EXPECT_EQ(describe<std::optional<OrderDetail>>(run(facade->getOrder("T/1")), [](const auto&) { return ""; })
                .rfind("unexpected", 0),
            0U);
  EXPECT_EQ(requestCount(), sent);

  // A failing strict read is repeated once after the fail-over: both attempts get the answer.
  const auto detail = [&](const char* key, Json value, int attempts = 2) {
    Json data = {{"trade_no", tradeNo}, {"status", 0}, {"plan_id", 2}, {"period", "year_price"}, {"total_amount", 39900}};
    data[key] = std::move(value);
    const QByteArray body = QByteArray::fromStdString(Json{{"status", "success"}, {"data", data}}.dump());
    server->addFaults(kDetailRoute, std::vector<Fault>(attempts, Fault::json(200, body)));
    return describe<std::optional<OrderDetail>>(run(facade->getOrder(tradeNo)), [](const auto& d) {
      return d && d->handlingAmountYuan ? std::to_string(static_cast<double>(*d->handlingAmountYuan)) : "-";
    });
  };
  const std::string unconfirmed = "server(200) 订单字段或状态无法确认";
  EXPECT_EQ(detail("handling_amount", -500, 1), "ok -5.000000");
  EXPECT_EQ(detail("handling_amount", 1.5), unconfirmed);
  EXPECT_EQ(detail("status", 7), unconfirmed);
  EXPECT_EQ(detail("trade_no", "OTHER"), unconfirmed);
  EXPECT_EQ(detail("period", nullptr), unconfirmed);
  EXPECT_EQ(detail("status", nullptr), unconfirmed);
  EXPECT_EQ(server->pendingFaults(kDetailRoute), 0U);
}

TEST_F(XboardServiceTest, TheSubscriptionReadLeavesACopyForItsOwner) {
  const XbResult<XbDomainSubscription> read = run(facade->getSubscription());
  ASSERT_TRUE(read.isSuccess());
  EXPECT_EQ(read.value().email, kEmail);
  ASSERT_TRUE(processEventsUntil([&] { return !cache->saves.empty(); }, korvel::testing::kSafetyTimeout));
  ASSERT_EQ(cache->saves.size(), 1U);
  EXPECT_TRUE(cache->saves[0].currentAtSave);
  EXPECT_EQ(userIdHash(cache->saves[0].token), userIdHash(runUntilComplete(sdk->getToken())));
  facade->invalidateSession();
  EXPECT_EQ(describe<XbDomainSubscription>(run(facade->getSubscription()), [](const auto&) { return ""; }), kEnded);
  EXPECT_EQ(cache->saves.size(), 1U);
}

// The copy is written on a later turn, once the answer was handed on; a session that ended, or
// a service that went, by then leaves none.
TEST_F(XboardServiceTest, TheSubscriptionCopyIsWrittenAfterTheAnswerIsHandedOn) {
  enum class Then { keepsOn, signsOut, goes };
  for (const Then then : {Then::keepsOn, Then::signsOut, Then::goes}) {
    SCOPED_TRACE(static_cast<int>(then));
    if (!facade) facade = makeFacade();
    cache->saves.clear();
    std::optional<std::size_t> savesWhenHanded;
    // Named: the coroutine reads its captures through the lambda after it first suspends.
    const auto reader = [&]() -> QCoro::Task<bool> {
      const XbResult<XbDomainSubscription> read = co_await facade->getSubscription();
      // Looked at in the reader's own continuation, before the loop turns again.
      savesWhenHanded = cache->saves.size();
      if (then == Then::signsOut) facade->invalidateSession();
      if (then == Then::goes) facade.reset();
      co_return read.isSuccess();
    };
    TaskProbe<bool> reading(reader());
    ASSERT_TRUE(processEventsUntil([&] { return reading.done(); }, korvel::testing::kSafetyTimeout));
    EXPECT_TRUE(reading.get());
    EXPECT_EQ(savesWhenHanded, 0U);
    // Long enough for the later turn, which has nothing to wait for.
    processEventsUntil([&] { return !cache->saves.empty(); }, std::chrono::milliseconds(then == Then::keepsOn ? 5000 : 100));
    ASSERT_EQ(cache->saves.size(), then == Then::keepsOn ? 1U : 0U);
    if (then == Then::keepsOn) {
      EXPECT_TRUE(cache->saves[0].currentAtSave);
    }
    if (then == Then::signsOut) facade.reset();
  }
}

TEST_F(XboardServiceTest, TheQuickLoginLinkIsKeptOnlyForTheSitesOwnHttpsOrigin) {
  constexpr auto kConfigRoute = "GET /api/v1/guest/comm/config";
  constexpr auto kQuickRoute = "POST /api/v1/user/getQuickLoginUrl";
  const auto site = [&](const char* appUrl, std::optional<const char*> link, bool quickLogin = true) {
    const Json config = {{"status", "success"}, {"data", {{"app_url", appUrl}, {"email_whitelist_suffix", 0}}}};
    server->addFaults(kConfigRoute, {Fault::json(200, QByteArray::fromStdString(config.dump()))});
    if (link) {
      server->addFaults(kQuickRoute, {Fault::json(200, QByteArray::fromStdString(
                                                           Json{{"status", "success"}, {"data", *link}}.dump()))});
    }
    return describe<std::string>(run(facade->getOfficialSiteUrl({}, quickLogin)), [](const std::string& url) { return url; });
  };
  const std::string bad = "unexpected 官网快捷登录链接无效";
  EXPECT_EQ(site("https://www.example.org", std::nullopt, false), "ok https://www.example.org");
  EXPECT_EQ(site("https://www.example.org", "https://www.example.org/#/login?verify=abc&redirect=dashboard"),
            "ok https://www.example.org/#/login?verify=abc&redirect=dashboard");
  EXPECT_EQ(site("https://www.example.org", "https://evil.example.org/#/login?verify=abc&redirect=dashboard"), bad);
  EXPECT_EQ(site("https://www.example.org", "http://www.example.org/#/login?verify=abc&redirect=dashboard"), bad);
  EXPECT_EQ(site("https://www.example.org", "https://www.example.org/#/login?redirect=dashboard"), bad);
  EXPECT_EQ(site("https://www.example.org", "https://www.example.org/#/register?verify=abc&redirect=dashboard"), bad);
  EXPECT_EQ(site("https://www.example.org", "https://www.example.org/#/login?verify=abc&redirect=elsewhere"), bad);
  EXPECT_EQ(site("http://www.example.org", std::nullopt), "unexpected 官网地址未配置或无效");
  EXPECT_EQ(site("https://a@www.example.org", std::nullopt), "unexpected 官网地址未配置或无效");
  const std::string endless = "https://www.example.org/#/login?verify=" + std::string(8 << 20, 'a') + "&redirect=dashboard";
  const std::string refused = site("https://www.example.org", endless.c_str());
  EXPECT_EQ(refused.substr(0, 200), "unexpected data: text longer than 65536 bytes");
  EXPECT_EQ(sentTo(kQuickRoute), 7U);
  // Never repeated after a failure, and never asked for without a login.
  server->addFaults(kConfigRoute, {Fault::serverStatus(502), Fault::serverStatus(502), Fault::serverStatus(502)});
  EXPECT_FALSE(run(facade->getOfficialSiteUrl({}, false)).isSuccess());
  EXPECT_EQ(failOvers, 0);
  ASSERT_TRUE(runUntilComplete(sdk->clearSessionIfRevision(sdk->sessionRevision().revision)));
  facade = makeFacade();
  EXPECT_EQ(site("https://www.example.org", std::nullopt), kEnded);
  EXPECT_EQ(sentTo(kQuickRoute), 7U);
}

TEST_F(XboardServiceTest, ContentReadsKeepWhatThePagesShow) {
  const XbResult<List<XbNotice>> notices = run(facade->getNotices());
  ASSERT_TRUE(notices.isSuccess());
  EXPECT_EQ(notices.value().size(), 3U);  // the one not shown is left out
  const XbResult<List<XbTutorial>> tutorials = run(facade->getTutorials({}));
  ASSERT_TRUE(tutorials.isSuccess());
  for (const XbTutorial& tutorial : tutorials.value()) EXPECT_GT(tutorial.id, 0);
  const XbResult<XbShareLink> share = run(facade->getShareLink());
  ASSERT_TRUE(share.isSuccess());
  EXPECT_TRUE(share.value().enabled);
  EXPECT_EQ(describe<List<XbTutorial>>(run(facade->getTutorials([] { return false; })), [](const auto&) { return ""; }),
            kEnded);
  server->money().purse(kEmail).commissions.push_back(QJsonObject{{"id", 1}, {"order_amount", 1990},
                                                                  {"trade_no", "T1"}, {"get_amount", 199},
                                                                  {"created_at", 1767225600}});
  EXPECT_EQ(describe<std::int64_t>(run(facade->getWithdrawalRecordCount()), [](const std::int64_t& n) {
              return std::to_string(n);
            }),
            "ok 1");
}

TEST_F(XboardServiceTest, TheSiteAddressOfArticlesIsReadOnceAndKeptForEveryLaterOne) {
  constexpr auto kConfigRoute = "GET /api/v1/guest/comm/config";
  const Json config = {{"status", "success"}, {"data", {{"app_url", "https://www.example.org"}}}};
  server->addFaults(kConfigRoute, {Fault::json(200, QByteArray::fromStdString(config.dump()))});
  const std::int64_t id = 1;  // one of the stand-in's articles
  const std::size_t asked = sentTo(kConfigRoute);
  for (int read = 0; read < 3; ++read) {
    const XbResult<XbTutorialDetail> detail = run(facade->getTutorialDetail(id, {}));
    ASSERT_TRUE(detail.isSuccess()) << read;
    EXPECT_EQ(detail.value().resourceBase, std::optional<std::string>("https://www.example.org")) << read;
  }
  EXPECT_EQ(sentTo(kConfigRoute), asked + 1);
}

TEST_F(XboardServiceTest, SignInAddressesReachThePanelTrimmedAndInLowerCase) {
  const auto sentEmail = [&] {
    return QJsonDocument::fromJson(server->requests().back().body).object().value("email").toString().toStdString();
  };
  run(facade->sendEmailVerifyCode("  Ada@Example.ORG "));
  EXPECT_EQ(sentEmail(), kEmail);
  run(facade->forgotPassword(" ADA@example.org", "000000", "another horse"));
  EXPECT_EQ(sentEmail(), kEmail);
  run(facade->registerAccount("Ada@Example.org  ", "correct horse", ""));
  EXPECT_EQ(sentEmail(), kEmail);
  run(facade->authenticate(" ADA@EXAMPLE.ORG", "correct horse", {}, [](std::string) -> QCoro::Task<bool> {
    co_return false;
  }));
  EXPECT_EQ(sentEmail(), kEmail);
}

TEST_F(XboardServiceTest, ALoginWhoseBindingIsRefusedLeavesNoSessionBehind) {
  ASSERT_TRUE(runUntilComplete(sdk->clearSessionIfRevision(sdk->sessionRevision().revision)));
  facade = makeFacade();
  const XbResult<std::string> login = run(facade->authenticate(
      kEmail, "correct horse", {}, [](std::string) -> QCoro::Task<bool> { co_return false; }));
  EXPECT_EQ(describe<std::string>(login, [](const auto&) { return "token"; }), kEnded);
  EXPECT_EQ(runUntilComplete(sdk->getToken()), std::nullopt);
  EXPECT_EQ(sdk->sessionRevision().state, panelkit::AuthState::unauthenticated);
  // With nobody signed in, the local sign-out drops no cached subscription: "anon" is never cleared.
  facade = makeFacade();
  EXPECT_EQ(testing::describe(run(facade->logoutCleanup())), "ok");
  EXPECT_TRUE(cache->cleared.empty());
}

// The sign-in's steps, each by what it leaves behind: the answer, and whether the library still
// holds a session (with the token the panel gave, without its "Bearer ").
TEST_F(XboardServiceTest, ASignInEndsInOneOfItsStepsAndKeepsATokenOnlyWhenItSucceeds) {
  enum class Binding { none, accepts, refuses, throws };
  struct Case {
    const char* name;
    bool activeAtStart;
    bool leavesWhileSent;
    std::optional<Fault> fault;
    bool bearerAnswer;
    Binding binding;
    std::string expected;
    std::size_t offers;
  };
  const std::string saveFailed = "unexpected 登录信息保存失败，请重试";
  const Case cases[] = {
      {"gone before it began", false, false, std::nullopt, false, Binding::accepts, kEnded, 0},
      {"refused", true, false, Fault::rejected("Incorrect email or password"), false, Binding::accepts,
       "business Incorrect email or password", 0},
      {"gone while the panel answered", true, true, Fault::delayed(std::chrono::milliseconds(300)), false,
       Binding::accepts, kEnded, 0},
      {"binding refused", true, false, std::nullopt, false, Binding::refuses, kEnded, 1},
      {"binding failed", true, false, std::nullopt, false, Binding::throws, saveFailed, 1},
      {"bound", true, false, std::nullopt, false, Binding::accepts, "ok token", 1},
      {"without a binding step", true, false, std::nullopt, false, Binding::none, "ok token", 0},
      {"a Bearer answer", true, false, std::nullopt, true, Binding::none, "ok token", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(runUntilComplete(sdk->clearSessionIfRevision(sdk->sessionRevision().revision)));
    facade = makeFacade();
    const std::size_t before = sentTo(kLoginRoute);
    std::string issued;
    if (c.bearerAnswer) {
      issued = server->accounts().openSession(kEmail).toStdString();
      const Json answer = {{"status", "success"}, {"data", {{"auth_data", "Bearer " + issued}, {"token", issued}}}};
      server->addFaults(kLoginRoute, {Fault::json(200, QByteArray::fromStdString(answer.dump()))});
    } else if (c.fault) {
      server->addFaults(kLoginRoute, {*c.fault});
    }
    auto active = std::make_shared<bool>(c.activeAtStart);
    std::vector<std::string> offered;
    EstablishStep establish;
    if (c.binding != Binding::none) {
      establish = [&offered, binding = c.binding](std::string token) -> QCoro::Task<bool> {
        offered.push_back(token);
        if (binding == Binding::throws) throw std::runtime_error("keyring locked");
        co_return binding == Binding::accepts;
      };
    }
    TaskProbe<XbResult<std::string>> login(
        facade->authenticate(" Ada@Example.org ", "correct horse", [active] { return *active; }, establish));
    if (c.leavesWhileSent) {
      ASSERT_TRUE(processEventsUntil([&] { return sentTo(kLoginRoute) > before; }, korvel::testing::kSafetyTimeout));
      *active = false;
    }
    ASSERT_TRUE(processEventsUntil([&] { return login.done(); }, korvel::testing::kSafetyTimeout));
    const XbResult<std::string> result = login.get();
    EXPECT_EQ(describe<std::string>(result, [](const std::string& token) { return token.empty() ? "" : "token"; }),
              c.expected);
    EXPECT_EQ(sentTo(kLoginRoute) - before, c.activeAtStart ? 1U : 0U);
    const std::optional<std::string> kept = runUntilComplete(sdk->getToken());
    const bool signedIn = result.isSuccess();
    EXPECT_EQ(kept.has_value(), signedIn);
    EXPECT_EQ(sdk->sessionRevision().state == panelkit::AuthState::authenticated, signedIn);
    if (signedIn) {
      EXPECT_EQ(result.value(), c.bearerAnswer ? "Bearer " + issued : *kept);
      if (c.bearerAnswer) {
        EXPECT_EQ(*kept, issued);
      }
      EXPECT_TRUE(server->accounts().byToken(QString::fromStdString(*kept)));
    }
    // The binding step is reached only with a token stored, and offered the one the panel gave.
    EXPECT_EQ(offered.size(), c.offers);
  }
}

TEST_F(XboardServiceTest, ACheckoutRefusedByThePanelIsARefusalAndAServerFailureIsUnconfirmed) {
  const std::string tradeNo = pendingOrder();
  const auto outcome = [&](Fault fault) {
    server->addFaults(kCheckoutRoute, {std::move(fault)});
    return describe<CheckoutOutcomeUi>(run(facade->checkout(tradeNo, "1")), [](const auto&) { return "outcome"; });
  };
  EXPECT_EQ(outcome(Fault::invalid(QJsonObject{{"method", QJsonArray{"The payment method is invalid"}}})),
            "business The payment method is invalid");
  EXPECT_EQ(outcome(Fault::json(503, R"({"message":"Service busy"})")).rfind("unconfirmed 操作结果尚未确认。", 0), 0U);
  EXPECT_EQ(sentTo(kCheckoutRoute), 2U);
}

TEST(IconUrlTest, OnlyWebAddressesOfThePanelOrAbsoluteHttps) {
  struct Case {
    const char* icon;
    const char* base;
    std::optional<std::string> expected;
  } cases[] = {
      {"https://cdn.example.org/pay/alipay.png", "", "https://cdn.example.org/pay/alipay.png"},
      {" https://cdn.example.org/a.svg ", "", "https://cdn.example.org/a.svg"},
      {"//cdn.example.org/a.png", "https://panel.example.org/api", std::nullopt},
      {"ftp://cdn.example.org/a.png", "https://panel.example.org/api", std::nullopt},
      {"javascript:alert(1)", "https://panel.example.org/api", std::nullopt},
      {"https://user@cdn.example.org/a.png", "", std::nullopt},
      {"icons\\a.png", "https://panel.example.org/api", std::nullopt},
      {"icons/%252e%252e/a.png", "https://panel.example.org/api", std::nullopt},
      {"icons/../../a.png", "https://panel.example.org/api", std::nullopt},
      {"icons/alipay.png", "https://panel.example.org/api", "https://panel.example.org/api/icons/alipay.png"},
      {"/icons/alipay.png", "https://panel.example.org/api", "https://panel.example.org/api/icons/alipay.png"},
      {"/api/icons/alipay.png", "https://panel.example.org/api", "https://panel.example.org/api/icons/alipay.png"},
      {"icons/alipay.png", "https://panel.example.org:8443/api/", "https://panel.example.org:8443/api/icons/alipay.png"},
      {"icons/alipay.png", "", std::nullopt},
      {"/", "https://panel.example.org/api", std::nullopt},
      {"", "https://panel.example.org/api", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(iconUrl(std::string(c.icon), c.base), c.expected) << c.icon << " on " << c.base;
  EXPECT_FALSE(isNetworkUrl("https://panel.example.org:0/"));
  EXPECT_FALSE(isNetworkUrl("https://@panel.example.org/"));
  EXPECT_TRUE(isNetworkUrl("http://panel.example.org:65535/x"));
}

}  // namespace
}  // namespace korvel::xboard

namespace korvel::xboard {
namespace {

class ContentOperations : public testing::FacadeTest {
 protected:
  static constexpr const char* kDetailsRoute = "GET /api/v1/user/invite/details";
  std::string withdrawalCount(const Json& body) {
    server->addFaults(kDetailsRoute, {Fault::json(200, QByteArray::fromStdString(body.dump()))});
    return describe<std::int64_t>(run(facade->getWithdrawalRecordCount()),
                                  [](const std::int64_t& n) { return std::to_string(n); });
  }
  static Json entries(int count, int firstId = 1) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i) list.push_back({{"id", firstId + i}, {"get_amount", 100}});
    return list;
  }
};

TEST_F(ContentOperations, TheWithdrawalCountTakesOnlyAPageThatAddsUp) {
  const std::string invalid = "unexpected 返佣记录分页响应无效";
  const std::string noId = "unexpected 返佣记录缺少有效标识";
  struct Case {
    const char* what;
    Json body;
    std::string expected;
  };
  const Case cases[] = {
      {"10 entries of 25", {{"data", entries(10)}, {"total", 25}}, "ok 10"},
      {"9 entries of 25", {{"data", entries(9)}, {"total", 25}}, invalid},
      {"3 of 3", {{"data", entries(3)}, {"total", 3}}, "ok 3"},
      {"3 of 4", {{"data", entries(3)}, {"total", 4}}, invalid},
      {"no total", {{"data", entries(2)}}, "ok 2"},
      {"in the status envelope", {{"status", "success"}, {"data", entries(2)}, {"total", 2}}, "ok 2"},
      {"a page inside the envelope", {{"status", "success"}, {"data", {{"data", entries(4)}, {"total", 4}}}}, "ok 4"},
      {"refused", {{"success", false}, {"data", entries(1)}, {"total", 1}}, invalid},
      {"eleven entries", {{"data", entries(11)}, {"total", 11}}, invalid},
      {"a negative total", {{"data", Json::array()}, {"total", -1}}, invalid},
      {"a fractional total", {{"data", entries(1)}, {"total", 1.5}}, invalid},
      {"a total as text", {{"data", entries(1)}, {"total", "1"}}, invalid},
      {"a list that is none", {{"data", {{"data", "none"}}}}, invalid},
      {"ids 3 and 3", {{"data", Json::array({{{"id", 3}}, {{"id", 3}}})}, {"total", 2}}, noId},
      {"an id as text", {{"data", Json::array({{{"id", "7"}}, {{"id", 8}}})}, {"total", 2}}, "ok 2"},
      {"the id 0", {{"data", Json::array({{{"id", 0}}})}, {"total", 1}}, noId},
      {"an id that is no number", {{"data", Json::array({{{"id", "x7"}}})}, {"total", 1}}, noId},
      {"an entry without an id", {{"data", Json::array({{{"get_amount", 1}}})}, {"total", 1}}, noId},
      {"an entry that is no object", {{"data", Json::array({7})}, {"total", 1}}, noId},
  };
  for (const Case& c : cases) EXPECT_EQ(withdrawalCount(c.body), c.expected) << c.what;
}

TEST_F(ContentOperations, ShortInviteStatisticsReadAsZeroBeyondTheirEnd) {
  outside::panel::Purse& purse = server->money().purse(kEmail);
  purse.registeredInvitees = 3;
  purse.commissions.push_back(QJsonObject{{"id", 1}, {"get_amount", 250}, {"created_at", 1767225600}});
  struct Case {
    int figures;
    std::string expected;  // invitees, earned, pending, rate
  };
  const Case cases[] = {{4, "3 2.5 0 10"}, {3, "3 2.5 0 0"}, {2, "3 2.5 0 0"}, {1, "3 0 0 0"}, {0, "0 0 0 0"}};
  for (const Case& c : cases) {
    purse.statFigures = c.figures;
    const std::string shown = describe<XbInviteInfo>(run(facade->getInviteInfo({})), [](const XbInviteInfo& i) {
      const auto number = [](double v) { return QString::number(v).toStdString(); };
      return std::to_string(i.registeredCount) + " " + number(i.totalCommissionYuan) + " " +
             number(i.pendingCommissionYuan) + " " + std::to_string(i.commissionRate);
    });
    EXPECT_EQ(shown, "ok " + c.expected) << c.figures << " figures";
  }
}

TEST_F(ContentOperations, HiddenNoticesAreDroppedAndAStampOfZeroIsNow) {
  server->notices().publishNotice(QJsonObject{{"id", 9}, {"title", "未发布"}, {"content", "-"}, {"show", false},
                                              {"created_at", 1767225600}, {"updated_at", 1767225600}});
  server->notices().publishNotice(QJsonObject{{"id", 8}, {"title", "无时间"}, {"content", "-"}, {"show", true},
                                              {"created_at", 0}, {"updated_at", 0}});
  const DateTime before = DateTime::now();
  const XbResult<List<XbNotice>> read = run(facade->getNotices());
  const DateTime after = DateTime::now();
  ASSERT_TRUE(read.isSuccess());
  std::vector<std::int64_t> ids;
  for (const XbNotice& notice : read.value()) ids.push_back(notice.id);
  EXPECT_EQ(ids, (std::vector<std::int64_t>{4, 3, 1, 8})) << "in the panel's order, the hidden ones left out";
  const XbNotice& unstamped = read.value().back();
  EXPECT_FALSE(unstamped.publishedAt.isBefore(before));
  EXPECT_FALSE(unstamped.publishedAt.isAfter(after));
  EXPECT_EQ(unstamped.updatedAt, 0);
}

TEST_F(ContentOperations, OnlyTheTwoTutorialCategoriesAreListed) {
  server->notices().publishArticle(QJsonObject{{"id", 17}, {"category", "常见问题"}, {"title", "别的"},
                                               {"updated_at", 1767225600}, {"body", "<p>-</p>"}});
  server->notices().publishArticle(QJsonObject{{"id", 16}, {"category", "改ip教程"}, {"title", "大小写不同"},
                                               {"updated_at", 0}, {"body", "<p>-</p>"}});
  const XbResult<List<XbTutorial>> read = run(facade->getTutorials({}));
  ASSERT_TRUE(read.isSuccess());
  std::vector<std::pair<std::int64_t, bool>> listed;
  for (const XbTutorial& tutorial : read.value()) listed.emplace_back(tutorial.id, tutorial.ipTutorial);
  EXPECT_EQ(listed, (std::vector<std::pair<std::int64_t, bool>>{
                        {1, false}, {2, false}, {4, false}, {5, false}, {6, false}, {3, true}, {7, true}}));
  // Opened by its id, an article of another category is no IP tutorial.
  const XbResult<XbTutorialDetail> other = run(facade->getTutorialDetail(16, {}));
  ASSERT_TRUE(other.isSuccess());
  EXPECT_EQ(other.value().title, "大小写不同");
  EXPECT_FALSE(other.value().ipTutorial);
}

TEST_F(ContentOperations, AnArticleWhoseSiteAddressTakesOverThreeSecondsHasNone) {
  facade = std::make_unique<XboardServiceImpl>(*sdk, XboardServiceOptions{.clock = &clock});
  server->addFaults("GET /api/v1/guest/comm/config", {Fault::never()});
  TaskProbe<XbResult<XbTutorialDetail>> reading(facade->getTutorialDetail(3, {}));
  ASSERT_TRUE(processEventsUntil([&] { return sentTo("GET /api/v1/guest/comm/config") > 0; }, std::chrono::seconds(5)));
  clock.advance(std::chrono::milliseconds(2900));
  processEventsUntil([&] { return reading.done(); }, std::chrono::milliseconds(50));
  EXPECT_FALSE(reading.done()) << "still waiting before three seconds";
  clock.advance(std::chrono::milliseconds(100));
  processEventsUntil([&] { return reading.done(); }, std::chrono::seconds(5));
  ASSERT_TRUE(reading.done());
  const XbResult<XbTutorialDetail> detail = reading.get();
  ASSERT_TRUE(detail.isSuccess());
  EXPECT_EQ(detail.value().title, "无法连接怎么办");
  EXPECT_TRUE(detail.value().ipTutorial);
  EXPECT_EQ(detail.value().resourceBase, std::nullopt);
  // The lookup given up is not tried again when its request times out.
  ASSERT_TRUE(processEventsUntil([&] { return clock.pendingTimerCount() > 0; }, std::chrono::seconds(15)));
  clock.advance(std::chrono::seconds(5));
  processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
  EXPECT_EQ(sentTo("GET /api/v1/guest/comm/config"), 1U);
  EXPECT_EQ(clock.pendingTimerCount(), 0U);
}

}  // namespace
}  // namespace korvel::xboard
