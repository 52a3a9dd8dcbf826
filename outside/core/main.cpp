// KorvelCore, the stand-in core: it connects back to the socket path given as its one
// argument and answers the application's requests there. It leaves on SIGTERM.

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

#include "outside/core/core_server.h"
#include "outside/core/test_modes.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void onTerminate(int) {
  const char byte = 1;
  [[maybe_unused]] const auto written = ::write(gSignalPipe[1], &byte, 1);
}

// SIGTERM ends the event loop; the handler only writes to a pipe the loop watches.
bool watchTermination(QCoreApplication& app) {
  if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::exit(0); });
  struct sigaction action {};
  action.sa_handler = onTerminate;
  sigemptyset(&action.sa_mask);
  return ::sigaction(SIGTERM, &action, nullptr) == 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 2 || arguments[1].isEmpty()) {
    std::fprintf(stderr, "usage: KorvelCore <socket path>\n");
    return 64;
  }
  korvel::outside::TestModes modes;
  try {
    modes = korvel::outside::TestModes::parse(qEnvironmentVariable("KORVEL_CORE_TEST_MODE"));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KorvelCore: %s\n", e.what());
    return 64;
  }
  if (modes.exitEarly) return *modes.exitEarly;
  if (modes.ignoreSigterm) {
    std::signal(SIGTERM, SIG_IGN);
  } else if (!watchTermination(app)) {
    std::fprintf(stderr, "KorvelCore: cannot watch for SIGTERM\n");
    return 1;
  }

  korvel::outside::CoreServer server(arguments[1], modes);
  if (modes.mitmRecord) {
    try {
      server.setMitmRecord(korvel::outside::MitmRecord::fromEnvironment());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "KorvelCore: %s\n", e.what());
      return 64;
    }
  }
  if (!modes.neverConnect) server.start();
  return QCoreApplication::exec();
}
