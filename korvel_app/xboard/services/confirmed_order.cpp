#include "korvel_app/xboard/services/confirmed_order.h"

#include "korvel_app/xboard/services/sentry_bootstrap.h"

namespace korvel::xboard {

bool confirmedOrderPageActive(const ConfirmedOrderPage& page) {
  return page.isMounted && page.isMounted() && (!page.isCurrentRoute || page.isCurrentRoute()) &&
         (!page.ownCheck || page.ownCheck());
}

StageCallback confirmedOrderStageForwarder(ConfirmedOrderPage page) {
  return [page = std::move(page)](ConfirmedOrderStage stage) {
    if (page.onStage && confirmedOrderPageActive(page)) page.onStage(stage);
  };
}

QCoro::Task<XbResult<std::optional<std::string>>> runConfirmedOrder(XboardService& service, ConfirmedOrderQuote quote,
                                                                    ConfirmedOrderPage page) {
  const IsActive active = [page] { return confirmedOrderPageActive(page); };
  const ConflictQuestion ask = [page, active](ConfirmedOrderConflict conflict) -> QCoro::Task<bool> {
    if (!active() || !page.showConflictDialog) co_return false;
    auto replaceCall = page.showConflictDialog(std::move(conflict));
    const bool replace = co_await std::move(replaceCall);
    co_return replace && active();
  };
  std::exception_ptr error;
  try {
    auto pending72 = service.confirmOrder(std::move(quote), ask, active, confirmedOrderStageForwarder(page));
    co_return co_await std::move(pending72);
  } catch (...) {
    error = std::current_exception();
  }
  if (!active()) co_return XbSuccess<std::optional<std::string>>{std::nullopt};
  SentryBootstrap::captureError(error, {}, "confirmed order");
  co_return XbFailure{
      std::make_shared<const XbUnconfirmed>("订单结果尚未确认，请先在“我的订单”核对。", "confirmOrder")};
}

}  // namespace korvel::xboard
