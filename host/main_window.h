#pragma once

// The main window. It stays hidden until the application shows it, and a close request is
// not a quit: it goes to the application as "should-terminate".

#include <functional>
#include <vector>

#include <QMainWindow>

namespace vornix {

class MainWindow : public QMainWindow {
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  void setCloseHandler(std::function<void()> handler) { _onClose = std::move(handler); }
  // Whether the application has shown the window at least once.
  bool shownByApplication() const { return _shownByApplication; }
  void showForApplication();
  // Calls back once the window has painted and flushed its first frame: at once when it has,
  // else right after that frame, ahead of the work the frame's painting queued.
  void afterFirstFrame(std::function<void()> callback);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void firstFrameDrawn();

  // KORVEL_REPORT_FIRST_FRAME set: the first painted frame of the window prints "first-frame"
  // and the process's processor time in nanoseconds on the standard output (start-up
  // measurements). Set to "exit", the process then ends at once, so that an instruction count
  // covers exactly the start.
  bool _reportFirstFrame = false;
  bool _exitAtFirstFrame = false;
  bool _firstFrameDrawn = false;
  std::vector<std::function<void()>> _afterFirstFrame;
  std::function<void()> _onClose;
  bool _shownByApplication = false;
};

}  // namespace vornix
