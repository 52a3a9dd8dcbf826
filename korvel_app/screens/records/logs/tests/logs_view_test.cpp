// The logs page over the entry's fixture: the throttled feed that keeps each line's row, the
// level filter from a row's chip, search, holding dropped lines while the user reads older
// ones, and the export of every kept line through a stubbed save dialog.

#include <gtest/gtest.h>

#include <QFile>
#include <QTest>

#include <algorithm>
#include <QWheelEvent>

#include "brisel_ui/app/app.h"
#include "brisel_ui/controls/common_button.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/motion/frame_clock.h"
#include "brisel_ui/overlays/alert_route.h"
#include "brisel_ui/status/null_status.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/view_state.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/entry/screens_entry.h"
#include "korvel_app/screens/records/logs/log_views.h"
#include "korvel_app/screens/records/logs/logs_view.h"
#include "korvel_app/providers/global_state.h"
#include "platform/testsupport/event_loop.h"
#include "platform/testsupport/manual_clock.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using korvel::testing::processEventsUntil;

class LogsPage : public ::testing::Test {
 protected:
  LogsPage() {
    brisel::FrameClock::instance().setReducedMotion(true);
    entry::seedLogs(fixture);
    root = entry::makeEntryRoot(fixture, entry::EntryPage::logs, false);
    LogsViewOptions options{.save = [this](QString name, QString source) -> QCoro::Task<std::optional<QString>> {
                              suggested = name;
                              QFile file(source);
                              if (file.open(QIODevice::ReadOnly)) offered = QString::fromUtf8(file.readAll());
                              QFile::remove(source);
                              if (failure) throw std::runtime_error(*failure);
                              co_return saves ? std::optional<QString>("/chosen/" + name) : std::nullopt;
                            },
                            .throttler = &throttler};
    page = new LogsView(fixture.container(), nullptr, options);
    root->setHome(page);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(entry::kPageSize);
    root->show();
    settle();
  }
  ~LogsPage() override {
    root.reset();
    processEventsUntil([] { return false; }, 50ms);
    brisel::FrameClock::instance().setReducedMotion(false);
  }

  void settle() { processEventsUntil([] { return false; }, 30ms); }
  void addLine(models::LogLevel level, std::string payload) {
    fixture.container().read(providers::logsProvider.notifier())->add({.logLevel = level, .payload = std::move(payload), .dateTime = "11:00:00"});
  }
  // The throttle window ends and the refresh runs.
  void passWindow() {
    clock.advance(300ms);
    settle();
  }
  std::vector<LogItem*> rows() const { return brisel::childrenOfType<LogItem>(page->feed()); }
  LogItem* rowWithLevel(models::LogLevel level) const {
    for (LogItem* row : rows())
      if (row->entry()->log().logLevel == level && row->isVisible()) return row;
    return nullptr;
  }
  std::vector<std::string> visiblePayloads() const {
    std::vector<std::string> payloads;
    for (const LogEntryPtr& entry : *page->visible()) payloads.push_back(entry->log().payload);
    return payloads;
  }
  brisel::IconButton* exportButton() const {
    for (brisel::IconButton* button : brisel::childrenOfType<brisel::IconButton>(page->scaffold()->actionRow()))
      if (button->toolTip() == "Export logs") return button;
    return nullptr;
  }

  entry::ScreensFixture fixture;
  korvel::testing::ManualClock clock;
  common::Throttler throttler{clock};
  std::unique_ptr<brisel::BriselApp> root;
  LogsView* page = nullptr;
  bool saves = true;
  std::optional<std::string> failure;
  QString suggested;
  QString offered;
};

TEST_F(LogsPage, NewLinesArriveOncePerWindowAndKeepTheRowsOfTheOthers) {
  ASSERT_EQ(page->visible()->size(), 10u);
  EXPECT_EQ(page->switcher()->slot(), brisel::NullStatusSlot::content);
  const LogEntryPtr newest = page->visible()->back();
  addLine(models::LogLevel::info, "[TCP] 10.0.0.9:1 --> 192.0.2.99:443 using DIRECT");
  addLine(models::LogLevel::error, "[App] failed");
  settle();
  EXPECT_EQ(page->visible()->size(), 10u) << "nothing before the window ends";
  passWindow();
  ASSERT_EQ(page->visible()->size(), 12u);
  EXPECT_EQ((*page->visible())[9], newest) << "a kept line keeps its entry and its parsed payload";
  EXPECT_EQ(page->visible()->back()->log().payload, "[App] failed");
  // The newest line heads the list.
  processEventsUntil([&] { return !rows().empty(); }, 1s);
  const auto shown = rows();
  ASSERT_FALSE(shown.empty());
  const auto top = std::min_element(shown.begin(), shown.end(), [](LogItem* a, LogItem* b) {
    return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
  });
  EXPECT_EQ((*top)->entry()->log().payload, "[App] failed");
}

