#pragma once

// Small helpers of start-up and the tray.

#include <QString>

namespace korvel::l10n {

// True only when the environment holds KORVEL_ACCEPT_DISCLAIMER with exactly the value "1".
bool disclaimerAcceptedByEnvironment();

// The asset path of the tray icon: status 4 in safe mode; else 1 for the monochrome icon or
// a proxy that is not running; else 3 with TUN and 2 without.
QString trayIconPath(bool running, bool monochrome, bool safeMode, bool tun);

}  // namespace korvel::l10n
