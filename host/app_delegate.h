#pragma once

// The host's answers to the platform's application-level requests. The host never quits on
// its own: a quit request (the window's close on the last window, a termination signal) is
// cancelled and handed to the application as "should-terminate"; a reopen becomes "activate".

#include <functional>

#include <QObject>

namespace vornix {

class AppDelegate : public QObject {
 public:
  using Handler = std::function<void()>;

  explicit AppDelegate(QObject* parent = nullptr);
  ~AppDelegate() override;

  // The application's handlers; without them a quit request is still cancelled and nothing
  // is sent.
  void setShouldTerminateHandler(Handler handler) { _shouldTerminate = std::move(handler); }
  void setActivateHandler(Handler handler) { _activate = std::move(handler); }

  // Always cancels (answers false) and forwards "should-terminate".
  bool applicationShouldTerminate();
  // Always false; forwards "activate".
  bool applicationShouldHandleReopen();
  static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }

  // Turns SIGTERM and SIGINT into quit requests for the life of the delegate.
  void watchTerminationSignals();
  // Turns the desktop's quit requests (the application's quit event, the end of the session)
  // into cancelled quit requests for the life of the delegate.
  void watchQuitRequests();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Handler _shouldTerminate;
  Handler _activate;
};

}  // namespace vornix
