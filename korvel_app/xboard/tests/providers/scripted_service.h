#pragma once

// A panel service for the providers' tests: its reads wait for the test's answer, one at a time,
// or answer what the test set; every other operation fails.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/services/xboard_service.h"
#include "platform/async/completer.h"

namespace korvel::xboard::testing {

template <class T>
XbResult<T> failed(std::shared_ptr<const XbDomainError> error) {
  return XbResult<T>(XbFailure{std::move(error)});
}

inline std::shared_ptr<const XbDomainError> serverError(int status) { return std::make_shared<XbServer>("down", status); }

// A panel service whose reads the test answers one at a time; every other operation fails.
class ScriptedService final : public XboardService {
 public:
  std::deque<async::Completer<XbResult<XbDomainSubscription>>> subscriptionReads;
  std::deque<async::Completer<XbResult<XbPagedList<OrderSummary>>>> orderReads;
  std::deque<async::Completer<XbResult<List<std::string>>>> suffixReads;
  int subscriptionCalls = 0;
  std::vector<std::string> orderCalls;

  QCoro::Task<XbResult<XbDomainSubscription>> getSubscription() override {
    ++subscriptionCalls;
    subscriptionReads.emplace_back();
    auto answer = subscriptionReads.back().future();
    co_return co_await std::move(answer);
  }
  // Order reads answered at once, in turn, while any are left; later ones wait for the test.
  std::deque<XbResult<XbPagedList<OrderSummary>>> orderAnswers;
  QCoro::Task<XbResult<XbPagedList<OrderSummary>>> getOrders(bool forceRefresh, std::int64_t page,
                                                             std::int64_t pageSize) override {
    orderCalls.push_back(std::to_string(forceRefresh) + "/" + std::to_string(page) + "/" + std::to_string(pageSize));
    if (!orderAnswers.empty()) {
      XbResult<XbPagedList<OrderSummary>> answer = orderAnswers.front();
      orderAnswers.pop_front();
      co_return answer;
    }
    orderReads.emplace_back();
    auto answer = orderReads.back().future();
    co_return co_await std::move(answer);
  }
  QCoro::Task<XbResult<List<std::string>>> getEmailSuffixes() override {
    suffixReads.emplace_back();
    auto answer = suffixReads.back().future();
    co_return co_await std::move(answer);
  }
  QCoro::Task<XbResult<void>> logoutCleanup() override { co_return XbSuccess<void>{}; }

  QCoro::Task<XbResult<std::string>> authenticate(std::string, std::string, IsActive, EstablishStep) override {
    co_return refused<std::string>();
  }
  QCoro::Task<XbResult<bool>> registerAccount(std::string, std::string, std::string) override {
    co_return refused<bool>();
  }
  QCoro::Task<XbResult<bool>> sendEmailVerifyCode(std::string) override { co_return refused<bool>(); }
  QCoro::Task<XbResult<bool>> forgotPassword(std::string, std::string, std::string) override {
    co_return refused<bool>();
  }
  QCoro::Task<XbResult<std::string>> getSubscribeUrl() override { co_return refused<std::string>(); }
  QCoro::Task<XbResult<List<PlanItem>>> getPlans() override {
    if (onGetPlans) return onGetPlans();
    return refusedNow<List<PlanItem>>();
  }
  std::function<QCoro::Task<XbResult<List<PlanItem>>>()> onGetGuestPlans;
  QCoro::Task<XbResult<List<PlanItem>>> getGuestPlans() override {
    if (onGetGuestPlans) return onGetGuestPlans();
    return refusedNow<List<PlanItem>>();
  }
  // The order actions answer through these when set.
  std::function<QCoro::Task<XbResult<std::optional<OrderDetail>>>(std::string)> onGetOrder;
  std::function<QCoro::Task<XbResult<List<PaymentMethodItem>>>()> onGetPaymentMethods;
  std::function<QCoro::Task<XbResult<CheckoutOutcomeUi>>(std::string, std::string)> onCheckout;
  std::function<QCoro::Task<XbResult<bool>>(std::string)> onCancelOrder;

