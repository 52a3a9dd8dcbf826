// The record table: how columns share and give up width, the sort cycle and the stable, memoised
// sorter, and the frame in a kit root driven with clicks and drags on its header.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <numeric>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/frame_clock.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/record/record_table.h"
#include "platform/container/container.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

TableColumn fixedColumn(const char* id, double width) { return {.id = id, .label = id, .width = width, .flex = 0}; }
TableColumn flexColumn(const char* id, double flex) { return {.id = id, .label = id, .flex = flex}; }

double sum(const std::vector<double>& widths) { return std::accumulate(widths.begin(), widths.end(), 0.0); }

TEST(RecordTableLayout, ResolvesWidthsBySavedFixedAndFlexibleColumns) {
  const std::vector<TableColumn> columns{fixedColumn("time", 80), flexColumn("target", 1.5), flexColumn("rule", 0.5),
                                         fixedColumn("exit", 120)};
  struct Case {
    const char* name;
    ColumnWidths saved;
    double available;
    std::vector<double> widths;
  };
  const std::vector<Case> cases{
      {"no saved widths: the flexible share the rest", {}, 600, {80, 300, 100, 120}},
      {"no saved widths and no room: flexible get nothing", {}, 150, {80, 0, 0, 120}},
      {"saved widths with room for 48 each", {{"time", 100}}, 600, {100, 285, 95, 120}},
      // 100 + 48 + 48 + 400 = 596 natural, scaled into 298.
      {"saved widths without room: everything scaled to fit", {{"time", 100}, {"exit", 400}}, 298, {50, 24, 24, 200}},
  };
  for (const Case& c : cases) {
    const std::vector<double> widths = resolveColumnWidths(columns, c.saved, c.available);
    ASSERT_EQ(widths.size(), c.widths.size()) << c.name;
    for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.widths[i], 1e-9) << c.name << " column " << i;
  }
}

TEST(RecordTableLayout, ResizingKeepsTheTotalAndNoColumnUnder48) {
  struct Case {
    const char* name;
    std::size_t column;
    double delta;
    std::vector<double> widths;
  };
  const std::vector<double> start{100, 60, 50, 200};
  const std::vector<Case> cases{
      {"grow takes from the next column first", 0, 10, {110, 50, 50, 200}},
      {"grow beyond what the next columns give stops at 48 each", 0, 500, {100 + 12 + 2 + 152, 48, 48, 48}},
      {"shrink gives to the next column", 1, -10, {100, 50, 60, 200}},
      {"shrink stops at 48", 1, -40, {100, 48, 62, 200}},
      {"the last boundary does not exist", 3, 20, start},
  };
  for (const Case& c : cases) {
    const std::vector<double> widths = resizeColumnWidths(start, c.column, c.delta);
    EXPECT_EQ(widths, c.widths) << c.name;
    EXPECT_DOUBLE_EQ(sum(widths), sum(start)) << c.name;
    for (double w : widths) EXPECT_GE(w, kMinColumnWidth) << c.name;
  }
  const std::vector<TableColumn> columns{flexColumn("a", 1), flexColumn("b", 1), flexColumn("c", 1), flexColumn("d", 1)};
  EXPECT_EQ(changedColumnWidths({{"d", 7}}, columns, start, {110, 50, 50, 200}),
            (ColumnWidths{{"a", 110}, {"b", 50}, {"d", 7}}));
}

TEST(RecordTableLayout, ACutColumnTakesTheRoomItsNeighboursContentLeaves) {
  const std::vector<TableColumn> columns{fixedColumn("process", 160), flexColumn("rule", 1), fixedColumn("exit", 120),
                                         fixedColumn("download", 100)};
  const std::vector<double> laidOut{160, 150, 120, 100};
  struct Case {
    const char* name;
    std::vector<std::optional<double>> needs;
    ColumnWidths saved;
    std::vector<double> widths;
  };
  const std::vector<Case> cases{
      // 60 + 40 spare, 60 + 20 lacking: the 80 moved taken 3 : 2.
      {"enough room: each cut column gets what it lacks", {100, 210, 140, 60}, {}, {112, 210, 140, 68}},
      // 60 + 40 spare, 90 + 30 lacking: the 100 moved given 3 : 1.
      {"too little room: the cut columns share it", {100, 240, 150, 60}, {}, {100, 225, 145, 60}},
      {"nothing is cut: the widths stay", {100, 140, 100, 60}, {}, laidOut},
      {"no column gives below 48", {10, 400, 120, 10}, {}, {48, 150 + 112 + 52, 120, 48}},
      {"unknown content neither gives nor takes", {std::nullopt, 210, std::nullopt, 60}, {}, {160, 190, 120, 60}},
      {"a column the user sized keeps its width", {100, 210, 140, 60}, {{"process", 160}}, {160, 180, 130, 60}},
  };
  for (const Case& c : cases) {
    const std::vector<double> widths = fitColumnsToContent(laidOut, columns, c.saved, c.needs);
    ASSERT_EQ(widths.size(), c.widths.size()) << c.name;
    for (std::size_t i = 0; i < widths.size(); ++i) EXPECT_NEAR(widths[i], c.widths[i], 1e-9) << c.name << " column " << i;
    EXPECT_NEAR(sum(widths), sum(laidOut), 1e-9) << c.name;
  }
}

