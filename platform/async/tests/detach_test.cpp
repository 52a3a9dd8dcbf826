#include "platform/async/detach.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/async/completer.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/log_hook_capture.h"

namespace korvel::async {
namespace {

QCoro::Task<int> failsAfter(Completer<void> gate) {
  co_await gate;
  throw std::runtime_error("lost in the background");
}

TEST(Detach, AFailureNobodyAwaitsReachesTheErrorHook) {
  korvel::testing::LogHookCapture log(korvel::testing::LogHookCapture::SoftAsserts::logged);
  std::vector<std::string> hooked;
  const UncaughtErrorHook previous = setUncaughtErrorHook([&](const std::exception_ptr& error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      hooked.emplace_back(e.what());
    }
  });
  Completer<void> gate;
  detach(failsAfter(gate));
  EXPECT_TRUE(hooked.empty()) << "still running";
  gate.complete();
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return !hooked.empty(); }, korvel::testing::kSafetyTimeout));
  EXPECT_EQ(hooked, std::vector<std::string>{"lost in the background"});
  EXPECT_EQ(log.count("A detached task threw: lost in the background"), 1u);
  setUncaughtErrorHook(previous);
}

}  // namespace
}  // namespace korvel::async
