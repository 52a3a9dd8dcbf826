#include "korvel_app/common/debounce.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "platform/http/http_error.h"
#include "platform/async/delay.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::common {
namespace {

using namespace std::chrono_literals;
using testing::LogCapture;

KORVEL_ENUM(Tag, applyProfile, updateGroups, requests, coreErrorNotifier)

// A per-group tag as the proxy selection uses them.
struct GroupTag {
  Tag tag = Tag::updateGroups;
  std::string group;
  KORVEL_RECORD(GroupTag, tag, group)
};
KORVEL_RECORD_IMPL(GroupTag)

class CoalescerTest : public ::testing::Test {
 protected:
  // Time since the test started, in milliseconds.
  long long at() const { return std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count(); }
  void advanceTo(long long ms) { clock.advanceTo(start + std::chrono::milliseconds(ms)); }
  std::function<void()> record(std::string what) {
    return [this, what] { runs.push_back(what + "@" + std::to_string(at())); };
  }

  korvel::testing::ManualClock clock;
  async::Clock::TimePoint start = clock.now();
  std::vector<std::string> runs;
};

TEST_F(CoalescerTest, DebounceRunsTheLastCallOnceAfterThePause) {
  Debouncer debouncer(clock);
  for (int i = 1; i <= 3; ++i) {
    advanceTo((i - 1) * 100);
    debouncer.call(Tag::applyProfile, record("call " + std::to_string(i)));
  }
  advanceTo(799);
  EXPECT_TRUE(runs.empty());
  advanceTo(5000);
  EXPECT_EQ(runs, std::vector<std::string>{"call 3@800"});

  // The last call's own delay counts.
  debouncer.call(Tag::applyProfile, record("long"), 10s);
  debouncer.call(Tag::applyProfile, record("short"), 2s);
  advanceTo(20000);
  EXPECT_EQ(runs.back(), "short@7000");
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(CoalescerTest, DebounceTagsAreIndependentAndCancelDropsOnlyItsOwn) {
  Debouncer debouncer(clock);
  debouncer.call(Tag::applyProfile, record("apply"));
  debouncer.call(Tag::updateGroups, record("groups"), 200ms);
  debouncer.call(GroupTag{.group = "Proxy"}, record("select Proxy"));
  debouncer.call(GroupTag{.group = "Auto"}, record("select Auto"));
  debouncer.call(GroupTag{.group = "Auto"}, record("select Auto again"));
  debouncer.call("updateGroups", record("text tag"), 100ms);

  debouncer.cancel(Tag::applyProfile);
  debouncer.cancel(Tag::requests);  // nothing pending: nothing happens
  advanceTo(1000);
  EXPECT_EQ(runs, (std::vector<std::string>{"text tag@100", "groups@200", "select Proxy@600", "select Auto again@600"}));
  EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST_F(CoalescerTest, DebouncedFunctionMayScheduleItsOwnTagAgain) {
  Debouncer debouncer(clock);
  debouncer.call(Tag::applyProfile, [&] {
    runs.push_back("first@" + std::to_string(at()));
    debouncer.call(Tag::applyProfile, record("second"));
  });
  advanceTo(2000);
  EXPECT_EQ(runs, (std::vector<std::string>{"first@600", "second@1200"}));
}

TEST_F(CoalescerTest, ThrottleLetsOneCallThroughPerWindow) {
  struct Call {
    long long at;
    bool dropped;
  };
  struct Case {
    const char* name;
    bool fire;
    async::Clock::Duration window;
    std::vector<Call> calls;
    std::vector<std::string> runs;
  };
  const Case cases[] = {
      {"trailing", false, 300ms, {{0, false}, {100, true}, {200, true}, {350, false}}, {"call 0@300", "call 350@650"}},
      {"leading", true, 3s, {{0, false}, {1000, true}, {2999, true}, {3000, false}}, {"call 0@0", "call 3000@3000"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runs.clear();
    start = clock.now();
    Throttler throttler(clock);
    for (const auto& call : c.calls) {
      advanceTo(call.at);
      EXPECT_EQ(throttler.call(Tag::requests, record("call " + std::to_string(call.at)), c.window, c.fire), call.dropped)
          << "call at " << call.at;
    }
    advanceTo(10000);
    EXPECT_EQ(runs, c.runs);
    // Another tag has its own window.
    EXPECT_FALSE(throttler.call(Tag::coreErrorNotifier, [] {}, c.window, c.fire));
  }
}

TEST_F(CoalescerTest, FailuresAreLoggedAndNeverPassedOn) {
  LogCapture log;
  Debouncer debouncer(clock);
  Throttler throttler(clock);

  debouncer.call(Tag::applyProfile, [] { throw std::runtime_error("profile is broken"); });
  debouncer.call(Tag::updateGroups, [this]() -> QCoro::Task<> {
    co_await async::delay(100ms, clock);
    throw std::runtime_error("core went away");
  });
  debouncer.call(GroupTag{.group = "Proxy"}, record("after the failures"), 700ms);
  EXPECT_FALSE(throttler.call(Tag::requests, [] { throw std::runtime_error("trailing"); }, 300ms));
  EXPECT_FALSE(throttler.call(Tag::coreErrorNotifier, [] { throw std::runtime_error("leading"); }, 3s, true));
  EXPECT_NO_THROW(advanceTo(1000));

  EXPECT_EQ(runs, std::vector<std::string>{"after the failures@700"});
  std::vector<LogCapture::Line> expected = {
      {LogLevel::warning, "[APP] Scheduled task Tag.coreErrorNotifier failed: leading"},
      {LogLevel::warning, "[APP] Scheduled task Tag.requests failed: trailing"},
      {LogLevel::warning, "[APP] Scheduled task Tag.applyProfile failed: profile is broken"},
      {LogLevel::warning, "[APP] Scheduled task Tag.updateGroups failed: core went away"},
  };
  EXPECT_EQ(log.lines(), expected);

  // Both still work for the tags that failed.
  debouncer.call(Tag::applyProfile, record("again"));
  EXPECT_TRUE(throttler.call(Tag::coreErrorNotifier, [] {}, 3s, true));
  advanceTo(5000);
  EXPECT_EQ(runs.back(), "again@1600");
  EXPECT_FALSE(throttler.call(Tag::coreErrorNotifier, [] {}, 3s, true));
}

TEST_F(CoalescerTest, HttpFailuresNameTheClientErrorKindAndStatus) {
  LogCapture log;
  Debouncer debouncer(clock);
  debouncer.call(Tag::requests, [] {
    throw http::HttpClientException(
        {.type = http::HttpClientErrorType::badResponse, .message = "Bad Gateway", .status = 502});
  });
  debouncer.call(Tag::updateGroups,
                 [] { throw http::HttpClientException({.type = http::HttpClientErrorType::connectionTimeout}); });
  advanceTo(1000);
  const std::vector<LogCapture::Line> expected = {
      {LogLevel::warning,
       "[APP] Scheduled task Tag.requests failed: HttpClientException(bad_response, HTTP 502): Bad Gateway"},
      {LogLevel::warning, "[APP] Scheduled task Tag.updateGroups failed: HttpClientException(connection_timeout)"},
  };
  EXPECT_EQ(log.lines(), expected);
}

TEST(TaskTag, EqualsByTypeAndValue) {
  EXPECT_EQ(TaskTag(GroupTag{.group = "a"}), TaskTag(GroupTag{.group = "a"}));
  EXPECT_NE(TaskTag(GroupTag{.group = "a"}), TaskTag(GroupTag{.group = "b"}));
  EXPECT_NE(TaskTag(Tag::applyProfile), TaskTag(Tag::updateGroups));
  EXPECT_NE(TaskTag(std::string("applyProfile")), TaskTag(Tag::applyProfile));
  EXPECT_EQ(TaskTag(GroupTag{.group = "a"}).text(), "GroupTag(tag: Tag.updateGroups, group: a)");
}

}  // namespace
}  // namespace korvel::common
