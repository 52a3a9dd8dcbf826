#include "host/app_delegate.h"

#include <QEvent>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vornix {

namespace {

// The write end of the signal pipe; signal handlers may only write to it.
int signalWriteFd = -1;

void onSignal(int) {
  const char byte = 1;
  if (signalWriteFd >= 0) [[maybe_unused]] auto written = ::write(signalWriteFd, &byte, 1);
}

}  // namespace

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::applicationShouldTerminate() {
  if (_shouldTerminate) _shouldTerminate();
  return false;
}

bool AppDelegate::applicationShouldHandleReopen() {
  if (_activate) _activate();
  return false;
}

void AppDelegate::watchTerminationSignals() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return;
  signalWriteFd = fds[0];
  auto* notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, this);
  connect(notifier, &QSocketNotifier::activated, this, [this, fd = fds[1]] {
    char buffer[16];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    applicationShouldTerminate();
  });
  struct sigaction action {};
  action.sa_handler = &onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

void AppDelegate::watchQuitRequests() {
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
  if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    // The session may end all the same; the application gets its chance to save and exit.
    connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { applicationShouldTerminate(); });
  }
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
  if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit) {
    event->ignore();
    applicationShouldTerminate();
    return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace vornix
