#pragma once

// The panel facade. One facade serves one library instance and the library session revision it
// was built under; once the revision moves on, or invalidateSession() ran, every operation answers
// the session-ended failure and every call in flight drops its result. Reads of a fixed list are
// repeated once after one endpoint fail-over; writes never are: one write per group runs at a
// time, and an outcome that cannot be confirmed is read back and answered as unconfirmed.
// The facade outlives the operations it runs.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>

#include "korvel_app/xboard/sdk/guarded_call.h"
#include "korvel_app/xboard/services/order_decision.h"
#include "korvel_app/xboard/services/subscription_cache.h"
#include "korvel_app/xboard/services/xboard_service.h"
#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/exceptions/sdk_result.h"
#include "panelkit/src/xboard_sdk.h"
#include "platform/async/shared_flight.h"
#include "platform/base/describe_error.h"

namespace korvel::panelkit {
struct PlanModel;
struct PaymentMethodModel;
struct InviteInfoModel;
}  // namespace korvel::panelkit

namespace korvel::xboard {

struct XboardServiceOptions {
  // The endpoint race controller's fail-over; none: reads are never repeated.
  std::function<QCoro::Task<void>()> failOver;
  std::shared_ptr<SubscriptionCache> subscriptionCache;
  // The timers of the site-address read; none: the system's.
  async::Clock* clock = nullptr;
  // The wall clock of the coupon and subscription checks.
  std::function<DateTime()> now = [] { return DateTime::now(); };
};

template <class T>
using ScopedBody = std::function<QCoro::Task<T>(panelkit::ValidityScope)>;
using Preflight = std::function<QCoro::Task<XbResult<void>>()>;

// An order step's refusal (4xx) made nothing and passes on; any other panel failure may hide a
// write that happened and becomes unconfirmed.
template <class T>
QCoro::Task<T> callConfirmed(QCoro::Task<T> call) {
  try {
    co_return co_await std::move(call);
  } catch (const panelkit::ApiException& e) {
    const auto status = e.statusCode();
    if (status && *status >= 400 && *status <= 499) throw;
  }
  throwOrderUnconfirmed();
}

// The operations that write, in the panel's order; any other operation reads.
bool isWriteOperation(std::string_view name);
// The reads that may be repeated once after a fail-over.
bool isInRecoverableSet(std::string_view name);
// The write group of an operation: "orders", "commission", or the name itself.
std::string writeGroupOf(std::string_view name);

inline constexpr std::string_view kGroupHeldMessage = "上一项操作仍在处理或核对，请勿重复提交。";

// A panel site address: https with a host, no user information and no backslash, trimmed.
std::optional<std::string> usableSiteUrl(const std::string& text);

// A payment icon's address: absolute http(s) as it is, a relative path below the panel's base.
std::optional<std::string> iconUrl(const std::optional<std::string>& icon, const std::string& baseUrl);
bool isNetworkUrl(std::string_view url);

// The library's plan with the prices that are sold (finite, at most two decimals, above 0 but a
// free traffic reset, below 10^12), in period order.
PlanItem mapPlan(const panelkit::PlanModel& plan);
PaymentMethodItem mapPaymentMethod(const panelkit::PaymentMethodModel& method, const std::string& baseUrl);

class XboardServiceImpl final : public XboardService, public XboardSessionLifecycle {
 public:
  explicit XboardServiceImpl(panelkit::XBoardSDK& sdk, XboardServiceOptions options = {});

  // Session.
  std::optional<int> currentSdkRevision() const;
  bool isSessionCurrent(int epoch, std::optional<int> revision) const;
  void invalidateSession() override;
  bool isClosed() const { return _closed; }
  int sessionEpoch() const { return _sessionEpoch; }
  std::optional<int> boundSdkRevision() const { return _boundSdkRevision; }
  bool isRecoverableRead(std::string_view name) const;
  bool inviteCodeCheckPending() const { return _inviteCodeCheckPending; }
  panelkit::XBoardSDK& sdk() const { return _sdk; }

  // Sign-out: ends this session, clears the library session of `revision` unless the token is
  // already gone, and drops the owner's cached subscription. Never fails.
  QCoro::Task<void> credentialsCleanup(bool tokenAlreadyGone, std::optional<std::string> owner,
                                       std::optional<int> revision);
  // The same for the session the library holds now.
  QCoro::Task<XbResult<void>> logoutCleanup() override;

