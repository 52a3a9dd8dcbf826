#include "korvel_app/l10n/catalogue_helpers.h"

#include <QtGlobal>

namespace korvel::l10n {

bool disclaimerAcceptedByEnvironment() { return qgetenv("KORVEL_ACCEPT_DISCLAIMER") == "1"; }

QString trayIconPath(bool running, bool monochrome, bool safeMode, bool tun) {
  const QString folder = monochrome ? QStringLiteral("assets/images/tray/macos") : QStringLiteral("assets/images/tray/unix");
  int status = 2;
  if (safeMode) {
    status = 4;
  } else if (monochrome || !running) {
    status = 1;
  } else if (tun) {
    status = 3;
  }
  return folder + QStringLiteral("/status_") + QString::number(status) + QStringLiteral(".png");
}

}  // namespace korvel::l10n
