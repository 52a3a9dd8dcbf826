#include "host/main_window.h"

#include <QCloseEvent>

namespace vornix {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Vornix"));
  resize(1280, 800);
}

MainWindow::~MainWindow() = default;

void MainWindow::showForApplication() {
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
