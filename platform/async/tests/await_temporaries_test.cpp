// Temporaries in a co_await expression, as the compiler of this tree (GCC 12.2) builds them.
// It destroys an aggregate-initialised temporary of the awaited expression twice (an argument
// `co_await f(Request{...})`, an object `co_await Query{...}.run()`, an awaiter
// `co_await Awaiter{}`), which is why every awaited call is made in a statement of its own.
// The named form is checked on every compiler; the direct form only where it is built right.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <qcoro/qcorotask.h>

#include "platform/async/completer.h"
#include "platform/async/microtask.h"
#include "platform/testsupport/event_loop.h"

namespace {

using korvel::async::Completer;
using korvel::async::drainMicrotasks;
using korvel::testing::TaskProbe;

struct Counts {
  int made = 0;
  int destroyed = 0;
};

// Counts its lives; reads -1 once destroyed.
class Counted {
 public:
  explicit Counted(Counts& counts) : _counts(&counts) { ++counts.made; }
  Counted(const Counted& other) : _counts(other._counts), _value(other._value) { ++_counts->made; }
  Counted& operator=(const Counted&) = delete;
  ~Counted() {
    ++_counts->destroyed;
    _value = -1;
  }
  int value() const { return _value; }

 private:
  Counts* _counts;
  int _value = 7;
};

// An aggregate, as most requests and records are.
struct Request {
  Counted counted;
  Completer<void> gate;
};

QCoro::Task<int> answer(Request request) {
  co_await request.gate;
  co_return request.counted.value();
}

QCoro::Task<int> awaitNamed(Counts& counts, Completer<void> gate) {
  auto call = answer(Request{Counted(counts), gate});
  const int value = co_await std::move(call);
  co_return value;
}

#if !defined(__clang__) && defined(__GNUC__) && __GNUC__ == 12
constexpr bool kDirectFormBuiltRight = false;
QCoro::Task<int> awaitDirect(Counts&, Completer<void>) { co_return 0; }
#else
constexpr bool kDirectFormBuiltRight = true;
QCoro::Task<int> awaitDirect(Counts& counts, Completer<void> gate) {
  co_return co_await answer(Request{Counted(counts), gate});
}
#endif

struct Form {
  const char* name;
  bool builtRight;
  QCoro::Task<int> (*await)(Counts&, Completer<void>);
};
void PrintTo(const Form& form, std::ostream* os) { *os << form.name; }

class AwaitedAggregate : public testing::TestWithParam<Form> {};

TEST_P(AwaitedAggregate, IsDestroyedOnceAfterTheSuspension) {
  if (!GetParam().builtRight) GTEST_SKIP() << "GCC 12 destroys this temporary twice";
  Counts counts;
  Completer<void> gate;
  TaskProbe<int> awaiting(GetParam().await(counts, gate));
  drainMicrotasks();
  ASSERT_FALSE(awaiting.done());
  EXPECT_GT(counts.made, counts.destroyed) << "alive while suspended";

  gate.complete();
  drainMicrotasks();
  ASSERT_TRUE(awaiting.done());
  EXPECT_EQ(awaiting.get(), 7);
  EXPECT_EQ(counts.made, counts.destroyed);
}

INSTANTIATE_TEST_SUITE_P(, AwaitedAggregate,
                         testing::Values(Form{"NamedBeforeTheAwait", true, &awaitNamed},
                                         Form{"InTheAwaitExpression", kDirectFormBuiltRight, &awaitDirect}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