TEST(RecordTableLayout, SortCyclesThroughBothDirectionsAndOff) {
  for (const bool descendingFirst : {true, false}) {
    std::optional<RecordSort> sort;
    sort = nextRecordSort(sort, "time", descendingFirst);
    EXPECT_EQ(sort, (RecordSort{"time", descendingFirst}));
    sort = nextRecordSort(sort, "time", descendingFirst);
    EXPECT_EQ(sort, (RecordSort{"time", !descendingFirst}));
    EXPECT_EQ(nextRecordSort(sort, "time", descendingFirst), std::nullopt);
    EXPECT_EQ(nextRecordSort(sort, "exit", descendingFirst), (RecordSort{"exit", descendingFirst}));
  }
  EXPECT_EQ(recordTableRadius(32), 8);
  EXPECT_EQ(recordTableRadius(36), 8);
  EXPECT_EQ(recordTableRadius(11), 0);
  EXPECT_EQ(recordTableRadius(100), 28);
}

struct Item {
  std::string name;
  std::optional<std::int64_t> size;
  friend bool operator==(const Item&, const Item&) = default;
};
using Items = std::shared_ptr<const std::vector<Item>>;

Items itemsOf(std::vector<Item> items) { return std::make_shared<const std::vector<Item>>(std::move(items)); }
std::vector<std::string> namesOf(const Items& items) {
  std::vector<std::string> names;
  for (const Item& item : *items) names.push_back(item.name);
  return names;
}
RecordSortKey sizeKey(const Item& item) {
  return item.size ? RecordSortKey(*item.size) : RecordSortKey(std::monostate());
}

