// The notices' opened state: the stored marks and the unread rule.

#include <gtest/gtest.h>

#include "korvel_app/xboard/services/notice_read_store.h"
#include "platform/prefs/prefs_store.h"
#include "platform/testsupport/temp_dir.h"

namespace korvel::xboard {
namespace {

XbNotice notice(std::int64_t id, std::int64_t updatedAt) { return XbNotice{id, {}, {}, {}, updatedAt}; }

class NoticeReadStoreTest : public ::testing::Test {
 protected:
  ::korvel::testing::TempDir dir;
  prefs::PrefsStore prefs{dir.path() + QStringLiteral("/prefs.json")};
  NoticeReadStore store{[this] { return &prefs; }};
};

TEST_F(NoticeReadStoreTest, MarksEveryNoticeReadAtItsUpdateTimeUnderTheOwner) {
  store.markAllRead({notice(12, 1000), notice(3, 7)}, QStringLiteral("ab12cd34"));
  EXPECT_EQ(prefs.getString("xb_notice_read_v1_ab12cd34"), std::optional<std::string>(R"({"12":1000,"3":7})"));
  const auto marks = store.load(QStringLiteral("ab12cd34"));
  EXPECT_EQ(marks, (std::map<std::int64_t, std::int64_t>{{12, 1000}, {3, 7}}));
  EXPECT_TRUE(store.load(QStringLiteral("anon")).empty()) << "another login has its own marks";

  // Opening again replaces the marks.
  store.markAllRead({notice(5, 1)}, QStringLiteral("ab12cd34"));
  EXPECT_EQ(store.load(QStringLiteral("ab12cd34")), (std::map<std::int64_t, std::int64_t>{{5, 1}}));
}

TEST_F(NoticeReadStoreTest, UnreadableMarksCountAsNone) {
  const char* bad[] = {R"({"abc": 1})", R"({"1": "2"})", R"([1])", "not json", R"({"1": 2, "x": 3})", R"({"": 1})"};
  for (const char* text : bad) {
    ASSERT_TRUE(prefs.setString("xb_notice_read_v1_s", text).ok());
    EXPECT_TRUE(store.load(QStringLiteral("s")).empty()) << text;
  }
}

TEST_F(NoticeReadStoreTest, NeverFailsWithoutAStore) {
  NoticeReadStore none([] { return static_cast<prefs::PrefsStore*>(nullptr); });
  none.markAllRead({notice(1, 1)}, QStringLiteral("s"));
  EXPECT_TRUE(none.load(QStringLiteral("s")).empty());
}

TEST(HasUnreadNotices, ANoticeIsReadWhileItsMarkReachesItsUpdateTime) {
  const std::map<std::int64_t, std::int64_t> marks{{1, 100}, {2, 50}};
  EXPECT_FALSE(hasUnreadNotices({notice(1, 100)}, marks)) << "equal";
  EXPECT_FALSE(hasUnreadNotices({notice(1, 99), notice(2, 50)}, marks));
  EXPECT_TRUE(hasUnreadNotices({notice(1, 101)}, marks)) << "edited after it was read";
  EXPECT_TRUE(hasUnreadNotices({notice(1, 100), notice(3, 0)}, marks)) << "never opened";
  EXPECT_FALSE(hasUnreadNotices({}, marks));
}

}  // namespace
}  // namespace korvel::xboard