  // XboardService.
  QCoro::Task<XbResult<std::string>> authenticate(std::string email, std::string password, IsActive isActive,
                                                  EstablishStep establish = {}) override;
  QCoro::Task<XbResult<bool>> registerAccount(std::string email, std::string password, std::string emailCode) override;
  QCoro::Task<XbResult<bool>> sendEmailVerifyCode(std::string email) override;
  QCoro::Task<XbResult<bool>> forgotPassword(std::string email, std::string emailCode, std::string password) override;
  QCoro::Task<XbResult<List<std::string>>> getEmailSuffixes() override;
  QCoro::Task<XbResult<XbDomainSubscription>> getSubscription() override;
  QCoro::Task<XbResult<std::string>> getSubscribeUrl() override;
  QCoro::Task<XbResult<List<PlanItem>>> getPlans() override;
  // The public plan list below the library's current base address; none before initialisation.
  QCoro::Task<XbResult<List<PlanItem>>> getGuestPlans() override;
  QCoro::Task<XbResult<XbPagedList<OrderSummary>>> getOrders(bool forceRefresh, std::int64_t page = 1,
                                                             std::int64_t pageSize = 20) override;
  QCoro::Task<XbResult<std::optional<OrderDetail>>> getOrder(std::string tradeNo) override;
  QCoro::Task<XbResult<std::optional<CouponInfo>>> checkCoupon(std::string code, std::int64_t planId,
                                                               models::XbPlanPeriod period) override;
  QCoro::Task<XbResult<List<PaymentMethodItem>>> getPaymentMethods() override;
  QCoro::Task<XbResult<XbInviteInfo>> getInviteInfo(IsActive isActive = {}) override;
  QCoro::Task<XbResult<List<XbCommissionRecord>>> getCommissionRecords(IsActive isActive = {}) override;
  QCoro::Task<XbResult<List<std::string>>> getWithdrawMethods(IsActive isActive = {}) override;
  QCoro::Task<XbResult<std::int64_t>> getWithdrawalRecordCount(IsActive isActive = {}) override;
  QCoro::Task<XbResult<XbShareLink>> getShareLink() override;
  QCoro::Task<XbResult<List<XbNotice>>> getNotices() override;
  QCoro::Task<XbResult<List<XbTutorial>>> getTutorials(IsActive isActive) override;
  QCoro::Task<XbResult<XbTutorialDetail>> getTutorialDetail(std::int64_t id, IsActive isActive) override;
  QCoro::Task<XbResult<std::string>> getOfficialSiteUrl(IsActive isActive, bool quickLogin) override;
  // The panel's site address, read once from the guest configuration (3 s at most) and kept.
  QCoro::Task<std::optional<std::string>> siteUrl();
  QCoro::Task<XbResult<CheckoutOutcomeUi>> checkout(std::string tradeNo, std::string method) override;
  QCoro::Task<XbResult<bool>> cancelOrder(std::string tradeNo) override;
  QCoro::Task<XbResult<std::string>> generateInviteCode(IsActive isActive = {}) override;
  QCoro::Task<XbResult<bool>> withdrawCommission(std::string method, std::string account,
                                                 IsActive isActive = {}) override;
  QCoro::Task<XbResult<bool>> transferCommissionToBalance(double amountYuan, IsActive isActive = {}) override;
  QCoro::Task<XbResult<std::optional<std::string>>> confirmOrder(ConfirmedOrderQuote quote, ConflictQuestion ask,
                                                                 IsActive isActive,
                                                                 StageCallback onStage = {}) override;

  // The strict reads the order decisions rest on; they throw the library's exceptions.
  struct StrictOrder {
    DecisionOrder order;
    Json raw;
  };
  QCoro::Task<StrictOrder> readDecisionOrder(std::string tradeNo, panelkit::ValidityScope scope);
  QCoro::Task<OrderDetail> readOrderDetail(std::string tradeNo, panelkit::ValidityScope scope);
  QCoro::Task<DecisionOrderSnapshot> readOrderSnapshot(panelkit::ValidityScope scope);
  // Succeeds without value only when "getOrder" reads the order pending.
  QCoro::Task<XbResult<void>> requirePendingOrder(std::string tradeNo, std::string operation);
  QCoro::Task<bool> subscriptionStillMatches(ConfirmedOrderSubscription expected, panelkit::ValidityScope scope);
  QCoro::Task<bool> quoteStillAvailable(ConfirmedOrderQuote quote, panelkit::ValidityScope scope);