TEST_F(LogsPage, ALevelChipFiltersAndTheSearchNarrowsFurther) {
  processEventsUntil([&] { return rowWithLevel(models::LogLevel::warning) != nullptr; }, 2s);
  LogItem* warning = rowWithLevel(models::LogLevel::warning);
  ASSERT_NE(warning, nullptr);
  QTest::mouseClick(&warning->levelLabel(), Qt::LeftButton, {}, warning->levelLabel().rect().center());
  settle();
  EXPECT_EQ(visiblePayloads(), (std::vector<std::string>{"[DNS] resolve api.example.com timed out after 5s, trying the fallback",
                                                         "[Provider] hk-nodes: update failed, keeping the cached list"}));
  // The menu offers only the levels that occur (no "silent").
  std::vector<std::string> offeredLevels = page->filters().facetOptions->value().at(models::RecordFacetKind::level);
  std::sort(offeredLevels.begin(), offeredLevels.end());
  EXPECT_EQ(offeredLevels, (std::vector<std::string>{"debug", "error", "info", "warning"}));
  page->scaffold()->options().searchState->onSearch("PROVIDER");
  settle();
  EXPECT_EQ(visiblePayloads(), std::vector<std::string>{"[Provider] hk-nodes: update failed, keeping the cached list"});
  page->scaffold()->options().searchState->onSearch("nothing like it");
  settle();
  EXPECT_TRUE(page->visible()->empty());
  EXPECT_EQ(page->switcher()->slot(), brisel::NullStatusSlot::noResults);
}

TEST_F(LogsPage, ReadingOlderLinesKeepsTheHeldListUntilTheUserIsBackAtTheEnd) {
  // More lines than the page holds.
  for (int i = 0; i < 40; ++i) addLine(models::LogLevel::info, "[App] line " + std::to_string(i));
  passWindow();
  QWidget* viewport = page->feed()->list().viewport();
  processEventsUntil([&] { return !rows().empty(); }, 1s);
  const auto wheel = [&](int delta) {
    for (int i = 0; i < 3; ++i) {
      QWheelEvent event(QPointF(200, 200), viewport->mapToGlobal(QPointF(200, 200)), QPoint(0, delta * 2 / 3),
                        QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(viewport, &event);
      settle();
    }
  };
  wheel(-240);
  ASSERT_FALSE(page->autoScrollToEnd());
  const LogEntries held = page->logs();
  addLine(models::LogLevel::debug, "while reading");
  passWindow();
  ASSERT_EQ(page->logs()->size(), held->size() + 1);
  for (std::size_t i = 0; i < held->size(); ++i) EXPECT_EQ((*page->logs())[i], (*held)[i]);
  EXPECT_FALSE(page->autoScrollToEnd());
  // Back at the newest lines: following again.
  wheel(240 * 20);
  EXPECT_TRUE(page->autoScrollToEnd());
}

TEST_F(LogsPage, ExportWritesEveryKeptLineWhateverTheFilterAndSaysSoWhenSaved) {
  page->filters().add({models::RecordFacetKind::level, "error"});
  settle();
  ASSERT_EQ(page->visible()->size(), 1u);
  brisel::IconButton* button = exportButton();
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  brisel::AlertRoute* alert = nullptr;
  processEventsUntil([&] {
    const auto alerts = brisel::childrenOfType<brisel::AlertRoute>(root.get());
    alert = alerts.empty() ? nullptr : alerts.back();
    return alert != nullptr;
  }, 3s);
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(suggested.startsWith("Vornix_") && suggested.endsWith(".log")) << suggested.toStdString();
  const QStringList lines = offered.split('\n');
  ASSERT_EQ(lines.size(), 10);
  EXPECT_EQ(lines.front(),
            "Log(logLevel: LogLevel.info, payload: [TCP] 10.0.0.2:51234(Safari) --> 192.0.2.10:443 match "
            "IPCIDR(192.0.2.0/24) using Proxy-A, dateTime: 2026-01-02 10:00:00)");
  EXPECT_TRUE(brisel::childOfType<QWidget>(alert) != nullptr);
}

TEST_F(LogsPage, ACancelledExportEndsQuietly) {
  saves = false;
  brisel::IconButton* button = exportButton();
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  processEventsUntil([&] { return !offered.isEmpty(); }, 3s);
  settle();
  EXPECT_FALSE(offered.isEmpty());
  EXPECT_TRUE(brisel::childrenOfType<brisel::AlertRoute>(root.get()).empty());
}

TEST_F(LogsPage, AFailingExportIsShownAsABannerWithoutTheSuccessMessage) {
  std::vector<providers::ErrorNotice> notices;
  fixture.state().setErrorPresenter([&](const providers::ErrorNotice& notice) { notices.push_back(notice); });
  failure = "disk full";
  brisel::IconButton* button = exportButton();
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  processEventsUntil([&] { return !notices.empty(); }, 3s);
  settle();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_TRUE(notices[0].silence) << "a banner, not a dialog";
  EXPECT_FALSE(notices[0].message.empty());
  EXPECT_TRUE(brisel::childrenOfType<brisel::AlertRoute>(root.get()).empty());
}

TEST_F(LogsPage, OutsideTheDesktopLayoutTheLevelsAreInTheMenuAndOnlyActiveChipsShow) {
  fixture.container().read(providers::viewSizeProvider.notifier())->setState(providers::Size{.width = 480, .height = 900});
  settle();
  const auto menuOf = [&] { return page->scaffold()->options().menuItems; };
  ASSERT_EQ(menuOf().size(), 1u);
  const brisel::PopupMenuItem filter = menuOf().front();
  EXPECT_EQ(filter.label, "Filter");
  ASSERT_EQ(filter.children.size(), 4u);
  EXPECT_TRUE(page->scaffold()->options().keywords->value().empty());
  // Choosing a level in the menu marks it there and adds its chip.
  filter.children[0].onTap();
  settle();
  EXPECT_TRUE(menuOf().front().children[0].checked);
  EXPECT_EQ(page->scaffold()->options().keywords->value().size(), 1u);
}

}  // namespace
}  // namespace korvel::screens
