#include "platform/base/session_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QtGlobal>

namespace korvel {

bool sessionBusLikely() {
  const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address.isEmpty()) return address != kNoSessionBusAddress;
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (runtime.isEmpty()) return false;
  struct stat bus {};
  return ::stat((runtime + "/bus").constData(), &bus) == 0 && S_ISSOCK(bus.st_mode) && bus.st_uid == ::getuid();
}

bool keepFromLaunchingSessionBus() {
  if (sessionBusLikely()) return true;
  qputenv("DBUS_SESSION_BUS_ADDRESS", kNoSessionBusAddress);
  return false;
}

}  // namespace korvel
