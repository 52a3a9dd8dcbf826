#pragma once

// Application-wide actions that belong to no one screen: turning the proxy on and off from
// anywhere, the traffic poll of the run-time ticker, the two tray settings, stepping through
// the outbound modes, and the release page of the update check.

#include <qcoro/qcorotask.h>

#include "korvel_app/providers/action.h"

namespace korvel::providers {

// Event-loop thread only.
class CommonAction : public container::Notifier<void> {
 public:
  void build() override {}

  // Starts the proxy when it is stopped and stops it otherwise; the first start before the
  // application has initialised initialises it. Failures become an error banner.
  QCoro::Task<> toggleRunning();

  // Asks the core for the current and the total traffic at once, appends the current sample
  // to the traffic buffer and stores the total. A failed call is logged and skipped; a poll
  // while the previous one still runs does nothing.
  QCoro::Task<> pollTraffic();

  // Flip the tray's speed statistics and its monochrome icon.
  void updateSpeedStatistics();
  void updateMonochromeTrayIcon();
  // The next outbound mode in the order rule, global, direct (then rule again), whatever the
  // tray offers.
  void cycleMode();
  // Opens the page of the newest release of the application in the browser; nothing is
  // downloaded inside the application.
  void openLatestReleasePage();

 private:
  bool _polling = false;
};

}  // namespace korvel::providers
