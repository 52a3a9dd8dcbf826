#pragma once

#include <exception>
#include <functional>
#include <string_view>

namespace korvel::detail {
// Logs the failed condition; in test builds (KORVEL_SOFT_ASSERT_FATAL set in the
// environment) it aborts so that the test fails.
void softAssertFailed(std::string_view condition, std::string_view file, int line);
}  // namespace korvel::detail

namespace korvel {
// For an exception caught where nothing may throw (an event handler, a frame, a task that
// nobody awaits): hands it to the error hook, logs what threw and fails like a soft assert, so
// that tests stop on it and a release build goes on.
void reportUncaught(std::string_view where, const std::exception_ptr& error);

// The process's error hook: the application's own reporting of failures that reached no
// caller. Gives back the hook it replaces; empty: none.
using UncaughtErrorHook = std::function<void(const std::exception_ptr& error)>;
UncaughtErrorHook setUncaughtErrorHook(UncaughtErrorHook hook);
}  // namespace korvel

// A check that logs and recovers in release and fails in tests.
#define KORVEL_SOFT_ASSERT(cond) \
  ((cond) ? true : (::korvel::detail::softAssertFailed(#cond, __FILE__, __LINE__), false))
