#include "korvel_app/screens/custom/icon/icon_picker_view.h"

namespace korvel::screens::custom {

QCoro::Task<std::optional<std::string>> pickGroupIcon(QWidget*, container::ProviderContainer&,
                                                      std::optional<std::string>, std::string) {
  co_return std::nullopt;
}

}  // namespace korvel::screens::custom
