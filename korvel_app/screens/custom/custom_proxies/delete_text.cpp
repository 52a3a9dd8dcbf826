#include "korvel_app/screens/custom/custom_proxies/delete_text.h"

namespace korvel::screens::custom {

QCoro::Task<QString> customProxiesDeleteText(container::ProviderContainer&, std::set<std::int64_t>,
                                             QString defaultText) {
  co_return defaultText;
}

}  // namespace korvel::screens::custom
