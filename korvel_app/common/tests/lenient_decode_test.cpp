#include "korvel_app/common/lenient_decode.h"

#include <gtest/gtest.h>

#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/models/config.h"
#include "platform/records/json.h"

namespace korvel::common {
namespace {

using testing::LogCapture;

// The models' damage warnings reach the application's sink without any set-up by the caller.
TEST(DamageWarningSink, DamagedConfigLogsOneWarningThroughTheApplicationSink) {
  LogCapture log;
  const models::Config config = models::decodeStoredConfig(
      Json::parse(R"({"networkProps": {"systemProxy": false, "bypassDomain": 5}, "currentProfileId": 3})"));
  EXPECT_EQ(config.currentProfileId, 3);
  EXPECT_FALSE(config.networkProps.systemProxy);
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LogLevel::warning);
  EXPECT_EQ(lines[0].text,
            "[APP] Discarded damaged config values networkProps.bypassDomain: networkProps.bypassDomain: type 'int' "
            "is not a subtype of type 'List'");
}

}  // namespace
}  // namespace korvel::common
