#pragma once

// Launch at login for the application itself: an XDG autostart entry
// ("$XDG_CONFIG_HOME/autostart/Vornix.desktop") that starts this executable.

#include <QString>

namespace vornix {

struct LaunchAtStartup {
  static bool isEnabled();
  // Writes or removes the entry; false when that failed.
  static bool setEnabled(bool enabled);
  // `path` as the one argument of an entry's Exec key, as written in the file: quoted, with the
  // characters special inside quotes escaped, then the file's own escapes and field codes.
  static QString execArgument(const QString& path);
};

}  // namespace vornix
