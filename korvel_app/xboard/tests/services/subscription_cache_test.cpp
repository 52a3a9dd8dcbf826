#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "korvel_app/xboard/services/panel_user_key.h"
#include "korvel_app/xboard/services/prefs_subscription_cache.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

using korvel::testing::runUntilComplete;

TEST(PrefsSubscriptionCache, MasksTheEmailAndTheUuid) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"ab@example.com", "ab***@example.com"}, Case{"alice@example.com", "al***@example.com"},
                        Case{"a@example.com", "***@example.com"}, Case{"no-at-sign", "***@***"},
                        Case{"a@b@c", "***@b"}, Case{"@x.org", "***@x.org"}, Case{"", "***@***"},
                        Case{"张三@例子.cn", "张三***@例子.cn"}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(maskEmail(c.in), c.out);
  }
  for (const Case& c : {Case{"1234567", "***"}, Case{"12345678", "12345678***"},
                        Case{"0123456789abcdef", "01234567***"}, Case{"", "***"}}) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(maskUuid(c.in), c.out);
  }
}

struct CacheFixture : ::testing::Test {
  korvel::testing::TempDir temp;
  prefs::PrefsStore store{temp.filePath("prefs.json")};
  PrefsSubscriptionCache cache{store};
  const std::string token = "tok";
  const std::string key = kSubscriptionCachePrefix + userIdHash(token);

  static XbDomainSubscription subscription() {
    XbDomainSubscription s;
    s.email = "alice@example.com";
    s.uuid = std::string("0123456789abcdef");
    s.planName = "Pro";
    s.totalBytes = 10;
    s.planId = 3;
    return s;
  }
};

TEST_F(CacheFixture, StoresTheMaskedSubscriptionAndReadsItBack) {
  runUntilComplete(cache.save(subscription(), [] { return true; }, token));
  const auto text = store.getString(key);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({"email":"al***@example.com","uuid":"01234567***","planName":"Pro","totalBytes":10,)"
                   R"("usedBytes":0,"expiredAt":null,"nextResetAt":null,"resetDay":null,"planId":3})");
  EXPECT_EQ(text->find("0123456789abcdef"), std::string::npos);
  const auto read = runUntilComplete(cache.read(userIdHash(token)));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->planId, 3);
  runUntilComplete(cache.clearOwner(userIdHash(token)));
  EXPECT_FALSE(store.contains(key));
}

TEST_F(CacheFixture, AWriteForAnEndedSignInIsRemovedAgainAndACorruptEntryDropped) {
  int checks = 0;
  runUntilComplete(cache.save(subscription(), [&] { return ++checks == 1; }, token));
  EXPECT_FALSE(store.contains(key));
  runUntilComplete(cache.save(subscription(), [] { return false; }, token));
  EXPECT_FALSE(store.contains(key));
  ASSERT_TRUE(store.setString(key, "{broken").ok());
  EXPECT_FALSE(runUntilComplete(cache.read(userIdHash(token))));
  EXPECT_FALSE(store.contains(key));
}

}  // namespace
}  // namespace korvel::xboard
