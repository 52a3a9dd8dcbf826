#include "korvel_app/screens/custom/groups/edit_proxy_group_view.h"

namespace korvel::screens::custom {

QCoro::Task<> openProxyGroupEditor(QWidget*, container::ProviderContainer&, std::int64_t,
                                   std::optional<models::ProxyGroup>) {
  co_return;
}

}  // namespace korvel::screens::custom
