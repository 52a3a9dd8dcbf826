#include "korvel_app/xboard/shell/adapters/xb_connect_adapter.h"

#include <memory>

#include "korvel_app/providers/action.h"
#include "korvel_app/providers/actions/setup.h"

namespace korvel::xboard {

namespace {

struct Reader {
  container::ProviderContainer& container;
  template <class L>
  typename L::Value watch(const L& listenable) {
    return container.read(listenable);
  }
};

}  // namespace

bool XbConnectAdapter::wantsStart(container::ProviderContainer& container) {
  return !container.read(providers::isStartProvider);
}

bool XbConnectAdapter::canToggle(container::ProviderContainer& container) {
  Reader reader{container};
  return state(reader) != models::XbConnState::booting;
}

QCoro::Task<> XbConnectAdapter::toggle(container::ProviderContainer& container, bool start) const {
  if (!canToggle(container)) co_return;
  const std::shared_ptr<providers::SetupAction> setup = container.read(providers::setupActionProvider.notifier());
  const bool initialize = start && !container.read(providers::initProvider);
  const bool accepted = co_await setup->updateStatus(start, initialize);
  if (!accepted) throw XbConnectionRejected();
}

const container::Provider<std::shared_ptr<const XbConnectAdapter>> xbConnectAdapterProvider(
    "xbConnectAdapterProvider",
    [](container::Ref) -> std::shared_ptr<const XbConnectAdapter> { return std::make_shared<const XbConnectAdapter>(); });

}  // namespace korvel::xboard