  // Runners. None throws, but a preflight or body that throws outside its guarded call.
  template <class T>
  QCoro::Task<XbResult<T>> runOperation(std::string name, ScopedBody<T> body, IsActive isActive = {}) {
    if (isWriteOperation(name)) {
      auto pending1 = runMutation<T>(name, [this, name, body, isActive]() {
        return runRead<T>(name, body, isActive);
      });
      co_return co_await std::move(pending1);
    }
    auto pending2 = runRead<T>(std::move(name), std::move(body), std::move(isActive));
    co_return co_await std::move(pending2);
  }

  template <class T>
  QCoro::Task<XbResult<T>> runRead(std::string name, ScopedBody<T> body, IsActive isActive = {}) {
    const int epoch = _sessionEpoch;
    const std::optional<int> revision = currentSdkRevision();
    const auto valid = [this, epoch, revision, isActive] {
      return isSessionCurrent(epoch, revision) && (!isActive || isActive());
    };
    if (!valid()) co_return ended<T>();
    auto resultCall = scopedCall<T>(name, body, valid);
    XbResult<T> result = co_await std::move(resultCall);
    if (!valid()) co_return ended<T>();
    if (result.isSuccess() || !mayFailOver(name, result.error())) co_return result;
    auto pending4 = failOverOnce();
    co_await std::move(pending4);
    if (!valid()) co_return ended<T>();
    auto secondCall = scopedCall<T>(name, body, valid);
    XbResult<T> second = co_await std::move(secondCall);
    if (!valid()) co_return ended<T>();
    co_return second;
  }

  template <class T>
  QCoro::Task<XbResult<T>> runMutation(std::string name, std::function<QCoro::Task<XbResult<T>>()> body,
                                       Preflight preflight = {}, std::optional<std::string> tradeNo = std::nullopt) {
    const int epoch = _sessionEpoch;
    const std::optional<int> revision = currentSdkRevision();
    if (!isSessionCurrent(epoch, revision)) co_return ended<T>();
    const std::string group = writeGroupOf(name);
    GroupHold hold = holdGroup(group, revision);
    if (!hold.held()) {
      co_return XbFailure{std::make_shared<const XbBusiness>(std::string(kGroupHeldMessage),
                                                             panelkit::BusinessErrorKind::generic)};
    }
    if (preflight) {
      auto checkedCall = preflight();
      XbResult<void> checked = co_await std::move(checkedCall);
      if (!isSessionCurrent(epoch, revision)) co_return ended<T>();
      if (!checked.isSuccess()) co_return checked.template failureAs<T>();
    }
    std::optional<XbResult<T>> outcome;
    if (name == "generateInviteCode" && _inviteCodeCheckPending) {
      outcome = XbResult<T>(XbFailure{std::make_shared<const XbUnconfirmed>("正在核对邀请码", name)});
    } else {
    auto outcomeCall = body();
      outcome = co_await std::move(outcomeCall);
    }
    if (!isSessionCurrent(epoch, revision)) co_return ended<T>();
    if constexpr (std::is_same_v<T, bool>) {
      if (outcome->isSuccess() && !outcome->value()) {
        outcome = XbResult<T>(XbFailure{std::make_shared<const XbUnconfirmed>("操作结果尚未确认", name)});
      }
    }
    if (outcome->isSuccess() || isDefiniteFailure(outcome->error())) co_return *outcome;
    // The write may have taken effect: read back what can be read, never send it again.
    std::string hint;
    if (std::optional<XbResult<T>> settled = co_await followUp<T>(name, tradeNo, epoch, revision, hint)) {
      co_return *settled;
    }
    if (!isSessionCurrent(epoch, revision)) co_return ended<T>();
    co_return XbFailure{std::make_shared<const XbUnconfirmed>(
        "操作结果尚未确认。" + hint + " 如问题持续，请向客服反馈此问题。", name)};
  }

