#include "korvel_app/xboard/shell/widgets/xb_tab_refresh_indicator.h"

namespace korvel::xboard {

XbTabRefreshIndicator::XbTabRefreshIndicator(std::function<QCoro::Task<void>()> onRefresh, QAbstractScrollArea* child,
                                             QWidget* parent)
    : XbPullToRefresh(child, std::move(onRefresh), parent, kLook) {}

}  // namespace korvel::xboard
