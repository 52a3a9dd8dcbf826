// The feed list over a ring buffer: keys found through the last shift, stripes that stay with
// their records, rows that survive the buffer dropping old records, and a place that stays put
// while new records arrive above it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/screens/components/record/record_feed_list.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

struct Entry {
  int id = 0;
  int version = 0;
  friend bool operator==(const Entry&, const Entry&) = default;
};
using Entries = std::shared_ptr<const std::vector<Entry>>;

Entries range(int first, int last, int version = 0) {
  std::vector<Entry> entries;
  for (int id = first; id <= last; ++id) entries.push_back({id, version});
  return std::make_shared<const std::vector<Entry>>(std::move(entries));
}

TEST(FeedIndexTest, FindsKeysThroughTheShiftAndKeepsStripes) {
  FeedIndex<Entry, int> index([](const Entry& e) { return e.id; });
  index.setItems(range(0, 9));
  for (std::size_t i = 0; i < 10; ++i) index.built(index.keyAt(i), i);
  const bool stripeOf5 = index.odd(5);

  // The ring drops its 3 oldest and takes 3 new ones.
  index.setItems(range(3, 12));
  EXPECT_EQ(index.lastTrimmed(), 3u);
  for (int id = 3; id <= 9; ++id) EXPECT_EQ(index.indexOf(id), std::size_t(id - 3)) << id;
  EXPECT_EQ(index.fullBuilds(), 0);
  EXPECT_EQ(index.odd(2), stripeOf5);
  // A dropped record moved below the front: none, still without the full map.
  EXPECT_EQ(index.indexOf(1), std::nullopt);
  EXPECT_EQ(index.fullBuilds(), 0);
  // A new record is found through the full map, built once.
  EXPECT_EQ(index.indexOf(12), 9u);
  EXPECT_EQ(index.indexOf(11), 8u);
  EXPECT_EQ(index.fullBuilds(), 1);

  // The same object changes nothing; a list that starts elsewhere restarts the stripes.
  const Entries same = index.items();
  index.setItems(same);
  EXPECT_EQ(index.lastTrimmed(), 3u);
  index.setItems(range(100, 104));
  EXPECT_EQ(index.totalTrimmed(), 0u);
  EXPECT_FALSE(index.odd(0));
  EXPECT_FALSE(index.isAt(std::nullopt, 100));
  EXPECT_FALSE(index.isAt(5, 100));
  EXPECT_TRUE(index.isAt(0, 100));
}

class RecordFeedListTest : public KitRootTest {
 protected:
  void SetUp() override {
    KitRootTest::SetUp();
    root.resize(400, 600);
    feed = new RecordFeedList<Entry, int>(
        [](const Entry& e) { return e.id; },
        [this](const Entry& e, bool odd, RecordFeedList<Entry, int>::Latest latest) {
          ++builds;
          auto* row = new QLabel(QString("%1%2").arg(e.id).arg(odd ? " odd" : ""));
          row->setFixedHeight(40);
          row->setProperty("odd", odd);
          latests[e.id] = std::move(latest);
          return row;
        });
    root.setHome(feed);
    settle();
  }

  void settle() { processEventsUntil([] { return false; }, 20ms); }
  QWidget* rowOf(int id) {
    const auto index = feed->indexOf(id);
    return index ? feed->rowOfItem(*index) : nullptr;
  }

  RecordFeedList<Entry, int>* feed = nullptr;
  int builds = 0;
  std::map<int, RecordFeedList<Entry, int>::Latest> latests;
};

TEST_F(RecordFeedListTest, BuildsOnlyTheRowsInViewNewestFirst) {
  feed->setItems(range(0, 4999));
  settle();
  EXPECT_LT(feed->list().liveRowCount(), 60u);
  EXPECT_LT(builds, 120);
  // The newest record is the top row.
  QWidget* top = rowOf(4999);
  ASSERT_NE(top, nullptr);
  EXPECT_LT(top->mapTo(feed, QPoint()).y(), 40);
}

TEST_F(RecordFeedListTest, RowsAndStripesSurviveTheRingDroppingOldRecords) {
  feed->setItems(range(0, 99));
  settle();
  std::map<int, QWidget*> rows;
  std::map<int, bool> stripes;
  for (int id = 95; id <= 99; ++id) {
    rows[id] = rowOf(id);
    ASSERT_NE(rows[id], nullptr) << id;
    stripes[id] = rows[id]->property("odd").toBool();
  }
  feed->setItems(range(3, 102));
  settle();
  for (int id = 95; id <= 99; ++id) {
    EXPECT_EQ(rowOf(id), rows[id]) << "row of " << id << " was built again";
    EXPECT_EQ(rowOf(id)->property("odd").toBool(), stripes[id]) << id;
  }
  // A record's latest version; once it has left, the one the row was built with.
  feed->setItems(range(3, 102, 1));
  settle();
  EXPECT_EQ(latests.at(99)().version, 1);
  feed->setItems(range(200, 210));
  settle();
  EXPECT_EQ(latests.at(99)(), (Entry{99, 1}));
}

TEST_F(RecordFeedListTest, KeepsItsPlaceWhileNewRecordsArriveAndFollowsAtTheTop) {
  bool follow = true;
  feed->list().setFollowEnd([&] { return follow; });
  feed->setItems(range(0, 199));
  settle();
  // At the top and following: new records show at once.
  feed->setItems(range(0, 201));
  settle();
  EXPECT_EQ(feed->list().pixels(), 0);
  ASSERT_NE(rowOf(201), nullptr);

  // Scrolled away with the wheel: the shown records stay where they are.
  QWheelEvent wheel(QPointF(200, 300), feed->mapToGlobal(QPointF(200, 300)), QPoint(0, -400), QPoint(0, -120 * 5),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(feed->list().viewport(), &wheel);
  settle();
  follow = false;
  ASSERT_GT(feed->list().pixels(), 0);
  const int anchorId = 190;
  QWidget* anchor = rowOf(anchorId);
  ASSERT_NE(anchor, nullptr);
  const int y = anchor->mapTo(feed, QPoint()).y();
  feed->setItems(range(0, 205));
  settle();
  ASSERT_EQ(rowOf(anchorId), anchor);
  EXPECT_EQ(anchor->mapTo(feed, QPoint()).y(), y);
}

}  // namespace
}  // namespace korvel::screens
