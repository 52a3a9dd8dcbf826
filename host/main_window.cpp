#include "host/main_window.h"

#include <QCloseEvent>
#include <cstdio>
#include "korvel_app/startup/startup_trace.h"

namespace vornix {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Vornix"));
  resize(1280, 800);
  _reportFirstFrame = qEnvironmentVariableIsSet("KORVEL_REPORT_FIRST_FRAME");
}

MainWindow::~MainWindow() = default;

void MainWindow::showForApplication() {
  korvel::startup::traceStartup("show window");
  _shownByApplication = true;
  if (isMinimized()) showNormal();
  else show();
  raise();
  activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The application decides: it hides the window or runs its exit.
  event->ignore();
  if (_onClose) _onClose();
}

}  // namespace vornix

namespace vornix {

bool MainWindow::event(QEvent* event) {
  if (event->type() == QEvent::UpdateRequest) korvel::startup::traceStartup("update request");
  const bool handled = QMainWindow::event(event);
  // The window and its children are painted and flushed while the update request is handled.
  if (event->type() == QEvent::UpdateRequest && _reportFirstFrame && isVisible()) {
    _reportFirstFrame = false;
    std::fputs("first-frame\n", stdout);
    std::fflush(stdout);
  }
  return handled;
}

}  // namespace vornix
