#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/log_hook_capture.h"

namespace {

using korvel::async::drainMicrotasks;
using korvel::async::scheduleMicrotask;
using korvel::testing::processEventsUntil;
using namespace std::chrono_literals;

// Posts a queued signal, a zero-delay timer and a queued call, then schedules a microtask,
// and records the order in which they run.
void postEverythingThenMicrotask(QObject& sender, std::vector<std::string>& log) {
  sender.setObjectName(sender.objectName() + "x");  // emits objectNameChanged (queued)
  QTimer::singleShot(0, [&log] { log.push_back("timer"); });
  QMetaObject::invokeMethod(&sender, [&log] { log.push_back("call"); }, Qt::QueuedConnection);
  scheduleMicrotask([&log] { log.push_back("microtask"); });
}

struct OrderCase {
  const char* name;
  bool fromEventHandler;  // scheduled inside a running event handler rather than plain code
};
void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }

class MicrotaskOrder : public testing::TestWithParam<OrderCase> {};

TEST_P(MicrotaskOrder, RunsBeforeWorkPostedEarlierAndZeroDelayTimers) {
  QCoreApplication::processEvents();  // no drain left pending by an earlier test
  std::vector<std::string> log;
  QObject sender;
  QObject receiver;
  QObject::connect(&sender, &QObject::objectNameChanged, &receiver, [&log] { log.push_back("signal"); },
                   Qt::QueuedConnection);

  if (GetParam().fromEventHandler) {
    QMetaObject::invokeMethod(
        &receiver, [&] { postEverythingThenMicrotask(sender, log); }, Qt::QueuedConnection);
  } else {
    postEverythingThenMicrotask(sender, log);
  }
  EXPECT_TRUE(log.empty()) << "nothing runs synchronously";

  ASSERT_TRUE(processEventsUntil([&] { return log.size() == 4; }, 5s));
  EXPECT_EQ(log.front(), "microtask");
}

INSTANTIATE_TEST_SUITE_P(, MicrotaskOrder,
                         testing::Values(OrderCase{"FromPlainCode", false}, OrderCase{"FromEventHandler", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Microtask, ScheduledDuringTheDrainRunInTheSameDrainInOrder) {
  std::vector<std::string> log;
  scheduleMicrotask([&] {
    log.push_back("m1");
    QTimer::singleShot(0, [&] { log.push_back("timer"); });
    scheduleMicrotask([&] {
      log.push_back("m3");
      scheduleMicrotask([&] { log.push_back("m5"); });
    });
    scheduleMicrotask([&] { log.push_back("m4"); });
  });
  scheduleMicrotask([&] { log.push_back("m2"); });

  drainMicrotasks();
  EXPECT_EQ(log, (std::vector<std::string>{"m1", "m2", "m3", "m4", "m5"}));

  ASSERT_TRUE(processEventsUntil([&] { return log.size() == 6; }, 5s));
  EXPECT_EQ(log.back(), "timer");
}

TEST(Microtask, ThrowingMicrotaskLeavesTheQueueWorking) {
  std::vector<std::string> log;
  scheduleMicrotask([] { throw std::runtime_error("boom"); });
  scheduleMicrotask([&] { log.push_back("after"); });

  EXPECT_THROW(drainMicrotasks(), std::runtime_error);
  EXPECT_TRUE(log.empty());

  // The rest still runs, both from the loop and from a later explicit drain.
  ASSERT_TRUE(processEventsUntil([&] { return log.size() == 1; }, 5s));
  scheduleMicrotask([&] { log.push_back("later"); });
  drainMicrotasks();
  EXPECT_EQ(log, (std::vector<std::string>{"after", "later"}));
}

// The loop's drain runs inside an event handler, which nothing may leave by a throw.
TEST(Microtask, AThrowInTheLoopsDrainIsReportedAndTheNextStillRunsInIt) {
  using korvel::testing::LogHookCapture;
  QCoreApplication::processEvents();
  LogHookCapture log(LogHookCapture::SoftAsserts::logged);
  std::vector<std::string> ran;
  scheduleMicrotask([] { throw std::runtime_error("boom"); });
  scheduleMicrotask([&] {
    ran.push_back("next");
    QTimer::singleShot(0, [&] { ran.push_back("timer"); });
  });
  scheduleMicrotask([&] { ran.push_back("last"); });

  ASSERT_TRUE(processEventsUntil([&] { return ran.size() == 3; }, 5s));
  EXPECT_EQ(ran, (std::vector<std::string>{"next", "last", "timer"})) << "the same drain went on";
  EXPECT_EQ(log.count("A microtask threw: boom"), 1u);
}

}  // namespace
