// The memory card and its detail sheet over the fixture's fake core and manual clock: the bar's
// shares and gap, the legend, the core's rows, the release held for 500 ms with its banner, and
// who polls while the sheet is open.

#include <gtest/gtest.h>

#include <QLayout>
#include <QTest>
#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/navigation/page_scaffold.h"
#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/overlays/banner_queue.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/method.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/components/polling/active_polling.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/tests/active_application.h"
#include "korvel_app/screens/dashboard/tests/dashboard_cards_fixture.h"
#include "korvel_app/screens/dashboard/widgets/dashboard_rows.h"
#include "korvel_app/screens/dashboard/widgets/memory_card.h"

namespace korvel::screens {
namespace memory_card_test {

using namespace std::chrono_literals;
using common::testing::LogCapture;
using core::CoreMethod;
using models::CoreMemoryStats;
using models::MemorySnapshot;

constexpr std::int64_t kMB = 1024 * 1024;

TEST(MemoryFigures, TheBarSharesItsWidthByRoundedPercentagesWithGapsBetweenFilledSegments) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> bytes;
    MemoryBarLayout layout;
  };
  const std::vector<Case> cases = {
      {"app and core", {300 * kMB, 100 * kMB}, {{75, 25}, {false, true}, false}},
      {"core gone", {300 * kMB, 0}, {{100, 0}, {false, false}, false}},
      {"app gone", {0, 100 * kMB}, {{0, 100}, {false, false}, false}},
      {"nothing yet", {0, 0}, {{0, 0}, {false, false}, true}},
      {"a negative figure counts as none", {-5, 200}, {{0, 100}, {false, false}, false}},
      {"a third", {1, 2}, {{33, 67}, {false, true}, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(memoryBarLayout(c.bytes), c.layout);
  }
}

TEST(MemoryFigures, SharesAndReleasesReadAsTheSheetShowsThem) {
  struct Share {
    std::int64_t bytes, total;
    const char* text;
  };
  for (const Share& s : std::vector<Share>{{75, 100, "75%"}, {1, 8, "12.5%"}, {1, 3, "33.3%"}, {5, 0, "0%"}, {0, 10, "0%"}})
    EXPECT_EQ(memoryShareText(s.bytes, s.total), QString::fromLatin1(s.text)) << s.bytes << " of " << s.total;

  const MemorySnapshot before{.appRss = 300 * kMB, .coreRss = 100 * kMB};
  EXPECT_EQ(memoryFreedBytes(before, {.appRss = 300 * kMB, .coreRss = 100 * kMB - kMB * 25 / 2}), kMB * 25 / 2);
  EXPECT_EQ(memoryFreedBytes(before, {.appRss = 310 * kMB, .coreRss = 100 * kMB}), 0) << "a grown total frees nothing";
  EXPECT_EQ(memoryReleasedText(kMB * 25 / 2), "Released 12.5MB");
  EXPECT_EQ(memoryReleasedText(0), "Memory released");
}

TEST(MemoryFigures, TheProcessReadsItsOwnResidentSize) {
  const std::int64_t resident = processResidentBytes();
  EXPECT_GT(resident, 1 * kMB);
  EXPECT_LT(resident, std::int64_t(64) * 1024 * kMB);
}

class MemoryCardTest : public cards_fixture::DashboardCardsTest {
 protected:
  void SetUp() override {
    showRoot();
    activateApplication();
  }
  void answerStats(const char* json) { fixture.core().answer(CoreMethod::coreMemory, json); }
  void setConnected(bool connected) {
    fixture.container().read(providers::coreStatusProvider.notifier())
        ->setValue(connected ? models::CoreStatus::connected : models::CoreStatus::disconnected);
  }
  std::size_t calls(CoreMethod method) { return fixture.core().count(method); }
  MemoryDetailSheet* openSheet(MemoryInfo* card) {
    click(card->detailButton());
    settle(400ms);
    return brisel::childOfType<MemoryDetailSheet>(root.get());
  }
};

// The card shows the process and the core together; a lost core leaves the process alone, one
// segment, no gap, and 0 B for the core, without asking it.
TEST_F(MemoryCardTest, TheCardShowsTheProcessAndTheCore) {
  answerStats(R"({"rss": 104857600, "heap-inuse": 41943040})");
  auto* card = place(new MemoryInfo(fixture.container()), QRect(16, 16, 300, 190));
  EXPECT_GT(card->snapshot().appRss, 0);
  EXPECT_EQ(card->snapshot().coreRss, 100 * kMB);
  ASSERT_TRUE(card->snapshot().coreStats);
  EXPECT_EQ(card->legendAmounts().at(1), "100 MB");
  EXPECT_EQ(card->bar()->layout().gaps, (std::vector<bool>{false, true}));
  settle(400ms);
  const auto rects = card->bar()->segmentRects();
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_NEAR(rects[1].left() - rects[0].right(), 2, 0.01) << "the gap between the segments";

  setConnected(false);
  const std::size_t asked = calls(CoreMethod::coreMemory);
  advance(2s);
  EXPECT_EQ(calls(CoreMethod::coreMemory), asked);
  EXPECT_EQ(card->snapshot().coreRss, 0);
  EXPECT_FALSE(card->snapshot().coreStats);
  EXPECT_EQ(card->legendAmounts().at(1), "0 B");
  EXPECT_EQ(card->bar()->layout().shares, (std::vector<int>{100, 0}));
  EXPECT_EQ(card->bar()->layout().gaps, (std::vector<bool>{false, false}));
}

// A failing read keeps the last snapshot and is logged: at debug for a lost core, else at
// warning.
TEST_F(MemoryCardTest, AFailedReadKeepsTheLastSnapshot) {
  answerStats(R"({"rss": 1048576})");
  auto* card = place(new MemoryInfo(fixture.container()), QRect(16, 16, 300, 190));
  ASSERT_EQ(card->snapshot().coreRss, kMB);
  struct Case {
    std::exception_ptr error;
    common::LogLevel level;
  };
  for (const Case& c : std::vector<Case>{
           {std::make_exception_ptr(core::CoreMethodException(core::CoreErrorCode::transportDisconnected, "gone")),
            common::LogLevel::debug},
           {std::make_exception_ptr(std::runtime_error("bad stats")), common::LogLevel::warning}}) {
    fixture.core().fail(CoreMethod::coreMemory, c.error);
    LogCapture log;
    advance(2s);
    EXPECT_EQ(card->snapshot().coreRss, kMB);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_NE(log.lines()[0].text.find("updateMemory error: "), std::string::npos);
    EXPECT_EQ(log.lines()[0].level, c.level);
  }
}

// While the sheet is open only the sheet polls; once it has closed the card reads at once.
TEST_F(MemoryCardTest, TheCardAndItsSheetNeverPollTogether) {
  answerStats(R"({"rss": 104857600, "heap-inuse": 41943040, "heap-idle": 20971520, "stack-inuse": 1048576, "runtime-other": 1048576})");
  auto* card = place(new MemoryInfo(fixture.container()), QRect(16, 16, 300, 190));
  MemoryDetailSheet* sheet = openSheet(card);
  ASSERT_NE(sheet, nullptr);
  EXPECT_TRUE(card->detailOpen());
  EXPECT_FALSE(card->polling().polling());
  EXPECT_TRUE(sheet->polling().polling());
  const std::size_t asked = calls(CoreMethod::coreMemory);
  advance(2s);
  EXPECT_EQ(calls(CoreMethod::coreMemory), asked + 1) << "the sheet's read alone";

  const auto rows = sheet->coreRows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], (std::pair<QString, QString>{"Heap in use", "40%"}));
  EXPECT_EQ(rows[4], (std::pair<QString, QString>{"Other", "38%"}));

