#pragma once

// The long-lived manager that ties the application state to persistence and to the life of
// the process: the application's visibility follows the platform's lifecycle, the
// configuration is saved 600 ms after its last change, the proxy groups are reloaded when
// what they depend on changes, the listeners are re-synced when the proxy is suspended, and
// the icons of the groups and of the icon sets are fetched ahead of use, and the system DNS is
// patched while it should be (the first, immediate call repairs what a crash left).

#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "korvel_app/providers/feed.h"
#include "platform/base/subscription_group.h"

namespace korvel::container {
class ProviderContainer;
}
namespace korvel::common {
class Debouncer;
class Preferences;
class SystemDnsCoordinator;
}  // namespace korvel::common

namespace korvel::providers {
class ConfigSaves;
class GlobalState;
}  // namespace korvel::providers

namespace korvel::manager {

// Lives as long as the page tree. Event-loop thread only.
class AppStateManager {
 public:
  struct Options {
    // Runs a callback after the next drawn frame (or on the next turn without frames).
    std::function<void(std::function<void()>)> runAfterFrame;
    // Whether the platform reports lifecycle changes (a QGuiApplication exists).
    bool followPlatformLifecycle = true;
    // Where the configuration is saved and save failures are shown; the process's by default.
    common::Preferences* preferences = nullptr;
    providers::GlobalState* state = nullptr;
    // Warms the icon cache with these icon sources (the shell's icon cache); none: no warm-up.
    std::function<void(std::vector<std::string>)> warmIcons;
    // Follows whether the system DNS should be patched; unset: the process's coordinator,
    // null: none (this system has no command for it).
    std::optional<common::SystemDnsCoordinator*> systemDns;
  };

  AppStateManager(container::ProviderContainer& container, common::Debouncer& debouncer, Options options);
  ~AppStateManager();
  AppStateManager(const AppStateManager&) = delete;
  AppStateManager& operator=(const AppStateManager&) = delete;

  // One report of the application's lifecycle (none: nothing reported yet).
  void onLifecycleChanged(std::optional<providers::AppLifecycleState> state);

 private:
  struct Private;
  std::unique_ptr<Private> _d;
};

}  // namespace korvel::manager
