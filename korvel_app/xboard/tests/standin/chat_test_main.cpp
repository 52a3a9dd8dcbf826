// The main of the chat window tests: the web engine shares its GL contexts, and its sandbox
// cannot start for root, so tests run as root turn it off for themselves.
#include <QCoreApplication>
#include <unistd.h>

#include "platform/testsupport/test_main.h"

int main(int argc, char** argv) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  return korvel::testing::runTests(argc, argv);
}