  QTest::keyClick(sheet, Qt::Key_Escape);
  settle(600ms);
  EXPECT_FALSE(card->detailOpen());
  EXPECT_TRUE(card->polling().polling());
}

// On the card list the whole card opens the detail; on the grid only its chevron does.
TEST_F(MemoryCardTest, OnTheListTheWholeCardOpensTheDetail) {
  answerStats(R"({"rss": 1048576})");
  auto* grid = place(new MemoryInfo(fixture.container()), QRect(16, 16, 300, 190));
  click(grid, QPoint(40, 150));
  settle(400ms);
  EXPECT_FALSE(grid->detailOpen()) << "a tap beside the chevron does nothing on the grid";
  auto* list = place(new MemoryInfo(fixture.container()), QRect(16, 220, 400, 160), DashboardDensity::mobile);
  click(list, QPoint(40, 120));
  settle(400ms);
  EXPECT_TRUE(list->detailOpen());
  EXPECT_NE(brisel::childOfType<MemoryDetailSheet>(root.get()), nullptr);
}

// When the core goes the core's section turns to its note, its height moving over 300 ms.
TEST_F(MemoryCardTest, TheCoreSectionFollowsTheCoreGoing) {
  answerStats(R"({"rss": 104857600, "heap-inuse": 41943040})");
  auto* sheet = place(new MemoryDetailSheet(fixture.container(), MemorySnapshot{}), QRect(0, 0, 400, 700));
  ASSERT_EQ(sheet->coreRows().size(), 5u);
  QWidget* section = sheet->bar()->parentWidget()->parentWidget()->layout()->itemAt(2)->widget();
  ASSERT_NE(section, nullptr);
  settle(400ms);
  const int before = section->heightForWidth(section->width());
  setConnected(false);
  advance(2s);
  EXPECT_TRUE(sheet->coreRows().empty());
  EXPECT_FALSE(sheet->snapshot().coreStats);
  EXPECT_EQ(section->heightForWidth(section->width()), before) << "the height starts where it was";
  settle(400ms);
  EXPECT_LT(section->heightForWidth(section->width()), before) << "and ends at the note's";
}

