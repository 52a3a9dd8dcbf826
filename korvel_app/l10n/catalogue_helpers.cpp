#include "korvel_app/l10n/catalogue_helpers.h"

#include <QtGlobal>

#include "korvel_app/providers/actions/tray.h"

namespace korvel::l10n {

bool disclaimerAcceptedByEnvironment() { return qgetenv("KORVEL_ACCEPT_DISCLAIMER") == "1"; }

QString trayIconPath(bool running, bool monochrome, bool safeMode, bool tun) {
  return QString::fromStdString(providers::trayIconAsset(running, monochrome, safeMode, tun));
}

}  // namespace korvel::l10n
