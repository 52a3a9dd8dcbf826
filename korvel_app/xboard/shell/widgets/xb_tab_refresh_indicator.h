#pragma once

// The pull-to-refresh of the shell's tab lists.

#include <QAbstractScrollArea>
#include <functional>

#include <qcoro/qcorotask.h>

#include "korvel_app/xboard/widgets/xb_states.h"

namespace korvel::xboard {

// `child` pulled past its top runs `onRefresh`; while it runs the list stands 40 below the top
// with the spinner, drawn 2.5 thick, in the gap.
class XbTabRefreshIndicator : public XbPullToRefresh {
 public:
  static constexpr Look kLook{.displacement = 40, .strokeWidth = 2.5};

  XbTabRefreshIndicator(std::function<QCoro::Task<void>()> onRefresh, QAbstractScrollArea* child,
                        QWidget* parent = nullptr);
};

}  // namespace korvel::xboard
