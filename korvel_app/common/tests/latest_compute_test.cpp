#include "korvel_app/common/latest_compute.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "korvel_app/common/tests/log_capture.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::common {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

int square(const int& x) {
  if (x < 0) throw std::runtime_error("negative input");
  return x * x;
}

struct Runner {
  std::vector<int> results;
  bool throwOnResult = false;
  LatestCompute<int, int> compute{square, [this](int r) {
                                    results.push_back(r);
                                    if (throwOnResult) throw std::runtime_error("callback broke");
                                  }};
  bool settle() {
    return processEventsUntil([this] { return !compute.running(); }, 5s);
  }
};

// Inputs the worker was given, in order.
std::mutex gSeenMutex;
std::vector<int> gSeen;

int recordingSquare(const int& x) {
  std::lock_guard lock(gSeenMutex);
  gSeen.push_back(x);
  return x * x;
}

// A, B and C while A runs: A and then C are computed, B never; only C's result arrives.
TEST(LatestCompute, OnlyTheNewestInputReachesTheCallback) {
  {
    std::lock_guard lock(gSeenMutex);
    gSeen.clear();
  }
  std::vector<int> results;
  LatestCompute<int, int> compute{recordingSquare, [&results](int r) { results.push_back(r); }};
  for (int i : {2, 3, 4}) compute.submit(i);
  ASSERT_TRUE(processEventsUntil([&] { return !compute.running(); }, 5s));
  EXPECT_EQ(results, std::vector<int>{16});
  std::lock_guard lock(gSeenMutex);
  EXPECT_EQ(gSeen, (std::vector<int>{2, 4}));
}

TEST(LatestCompute, CancelDropsTheResultInFlight) {
  Runner r;
  r.compute.submit(3);
  r.compute.cancel();
  ASSERT_TRUE(r.settle());
  EXPECT_TRUE(r.results.empty());
  r.compute.submit(4);
  ASSERT_TRUE(r.settle());
  EXPECT_EQ(r.results, std::vector<int>{16});
}

// Neither a failing compute nor a throwing callback may leave the runner marked as running
// with no run behind it: later inputs must still be computed.
TEST(LatestCompute, FailuresAreLoggedAndTheRunnerGoesOn) {
  struct Case {
    const char* name;
    int input;
    bool throwOnResult;
    std::string logged;
  };
  const Case cases[] = {
      {"compute throws", -1, false, "Background compute failed: negative input"},
      {"callback throws", 2, true, "Background compute failed: callback broke"},
  };
  for (const auto& c : cases) {
    testing::LogCapture log;
    Runner r;
    r.throwOnResult = c.throwOnResult;
    r.compute.submit(c.input);
    ASSERT_TRUE(r.settle()) << c.name;
    ASSERT_FALSE(log.lines().empty()) << c.name;
    EXPECT_NE(log.lines().back().text.find(c.logged), std::string::npos) << c.name << ": " << log.lines().back().text;
    r.throwOnResult = false;
    r.compute.submit(5);
    ASSERT_TRUE(r.settle()) << c.name;
    ASSERT_FALSE(r.results.empty()) << c.name;
    EXPECT_EQ(r.results.back(), 25) << c.name;
  }
}

}  // namespace
}  // namespace korvel::common
