// The start-up benchmark's floor: a QMainWindow of Vornix's size in a program linked with Qt
// Widgets alone, so that it loads only what any widget program loads. It reports its first
// painted frame as Vornix's main window does: after the first update request that it handles
// while visible, which paints and flushes it.

#include <QApplication>
#include <QEvent>
#include <QMainWindow>

#include "bench/first_frame_report.h"

namespace {

class FloorWindow : public QMainWindow {
 protected:
  bool event(QEvent* event) override {
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::UpdateRequest && !_reported && isVisible()) {
      _reported = true;
      korvel::bench::reportFirstFrame();
    }
    return handled;
  }

 private:
  bool _reported = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  FloorWindow window;
  window.setWindowTitle(QStringLiteral("Floor"));
  window.resize(1280, 800);
  window.show();
  return QApplication::exec();
}
