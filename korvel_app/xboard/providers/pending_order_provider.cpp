#include "korvel_app/xboard/providers/pending_order_provider.h"

#include <memory>
#include <utility>

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/providers/auth_state_provider.h"
#include "korvel_app/xboard/providers/user_profile_provider.h"
#include "korvel_app/xboard/providers/xboard_connectivity_provider.h"
#include "korvel_app/xboard/providers/xboard_service_providers.h"

namespace korvel::xboard {

namespace {

QCoro::Task<std::optional<OrderSummary>> readPendingOrder(container::Ref ref) {
  if (ref.watch(authStateProvider) != AuthState::authenticated) co_return std::nullopt;
  if (ref.read(isOfflineProvider)) throw xbOfflineError();
  const std::shared_ptr<XboardService> service = ref.watch(xboardServiceProvider);
  auto reading = service->getOrders(true, 1, 20);
  const XbResult<XbPagedList<OrderSummary>> result = co_await std::move(reading);
  if (!result.isSuccess()) rethrowDomainError(result.error());
  for (const OrderSummary& order : result.value().items)
    if (!order.isUnverified() && order.status == XbOrderStatus::pending) co_return OrderSummary(order);
  co_return std::nullopt;
}

}  // namespace

const container::FutureProvider<std::optional<OrderSummary>> pendingOrderProvider(
    "pendingOrderProvider", [](container::Ref ref) { return readPendingOrder(std::move(ref)); },
    container::Lifetime::autoDispose, noAutomaticAccountRetry);

}  // namespace korvel::xboard
