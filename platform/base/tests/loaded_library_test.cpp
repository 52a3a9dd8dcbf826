#include "platform/base/loaded_library.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace korvel {
namespace {

std::string failureOf(const auto& action) {
  try {
    action();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return {};
}

TEST(LoadedLibrary, BindsFunctionsAndNamesWhatIsMissing) {
  const LoadedLibrary c("libc.so.6");
  std::size_t (*length)(const char*) = nullptr;
  c.bind("strlen", length);
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("korvel"), 6u);

  EXPECT_EQ(failureOf([&] { c.bind("korvel_no_such_function", length); }), "libc.so.6 has no korvel_no_such_function");
  EXPECT_TRUE(failureOf([] { LoadedLibrary("libkorvel-missing.so.9"); }).starts_with("libkorvel-missing.so.9 could not be loaded: "));
}

}  // namespace
}  // namespace korvel
