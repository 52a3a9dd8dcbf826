#include "korvel_app/common/resolve_once.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace korvel::common {
namespace {

TEST(ResolveOnce, KeepsTheValueOrTheFailureWithoutRunningAgain) {
  int runs = 0;
  ResolveOnce<std::string> value([&] {
    ++runs;
    return std::string("store");
  });
  EXPECT_EQ(&value.resolve(), &value.resolve());
  EXPECT_EQ(value.resolve(), "store");
  EXPECT_EQ(runs, 1);

  int failures = 0;
  ResolveOnce<int> failing([&]() -> int {
    ++failures;
    throw std::runtime_error("lookup " + std::to_string(failures) + " failed");
  });
  for (int i = 0; i < 3; ++i) {
    try {
      failing.resolve();
      ADD_FAILURE() << "resolved a failing lookup";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "lookup 1 failed");
    }
  }
  EXPECT_EQ(failures, 1);
}

}  // namespace
}  // namespace korvel::common
