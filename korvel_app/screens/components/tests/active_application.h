#pragma once

// The offscreen platform never brings the application to the foreground by itself; the views
// that poll only while it is there need it to be.

#include <QCoreApplication>
#include <qpa/qwindowsysteminterface.h>

namespace korvel::screens {

inline void activateApplication() {
  QWindowSystemInterface::handleApplicationStateChanged(Qt::ApplicationActive, true);
  QWindowSystemInterface::flushWindowSystemEvents();
  QCoreApplication::processEvents();
}

}  // namespace korvel::screens
