#include "platform/base/soft_assert.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/base/describe_error.h"
#include "platform/base/log.h"

namespace korvel {
namespace {

UncaughtErrorHook& errorHook() {
  static UncaughtErrorHook hook;
  return hook;
}

void failSoftly(const std::string& line) {
  platformLog(LogSeverity::error, line);
  if (std::getenv("KORVEL_SOFT_ASSERT_FATAL")) std::abort();
}

}  // namespace

namespace detail {

void softAssertFailed(std::string_view condition, std::string_view file, int line) {
  std::string text = "SOFT ASSERT: \"";
  text.append(condition).append("\" in ").append(file).append(":").append(std::to_string(line));
  failSoftly(text);
}

}  // namespace detail

UncaughtErrorHook setUncaughtErrorHook(UncaughtErrorHook hook) { return std::exchange(errorHook(), std::move(hook)); }

void reportUncaught(std::string_view where, const std::exception_ptr& error) {
  if (const UncaughtErrorHook& hook = errorHook()) hook(error);
  std::string text = "SOFT ASSERT: ";
  text.append(where).append(" threw: ").append(describeError(error));
  failSoftly(text);
}

}  // namespace korvel
