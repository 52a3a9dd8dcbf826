// A connection's row in a kit root: what its lines show for sparse connections, the live
// header's speeds, and the menu of a row of the recent feed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/record/tracker_rows.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using models::TrackerInfo;

std::vector<QString> textsIn(QWidget* widget) {
  std::vector<QString> texts;
  for (auto* text : brisel::childrenOfType<detail::RecordStyledText>(widget)) texts.push_back(text->text());
  return texts;
}

class TrackerRowsTest : public KitRootTest {};

TEST_F(TrackerRowsTest, SparseConnectionsShowWhatTheyHave) {
  TrackerInfo bare;
  auto* empty = new TrackerInfoBody(bare, root.home());
  // An empty title, no path, no footnote.
  EXPECT_EQ(textsIn(empty), std::vector<QString>{""});
  EXPECT_TRUE(brisel::childrenOfType<RecordLabel>(empty).empty());

  TrackerInfo info;
  info.metadata.host = "example.com";
  info.metadata.destinationIP = "203.0.113.7";
  info.metadata.process = "curl";
  info.metadata.sourceIP = "192.0.2.1";
  info.metadata.sourcePort = "50000";
  info.rule = "Match";
  info.chains = List<std::string>{"Tokyo", "Relay"};
  auto* body = new TrackerInfoBody(info, root.home());
  EXPECT_EQ(textsIn(body),
            (std::vector<QString>{"example.com", "203.0.113.7", "Match", "→", "→", "curl  ·  192.0.2.1:50000"}));
  // The outermost group first.
  const auto chips = brisel::childrenOfType<RecordLabel>(body);
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0]->accessibleName(), "Relay");
}

TEST_F(TrackerRowsTest, TheLiveHeaderShowsSpeedsAndRecentRowsCannotClose) {
  TrackerInfo info;
  info.metadata.host = "example.com";
  info.metadata.network = "tcp";
  info.uploadSpeed = 1536;
  auto* live = new TrackerInfoItem(info, true, [](const TrackerInfo&) {}, {}, {}, root.home());
  const auto liveTexts = textsIn(live);
  EXPECT_NE(std::find(liveTexts.begin(), liveTexts.end(), "↑ 1.5KB/s   ↓ 0B/s"), liveTexts.end());
  EXPECT_NE(std::find(liveTexts.begin(), liveTexts.end(), "TCP"), liveTexts.end());
  EXPECT_EQ(live->region().entries().size(), 2u);
  auto* recent = new TrackerInfoItem(info, false, {}, {}, {}, root.home());
  ASSERT_EQ(recent->region().entries().size(), 1u);
  EXPECT_EQ(recent->region().entries()[0].label, "Copy host");
}

TEST_F(TrackerRowsTest, ATapOpensTheNewestVersion) {
  TrackerInfo info;
  info.id = "1";
  std::optional<TrackerInfo> opened;
  TrackerInfo newer = info;
  newer.download = 99;
  auto* item = new TrackerInfoItem(info, false, {}, [&](const TrackerInfo& i) { opened = i; }, [&] { return newer; },
                                   root.home());
  item->resize(400, item->heightForWidth(400));
  item->show();
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(20));
  QWidget* target = &item->item().surface();
  QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(20, 10));
  ASSERT_TRUE(korvel::testing::processEventsUntil([&] { return opened.has_value(); }, std::chrono::seconds(1)));
  EXPECT_EQ(opened->download, 99);
}

}  // namespace
}  // namespace korvel::screens
