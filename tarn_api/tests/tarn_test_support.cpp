#include "tarn_api/tests/tarn_test_support.h"

#include <mutex>

#include "platform/testsupport/event_loop.h"
#include "tarn_api/tarn_lib.h"

namespace korvel::tarn::testing {

namespace {

std::mutex& logMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<std::string>& lines() {
  static std::vector<std::string> collected;
  return collected;
}

}  // namespace

TarnLib::Options collectingOptions() {
  TarnLib::Options options;
  options.log = [](int, std::string_view text) {
    std::lock_guard lock(logMutex());
    lines().emplace_back(text);
  };
  return options;
}

void initTarnLib() {
  if (TarnLib::instance().isInitialised()) return;
  korvel::testing::runUntilComplete(TarnLib::instance().init(collectingOptions()));
}

std::vector<std::string> libraryLog() {
  std::lock_guard lock(logMutex());
  return lines();
}

void clearLibraryLog() {
  std::lock_guard lock(logMutex());
  lines().clear();
}

}  // namespace korvel::tarn::testing
