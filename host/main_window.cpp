#include "host/main_window.h"

#include <QCloseEvent>
#include <cstdio>
#include <ctime>
#include <unistd.h>
#include <utility>

#include "host/first_frame_watch.h"
#include "korvel_app/startup/startup_trace.h"

namespace vornix {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle(QStringLiteral("Vornix"));
  resize(1280, 800);
  _reportFirstFrame = qEnvironmentVariableIsSet("KORVEL_REPORT_FIRST_FRAME");
  _exitAtFirstFrame = qEnvironmentVariable("KORVEL_REPORT_FIRST_FRAME") == QLatin1String("exit");
  new FirstFrameWatch(this, [this] { firstFrameDrawn(); });
}

MainWindow::~MainWindow() = default;

void MainWindow::showForApplication() {
  if (isMinimized()) showNormal();
  else show();
  raise();
  activateWindow();
}

void MainWindow::afterFirstFrame(std::function<void()> callback) {
  if (_firstFrameDrawn) return callback();
  _afterFirstFrame.push_back(std::move(callback));
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The application decides: it hides the window or runs its exit.
  event->ignore();
  if (_onClose) _onClose();
}

}  // namespace vornix

namespace vornix {

bool MainWindow::event(QEvent* event) {
  // However it is shown: directly or through the window channel.
  if (event->type() == QEvent::Show && !_shownByApplication) {
    korvel::startup::traceStartup("show window");
    _shownByApplication = true;
  }
  return QMainWindow::event(event);
}

void MainWindow::firstFrameDrawn() {
  _firstFrameDrawn = true;
  korvel::startup::traceStartup("first frame");
  if (_reportFirstFrame) {
    // With the process's processor time so far (every thread), in nanoseconds.
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    std::printf("first-frame %lld\n", static_cast<long long>(cpu.tv_sec) * 1'000'000'000LL + cpu.tv_nsec);
    std::fflush(stdout);
    if (_exitAtFirstFrame) ::_exit(0);
  }
  for (auto& callback : std::exchange(_afterFirstFrame, {})) callback();
}

}  // namespace vornix