  // For a body that answers the library's SdkResult: mapped to the application's result.
  template <class T, class S>
  QCoro::Task<XbResult<T>> runMappedRead(std::string name, ScopedBody<panelkit::SdkResult<S>> body,
                                         std::function<T(const S&)> mapper) {
    const int epoch = _sessionEpoch;
    const std::optional<int> revision = currentSdkRevision();
    const auto valid = [this, epoch, revision] { return isSessionCurrent(epoch, revision); };
    if (!valid()) co_return ended<T>();
    auto resultCall = mappedCall<T, S>(name, body, mapper, valid);
    XbResult<T> result = co_await std::move(resultCall);
    if (!valid()) co_return ended<T>();
    if (result.isSuccess() || !mayFailOver(name, result.error())) co_return result;
    auto pending9 = failOverOnce();
    co_await std::move(pending9);
    if (!valid()) co_return ended<T>();
    auto secondCall = mappedCall<T, S>(name, body, mapper, valid);
    XbResult<T> second = co_await std::move(secondCall);
    if (!valid()) co_return ended<T>();
    co_return second;
  }

  template <class T, class S>
  QCoro::Task<XbResult<T>> runMappedOperation(std::string name, ScopedBody<panelkit::SdkResult<S>> body,
                                              std::function<T(const S&)> mapper) {
    if (isWriteOperation(name)) {
      auto pending11 = runMutation<T>(name, [this, name, body, mapper]() {
        return runMappedRead<T, S>(name, body, mapper);
      });
      co_return co_await std::move(pending11);
    }
    auto pending12 = runMappedRead<T, S>(std::move(name), std::move(body), std::move(mapper));
    co_return co_await std::move(pending12);
  }

 private:
  template <class T>
  static XbResult<T> ended() {
    return XbResult<T>(XbFailure{sessionEndedError()});
  }

  // A write group held from the in-flight check to the end of the write, whichever way it ends.
  class GroupHold {
   public:
    GroupHold(std::set<std::string>* set, std::shared_ptr<OrderDecisionSession> keep, std::string group);
    GroupHold(GroupHold&& other) noexcept;
    GroupHold(const GroupHold&) = delete;
    GroupHold& operator=(const GroupHold&) = delete;
    GroupHold& operator=(GroupHold&&) = delete;
    ~GroupHold();
    bool held() const { return _set != nullptr; }

   private:
    std::set<std::string>* _set;
    std::shared_ptr<OrderDecisionSession> _keep;
    std::string _group;
  };
  GroupHold holdGroup(const std::string& group, std::optional<int> revision);

  template <class T>
  QCoro::Task<XbResult<T>> scopedCall(const std::string& name, const ScopedBody<T>& body,
                                      std::function<bool()> valid) {
    auto pending13 = guardedCall<T>(name, [this, &body, valid]() {
      return _sdk.withRequestScope([&body](panelkit::ValidityScope scope) { return body(scope); }, valid);
    });
    co_return co_await std::move(pending13);
  }

  template <class T, class S>
  QCoro::Task<XbResult<T>> mappedCall(const std::string& name, const ScopedBody<panelkit::SdkResult<S>>& body,
                                      const std::function<T(const S&)>& mapper, std::function<bool()> valid) {
    std::exception_ptr error;
    try {
      auto pending14 = _sdk.withRequestScope([&body](panelkit::ValidityScope scope) { return body(scope); }, valid);
      const panelkit::SdkResult<S> result = co_await std::move(pending14);
      if (!result.isSuccess()) co_return XbResult<T>(XbFailure{toDomainError(result.error())});
      co_return XbResult<T>(XbSuccess<T>{mapper(result.value())});
    } catch (...) {
      error = std::current_exception();
    }
    co_return XbResult<T>(XbFailure{unexpectedFailure(error, name)});
  }

  static std::shared_ptr<const XbDomainError> unexpectedFailure(const std::exception_ptr& error,
                                                                const std::string& name);
  bool mayFailOver(std::string_view name, const XbDomainError& error) const;
  // Reads failing at the same time share one fail-over: a read that fails while one runs waits
  // for it instead of starting another.
  QCoro::Task<void> failOverOnce();
  // Refused or never sent: nothing to read back.
  static bool isDefiniteFailure(const XbDomainError& error);

