// The small views of record rows in a kit root: label tones, the header's trailing text when
// the chips leave it no room, the em dash of an empty cell, and the detail rows' copy.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTest>

#include "brisel_ui/app/app.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/theme/theme.h"
#include "brisel_ui/lists/collapsible_header.h"
#include "korvel_app/screens/components/record/record_grouped_list.h"
#include "korvel_app/screens/components/record/record_table.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

class RecordViewsTest : public KitPageTest {};

TEST_F(RecordViewsTest, LabelsTakeTheColoursOfTheirTone) {
  const brisel::ColorScheme& scheme = brisel::Theme::colorSchemeOf(*new brisel::ScopeWatcher(page, [] {}));
  auto* error = new RecordLabel("SERVFAIL", models::RecordTone::error, {}, page);
  auto* warning = new RecordLabel("warning", models::RecordTone::warning, {}, page);
  settle();
  EXPECT_EQ(error->fill(), scheme.errorContainer);
  EXPECT_EQ(error->foreground(), scheme.onErrorContainer);
  EXPECT_EQ(warning->fill(), scheme.warningContainer());
  EXPECT_EQ(warning->foreground(), scheme.onWarningContainer());
}

TEST_F(RecordViewsTest, TheTrailingTextTakesALineOfItsOwnWhenTheChipsLeaveNoRoom) {
  auto* chip = new QLabel("a chip that is rather wide");
  chip->setFixedSize(180, 20);
  auto* header = new RecordHeader({chip}, QString("12:00:01"), page);
  header->show();
  header->resize(400, header->heightForWidth(400));
  settle();
  EXPECT_LT(header->trailing()->geometry().top(), chip->geometry().bottom());
  EXPECT_EQ(header->trailing()->geometry().right(), 399);
  header->resize(200, header->heightForWidth(200));
  settle();
  EXPECT_GT(header->trailing()->geometry().top(), chip->geometry().bottom());
  EXPECT_GT(header->heightForWidth(200), header->heightForWidth(400));
}

TEST_F(RecordViewsTest, EmptyCellsShowADashAndDetailRowsCopyTheirValue) {
  EXPECT_EQ(RecordCellText("", false).shownText(), "—");
  const auto rows = detailRowsOf({{"Host", "example.com"}, {"Rule", ""}, {"Port", "443"}});
  ASSERT_EQ(rows.size(), 2u);
  auto* copying = rows[0];
  copying->setParent(page);
  copying->resize(400, copying->heightForWidth(400));
  copying->show();
  auto* silent = new DetailRow("Process", QString("curl"), std::nullopt, page);
  silent->setGeometry(0, 100, 400, silent->heightForWidth(400));
  silent->show();
  settle();
  QGuiApplication::clipboard()->setText("before");
  clickCentre(silent);
  settle();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
  clickCentre(copying);
  EXPECT_TRUE(processEventsUntil([] { return QGuiApplication::clipboard()->text() == "example.com"; }, 2s));
  delete rows[1];
}

TEST_F(RecordViewsTest, GroupsWithoutAKeyAreOtherAndAnotherGroupingStartsAfresh) {
  auto* list = new RecordGroupedList<int>([](const int& n, int) { return new QLabel(QString::number(n)); }, 40,
                                          [](const RecordGroup<int>&) { return nullptr; }, {}, page);
  list->resize(400, 300);
  list->show();
  list->setGroups({{"Tokyo", {1, 2}}, {"", {3}}}, models::RecordGrouping::exit);
  settle();
  brisel::CollapsibleGroups* first = list->groupsView();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->headerOf(1), nullptr);
  EXPECT_EQ(first->headerOf(1)->shownTitle(), "Other (1)");
  first->toggle(0);
  settle();
  EXPECT_TRUE(first->isUnfolded(0));
  // New records under the same grouping keep the open group; another grouping starts folded.
  list->setGroups({{"Tokyo", {1, 2, 4}}, {"", {3}}}, models::RecordGrouping::exit);
  settle();
  EXPECT_EQ(list->groupsView(), first);
  EXPECT_TRUE(first->isUnfolded(0));
  list->setGroups({{"Tokyo", {1}}}, models::RecordGrouping::host);
  settle();
  EXPECT_FALSE(list->groupsView()->isUnfolded(0));
}

}  // namespace
}  // namespace korvel::screens
