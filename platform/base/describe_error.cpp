#include "platform/base/describe_error.h"

#include <mutex>
#include <utility>

#include "platform/base/redact.h"
#include "platform/base/result.h"

namespace korvel {
namespace {

constexpr const char* kUnknown = "unknown error";

std::mutex& describerMutex() {
  static std::mutex mutex;
  return mutex;
}

ErrorDescriber& httpDescriber() {
  static ErrorDescriber describer;
  return describer;
}

std::optional<std::string> httpDescription(const std::exception_ptr& error) {
  ErrorDescriber describer;
  {
    std::lock_guard lock(describerMutex());
    describer = httpDescriber();
  }
  if (!describer) return std::nullopt;
  try {
    return describer(error);
  } catch (...) {
    return std::nullopt;  // a describer that fails leaves the failure to the other rules
  }
}

}  // namespace

std::string describeError(const std::exception_ptr& error) {
  if (!error) return kUnknown;
  if (auto text = httpDescription(error)) return *text;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return describeError(e);
  } catch (const Error& e) {
    return describeError(e);
  } catch (const DescribedException& e) {
    return e.description();
  } catch (...) {
    return kUnknown;
  }
}

std::string describeError(const std::exception& error) {
  if (const auto* described = dynamic_cast<const DescribedException*>(&error)) return described->description();
  return withoutQuotedInput(error.what());
}

std::string describeError(const Error& error) { return error.toString(); }

ErrorDescriber setHttpErrorDescriber(ErrorDescriber describer) {
  std::lock_guard lock(describerMutex());
  return std::exchange(httpDescriber(), std::move(describer));
}

}  // namespace korvel
