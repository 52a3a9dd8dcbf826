// The refresh cool-down and the re-read of a failed read once the network is back.

#include <gtest/gtest.h>

#include <QWidget>

#include "korvel_app/xboard/models/xb_domain_error.h"
#include "korvel_app/xboard/widgets/xb_guards.h"
#include "platform/async/microtask.h"
#include "platform/async/timeout.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::xboard {
namespace {

using std::chrono::milliseconds;

TEST(XbRefreshThrottleGuard, CoolsDownForSixtySecondsCountingEachSecond) {
  testing::ManualClock clock;
  int repaints = 0;
  XbRefreshThrottleGuard guard([&] { ++repaints; }, clock);
  EXPECT_FALSE(guard.isThrottled());
  EXPECT_EQ(guard.throttleSecondsLeft(), 0);
  guard.startThrottle();
  EXPECT_EQ(guard.throttleSecondsLeft(), 60);
  EXPECT_EQ(guard.secondsLeft(), 60);
  clock.advance(milliseconds(59'900));
  EXPECT_EQ(guard.throttleSecondsLeft(), 1);
  EXPECT_EQ(guard.secondsLeft(), 1);
  EXPECT_TRUE(guard.isCountingDown());
  clock.advance(milliseconds(100));
  EXPECT_EQ(guard.throttleSecondsLeft(), 0);
  EXPECT_EQ(guard.secondsLeft(), 0);
  EXPECT_FALSE(guard.isCountingDown());
  EXPECT_FALSE(guard.isThrottled());
  EXPECT_EQ(repaints, 60);

  // A login change frees it at once.
  guard.startThrottle();
  clock.advance(milliseconds(5000));
  guard.resetThrottle();
  EXPECT_FALSE(guard.isThrottled());
  EXPECT_EQ(guard.secondsLeft(), 0);
  EXPECT_FALSE(guard.isCountingDown());
}

TEST(IsTransientPanelError, OnlyServerFailuresOf500To504NetworkFailuresAndTimeOuts) {
  const struct {
    const char* name;
    std::exception_ptr error;
    bool transient;
  } cases[] = {
      {"500", std::make_exception_ptr(XbServer("", 500)), true},
      {"502", std::make_exception_ptr(XbServer("", 502)), true},
      {"503", std::make_exception_ptr(XbServer("", 503)), true},
      {"504", std::make_exception_ptr(XbServer("", 504)), true},
      {"501", std::make_exception_ptr(XbServer("", 501)), false},
      {"404", std::make_exception_ptr(XbServer("", 404)), false},
      {"network", std::make_exception_ptr(XbNetwork("", panelkit::NetworkErrorKind{})), true},
      {"time-out", std::make_exception_ptr(async::TimeoutError(milliseconds(20'000))), true},
      {"login expired", std::make_exception_ptr(XbUnauthorized("")), false},
      {"other", std::make_exception_ptr(std::runtime_error("x")), false},
      {"none", nullptr, false},
  };
  for (const auto& c : cases) EXPECT_EQ(isTransientPanelError(c.error), c.transient) << c.name;
}

struct Page {
  Page() {
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.resize(200, 200);
    window.show();
  }
  QWidget window;
};

TEST(ListenNetworkReadRecovery, FiresOnlyWhenTheCountGrowsOnAShownPageInTheForeground) {
  const struct {
    std::optional<int> from;
    int to;
    bool fires;
  } steps[] = {{std::nullopt, 1, true}, {3, 3, false}, {3, 2, false}, {2, 5, true}};
  for (const auto& s : steps) {
    Page page;
    XbRecoverySource source;
    XbAppLifecycle lifecycle;
    if (s.from) source.set(*s.from);
    int calls = 0;
    Subscription sub = listenNetworkReadRecovery(&page.window, source, [&] { ++calls; }, true, lifecycle);
    source.set(s.to);
    EXPECT_EQ(calls, s.fires ? 1 : 0) << s.from.value_or(-1) << "→" << s.to;
  }
  // A hidden page, an inactive listener and a background application do nothing.
  Page page;
  XbRecoverySource source;
  XbAppLifecycle lifecycle;
  int calls = 0;
  Subscription inactive = listenNetworkReadRecovery(&page.window, source, [&] { ++calls; }, false, lifecycle);
  Subscription active = listenNetworkReadRecovery(&page.window, source, [&] { ++calls; }, true, lifecycle);
  lifecycle.report(XbAppLifecycle::State::background);
  source.set(1);
  EXPECT_EQ(calls, 0);
  lifecycle.report(XbAppLifecycle::State::resumed);
  page.window.hide();
  source.set(2);
  EXPECT_EQ(calls, 0);
  page.window.show();
  source.set(3);
  EXPECT_EQ(calls, 1);
}

// A read of a page, as the recovery sees it.
struct FakeRead {
  XbReadState state;
  XbPendingRead running;
  int retries = 0;
  XbAsyncReadRecovery recovery() {
    return {.read = [this] { return state; }, .pending = [this] { return running; }, .retry = [this] { ++retries; }};
  }
};

FakeRead loadingRead() {
  FakeRead read;
  read.state.loading = true;
  read.running = std::make_shared<async::Completer<void>>();
  return read;
}

TEST(ListenAsyncReadRecovery, ReReadsATransientFailureOnceAndWaitsForAReadUnderWay) {
  Page page;
  XbAppLifecycle lifecycle;
  const struct {
    const char* name;
    std::exception_ptr error;
    int retries;
  } settled[] = {{"503", std::make_exception_ptr(XbServer("", 503)), 1},
                 {"404", std::make_exception_ptr(XbServer("", 404)), 0},
                 {"data", nullptr, 0}};
  for (const auto& c : settled) {
    XbRecoverySource source;
    FakeRead read;
    read.state.error = c.error;
    Subscription sub = listenAsyncReadRecovery(&page.window, source, read.recovery(), lifecycle);
    source.set(1);
    async::drainMicrotasks();
    EXPECT_EQ(read.retries, c.retries) << c.name;
  }

  // A read under way when the network comes back is waited for: a success starts nothing; a
  // network failure is read again once, unless a newer read has started meanwhile.
  const struct {
    const char* name;
    bool fails;
    bool newerRead;
    int retries;
  } loading[] = {{"succeeds", false, false, 0}, {"fails", true, false, 1}, {"fails after a newer read", true, true, 0}};
  for (const auto& c : loading) {
    XbRecoverySource source;
    FakeRead read = loadingRead();
    Subscription sub = listenAsyncReadRecovery(&page.window, source, read.recovery(), lifecycle);
    source.set(1);
    async::drainMicrotasks();
    const XbPendingRead running = read.running;
    if (c.newerRead) read.running = std::make_shared<async::Completer<void>>();
    if (c.fails) {
      const auto failure = std::make_exception_ptr(XbNetwork("", panelkit::NetworkErrorKind{}));
      read.state = {.error = failure};
      running->completeError(failure);
    } else {
      read.state = {};
      running->complete();
    }
    async::drainMicrotasks();
    EXPECT_EQ(read.retries, c.retries) << c.name;
  }
}

}  // namespace
}  // namespace korvel::xboard

namespace korvel::xboard {
namespace {

TEST(XbAppLifecycle, TellsItsListenersOfEachChangeOnlyUntilTheyLeave) {
  XbAppLifecycle lifecycle;
  EXPECT_TRUE(lifecycle.allowsReads()) << "no state reported yet counts as resumed";
  std::vector<XbAppLifecycle::State> heard;
  Subscription first = lifecycle.listen([&](XbAppLifecycle::State state) { heard.push_back(state); });
  // A listener that leaves while it is told does not stop the others.
  Subscription second;
  second = lifecycle.listen([&](XbAppLifecycle::State) { second.cancel(); });
  lifecycle.report(XbAppLifecycle::State::background);
  lifecycle.report(XbAppLifecycle::State::background);
  EXPECT_FALSE(lifecycle.allowsReads());
  lifecycle.report(XbAppLifecycle::State::resumed);
  first.cancel();
  lifecycle.report(XbAppLifecycle::State::background);
  EXPECT_EQ(heard, (std::vector{XbAppLifecycle::State::background, XbAppLifecycle::State::resumed}));
}

}  // namespace
}  // namespace korvel::xboard
