// The host's answers to quit and reopen requests.

#include <gtest/gtest.h>

#include <csignal>

#include "host/app_delegate.h"
#include "platform/testsupport/event_loop.h"

namespace vornix {
namespace {

using namespace std::chrono_literals;

TEST(AppDelegate, CancelsEveryQuitAndForwardsItOnce) {
  AppDelegate delegate;
  EXPECT_FALSE(delegate.applicationShouldTerminate()) << "cancelled even without the application";
  EXPECT_FALSE(delegate.applicationShouldHandleReopen());
  int terminate = 0, activate = 0;
  delegate.setShouldTerminateHandler([&] { ++terminate; });
  delegate.setActivateHandler([&] { ++activate; });
  EXPECT_FALSE(delegate.applicationShouldTerminate());
  EXPECT_EQ(terminate, 1);
  EXPECT_FALSE(delegate.applicationShouldHandleReopen());
  EXPECT_EQ(activate, 1);
  EXPECT_FALSE(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
}

TEST(AppDelegate, ATerminationSignalBecomesAQuitRequest) {
  AppDelegate delegate;
  int terminate = 0;
  delegate.setShouldTerminateHandler([&] { ++terminate; });
  delegate.watchTerminationSignals();
  ::raise(SIGTERM);
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return terminate == 1; }, 5s));
}

}  // namespace
}  // namespace vornix
