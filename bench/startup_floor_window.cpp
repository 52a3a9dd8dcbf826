// The start-up benchmark's floor: a QMainWindow of Vornix's size in a program linked with Qt
// Widgets alone, so that it loads only what any widget program loads. It reports its first
// painted frame as Vornix's main window does, through the same watch.

#include <QApplication>
#include <QMainWindow>

#include "bench/first_frame_report.h"
#include "host/first_frame_watch.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  new vornix::FirstFrameWatch(&window, [] { korvel::bench::reportFirstFrame(); });
  window.setWindowTitle(QStringLiteral("Floor"));
  window.resize(1280, 800);
  window.show();
  return QApplication::exec();
}
