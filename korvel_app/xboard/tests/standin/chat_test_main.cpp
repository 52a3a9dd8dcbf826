// The main of the chat window tests: the web engine's sandbox cannot start for root, so tests
// run as root turn it off for themselves. The GL contexts it shares are the driver's to make, as
// in the program. As the program does, it keeps Qt's accessibility bridge from launching a
// session bus where there is none: that launch forks from the bus thread, and under the
// sanitizers the child can hang on the allocator's lock taken by another thread.
#include <QByteArray>
#include <unistd.h>

#include "platform/base/session_bus.h"
#include "platform/testsupport/test_main.h"

int main(int argc, char** argv) {
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  korvel::keepFromLaunchingSessionBus();
  return korvel::testing::runTests(argc, argv);
}
