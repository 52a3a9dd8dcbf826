#pragma once

// Application-wide actions that belong to no one screen: for now the traffic poll of the
// run-time ticker.

#include <qcoro/qcorotask.h>

#include "korvel_app/providers/action.h"

namespace korvel::providers {

// Event-loop thread only.
class CommonAction : public container::Notifier<void> {
 public:
  void build() override {}

  // Asks the core for the current and the total traffic at once, appends the current sample
  // to the traffic buffer and stores the total. A failed call is logged and skipped; a poll
  // while the previous one still runs does nothing.
  QCoro::Task<> pollTraffic();

 private:
  bool _polling = false;
};

}  // namespace korvel::providers
