// KorvelCore, the stand-in core: it connects back to the socket path given as its one
// argument and answers the application's requests there. It leaves on SIGTERM.

#include <QCoreApplication>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <memory>

#include "outside/core/core_server.h"
#include "outside/core/test_modes.h"
#include "platform/process/termination.h"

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
  } else if (!korvel::process::quitOnSigterm(app)) {
    std::fprintf(stderr, "KorvelCore: cannot watch for SIGTERM\n");
    return 1;
  }

  auto server = std::make_unique<korvel::outside::CoreServer>(arguments[1], modes);
  if (modes.mitmRecord) {
    try {
      server->setMitmRecord(korvel::outside::MitmRecord::fromEnvironment());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "KorvelCore: %s\n", e.what());
      return 64;
    }
  }
  try {
    server->setScriptedDelays(korvel::outside::ScriptedDelays::parse(qEnvironmentVariable("KORVEL_CORE_DELAY_SCRIPT")));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KorvelCore: KORVEL_CORE_DELAY_SCRIPT: %s\n", e.what());
    return 64;
  }
  if (!modes.neverConnect) server->start();
  const int code = QCoreApplication::exec();
  server.reset();
  // The application object waits, as it goes, for the host lookups still under way (a probe's
  // target): without a network that is the resolver's whole time-out, seconds in which the core
  // outlives its application. Everything of the core has ended by now; the process goes at once.
  std::fflush(nullptr);
  std::_Exit(code);
}