  template <class T>
  QCoro::Task<std::optional<XbResult<T>>> followUp(const std::string& name, const std::optional<std::string>& tradeNo,
                                                   int epoch, std::optional<int> revision, std::string& hint) {
    if (name == "createOrder") {
      auto ordersCall = getOrders(true, 1, 20);
      const XbResult<XbPagedList<OrderSummary>> orders = co_await std::move(ordersCall);
      const bool read = orders.isSuccess();
      hint = read ? "已刷新订单列表，请前往“我的订单”核对，勿重复下单。"
                  : "暂时无法查询订单，请稍后到“我的订单”核对，勿重复下单。";
    } else if (name == "checkout" || name == "cancelOrder") {
      hint = "请检测该订单的最新状态，勿重复支付或取消。";
      if (!tradeNo) co_return std::nullopt;
      auto readCall = getOrder(*tradeNo);
      const XbResult<std::optional<OrderDetail>> read = co_await std::move(readCall);
      if (!isSessionCurrent(epoch, revision)) co_return ended<T>();
      if (!read.isSuccess() || !read.value() || read.value()->summary.tradeNo != *tradeNo) co_return std::nullopt;
      [[maybe_unused]] const auto status = read.value()->summary.status;
      if constexpr (std::is_same_v<T, CheckoutOutcomeUi>) {
        if (name == "checkout" && status == models::XbOrderStatus::completed) {
          co_return XbResult<T>(XbSuccess<T>{CheckoutPaid{}});
        }
      }
      if constexpr (std::is_same_v<T, bool>) {
        if (name == "cancelOrder" && status == models::XbOrderStatus::cancelled) {
          co_return XbResult<T>(XbSuccess<T>{true});
        }
      }
    } else if (name == "generateInviteCode") {
      hint = "请刷新邀请码核对；本次会话不会自动重复生成。";
      _inviteCodeCheckPending = true;
      auto codeCall = readUsableInviteCode();
      const std::optional<std::string> code = co_await std::move(codeCall);
      if (!isSessionCurrent(epoch, revision)) co_return ended<T>();
      if constexpr (std::is_same_v<T, std::string>) {
        if (code) {
          _inviteCodeCheckPending = false;
          co_return XbResult<T>(XbSuccess<T>{*code});
        }
      }
    } else if (name == "withdrawCommission" || name == "transferCommissionToBalance") {
      hint = "请核对余额及相关申请记录，勿重复提交；余额变化不能单独证明本次操作成功。";
      auto pending18 = getInviteInfo();
      co_await std::move(pending18);
    } else if (name == "register") {
      hint = "请尝试登录确认账号是否已注册，勿立即重复注册。";
    } else if (name == "sendEmailVerifyCode") {
      hint = "请先检查邮箱及垃圾邮件，稍后再申请验证码。";
    } else if (name == "forgotPassword") {
      hint = "请尝试使用新密码登录确认，勿立即重复修改。";
    } else {
      hint = "请先核对操作结果，勿重复提交。";
    }
    co_return std::nullopt;
  }
  // The first usable code of the invite list read through "getInviteInfo"; none when the read
  // failed or holds none.
  QCoro::Task<std::optional<std::string>> readUsableInviteCode();
  std::string baseUrl() const;
  // The confirmed order flow, inside its request scope.
  QCoro::Task<XbResult<std::optional<std::string>>> decideOrder(ConfirmedOrderQuote quote, ConflictQuestion ask,
                                                                std::function<bool()> active, StageCallback onStage,
                                                                std::shared_ptr<OrderDecisionSession> session,
                                                                panelkit::ValidityScope scope);

  panelkit::XBoardSDK& _sdk;
  XboardServiceOptions _options;
  bool _closed = false;
  int _sessionEpoch = 0;
  std::optional<int> _boundSdkRevision;
  std::set<std::string> _inFlightGroups;
  std::optional<std::string> _cachedSiteUrl;
  bool _inviteCodeCheckPending = false;
  async::SharedFlight _failOverFlight;
  // Gone with the service, for the work that outlives a call.
  std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace korvel::xboard
