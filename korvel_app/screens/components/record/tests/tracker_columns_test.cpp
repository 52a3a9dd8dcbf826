// The connection table's columns: which a width allows for the live and the recent feed, the
// duration and traffic texts of their cells, and the exit chip's filter.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme_data.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/record/tracker_columns.h"
#include "korvel_app/screens/components/small_views.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using models::TrackerInfo;

std::vector<std::string> idsAt(bool live, double width) {
  static const brisel::Measure measure(1);
  static const brisel::ThemeDataPtr theme = brisel::ThemeData::fallback();
  std::vector<std::string> ids;
  for (const auto& column : trackerInfoColumns(measure, *theme, live, width)) ids.push_back(column.id().toStdString());
  return ids;
}

TEST(TrackerColumns, TheWidthDecidesTheColumns) {
  using Ids = std::vector<std::string>;
  struct Case {
    bool live;
    double width;
    Ids ids;
  };
  const std::vector<Case> cases{
      {true, 999, {"process", "target", "exit", "downloadSpeed", "uploadSpeed", "traffic"}},
      {true, 1000, {"process", "target", "rule", "exit", "downloadSpeed", "uploadSpeed", "download", "upload"}},
      {true, 1199, {"process", "target", "rule", "exit", "downloadSpeed", "uploadSpeed", "download", "upload"}},
      {true, 1200,
       {"process", "target", "protocol", "rule", "exit", "downloadSpeed", "uploadSpeed", "download", "upload", "duration"}},
      {false, 999, {"time", "process", "target", "rule", "exit", "traffic"}},
      {false, 1000, {"time", "process", "target", "protocol", "rule", "exit", "download", "upload"}},
      {false, 1200, {"time", "process", "target", "protocol", "rule", "exit", "download", "upload"}},
  };
  for (const Case& c : cases) EXPECT_EQ(idsAt(c.live, c.width), c.ids) << (c.live ? "live " : "recent ") << c.width;
}

TEST(TrackerColumns, DurationsAndDerivedTexts) {
  const DateTime start = DateTime::fromSecondsSinceEpoch(1'700'000'000);
  const std::vector<std::pair<int, QString>> cases{
      {-5, "0 s"}, {59, "59 s"}, {90, "1.5 min"}, {600, "10 min"}, {5400, "1.5 h"}};
  for (const auto& [seconds, text] : cases)
    EXPECT_EQ(trackerDurationText(start, start.add(std::chrono::seconds(seconds))), text) << seconds;

  TrackerInfo info;
  info.metadata.destinationIP = "1.2.3.4";
  info.metadata.process = " curl ";
  EXPECT_EQ(trackerDestinationHost(info), "1.2.3.4");
  EXPECT_EQ(trackerProcessText(info), "curl");
  EXPECT_EQ(trackerExitName(info), "");
  info.metadata.host = "example.com";
  info.metadata.uid = 501;
  info.chains = List<std::string>{"Tokyo", "Relay"};
  EXPECT_EQ(trackerDestinationHost(info), "example.com");
  // The blanks inside stay; only the ends are trimmed.
  EXPECT_EQ(trackerProcessText(info), "curl (501)");
  EXPECT_EQ(trackerExitName(info), "Tokyo");
}

TEST(TrackerColumns, TrafficCellsAndSortKeys) {
  TrackerInfo info;
  info.download = 1536;
  const auto perSecond = trafficRecordColumn("downloadSpeed", "Download",
                                             [](const TrackerInfo& i) { return i.downloadSpeed.value_or(0); }, true);
  const auto total = trafficRecordColumn("download", "Downloaded", [](const TrackerInfo& i) { return i.download; });
  std::unique_ptr<QWidget> idle(perSecond.cellOf(info));
  std::unique_ptr<QWidget> amount(total.cellOf(info));
  EXPECT_EQ(static_cast<RecordCellText*>(idle.get())->shownText(), "0B/s");
  EXPECT_EQ(static_cast<RecordCellText*>(amount.get())->shownText(), "1.5KB");
  EXPECT_TRUE(total.descendingFirst);
  EXPECT_TRUE(total.column.alignEnd);
  EXPECT_EQ(std::get<std::int64_t>(total.sortKeyOf(info)), 1536);
}

TEST(TrackerColumns, TheExitChipFiltersByItsProxy) {
  QWidget page;
  std::vector<models::RecordFilter> added;
  new RecordFilterScope(&page, [&](const models::RecordFilter& filter) { added.push_back(filter); });
  TrackerInfo info;
  QWidget* empty = trackerExitChip(info);
  empty->setParent(&page);
  EXPECT_EQ(dynamic_cast<RecordLabel*>(empty), nullptr);
  info.chains = List<std::string>{"Tokyo"};
  auto* chip = dynamic_cast<RecordLabel*>(trackerExitChip(info));
  ASSERT_NE(chip, nullptr);
  chip->setParent(&page);
  chip->resize(80, 20);
  page.show();
  QTest::mouseClick(chip, Qt::LeftButton, {}, chip->rect().center());
  korvel::testing::processEventsUntil([&] { return !added.empty(); }, std::chrono::seconds(1));
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0], (models::RecordFilter{models::RecordFacetKind::proxy, "Tokyo"}));
}

}  // namespace
}  // namespace korvel::screens

namespace korvel::screens {
namespace {

TEST(TrackerColumns, TheMenuOffersWhatTheConnectionHas) {
  TrackerInfo info;
  EXPECT_TRUE(trackerInfoMenuItems(info, {}).empty());
  info.metadata.host = "example.com";
  info.metadata.destinationIP = "203.0.113.7";
  info.metadata.destinationPort = "443";
  std::vector<std::string> closed;
  const auto items = trackerInfoMenuItems(info, [&](const TrackerInfo& i) { closed.push_back(i.metadata.host); });
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].label, "Copy host");
  EXPECT_EQ(items[1].label, "Copy destination");
  EXPECT_EQ(items[2].label, "Close connection");
  EXPECT_TRUE(items[2].section.has_value());
  items[1].onTap();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "203.0.113.7:443");
  items[2].onTap();
  EXPECT_EQ(closed, std::vector<std::string>{"example.com"});
}

}  // namespace
}  // namespace korvel::screens
