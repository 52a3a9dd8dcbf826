#pragma once

// Whether the main window has an entry in the desktop's task bar. On X11 the window manager
// draws the task bar and leaves out the windows whose _NET_WM_STATE holds
// _NET_WM_STATE_SKIP_TASKBAR; elsewhere there is nothing to change.

#include <QWidget>

namespace vornix {

class TaskbarEntry {
 public:
  // A window that Qt has not made on the server yet has no entry to leave: nothing changes.
  // Where the window manager cannot leave entries out, or the platform is not X11, it says so
  // in the log, once for this object.
  void setSkipTaskbar(QWidget& window, bool skip);

 private:
  void _logOnce(const std::string& text);

  bool _logged = false;
};

}  // namespace vornix
