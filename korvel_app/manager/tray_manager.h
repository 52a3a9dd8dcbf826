#pragma once

// Keeps the menu-bar item in step with the application: the tray is rebuilt when the state,
// the loaded locale or the delays it shows change (one update at a time, a burst ending in one
// more), the speed title follows the traffic, a press on the item opens the menu, and an
// activated icon brings the window back.

#include <memory>
#include <optional>
#include <string>

#include "korvel_app/providers/actions/tray.h"
#include "platform/base/subscription.h"
#include "platform/base/subscription_group.h"

namespace korvel::container {
class ProviderContainer;
}

namespace korvel::manager {

// Lives as long as the page tree; reacts to changes only (the start-up shows the first tray).
// Without a tray facade it does nothing. Event-loop thread only.
class TrayManager {
 public:
  explicit TrayManager(container::ProviderContainer& container);
  ~TrayManager();
  TrayManager(const TrayManager&) = delete;
  TrayManager& operator=(const TrayManager&) = delete;

  bool updating() const { return _loop.isRunning(); }

 private:
  void _scheduleUpdate();
  void _handleTrayEvent(tray::TrayEvent event);

  container::ProviderContainer& _container;
  std::shared_ptr<providers::AppTray> _appTray;
  providers::TrayRefreshLoop _loop;
  Subscription _trayEvents;
  SubscriptionGroup _listening;
};

}  // namespace korvel::manager
