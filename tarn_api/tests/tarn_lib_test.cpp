#include "tarn_api/tarn_lib.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <filesystem>

#include "platform/testsupport/event_loop.h"
#include "tarn_api/errors.h"
#include "tarn_api/functions.h"
#include "tarn_api/tests/tarn_test_support.h"

namespace korvel::tarn {
namespace {

using korvel::testing::runUntilComplete;

std::string hashText(std::int32_t hash) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08x", static_cast<unsigned>(hash));
  return text;
}

TEST(TarnLib, BindingsFailUntilInitialised) {
  TarnLib lib;
  EXPECT_FALSE(lib.isInitialised());
  EXPECT_THROW(lib.api(), TarnStateError);
}

TEST(TarnLib, TheDevelopmentBuildIsFoundBesideTheExecutablesFolder) {
  const auto candidates = TarnLib::libraryCandidates();
  ASSERT_FALSE(candidates.empty());
  EXPECT_TRUE(std::filesystem::exists(candidates.front())) << candidates.front();

  TarnLib lib;
  runUntilComplete(lib.init(testing::collectingOptions()));
  EXPECT_TRUE(lib.isInitialised());
  try {
    runUntilComplete(lib.init(testing::collectingOptions()));
    FAIL() << "a second init must fail";
  } catch (const TarnStateError& e) {
    EXPECT_NE(std::string(e.what()).find("already initialised"), std::string::npos) << e.what();
  }
}

TEST(TarnLib, ALibraryFromAnotherInterfaceIsRefusedWithBothHashes) {
  TarnLib lib;
  try {
    runUntilComplete(lib.init({.libraryPath = TARN_STUB_LIBRARY, .log = {}}));
    FAIL() << "a library with another content hash must be refused";
  } catch (const TarnStateError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find(hashText(TarnLib::contentHash())), std::string::npos) << text;
    EXPECT_NE(text.find(hashText(TarnLib::contentHash() ^ 0x5a5a5a5a)), std::string::npos) << text;
    EXPECT_NE(text.find("out of sync"), std::string::npos) << text;
  }
  EXPECT_FALSE(lib.isInitialised());
  EXPECT_THROW(lib.api(), TarnStateError);
}

TEST(TarnLib, AMissingLibraryFailsWithTheLoadersReason) {
  TarnLib lib;
  try {
    runUntilComplete(lib.init({.libraryPath = "/nonexistent/libtarn_api.so", .log = {}}));
    FAIL() << "a missing library must fail";
  } catch (const TarnLoadError& e) {
    EXPECT_NE(std::string(e.what()).find("/nonexistent/libtarn_api.so"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(lib.isInitialised());
}

TEST(TarnLib, PublicFunctionsUseTheProcessInstance) {
  testing::initTarnLib();
  EXPECT_TRUE(TarnLib::instance().isInitialised());
  EXPECT_EQ(runUntilComplete(evaluateScript("function main(c) { return c.n + 1; }", R"({"n": 41})")), "42");
}

}  // namespace
}  // namespace korvel::tarn
