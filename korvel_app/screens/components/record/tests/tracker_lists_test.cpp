// The connection lists in a kit root: the recent feed keeps a row while only its counters grow,
// the running list remakes the row of a changed connection, and a live group's header sums its
// speeds.

#include <gtest/gtest.h>

#include <QApplication>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/keyed_animated_list_view.h"
#include "brisel_ui/theme/theme.h"
#include "korvel_app/screens/components/record/record_feed_list.h"
#include "korvel_app/screens/components/record/record_table.h"
#include "korvel_app/screens/components/record/tracker_columns.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/record/tracker_lists.h"
#include "korvel_app/screens/components/record/tracker_rows.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/testsupport/event_loop.h"
#include "korvel_app/screens/components/record/record_grouped_list.h"

namespace korvel::screens {
namespace {

using models::TrackerInfo;
using namespace std::chrono_literals;

TrackerInfo connection(const char* id, std::int64_t download = 0) {
  TrackerInfo info;
  info.id = id;
  info.metadata.host = std::string(id) + ".example.com";
  info.metadata.network = "tcp";
  info.download = download;
  info.downloadSpeed = download;
  return info;
}
TrackerInfos listOf(std::vector<TrackerInfo> infos) { return std::make_shared<const std::vector<TrackerInfo>>(std::move(infos)); }

class TrackerListsTest : public KitRootTest {
 protected:
  void settle() { korvel::testing::processEventsUntil([] { return false; }, 30ms); }
  template <class List>
  List* show(List* list) {
    root.setHome(list);
    settle();
    return list;
  }
};

TEST_F(TrackerListsTest, RecentRowsStayWhileOnlyTheirCountersGrow) {
  auto* list = show(new TrackerInfoList({.detailTitle = "Request details"}));
  list->setRecords(listOf({connection("a"), connection("b")}));
  settle();
  const auto rowOf = [&](const char* id) { return list->feed().rowOfItem(*list->feed().indexOf(id)); };
  QWidget* a = rowOf("a");
  ASSERT_NE(a, nullptr);
  list->setRecords(listOf({connection("a", 500), connection("b")}));
  settle();
  EXPECT_EQ(rowOf("a"), a);
  TrackerInfo moved = connection("a", 500);
  moved.rule = "Match";
  list->setRecords(listOf({moved, connection("b")}));
  settle();
  EXPECT_NE(rowOf("a"), a);
}

TEST_F(TrackerListsTest, RunningRowsAreRemadeWhenTheirConnectionChanges) {
  auto* list = show(new TrackerInfoAnimatedList({.detailTitle = "Connection details"}));
  list->setRecords(listOf({connection("a", 1024), connection("b")}));
  settle();
  QWidget* row = list->list().rowWidget("a");
  ASSERT_NE(row, nullptr);
  const auto speedsOf = [&](QWidget* w) {
    for (auto* text : brisel::childrenOfType<detail::RecordStyledText>(w))
      if (text->text().startsWith(QStringLiteral("↑"))) return text->text();
    return QString();
  };
  EXPECT_EQ(speedsOf(row), "↑ 0B/s   ↓ 1KB/s");
  list->setRecords(listOf({connection("a", 2048), connection("b")}));
  settle();
  EXPECT_EQ(list->list().rowWidget("a"), row) << "the row's place stays";
  EXPECT_EQ(speedsOf(row), "↑ 0B/s   ↓ 2KB/s");
}

// The window widened into a table after the rows were made: every row of the running list and
// of a group becomes a table row under the header, and narrowed again a card.
TEST_F(TrackerListsTest, RowsMadeBeforeTheTableBecomeTableRowsAndBack) {
  const brisel::Measure measure(1);
  auto table = std::make_shared<RecordTable<TrackerInfo>>();
  table->columns = trackerInfoColumns(measure, *brisel::ThemeData::fallback(), true, 1200);
  for (const auto& column : table->columns) table->tableColumns.push_back(column.column);
  table->widths.assign(table->columns.size(), 120);
  const TrackerRowContext cards{.detailTitle = "Connection details", .live = true};
  TrackerRowContext tabled = cards;
  tabled.table = table;
  const auto kinds = [](QWidget* list) {
    return std::pair{brisel::childrenOfType<TrackerInfoTableRow>(list).size(),
                     brisel::childrenOfType<TrackerInfoItem>(list).size()};
  };

  auto* running = show(new TrackerInfoAnimatedList(cards));
  running->setRecords(listOf({connection("a"), connection("b")}));
  settle();
  ASSERT_EQ(kinds(running), (std::pair<std::size_t, std::size_t>{0, 2}));
  running->setContext(tabled);
  settle();
  EXPECT_EQ(kinds(running), (std::pair<std::size_t, std::size_t>{2, 0}));
  running->setContext(cards);
  settle();
  EXPECT_EQ(kinds(running), (std::pair<std::size_t, std::size_t>{0, 2}));

  auto* grouped = show(new TrackerInfoGroupedList(cards));
  grouped->setGroups({{"Tokyo", {connection("a"), connection("b")}}}, models::RecordGrouping::exit);
  settle();
  grouped->list().groupsView()->toggle(0);
  settle();
  ASSERT_EQ(kinds(grouped).second, 2u);
  grouped->setContext(tabled);
  grouped->setGroups({{"Tokyo", {connection("a"), connection("b")}}}, models::RecordGrouping::exit);
  settle();
  grouped->list().groupsView()->toggle(0);
  settle();
  EXPECT_EQ(kinds(grouped), (std::pair<std::size_t, std::size_t>{2, 0}));
}

TEST_F(TrackerListsTest, ALiveGroupSumsItsSpeeds) {
  auto* list = show(new TrackerInfoGroupedList({.detailTitle = "Connection details", .live = true}));
  list->setGroups({{"Tokyo", {connection("a", 1024), connection("b", 512)}}}, models::RecordGrouping::exit);
  settle();
  list->list().groupsView()->toggle(0);
  settle();
  const auto headers = brisel::childrenOfType<RecordTimestamp>(list);
  ASSERT_FALSE(headers.empty());
  EXPECT_EQ(headers[0]->text(), "↑ 0B/s   ↓ 1.5KB/s");
}

}  // namespace
}  // namespace korvel::screens
