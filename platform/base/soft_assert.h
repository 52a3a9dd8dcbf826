#pragma once

#include <string_view>

namespace korvel::detail {
// Logs the failed condition; in test builds (KORVEL_SOFT_ASSERT_FATAL set in the
// environment) it aborts so that the test fails.
void softAssertFailed(std::string_view condition, std::string_view file, int line);
}  // namespace korvel::detail

// A check that logs and recovers in release and fails in tests.
#define KORVEL_SOFT_ASSERT(cond) \
  ((cond) ? true : (::korvel::detail::softAssertFailed(#cond, __FILE__, __LINE__), false))
