#pragma once

// The long-lived manager that ties the application state to the core: it feeds the core's
// events into the store, sends setting changes to the core ("config.update" or a re-apply),
// runs a full setup when the current profile changes, and keeps the core's log stream in line
// with the user's setting; a core lost while running is started again once (CoreRecovery). It
// also keeps the sweep of stale updating marks alive.

#include <chrono>
#include <functional>
#include <memory>

namespace korvel::container {
class ProviderContainer;
}
namespace korvel::common {
class Debouncer;
class Throttler;
}  // namespace korvel::common
namespace korvel::core {
class CoreEventManager;
}
namespace korvel::providers {
class GlobalState;
}

namespace korvel::manager {

// Lives as long as the page tree; registered with the event manager for that time.
// Event-loop thread only.
class CoreManager {
 public:
  static constexpr std::chrono::seconds kBannerWindow{3};

  struct Options {
    // Runs a callback after the next drawn frame (or on the next turn without frames).
    std::function<void(std::function<void()>)> runAfterFrame;
    // Where banners go; the process's global state by default.
    providers::GlobalState* state = nullptr;
  };

  CoreManager(container::ProviderContainer& container, core::CoreEventManager& events, common::Debouncer& debouncer,
              common::Throttler& throttler, Options options);
  ~CoreManager();
  CoreManager(const CoreManager&) = delete;
  CoreManager& operator=(const CoreManager&) = delete;

 private:
  struct Private;
  std::unique_ptr<Private> _d;
};

}  // namespace korvel::manager
