#pragma once

// Launch at login for the application itself: an XDG autostart entry
// ("$XDG_CONFIG_HOME/autostart/Vornix.desktop") that starts this executable, and the host end
// of the `launch_at_startup` channel over it.

#include <QByteArray>
#include <QString>

namespace korvel::channels {
class Messenger;
}

namespace vornix {

struct LaunchAtStartup {
  // True while the entry starts this executable and the desktop has not switched it off.
  static bool isEnabled();
  // Writes or removes the entry; false when that failed.
  static bool setEnabled(bool enabled);
  // The entry that starts `executable`.
  static QByteArray entry(const QString& executable);
  // `path` as the one argument of an entry's Exec key, as written in the file: quoted, with the
  // characters special inside quotes escaped, then the file's own escapes and field codes.
  static QString execArgument(const QString& path);
  // The Exec key's value for `executable`, as the entry holds it on its one line.
  static QString execValue(const QString& executable);

  // Serves "launchAtStartupIsEnabled" and "launchAtStartupSetEnabled" ({setEnabledValue}) on
  // `messenger`'s `launch_at_startup` channel, for the life of the process. A write that
  // failed is answered with the error "set_failed", so the caller never takes it for done.
  static void registerWith(korvel::channels::Messenger& messenger);
};

}  // namespace vornix