  QCoro::Task<XbResult<std::optional<OrderDetail>>> getOrder(std::string tradeNo) override {
    if (onGetOrder) return onGetOrder(std::move(tradeNo));
    return refusedNow<std::optional<OrderDetail>>();
  }
  QCoro::Task<XbResult<std::optional<CouponInfo>>> checkCoupon(std::string code, std::int64_t planId,
                                                               models::XbPlanPeriod period) override {
    if (onCheckCoupon) return onCheckCoupon(std::move(code), planId, period);
    return refusedNow<std::optional<CouponInfo>>();
  }
  QCoro::Task<XbResult<List<PaymentMethodItem>>> getPaymentMethods() override {
    if (onGetPaymentMethods) return onGetPaymentMethods();
    return refusedNow<List<PaymentMethodItem>>();
  }
  // Invitation reads and the code generation wait for the test's answer; each call keeps the
  // caller's activity check.
  std::deque<async::Completer<XbResult<XbInviteInfo>>> inviteReads;
  std::deque<async::Completer<XbResult<std::string>>> generations;
  std::deque<async::Completer<XbResult<List<XbCommissionRecord>>>> recordReads;
  std::vector<IsActive> inviteChecks;
  int generationCalls = 0;
  QCoro::Task<XbResult<XbInviteInfo>> getInviteInfo(IsActive isActive) override {
    inviteChecks.push_back(isActive);
    inviteReads.emplace_back();
    auto answer = inviteReads.back().future();
    co_return co_await std::move(answer);
  }
  QCoro::Task<XbResult<List<XbCommissionRecord>>> getCommissionRecords(IsActive isActive) override {
    inviteChecks.push_back(isActive);
    recordReads.emplace_back();
    auto answer = recordReads.back().future();
    co_return co_await std::move(answer);
  }
  // Answered at once.
  std::optional<List<std::string>> withdrawMethods;
  // The commission dialogs' calls answer through these when set.
  std::function<QCoro::Task<XbResult<List<std::string>>>(IsActive)> onGetWithdrawMethods;
  std::function<QCoro::Task<XbResult<std::int64_t>>(IsActive)> onGetWithdrawalRecordCount;
  std::function<QCoro::Task<XbResult<bool>>(std::string, std::string, IsActive)> onWithdrawCommission;
  std::function<QCoro::Task<XbResult<bool>>(double, IsActive)> onTransferCommission;
  QCoro::Task<XbResult<List<std::string>>> getWithdrawMethods(IsActive isActive) override {
    if (onGetWithdrawMethods) return onGetWithdrawMethods(std::move(isActive));
    return answerWithdrawMethods();
  }
  QCoro::Task<XbResult<std::int64_t>> getWithdrawalRecordCount(IsActive isActive) override {
    if (onGetWithdrawalRecordCount) return onGetWithdrawalRecordCount(std::move(isActive));
    return refusedNow<std::int64_t>();
  }
  std::optional<XbShareLink> shareLink;
  int shareLinkCalls = 0;
  QCoro::Task<XbResult<XbShareLink>> getShareLink() override {
    ++shareLinkCalls;
    if (!shareLink) co_return refused<XbShareLink>();
    co_return XbSuccess<XbShareLink>{*shareLink};
  }
  // Answered at once with `notices`, or with `noticeFailure` when it is set.
  List<XbNotice> notices;
  std::shared_ptr<const XbDomainError> noticeFailure;
  int noticeCalls = 0;
  QCoro::Task<XbResult<List<XbNotice>>> getNotices() override {
    ++noticeCalls;
    if (noticeFailure) co_return failed<List<XbNotice>>(noticeFailure);
    co_return XbSuccess<List<XbNotice>>{notices};
  }
  // Tutorial reads wait for the test's answer; each call keeps the caller's activity check.
  std::deque<async::Completer<XbResult<List<XbTutorial>>>> tutorialReads;
  std::deque<async::Completer<XbResult<XbTutorialDetail>>> articleReads;
  std::vector<std::int64_t> articleIds;
  std::vector<IsActive> tutorialChecks;
  QCoro::Task<XbResult<List<XbTutorial>>> getTutorials(IsActive isActive) override {
    tutorialChecks.push_back(isActive);
    tutorialReads.emplace_back();
    auto answer = tutorialReads.back().future();
    co_return co_await std::move(answer);
  }
  QCoro::Task<XbResult<XbTutorialDetail>> getTutorialDetail(std::int64_t id, IsActive isActive) override {
    articleIds.push_back(id);
    tutorialChecks.push_back(isActive);
    articleReads.emplace_back();
    auto answer = articleReads.back().future();
    co_return co_await std::move(answer);
  }
  // Site reads wait for the test's answer; each keeps its activity check and quick-login flag.
  std::deque<async::Completer<XbResult<std::string>>> siteReads;
  std::vector<std::pair<IsActive, bool>> siteCalls;
  QCoro::Task<XbResult<std::string>> getOfficialSiteUrl(IsActive isActive, bool quickLogin) override {
    siteCalls.emplace_back(isActive, quickLogin);
    siteReads.emplace_back();
    auto answer = siteReads.back().future();
    co_return co_await std::move(answer);
  }
  QCoro::Task<XbResult<CheckoutOutcomeUi>> checkout(std::string tradeNo, std::string method) override {
    if (onCheckout) return onCheckout(std::move(tradeNo), std::move(method));
    return refusedNow<CheckoutOutcomeUi>();
  }
  QCoro::Task<XbResult<bool>> cancelOrder(std::string tradeNo) override {
    if (onCancelOrder) return onCancelOrder(std::move(tradeNo));
    return refusedNow<bool>();
  }
  QCoro::Task<XbResult<std::string>> generateInviteCode(IsActive isActive) override {
    ++generationCalls;
    inviteChecks.push_back(isActive);
    generations.emplace_back();
    auto answer = generations.back().future();
    co_return co_await std::move(answer);
  }
  QCoro::Task<XbResult<bool>> withdrawCommission(std::string method, std::string account, IsActive isActive) override {
    if (onWithdrawCommission) return onWithdrawCommission(std::move(method), std::move(account), std::move(isActive));
    return refusedNow<bool>();
  }
  QCoro::Task<XbResult<bool>> transferCommissionToBalance(double amountYuan, IsActive isActive) override {
    if (onTransferCommission) return onTransferCommission(amountYuan, std::move(isActive));
    return refusedNow<bool>();
  }
  QCoro::Task<XbResult<std::optional<std::string>>> confirmOrder(ConfirmedOrderQuote quote, ConflictQuestion ask,
                                                                 IsActive isActive, StageCallback stage) override {
    if (onConfirmOrder) return onConfirmOrder(std::move(quote), std::move(ask), std::move(isActive), std::move(stage));
    return refusedNow<std::optional<std::string>>();
  }

  // The coupon check and the confirmed order answer through these when set.
  std::function<QCoro::Task<XbResult<std::optional<CouponInfo>>>(std::string, std::int64_t, models::XbPlanPeriod)>
      onCheckCoupon;
  std::function<QCoro::Task<XbResult<std::optional<std::string>>>(ConfirmedOrderQuote, ConflictQuestion, IsActive,
                                                                   StageCallback)>
      onConfirmOrder;

 private:
  template <class T>
  static XbResult<T> refused() {
    return failed<T>(std::make_shared<XbUnexpected>("not scripted", "test"));
  }
  template <class T>
  static QCoro::Task<XbResult<T>> refusedNow() {
    co_return refused<T>();
  }
  QCoro::Task<XbResult<List<std::string>>> answerWithdrawMethods() {
    if (!withdrawMethods) co_return refused<List<std::string>>();
    co_return XbSuccess<List<std::string>>{*withdrawMethods};
  }

 public:
  // The plan list answers through this when set.
  std::function<QCoro::Task<XbResult<List<PlanItem>>>()> onGetPlans;
};

}  // namespace korvel::xboard::testing
