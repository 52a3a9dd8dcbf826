#include "platform/base/loaded_library.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace korvel {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::testing::ThrowsMessage;

TEST(LoadedLibrary, BindsFunctionsAndNamesWhatIsMissing) {
  const LoadedLibrary c("libc.so.6");
  std::size_t (*length)(const char*) = nullptr;
  c.bind("strlen", length);
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length("korvel"), 6u);

  EXPECT_THAT([&] { c.bind("korvel_no_such_function", length); },
              ThrowsMessage<std::runtime_error>(HasSubstr("libc.so.6 has no korvel_no_such_function")));
  EXPECT_THAT([] { LoadedLibrary("libkorvel-missing.so.9"); },
              ThrowsMessage<std::runtime_error>(StartsWith("libkorvel-missing.so.9 could not be loaded: ")));
}

}  // namespace
}  // namespace korvel
