#pragma once

// The orders of one session: the whole list read once and shared by overlapping readers, its
// pages cut locally, and the create, checkout and cancel steps with their confirmation rules.
// The library builds a new adapter when the session revision changes, which drops the list.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "panelkit/src/api/models/coupon_model.h"
#include "panelkit/src/api/models/order_model.h"
#include "panelkit/src/api/models/paginated_list.h"
#include "panelkit/src/api/models/plan_period.h"
#include "panelkit/src/panels/xboard/apis/xboard_coupon_api.h"
#include "panelkit/src/panels/xboard/apis/xboard_order_api.h"

namespace korvel::panelkit {

class ApiFactory;

// How a checkout goes on: open `text` (an address), show it as a QR code, nothing (paid), or a
// failure described by `text`.
struct CheckoutOutcome {
  enum class Kind { redirect, qrCode, paid, failed };
  Kind kind = Kind::failed;
  std::string text;
};

class XBoardOrderAdapter {
 public:
  explicit XBoardOrderAdapter(const ApiFactory& factory);
  ~XBoardOrderAdapter();
  XBoardOrderAdapter(const XBoardOrderAdapter&) = delete;
  XBoardOrderAdapter& operator=(const XBoardOrderAdapter&) = delete;

  // A page of the whole list (page from 1). The list is read once and kept until a forced
  // refresh; overlapping calls share one read. A read overtaken by a forced refresh still
  // answers its callers but is not kept.
  QCoro::Task<PaginatedList<OrderModel>> getOrders(bool forceRefresh, std::int64_t page, std::int64_t pageSize,
                                                   ValidityScope scope = {});

  // The new order's trade number. No trade number: EndpointException (200), the order may exist.
  QCoro::Task<std::string> createOrder(std::int64_t planId, PlanPeriod period, std::optional<std::string> couponCode,
                                       ValidityScope scope = {});
  QCoro::Task<CheckoutOutcome> submitOrder(std::string tradeNo, std::string method, ValidityScope scope = {});
  // True once the panel confirmed the cancellation; an unconfirmed answer is an
  // EndpointException (200), a refusal an ApiException (400).
  QCoro::Task<bool> cancelOrder(std::string tradeNo, ValidityScope scope = {});

  // The coupon's terms for the plan and period; none when the panel refused the code (any
  // 4xx, a rate limit included) or sent no data. Server, network and login failures pass on.
  QCoro::Task<std::optional<CouponModel>> checkCoupon(std::string code, std::int64_t planId, PlanPeriod period,
                                                      ValidityScope scope = {});

  static OrderModel mapOrder(const Order& order);
  static CheckoutOutcome outcomeOf(const CheckoutResult& result);

  struct State;

 private:
  std::shared_ptr<State> _state;
};

}  // namespace korvel::panelkit
