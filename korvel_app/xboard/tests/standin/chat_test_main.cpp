// The main of the chat window tests: the web engine's sandbox cannot start for root, so tests
// run as root turn it off for themselves. The GL contexts it shares are the driver's to make, as
// in the program.
#include <QByteArray>
#include <unistd.h>

#include "platform/testsupport/test_main.h"

int main(int argc, char** argv) {
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  return korvel::testing::runTests(argc, argv);
}