TEST(RecordSorterTest, SortsStablyInShownOrderAndRemembersItsResult) {
  // Oldest first; equal sizes a1, a2, a3 in order of arrival; "none" has no size.
  const Items items = itemsOf({{"a1", 5}, {"big", 9}, {"none", {}}, {"a2", 5}, {"small", 1}, {"a3", 5}});
  struct Case {
    bool descending;
    bool reverse;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases{
      {false, false, {"small", "a1", "a2", "a3", "big", "none"}},
      {true, false, {"big", "a1", "a2", "a3", "small", "none"}},
      // Shown last first: read from the end the order is ascending with the newest tie first.
      {false, true, {"none", "big", "a1", "a2", "a3", "small"}},
      {true, true, {"none", "small", "a1", "a2", "a3", "big"}},
  };
  for (const Case& c : cases) {
    RecordSorter<Item> sorter;
    EXPECT_EQ(namesOf(sorter.sort(items, RecordSort{"size", c.descending}, sizeKey, c.reverse)), c.order)
        << c.descending << c.reverse;
  }
  RecordSorter<Item> sorter;
  const Items first = sorter.sort(items, RecordSort{"size", true}, sizeKey, false);
  EXPECT_EQ(sorter.sort(items, RecordSort{"size", true}, sizeKey, false), first);
  const Items copy = itemsOf(*items);
  const Items again = sorter.sort(copy, RecordSort{"size", true}, sizeKey, false);
  EXPECT_NE(again, first);
  EXPECT_EQ(*again, *first);
  EXPECT_EQ(sorter.sort(items, std::nullopt, sizeKey, false), items);
  EXPECT_EQ(sorter.sort(items, RecordSort{"size", true}, {}, false), items);
}

class RecordTableFrameTest : public KitRootTest {
 protected:
  void SetUp() override {
    KitRootTest::SetUp();
    root.resize(1000, 600);
    holder = new QWidget;
    root.setHome(holder);
    settle();
  }

  void settle() { processEventsUntil([] { return false; }, 20ms); }

  RecordTableFrame<Item>* makeFrame(double width) {
    auto* frame = new RecordTableFrame<Item>(
        container, "items", false,
        [](double) {
          return std::vector<RecordColumn<Item>>{
              {.column = {.id = "name", .label = "Name", .width = 200, .flex = 0},
               .cellOf = [](const Item& item) { return new RecordCellText(QString::fromStdString(item.name), false); },
               .sortKeyOf = [](const Item& item) { return RecordSortKey(item.name); }},
              {.column = {.id = "size", .label = "Size", .flex = 1, .alignEnd = true},
               .cellOf = [](const Item& item) { return new RecordCellText(item.size ? QString::number(*item.size) : "", true); },
               .sortKeyOf = sizeKey,
               .descendingFirst = true}};
        },
        [this](QWidget* current, const RecordTablePtr<Item>& table, const Items& records) -> QWidget* {
          lastTable = table;
          lastRecords = records;
          ++bodies;
          return current ? current : new QWidget;
        },
        holder);
    frame->setGeometry(0, 0, int(width), 500);
    frame->show();
    frame->setRecords(itemsOf({{"b", 2}, {"a", 2}, {"c", 7}}));
    settle();
    return frame;
  }

  container::ProviderContainer container;
  // The settings live while the application watches them.
  Subscription watching = container.listen(providers::appSettingProvider, [](const auto&, const auto&) {});
  QWidget* holder = nullptr;
  RecordTablePtr<Item> lastTable;
  Items lastRecords;
  int bodies = 0;
};

TEST_F(RecordTableFrameTest, ShowsATableFrom720AndSortsByHeaderClicks) {
  RecordTableFrame<Item>* narrow = makeFrame(719);
  EXPECT_EQ(narrow->header(), nullptr);
  EXPECT_EQ(lastTable, nullptr);
  EXPECT_EQ(namesOf(lastRecords), (std::vector<std::string>{"b", "a", "c"}));
  delete narrow;

  RecordTableFrame<Item>* frame = makeFrame(720);
  ASSERT_NE(frame->header(), nullptr);
  ASSERT_NE(lastTable, nullptr);
  // The widths fill the frame less its margins.
  EXPECT_DOUBLE_EQ(sum(lastTable->widths), 720 - 16);
  const auto clickHeader = [&](std::size_t column) {
    RecordHeaderCell* cell = frame->header()->cells().at(column);
    QTest::mouseClick(cell, Qt::LeftButton, {}, cell->rect().center());
    settle();
  };
  clickHeader(1);
  EXPECT_EQ(namesOf(lastRecords), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(frame->header()->cells().at(1)->descending(), true);
  clickHeader(1);
  EXPECT_EQ(namesOf(lastRecords), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(frame->header()->cells().at(1)->descending(), false);
  clickHeader(1);
  EXPECT_EQ(namesOf(lastRecords), (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(frame->header()->cells().at(1)->descending(), std::nullopt);
  clickHeader(0);
  EXPECT_EQ(namesOf(lastRecords), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(RecordTableFrameTest, DraggedWidthsAreSavedAndAResetRemovesThem) {
  container.read(providers::appSettingProvider.notifier())->updateState([](models::AppSettingProps settings) {
    settings.tableColumnWidths = Map<std::string, Map<std::string, double>>({{"other", {}}});
    return settings;
  });
  RecordTableFrame<Item>* frame = makeFrame(800);
  ASSERT_NE(frame->header(), nullptr);
  QWidget* handle = frame->header()->resizer()->handles().at(0);
  const QPoint start = handle->rect().center();
  QTest::mousePress(handle, Qt::LeftButton, {}, start);
  QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(40, 0)), handle->mapToGlobal(QPointF(start + QPoint(40, 0))),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(handle, &move);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(40, 0));
  settle();
  ASSERT_NE(lastTable, nullptr);
  EXPECT_GT(lastTable->widths[0], 200);
  EXPECT_DOUBLE_EQ(sum(lastTable->widths), 800 - 16);
  const auto& saved = container.read(providers::appSettingProvider).tableColumnWidths;
  ASSERT_NE(saved.find("items"), nullptr);
  EXPECT_GT(*saved.find("items")->find("name"), 200);
  // Empty tables are dropped whenever widths are saved.
  EXPECT_EQ(saved.find("other"), nullptr);

  frame->resetColumnWidths();
  settle();
  EXPECT_EQ(container.read(providers::appSettingProvider).tableColumnWidths.find("items"), nullptr);
  EXPECT_DOUBLE_EQ(lastTable->widths[0], 200);
}

}  // namespace
}  // namespace korvel::screens
