#include <gtest/gtest.h>

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "korvel_app/common/task_pool.h"
#include "platform/async/completer.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::common {
namespace {

using async::Completer;

struct Outcome {
  bool done = false;
  std::optional<int> value;
  std::exception_ptr error;
};

QCoro::Task<> collect(QCoro::Task<int> task, std::shared_ptr<Outcome> outcome) {
  try {
    outcome->value = co_await task;
  } catch (...) {
    outcome->error = std::current_exception();
  }
  outcome->done = true;
}

struct PoolCase {
  const char* name;
  const char* what;
  std::array<int, 5> finishOrder;  // job numbers, 1-based
  std::set<int> failing;
};

void PrintTo(const PoolCase& c, std::ostream* os) { *os << c.what; }

class TaskPool5Jobs : public ::testing::TestWithParam<PoolCase> {};

TEST_P(TaskPool5Jobs, TwoSlotsGoToWaitingJobsInArrivalOrder) {
  const PoolCase& c = GetParam();
  TaskPool pool(2);
  std::vector<int> started;
  std::array<Completer<int>, 5> gates;
  std::array<std::shared_ptr<Outcome>, 5> outcomes;

  for (int i = 0; i < 5; ++i) {
    outcomes[i] = std::make_shared<Outcome>();
    auto job = [&started, gate = gates[i], id = i + 1]() -> QCoro::Task<int> {
      started.push_back(id);
      co_return co_await gate;
    };
    collect(pool.run(job), outcomes[i]);
  }
  EXPECT_EQ(started, (std::vector<int>{1, 2}));
  EXPECT_EQ(pool.running(), 2);
  EXPECT_EQ(pool.waiting(), 3u);

  for (std::size_t step = 0; step < c.finishOrder.size(); ++step) {
    const int id = c.finishOrder[step];
    ASSERT_LE(id, static_cast<int>(started.size())) << "case finishes a job that has not started";
    if (c.failing.count(id)) {
      gates[id - 1].completeError(std::make_exception_ptr(std::runtime_error("job failed")));
    } else {
      gates[id - 1].complete(id * 10);
    }
    const std::size_t expectedStarted = std::min<std::size_t>(5, 3 + step);
    ASSERT_TRUE(korvel::testing::processEventsUntil(
        [&] { return outcomes[id - 1]->done && started.size() == expectedStarted; }, korvel::testing::kSafetyTimeout))
        << c.what << ": step " << step;
    EXPECT_EQ(pool.running(), static_cast<int>(std::min<std::size_t>(2, 4 - step))) << c.what << ": step " << step;
  }

  // Slots went to the waiting jobs oldest first, whatever ended before.
  EXPECT_EQ(started, (std::vector<int>{1, 2, 3, 4, 5})) << c.what;
  EXPECT_EQ(pool.running(), 0) << c.what;
  EXPECT_EQ(pool.waiting(), 0u) << c.what;
  for (int id = 1; id <= 5; ++id) {
    const auto& outcome = *outcomes[id - 1];
    if (c.failing.count(id)) {
      EXPECT_TRUE(outcome.error) << c.what << ": job " << id;
    } else {
      EXPECT_EQ(outcome.value, id * 10) << c.what << ": job " << id;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, TaskPool5Jobs,
                         ::testing::Values(PoolCase{"InOrder", "all succeed in order", {1, 2, 3, 4, 5}, {}},
                                           PoolCase{"SomeFail", "second ends first, first and third fail",
                                                    {2, 1, 3, 4, 5}, {1, 3}},
                                           PoolCase{"AllFail", "out of order, every job fails", {1, 3, 2, 5, 4},
                                                    {1, 2, 3, 4, 5}}),
                         [](const ::testing::TestParamInfo<PoolCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace korvel::common
