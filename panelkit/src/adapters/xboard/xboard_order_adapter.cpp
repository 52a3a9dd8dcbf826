#include "panelkit/src/adapters/xboard/xboard_order_adapter.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "panelkit/src/core/exceptions/exceptions.h"
#include "panelkit/src/core/factory/api_factory.h"
#include "panelkit/src/core/http/answer_checks.h"
#include "panelkit/src/core/http/business_rejection.h"
#include "platform/async/completer.h"
#include "platform/async/detach.h"

namespace korvel::panelkit {

namespace {

using Orders = List<OrderModel>;

struct Load {
  async::Completer<Orders> done;
};

bool isBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string messageOr(const std::optional<std::string>& message, const char* fallback) {
  return message ? *message : std::string(fallback);
}

}  // namespace

// Shared with a load in flight, so that a load outliving its adapter touches nothing freed.
struct XBoardOrderAdapter::State {
  explicit State(HttpService& http) : api(http), couponApi(http) {}

  XBoardOrderApi api;
  XBoardCouponApi couponApi;
  std::optional<Orders> cachedOrders;
  std::shared_ptr<Load> pendingLoad;
  int generation = 0;
};

namespace {

QCoro::Task<void> runLoad(std::shared_ptr<XBoardOrderAdapter::State> state, std::shared_ptr<Load> load,
                          ValidityScope scope) {
  const int generation = state->generation;
  try {
    const OrderResponse response = co_await state->api.getOrders(std::move(scope));
    std::vector<OrderModel> orders;
    orders.reserve(response.data.size());
    for (const Order& order : response.data) orders.push_back(XBoardOrderAdapter::mapOrder(order));
    Orders list(std::move(orders));
    // A forced refresh since the start makes this list stale: its callers get it, the cache does not.
    if (state->generation == generation) state->cachedOrders = list;
    if (state->pendingLoad == load) state->pendingLoad.reset();
    load->done.complete(std::move(list));
  } catch (...) {
    if (state->pendingLoad == load) state->pendingLoad.reset();
    load->done.completeError(std::current_exception());
  }
}

QCoro::Task<Orders> loadOrders(std::shared_ptr<XBoardOrderAdapter::State> state, bool forceRefresh,
                               ValidityScope scope) {
  if (forceRefresh) {
    ++state->generation;
    state->cachedOrders.reset();
    state->pendingLoad.reset();
  }
  // A copy: co_return of a non-const lvalue moves from it (QCoro's return_value).
  if (state->cachedOrders) co_return Orders(*state->cachedOrders);
  std::shared_ptr<Load> load = state->pendingLoad;
  if (!load) {
    load = std::make_shared<Load>();
    state->pendingLoad = load;
    // The load runs on its own, so that it ends for every caller sharing it even when the one
    // that started it goes away.
    async::detach(runLoad(state, load, std::move(scope)));
  }
  co_return co_await load->done;
}

}  // namespace

XBoardOrderAdapter::XBoardOrderAdapter(const ApiFactory& factory)
    : _state(std::make_shared<State>(factory.httpService())) {}

XBoardOrderAdapter::~XBoardOrderAdapter() = default;

QCoro::Task<PaginatedList<OrderModel>> XBoardOrderAdapter::getOrders(bool forceRefresh, std::int64_t page,
                                                                     std::int64_t pageSize, ValidityScope scope) {
  if (page < 1) throw ParameterException("page must be >= 1, got " + std::to_string(page));
  if (pageSize <= 0) throw ParameterException("pageSize must be positive, got " + std::to_string(pageSize));
  const Orders all = co_await loadOrders(_state, forceRefresh, std::move(scope));
  const auto n = static_cast<std::int64_t>(all.size());
  // (page - 1) * pageSize, clamped without overflowing.
  const std::int64_t start = page - 1 > n / pageSize ? n : std::min(n, (page - 1) * pageSize);
  const std::int64_t end = start + std::min(pageSize, n - start);
  co_return PaginatedList<OrderModel>{.items = Orders(all.begin() + start, all.begin() + end), .total = n};
}

QCoro::Task<std::string> XBoardOrderAdapter::createOrder(std::int64_t planId, PlanPeriod period,
                                                         std::optional<std::string> couponCode, ValidityScope scope) {
  const ApiResponse<std::string> response = co_await _state->api.createOrder(
      planId, std::string(panelKeyOf(period)), std::move(couponCode), std::move(scope));
  if (!response.success) throw ApiException(messageOr(response.message, "订单创建被拒绝"), 400);
  if (!response.data || isBlank(*response.data)) {
    throw EndpointException("Order creation response missing trade_no", 200);
  }
  co_return *response.data;
}

QCoro::Task<CheckoutOutcome> XBoardOrderAdapter::submitOrder(std::string tradeNo, std::string method,
                                                             ValidityScope scope) {
  co_return outcomeOf(co_await _state->api.checkout(std::move(tradeNo), std::move(method), std::move(scope)));
}

QCoro::Task<bool> XBoardOrderAdapter::cancelOrder(std::string tradeNo, ValidityScope scope) {
  const ApiResponse<Json> response = co_await _state->api.cancelOrder(std::move(tradeNo), std::move(scope));
  if (!response.success) throw ApiException(messageOr(response.message, "订单取消被拒绝"), 400);
  if (!response.data || *response.data != true) {
    throw EndpointException("Order cancellation response is not confirmed", 200);
  }
  co_return true;
}

QCoro::Task<std::optional<CouponModel>> XBoardOrderAdapter::checkCoupon(std::string code, std::int64_t planId,
                                                                        PlanPeriod period, ValidityScope scope) {
  std::optional<ApiResponse<CouponData>> response;
  try {
    response = co_await _state->couponApi.checkCoupon(std::move(code), planId, std::string(panelKeyOf(period)),
                                                      std::move(scope));
  } catch (const ApiException& e) {
    const std::optional<int>& status = e.statusCode();
    if (!status || *status < 400 || *status > 499) throw;
    // A refusal the panel gives a reason for (expired, not for this plan) keeps it; any other
    // refusal only says that the code does not apply.
    if ((*status == 400 || *status == 422) && isKnownRejection("POST /api/v1/user/coupon/check", e.message())) throw;
  }
  if (!response || !response->data) co_return std::nullopt;
  co_return mapCouponModel(*response->data);
}

OrderModel XBoardOrderAdapter::mapOrder(const Order& o) {
  std::optional<OrderPlanModel> plan;
  if (o.orderPlan) {
    plan = OrderPlanModel{.id = o.orderPlan->id,
                          .name = o.orderPlan->name,
                          .onetimePrice = o.orderPlan->onetimePrice,
                          .content = o.orderPlan->content};
  }
  return {.planId = o.planId,
          .tradeNo = o.tradeNo,
          .totalAmount = o.totalAmount,
          .balanceAmount = o.balanceAmount,
          .surplusAmount = o.surplusAmount,
          .discountAmount = o.discountAmount,
          .refundAmount = o.refundAmount,
          .handlingAmount = o.handlingAmount,
          .period = o.period,
          .status = o.status,
          .createdAt = o.createdAt,
          .orderPlan = std::move(plan)};
}

CheckoutOutcome XBoardOrderAdapter::outcomeOf(const CheckoutResult& result) {
  const Json& data = result.data.json();
  if (result.type == 1 && data.is_string()) return {CheckoutOutcome::Kind::redirect, data.get<std::string>()};
  if (result.type == 0 && data.is_string()) return {CheckoutOutcome::Kind::qrCode, data.get<std::string>()};
  if (result.type == -1 && data == true) return {CheckoutOutcome::Kind::paid, {}};
  return {CheckoutOutcome::Kind::failed,
          "Unknown checkout response: type=" + std::to_string(result.type) + ", data=" + jsonText(data)};
}

}  // namespace korvel::panelkit
