// The main of every test executable: a Qt application on the offscreen platform, so that
// event loops, timers and widgets work without a display.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Soft asserts fail tests instead of just logging.
  setenv("KORVEL_SOFT_ASSERT_FATAL", "1", 0);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
