#pragma once

// The application's one door to the panel. Every operation answers an XbResult and never throws
// for a panel failure; a result that belongs to an ended session, an earlier login or a caller
// that went away is the session-ended failure, which consumers ignore.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/models/checkout_outcome.h"
#include "korvel_app/xboard/models/confirmed_order_records.h"
#include "korvel_app/xboard/models/order_summary.h"
#include "korvel_app/xboard/models/plan_item.h"
#include "korvel_app/xboard/models/xb_domain_subscription.h"
#include "korvel_app/xboard/models/xb_domain_types.h"
#include "korvel_app/xboard/models/xb_invite.h"
#include "korvel_app/xboard/models/xb_panel_content.h"
#include "korvel_app/xboard/models/xb_result.h"

namespace korvel::xboard {

using IsActive = std::function<bool()>;
// Asked before a pending order is replaced; true only when the user chose to replace it.
using ConflictQuestion = std::function<QCoro::Task<bool>(ConfirmedOrderConflict)>;
using StageCallback = std::function<void(ConfirmedOrderStage)>;
// The sign-in's own binding of the new token; anything but true undoes the login.
using EstablishStep = std::function<QCoro::Task<bool>(std::string token)>;

class XboardService {
 public:
  virtual ~XboardService() = default;

  virtual QCoro::Task<XbResult<std::string>> authenticate(std::string email, std::string password, IsActive isActive,
                                                          EstablishStep establish = {}) = 0;
  virtual QCoro::Task<XbResult<bool>> registerAccount(std::string email, std::string password,
                                                      std::string emailCode) = 0;
  virtual QCoro::Task<XbResult<bool>> sendEmailVerifyCode(std::string email) = 0;
  virtual QCoro::Task<XbResult<bool>> forgotPassword(std::string email, std::string emailCode,
                                                     std::string password) = 0;
  // The local part of signing out: the session the library holds now ends here.
  virtual QCoro::Task<XbResult<void>> logoutCleanup() = 0;

  virtual QCoro::Task<XbResult<List<std::string>>> getEmailSuffixes() = 0;
  virtual QCoro::Task<XbResult<XbDomainSubscription>> getSubscription() = 0;
  virtual QCoro::Task<XbResult<std::string>> getSubscribeUrl() = 0;
  virtual QCoro::Task<XbResult<List<PlanItem>>> getPlans() = 0;
  // The public catalog, read before anyone signs in.
  virtual QCoro::Task<XbResult<List<PlanItem>>> getGuestPlans() = 0;
  virtual QCoro::Task<XbResult<XbPagedList<OrderSummary>>> getOrders(bool forceRefresh, std::int64_t page = 1,
                                                                     std::int64_t pageSize = 20) = 0;
  virtual QCoro::Task<XbResult<std::optional<OrderDetail>>> getOrder(std::string tradeNo) = 0;
  virtual QCoro::Task<XbResult<std::optional<CouponInfo>>> checkCoupon(std::string code, std::int64_t planId,
                                                                       models::XbPlanPeriod period) = 0;
  virtual QCoro::Task<XbResult<List<PaymentMethodItem>>> getPaymentMethods() = 0;
  // `isActive`: the calling page still stands; its requests are not sent once it went away.
  virtual QCoro::Task<XbResult<XbInviteInfo>> getInviteInfo(IsActive isActive = {}) = 0;
  virtual QCoro::Task<XbResult<List<XbCommissionRecord>>> getCommissionRecords(IsActive isActive = {}) = 0;
  virtual QCoro::Task<XbResult<List<std::string>>> getWithdrawMethods(IsActive isActive = {}) = 0;
  // The commission bookings on the first page of ten: 0 … 10.
  virtual QCoro::Task<XbResult<std::int64_t>> getWithdrawalRecordCount(IsActive isActive = {}) = 0;
  virtual QCoro::Task<XbResult<XbShareLink>> getShareLink() = 0;
  virtual QCoro::Task<XbResult<List<XbNotice>>> getNotices() = 0;
  virtual QCoro::Task<XbResult<List<XbTutorial>>> getTutorials(IsActive isActive) = 0;
  virtual QCoro::Task<XbResult<XbTutorialDetail>> getTutorialDetail(std::int64_t id, IsActive isActive) = 0;
  // The panel's https site; with `quickLogin`, for a signed-in user, a one-time login link to it.
  virtual QCoro::Task<XbResult<std::string>> getOfficialSiteUrl(IsActive isActive, bool quickLogin) = 0;

  virtual QCoro::Task<XbResult<CheckoutOutcomeUi>> checkout(std::string tradeNo, std::string method) = 0;
  virtual QCoro::Task<XbResult<bool>> cancelOrder(std::string tradeNo) = 0;
  virtual QCoro::Task<XbResult<std::string>> generateInviteCode(IsActive isActive = {}) = 0;
  virtual QCoro::Task<XbResult<bool>> withdrawCommission(std::string method, std::string account,
                                                         IsActive isActive = {}) = 0;
  // An amount the amount rule refuses is answered at once, without a request; the panel is sent
  // whole cents.
  virtual QCoro::Task<XbResult<bool>> transferCommissionToBalance(double amountYuan, IsActive isActive = {}) = 0;

  // Checks the quote, settles earlier doubts, replaces a pending order only when `ask` agrees,
  // creates the order and verifies it: the new trade number, or a success without one when the
  // caller went away or the user declined.
  virtual QCoro::Task<XbResult<std::optional<std::string>>> confirmOrder(ConfirmedOrderQuote quote,
                                                                         ConflictQuestion ask, IsActive isActive,
                                                                         StageCallback onStage = {}) = 0;
};

// What logout and the sign-in clean-up call on the service of the session they end.
class XboardSessionLifecycle {
 public:
  virtual ~XboardSessionLifecycle() = default;
  virtual void invalidateSession() = 0;
};

}  // namespace korvel::xboard
