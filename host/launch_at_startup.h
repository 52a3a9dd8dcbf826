#pragma once

// Launch at login for the application itself: an XDG autostart entry
// ("$XDG_CONFIG_HOME/autostart/Vornix.desktop") that starts this executable.

namespace vornix {

struct LaunchAtStartup {
  static bool isEnabled();
  // Writes or removes the entry; false when that failed.
  static bool setEnabled(bool enabled);
};

}  // namespace vornix
