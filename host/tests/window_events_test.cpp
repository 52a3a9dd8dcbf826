// Quit requests and later starts reach the application as window events.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <csignal>
#include <string>
#include <vector>

#include "host/app_delegate.h"
#include "host/window/window_plugin.h"
#include "korvel_app/startup/single_instance_lock.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace vornix {
namespace {

using korvel::channels::MethodChannel;
using korvel::channels::Side;
using korvel::testing::kSafetyTimeout;
using korvel::testing::processEventsUntil;
using korvel::testing::runUntilComplete;

struct WindowEvents : ::testing::Test {
  korvel::channels::Messenger messenger;
  MethodChannel app{messenger, "window", Side::application};
  WindowPlugin plugin{MethodChannel(messenger, "window", Side::host), [] { return nullptr; }};
  AppDelegate delegate;
  std::vector<std::string> events;

  WindowEvents() {
    app.setMethodCallHandler([this](const korvel::channels::MethodCall& call, korvel::channels::MethodResult result) {
      events.push_back(call.arguments.value("name", ""));
      result.success();
    });
    delegate.setShouldTerminateHandler([this] { plugin.handleShouldTerminate(); });
    delegate.setActivateHandler([this] { plugin.handleReopen(); });
  }
};

TEST_F(WindowEvents, SigtermAndTheQuitEventBecomeShouldTerminateAndTheProcessRuns) {
  delegate.watchTerminationSignals();
  delegate.watchQuitRequests();
  ::raise(SIGTERM);
  ASSERT_TRUE(processEventsUntil([this] { return events.size() == 1; }, kSafetyTimeout));
  EXPECT_EQ(events[0], "should-terminate");
  QEvent quit(QEvent::Quit);
  QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
  ASSERT_TRUE(processEventsUntil([this] { return events.size() == 2; }, kSafetyTimeout));
  EXPECT_EQ(events[1], "should-terminate");
  // Still running: the event loop turns and the application decides.
  bool turned = false;
  QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { turned = true; }, Qt::QueuedConnection);
  EXPECT_TRUE(processEventsUntil([&] { return turned; }, kSafetyTimeout));
}

TEST_F(WindowEvents, ALaterStartOnTheSameDataBecomesActivate) {
  korvel::testing::TempDir data;
  const QString path = data.filePath(QString::fromLatin1(korvel::startup::kLockFileName));
  const auto lockPath = [path]() -> QCoro::Task<QString> { co_return path; };
  korvel::startup::SingleInstanceLock running(lockPath);
  ASSERT_TRUE(runUntilComplete(running.acquire()));
  running.listenForHandOver([this] { delegate.applicationShouldHandleReopen(); });

  korvel::startup::SingleInstanceLock later(lockPath);
  ASSERT_FALSE(runUntilComplete(later.acquire()));
  EXPECT_TRUE(runUntilComplete(later.handOver()));
  ASSERT_TRUE(processEventsUntil([this] { return !events.empty(); }, kSafetyTimeout));
  EXPECT_EQ(events, std::vector<std::string>{"activate"});
}

}  // namespace
}  // namespace vornix