// Parts that add up to more than the core's size leave no "Other" row.
TEST_F(MemoryCardTest, PartsBeyondTheCoreSizeShowNoOtherRow) {
  answerStats(R"({"rss": 1000, "heap-inuse": 600, "heap-idle": 300, "stack-inuse": 100, "runtime-other": 100})");
  auto* sheet = place(new MemoryDetailSheet(fixture.container(), MemorySnapshot{}), QRect(0, 0, 400, 600));
  advance(2s);
  const auto rows = sheet->coreRows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows.back().first, "Runtime overhead");
}

// A release runs once however often it is pressed, shows for at least 500 ms, and then says
// what it freed; a failing one says that it failed.
TEST_F(MemoryCardTest, AReleaseIsHeldForHalfASecondAndReportsItsResult) {
  answerStats(R"({"rss": 117964800})");
  auto* sheet = place(new MemoryDetailSheet(fixture.container(), MemorySnapshot{}), QRect(0, 0, 400, 600));
  ASSERT_EQ(sheet->snapshot().coreRss, 100 * kMB + kMB * 25 / 2);
  answerStats(R"({"rss": 104857600})");
  fixture.core().answer(CoreMethod::coreGc, "true");
  const auto pressRelease = [&] {
    auto* action = brisel::childOfType<brisel::AppBarActionButton>(&sheet->scaffold());
    ASSERT_NE(action, nullptr);
    click(action);
  };
  const auto banners = [&] {
    std::vector<QString> texts;
    brisel::BannerQueue& queue = root->bannerHost().queue();
    if (queue.entries())
      for (const brisel::BannerEntry& entry : *queue.entries()) texts.push_back(entry.message.text);
    for (const brisel::BannerMessage& message : queue.queue()) texts.push_back(message.text);
    return texts;
  };
  pressRelease();
  EXPECT_TRUE(sheet->releasing());
  pressRelease();
  advance(499ms);
  EXPECT_TRUE(sheet->releasing()) << "held for 500 ms";
  EXPECT_TRUE(banners().empty());
  EXPECT_EQ(calls(CoreMethod::coreGc), 1u);
  advance(1ms);
  EXPECT_FALSE(sheet->releasing());
  EXPECT_EQ(sheet->snapshot().coreRss, 100 * kMB);
  ASSERT_EQ(banners().size(), 1u);
  // The process's own size may move a little between the reads; the core freed 12.5 MB.
  EXPECT_TRUE(banners()[0].startsWith("Released ")) << banners()[0].toStdString();

  fixture.core().fail(CoreMethod::coreGc, std::make_exception_ptr(std::runtime_error("refused")));
  pressRelease();
  advance(500ms);
  EXPECT_FALSE(sheet->releasing());
  const auto shown = banners();
  EXPECT_NE(std::find(shown.begin(), shown.end(), QStringLiteral("Failed to release memory")), shown.end());
}

}  // namespace memory_card_test
}  // namespace korvel::screens
