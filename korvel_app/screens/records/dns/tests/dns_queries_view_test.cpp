// The DNS queries page over a fake core: new queries taken in while following and while the
// user reads older ones, search and filters, the columns a width allows, and clearing the
// core's DNS cache with its banners and log lines.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <stdexcept>

#include "brisel_ui/overlays/banner.h"
#include "brisel_ui/theme/text_style.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme_data.h"
#include "korvel_app/common/tests/log_capture.h"
#include "korvel_app/core/method.h"
#include "korvel_app/core/testsupport/fake_core_handler.h"
#include "korvel_app/l10n/intl/messages_all.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/providers/core.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/records/dns/dns_queries_view.h"
#include "korvel_app/screens/records/dns/dns_query_views.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using namespace std::chrono_literals;
using common::testing::LogCapture;
using core::CoreMethod;
using korvel::testing::processEventsUntil;
using models::DnsQuery;

std::vector<std::string> domainsOf(const std::vector<DnsRecord>& records) {
  std::vector<std::string> out;
  for (const DnsRecord& r : records) out.push_back(r->domain);
  return out;
}

class DnsQueriesViewTest : public KitRootTest {
 protected:
  void SetUp() override {
    KitRootTest::SetUp();
    view = new DnsQueriesView(container);
    root.setHome(view);
    settle();
  }
  void settle() { processEventsUntil([] { return false; }, 20ms); }
  void add(const std::string& domain, std::string rcode = "NOERROR") {
    container.read(providers::dnsQueriesProvider.notifier())
        ->add(DnsQuery{.domain = domain, .type = "A", .rcode = std::move(rcode),
                       .time = DateTime::fromSecondsSinceEpoch(1'766'000'000)});
  }
  // Waits for the page's throttled refresh to show `count` queries.
  bool shows(std::size_t count) {
    return processEventsUntil([&] { return view->listController().value().queries.size() == count; }, 5s);
  }
  std::vector<brisel::BannerMessage> banners() {
    std::vector<brisel::BannerMessage> out;
    brisel::BannerQueue& queue = root.bannerHost().queue();
    for (const auto& entry : *queue.entries()) out.push_back(entry.message);
    for (const auto& waiting : queue.queue()) out.push_back(waiting);
    return out;
  }

  std::shared_ptr<core::testing::FakeCoreHandler> core = std::make_shared<core::testing::FakeCoreHandler>();
  container::ProviderContainer container{{providers::coreHandlerProvider.overrideWithBuild(
      [core = core](container::Ref) -> std::shared_ptr<core::CoreHandlerInterface> { return core; })}};
  DnsQueriesView* view = nullptr;
};

TEST_F(DnsQueriesViewTest, WhileReadingOlderEntriesWhatLeftTheBufferStaysUntilTheLatestAreAskedFor) {
  for (int i = 0; i < 3; ++i) add("q" + std::to_string(i));
  ASSERT_TRUE(shows(3));
  EXPECT_EQ(domainsOf(*view->visible()), (std::vector<std::string>{"q0", "q1", "q2"}));

  view->listController().leaveEnd();
  // The buffer holds 3000: these push q0 … q4 out of it.
  for (int i = 3; i < int(providers::kDnsQueriesCapacity) + 5; ++i) add("q" + std::to_string(i));
  ASSERT_TRUE(processEventsUntil([&] { return view->listController().value().queries.back()->domain ==
                                              "q" + std::to_string(providers::kDnsQueriesCapacity + 4); }, 5s));
  const auto& shown = view->listController().value().queries;
  // The three read before lead the merge, and the cut to the newest 3000 takes them first.
  EXPECT_EQ(shown.size(), kDnsQueriesShownLimit);
  EXPECT_EQ(shown.front()->domain, "q5");
  EXPECT_FALSE(view->listController().value().autoScrollToEnd);

  view->showLatest();
  EXPECT_TRUE(view->listController().value().autoScrollToEnd);
  EXPECT_EQ(view->listController().value().queries.size(), providers::kDnsQueriesCapacity);
}

TEST_F(DnsQueriesViewTest, TheOlderEntriesStayInFrontWhileTheBufferIsNotFull) {
  for (int i = 0; i < 4; ++i) add("q" + std::to_string(i));
  ASSERT_TRUE(shows(4));
  view->listController().leaveEnd();
  // A fresh buffer (the state was reset) with two new queries: the four stay in front.
  container.read(providers::dnsQueriesProvider.notifier())
      ->setValue(container::FixedList<DnsQuery>(providers::kDnsQueriesCapacity));
  add("n0");
  add("n1");
  ASSERT_TRUE(shows(6));
  EXPECT_EQ(domainsOf(view->listController().value().queries.items()),
            (std::vector<std::string>{"q0", "q1", "q2", "q3", "n0", "n1"}));
}

TEST_F(DnsQueriesViewTest, SearchAndFacetFiltersNarrowTheVisibleQueries) {
  add("alpha.example");
  add("beta.example", "SERVFAIL");
  add("gamma.test");
  ASSERT_TRUE(shows(3));
  view->listController().setQuery("EXAMPLE");
  EXPECT_EQ(domainsOf(*view->visible()), (std::vector<std::string>{"alpha.example", "beta.example"}));
  view->filterController().add({models::RecordFacetKind::rcode, "SERVFAIL"});
  EXPECT_EQ(domainsOf(*view->visible()), (std::vector<std::string>{"beta.example"}));
  view->listController().setQuery("gamma");
  EXPECT_TRUE(view->visible()->empty());
  // The options are counted over every query on the page, not only the visible ones.
  const auto options = view->filterController().facetOptions->value();
  ASSERT_TRUE(options.contains(models::RecordFacetKind::rcode));
  EXPECT_EQ(options.at(models::RecordFacetKind::rcode), (std::vector<std::string>{"SERVFAIL"}));
}

TEST_F(DnsQueriesViewTest, ScrollingAwayStopsFollowingAndATapOnARowOpensItsDetail) {
  for (int i = 0; i < 60; ++i) add("q" + std::to_string(i));
  ASSERT_TRUE(shows(60));
  settle();
  DnsQueryFeed* feed = view->feed();
  ASSERT_NE(feed, nullptr);
  ASSERT_TRUE(view->frame()->table());
  EXPECT_TRUE(view->listController().value().autoScrollToEnd);

  // The newest is on top: a wheel down leaves the end.
  QWidget* viewport = feed->list().viewport();
  QWheelEvent wheel(QPointF(200, 200), viewport->mapToGlobal(QPointF(200, 200)), QPoint(0, -400), QPoint(0, -120 * 5),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(viewport, &wheel);
  ASSERT_TRUE(processEventsUntil([&] { return !view->listController().value().autoScrollToEnd; }, 3s));
  const double pixels = feed->list().pixels();
  EXPECT_GT(pixels, 0);
  add("late");
  ASSERT_TRUE(shows(61));
  settle();
  EXPECT_FALSE(view->listController().value().autoScrollToEnd);

  // A tap on a row's time opens "DNS details" with that query.
  const auto rows = brisel::childrenOfType<detail::DnsQueryTableRow>(feed);
  ASSERT_FALSE(rows.empty());
  detail::DnsQueryTableRow* row = rows.front();
  clickCentre(row, QPoint(20, row->height() / 2));
  EXPECT_TRUE(processEventsUntil(
      [&] {
        for (Scaffold* scaffold : brisel::childrenOfType<Scaffold>(&root))
          if (scaffold->options().title == QStringLiteral("DNS details") && scaffold->isVisible()) return true;
        return false;
      },
      3s));
}

TEST(DnsQueryColumns, TheSourceColumnComesFrom1000Pixels) {
  const brisel::Measure measure(1);
  const brisel::ThemeDataPtr theme = brisel::ThemeData::fallback();
  const auto ids = [&](double width) {
    std::vector<std::string> out;
    for (const auto& column : dnsQueryColumns(measure, *theme, width)) out.push_back(column.id().toStdString());
    return out;
  };
  EXPECT_EQ(ids(999), (std::vector<std::string>{"time", "domain", "type", "initiator", "result", "elapsed"}));
  EXPECT_EQ(ids(1000), (std::vector<std::string>{"time", "domain", "type", "initiator", "result", "upstream", "elapsed"}));

  // A query without initiator sorts with "" and shows an empty "From" cell.
  const auto columns = dnsQueryColumns(measure, *theme, 1000);
  const DnsRecord bare = std::make_shared<const DnsQuery>(DnsQuery{.domain = "Mixed.Case", .delay = 7});
  EXPECT_EQ(columns[3].sortKeyOf(bare), RecordSortKey(std::string()));
  EXPECT_EQ(columns[1].sortKeyOf(bare), RecordSortKey(std::string("mixed.case")));
  EXPECT_EQ(columns[6].sortKeyOf(bare), RecordSortKey(std::int64_t(7)));
  EXPECT_TRUE(columns[6].column.alignEnd);

  // The scrollbar's label: the record nearest to the fraction, to the second.
  std::vector<DnsRecord> records;
  for (int i = 0; i < 5; ++i)
    records.push_back(std::make_shared<const DnsQuery>(
        DnsQuery{.time = DateTime::fromSecondsSinceEpoch(1'766'000'000 + i * 60, true).toLocal()}));
  EXPECT_EQ(dnsScrubLabel({}, 0.5), std::nullopt);
  EXPECT_EQ(dnsScrubLabel(records, 0), recordTimeText(records[0]->time));
  EXPECT_EQ(dnsScrubLabel(records, 0.6), recordTimeText(records[2]->time));
  EXPECT_EQ(dnsScrubLabel(records, 1), recordTimeText(records[4]->time));
  EXPECT_EQ(recordTimeText(records[0]->time).size(), 19);
}

// In every language, a column of fixed width is as wide as its heading needs.
TEST(DnsQueryColumns, FixedColumnsHoldTheirHeadingsInEveryLanguage) {
  const brisel::Measure measure(1);
  const brisel::ThemeDataPtr theme = brisel::ThemeData::fallback();
  const brisel::TextStyle headerStyle = brisel::resolveAppTextStyle(brisel::AppTextStyle::caption1, *theme, true);
  for (const l10n::LocaleEntry& entry : l10n::registeredLocales()) {
    l10n::AppLocalizations::load(entry.name);
    for (const auto& column : dnsQueryColumns(measure, *theme, 1000)) {
      if (column.column.flex != 0) continue;
      EXPECT_GE(column.column.width, std::ceil(measure.sizeOf(column.column.label, headerStyle).width()) + 16)
          << entry.name << ": " << column.column.label.toStdString();
    }
  }
  l10n::AppLocalizations::load("en");
}

TEST_F(DnsQueriesViewTest, ClearingTheCacheReportsItsOutcomeInABannerAndLogsFailuresByCause) {
  struct Case {
    const char* name;
    std::exception_ptr error;  // none: the core clears it
    QString banner;
    brisel::BannerLevel level;
    std::optional<common::LogLevel> logged;
  };
  const Case cases[] = {
      {"cleared", nullptr, "DNS cache cleared", brisel::BannerLevel::success, std::nullopt},
      {"core stopped",
       std::make_exception_ptr(core::CoreMethodException(core::CoreErrorCode::transportDisconnected, "gone")),
       "Failed to clear DNS cache", brisel::BannerLevel::error, common::LogLevel::debug},
      {"core refuses", std::make_exception_ptr(std::runtime_error("no cache")), "Failed to clear DNS cache",
       brisel::BannerLevel::error, common::LogLevel::warning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.error)
      core->fail(CoreMethod::dnsClearCache, c.error);
    else
      core->answer(CoreMethod::dnsClearCache, "null");
    add(std::string("kept-") + c.name);
    const std::size_t before = view->listController().value().queries.size();
    LogCapture log;
    korvel::testing::runUntilComplete(view->clearDnsCache());
    EXPECT_EQ(core->count(CoreMethod::dnsClearCache), std::size_t(&c - cases + 1));
    const auto shown = banners();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text, c.banner);
    EXPECT_EQ(shown.back().level, c.level);
    std::optional<common::LogLevel> errorLevel;
    for (const auto& line : log.lines())
      if (line.text.find("clearDnsCache error: ") != std::string::npos) errorLevel = line.level;
    EXPECT_EQ(errorLevel, c.logged);
    // The list itself is left alone.
    EXPECT_GE(view->listController().value().queries.size(), before);
  }
}

TEST_F(DnsQueriesViewTest, AClearThatEndsAfterThePageIsGoneShowsNoBanner) {
  core->hold(CoreMethod::dnsClearCache);
  auto clearing = view->clearDnsCache();
  delete view;
  root.setHome(new QWidget);
  core->release(CoreMethod::dnsClearCache);
  korvel::testing::runUntilComplete(std::move(clearing));
  for (const auto& banner : banners()) EXPECT_NE(banner.text, "DNS cache cleared");
}

}  // namespace
}  // namespace korvel::screens
