// The service status card: what a service shows, the grid's arithmetic, flags from region
// codes, and the card over the fixture's core, driven with real clicks; its holds follow what
// it shows and whether it can be seen.

#include <gtest/gtest.h>

#include <QApplication>
#include <algorithm>
#include <set>

#include "brisel_ui/controls/press_surface.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/overlays/sheets.h"
#include "korvel_app/core/method.h"
#include "korvel_app/models/config.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/providers/route_state.h"
#include "korvel_app/providers/service_status.h"
#include "korvel_app/screens/components/page_activity_scope.h"
#include "korvel_app/screens/dashboard/service_status_sheet.h"
#include "korvel_app/screens/dashboard/tests/dashboard_cards_fixture.h"
#include "korvel_app/screens/dashboard/widgets/service_status_card.h"
#include "korvel_app/providers/app.h"

namespace korvel::screens {
namespace service_status_card_test {

using namespace std::chrono_literals;
using core::CoreMethod;
using models::ProbePhase;
using models::ServiceProbeStatus;
using models::ServiceTarget;
using providers::ProbeEntry;
using providers::ServiceCheck;

ServiceView viewWith(ProbePhase phase, std::optional<ServiceProbeStatus> status = std::nullopt,
                     std::optional<std::int64_t> delay = std::nullopt) {
  ServiceView view{.service = ServiceTarget::google, .phase = phase};
  if (status) view.result = ServiceCheck{.status = *status, .delay = delay};
  return view;
}

TEST(ServiceStatusTexts, StatusTextAndColoursOfAView) {
  struct Case {
    const char* name;
    ServiceView view;
    QString text;
    ServiceTone textTone;
    std::optional<ServiceTone> dot;
  };
  const Case cases[] = {
      {"available with a delay", viewWith(ProbePhase::fresh, ServiceProbeStatus::available, 120), "120 ms",
       ServiceTone::muted, ServiceTone::success},
      {"available without one", viewWith(ProbePhase::fresh, ServiceProbeStatus::available), "Available",
       ServiceTone::muted, ServiceTone::success},
      {"restricted", viewWith(ProbePhase::fresh, ServiceProbeStatus::restricted), "Access restricted",
       ServiceTone::warning, ServiceTone::warning},
      {"timed out", viewWith(ProbePhase::failed, ServiceProbeStatus::timeout), "Timeout", ServiceTone::error,
       ServiceTone::error},
      {"failed without a result", viewWith(ProbePhase::failed), "Check failed", ServiceTone::error, ServiceTone::error},
      {"probing", viewWith(ProbePhase::probing), "Loading…", ServiceTone::muted, std::nullopt},
      {"never checked", viewWith(ProbePhase::empty), "Not checked", ServiceTone::muted, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(serviceStatusText(c.view), c.text) << c.name;
    EXPECT_EQ(serviceTextTone(c.view), c.textTone) << c.name;
    EXPECT_EQ(serviceDotTone(c.view), c.dot) << c.name;
  }
}

// The start hold shows a failure as still probing, and then without its result.
TEST(ServiceStatusTexts, AFailureDuringTheStartHoldShowsAsProbing) {
  const ProbeEntry<ServiceCheck> failed{.phase = ProbePhase::failed,
                                        .value = ServiceCheck{.status = ServiceProbeStatus::timeout}};
  const ServiceView held = serviceViewOf(ServiceTarget::github, failed, true);
  EXPECT_EQ(held.phase, ProbePhase::probing);
  EXPECT_FALSE(held.result);
  const ServiceView after = serviceViewOf(ServiceTarget::github, failed, false);
  EXPECT_EQ(after.phase, ProbePhase::failed);
  EXPECT_EQ(serviceStatusText(after), "Timeout");
  const ProbeEntry<ServiceCheck> fresh{.phase = ProbePhase::fresh,
                                       .value = ServiceCheck{.status = ServiceProbeStatus::available}};
  EXPECT_EQ(serviceViewOf(ServiceTarget::github, fresh, true).result, fresh.value);
}

TEST(ServiceStatusTexts, TheSummaryChipCountsIssues) {
  const auto chip = [](std::vector<ServiceView> views) { return serviceSummaryChip(views); };
  EXPECT_FALSE(chip({viewWith(ProbePhase::empty), viewWith(ProbePhase::probing)})) << "nothing measured yet";
  const auto one = chip({viewWith(ProbePhase::failed), viewWith(ProbePhase::fresh, ServiceProbeStatus::available, 80)});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->text, "1 issue");
  EXPECT_EQ(one->tone, DashboardChipTone::warn);
  const auto two = chip({viewWith(ProbePhase::failed), viewWith(ProbePhase::fresh, ServiceProbeStatus::blocked)});
  EXPECT_EQ(two->text, "2 issues");
  const auto fine = chip({viewWith(ProbePhase::fresh, ServiceProbeStatus::available), viewWith(ProbePhase::empty)});
  ASSERT_TRUE(fine);
  EXPECT_EQ(fine->text, "All available");
  EXPECT_EQ(fine->tone, DashboardChipTone::ok);
}

TEST(ServiceStatusTexts, RegionCodesBecomeFlags) {
  const QString flag = regionFlagText("NL");
  const QList<uint> points = flag.toUcs4();
  ASSERT_EQ(points.size(), 2);
  EXPECT_EQ(points[0], uint('N') + 127397);
  EXPECT_EQ(points[1], uint('L') + 127397);
  EXPECT_EQ(points[0], 0x1F1F3u);
  for (const char* other : {"nl", "USA", "N", "", "N1", "us-west"}) EXPECT_EQ(regionFlagText(other), other) << other;
  // The exit line prefers the address's own country to the check's region.
  EXPECT_EQ(outboundLineFlag({.info = models::IpInfo{"198.51.100.4", "JP"}, .region = "US"}), regionFlagText("JP"));
  EXPECT_EQ(outboundLineFlag({.region = "US"}), regionFlagText("US"));
  EXPECT_TRUE(outboundLineEmpty({}));
  EXPECT_FALSE(outboundLineEmpty({.node = "Relay"}));
}

// Every service has a mark of its own.
TEST(ServiceStatusTexts, MarksTellTheServicesApart) {
  std::set<QString> marks;
  for (ServiceTarget target : records::enumValues<ServiceTarget>()) marks.insert(serviceMarkOf(target));
  EXPECT_EQ(marks.size(), records::enumValues<ServiceTarget>().size());
  EXPECT_EQ(serviceMarkOf(ServiceTarget::github), "GH");
  EXPECT_EQ(serviceMarkOf(ServiceTarget::disneyPlus), "D+");
  EXPECT_EQ(serviceMarkOf(ServiceTarget::google), "Go");
}

TEST(ServiceGrid, CellsFollowColumnsAndRows) {
  struct Case {
    const char* name;
    std::size_t count;
    int columns;
    bool singleRow;
    bool tall;
    std::vector<QRectF> cells;
    double height;
  };
  const Case cases[] = {
      {"four in two columns", 4, 2, true, false,
       {{0, 0, 96, 46}, {104, 0, 96, 46}, {0, 54, 96, 46}, {104, 54, 96, 46}}, 100},
      {"two in one column", 2, 1, true, false, {{0, 0, 200, 46}, {0, 54, 200, 46}}, 100},
      {"two on mobile in one row", 2, 2, false, false, {{0, 0, 96, 46}, {104, 0, 96, 46}}, 46},
      {"two enabled on the desktop: tall cells", 2, 2, true, true, {{0, 0, 96, 100}, {104, 0, 96, 100}}, 100},
      {"three: the last row's one cell is as wide as the row", 3, 2, true, false,
       {{0, 0, 96, 46}, {104, 0, 96, 46}, {0, 54, 200, 46}}, 100},
  };
  for (const Case& c : cases) {
    const ServiceGridPlacement placement = serviceGridPlacement(c.count, c.columns, c.singleRow, 46, 8, 200);
    EXPECT_EQ(placement.tall, c.tall) << c.name;
    EXPECT_EQ(placement.cells, c.cells) << c.name;
    EXPECT_DOUBLE_EQ(placement.height, c.height) << c.name;
  }
}

std::string checksAnswer(const std::string& google, const std::string& github) {
  return R"([{"name": "google", "status": ")" + google +
         R"(", "delay": 120, "chains": ["Relay"], "region": "NL", "core-epoch": 1, "route-version": 1},
             {"name": "github", "status": ")" + github +
         R"(", "delay": 0, "chains": ["Relay"], "region": "", "core-epoch": 1, "route-version": 1}])";
}

class ServiceStatusCardTest : public cards_fixture::DashboardCardsTest {
 protected:
  ServiceStatusCardTest() { answer(checksAnswer("available", "available")); }
  void answer(const std::string& json) { fixture.core().answer(CoreMethod::probeServices, json.c_str()); }
  std::size_t probes() { return fixture.core().count(CoreMethod::probeServices); }
  ServiceStatusCard* show(int columns, DashboardDensity density = DashboardDensity::standard) {
    auto* card = place(new ServiceStatusCard(fixture.container(), columns), QRect(16, 96, 420, 176), density);
    settle();
    return card;
  }
  std::vector<ServiceTarget> shown(const ServiceStatusCard& card) {
    std::vector<ServiceTarget> services;
    for (const ServiceView& view : card.views()) services.push_back(view.service);
    return services;
  }
  static std::vector<ServiceTarget> sorted(std::vector<ServiceTarget> services) {
    std::sort(services.begin(), services.end());
    return services;
  }
  void disable(std::vector<std::string> ids) {
    fixture.container().read(providers::appSettingProvider.notifier())->updateState([&](models::AppSettingProps s) {
      s.disabledServices = List<std::string>(ids);
      return s;
    });
    settle();
  }
};

// Columns and density decide how many services the card shows, and its header's parts.
TEST_F(ServiceStatusCardTest, ColumnsAndDensityDecideWhatTheCardShows) {
  ServiceStatusCard* wide = show(2);
  EXPECT_EQ(shown(*wide), (std::vector<ServiceTarget>{ServiceTarget::google, ServiceTarget::github,
                                                      ServiceTarget::youtube, ServiceTarget::chatgpt}));
  EXPECT_TRUE(wide->checkAllButton());
  EXPECT_TRUE(wide->sheetButton());
  EXPECT_EQ(fixture.container().read(providers::shownServiceCountProvider), 4);

  ServiceStatusCard* narrow = show(1);
  EXPECT_EQ(shown(*narrow).size(), 2u);
  EXPECT_FALSE(narrow->checkAllButton());
  EXPECT_TRUE(narrow->sheetButton());
  EXPECT_EQ(narrow->chipText(), "") << "no chip in one column";

  ServiceStatusCard* mobile = show(2, DashboardDensity::mobile);
  EXPECT_EQ(shown(*mobile).size(), 2u);
  EXPECT_FALSE(mobile->checkAllButton());
  EXPECT_FALSE(mobile->sheetButton());
  const auto cells = mobile->cells();
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0]->y(), cells[1]->y()) << "one row on mobile";
  EXPECT_FALSE(cells[0]->tall());
}

// What the core answers reaches the cells and the chip; a failure is an issue.
TEST_F(ServiceStatusCardTest, ChecksReachTheCellsAndTheChip) {
  answer(checksAnswer("available", "blocked"));
  ServiceStatusCard* mobile = show(2, DashboardDensity::mobile);
  advance(0ms);
  ASSERT_GE(probes(), 2u);
  const auto cells = mobile->cells();
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0]->statusText(), "120 ms");
  EXPECT_EQ(cells[1]->statusText(), "Blocked");
  EXPECT_EQ(mobile->chipText(), "1 issue");
  EXPECT_TRUE(cells[0]->badge()->props().statusColor);
  // On the desktop two more are shown, which the core does not answer for: they failed.
  ServiceStatusCard* wide = show(2);
  advance(0ms);
  EXPECT_EQ(wide->cells()[3]->statusText(), "Check failed");
  EXPECT_EQ(wide->chipText(), "3 issues");
}

// Checks on their way when the core goes cannot be answered: the cells show them as not made,
// without skeletons, and Check all stops spinning.
TEST_F(ServiceStatusCardTest, ChecksOnTheirWayWhenTheCoreGoesShowAsNotMade) {
  fixture.core().hold(CoreMethod::probeServices);
  ServiceStatusCard* card = show(2);
  advance(0ms);
  ASSERT_EQ(card->views().front().phase, ProbePhase::probing);
  ASSERT_NE(card->cells().front()->skeleton(), nullptr);
  ASSERT_TRUE(card->checkAllBusy());
  fixture.container().read(providers::coreStatusProvider.notifier())->setValue(models::CoreStatus::disconnected);
  settle();
  for (const auto* cell : card->cells()) {
    EXPECT_EQ(cell->skeleton(), nullptr);
    EXPECT_EQ(cell->statusText(), "Not checked");
  }
  ASSERT_NE(card->checkAllButton(), nullptr);
  EXPECT_FALSE(card->checkAllBusy());
  // The held checks end before the test does, as the core's own end would end them.
  fixture.core().release(CoreMethod::probeServices);
  settle();
}

// Check all asks the core again for every shown service, at once, while the button spins.
TEST_F(ServiceStatusCardTest, CheckAllRequestsEveryShownServiceAgain) {
  ServiceStatusCard* card = show(2);
  advance(0ms);
  const std::size_t before = probes();
  ASSERT_TRUE(card->checkAllButton());
  click(card->checkAllButton());
  settle();
  EXPECT_GE(probes(), before + 4) << "forced requests pass the cool-down";
}

// The card holds what it shows only while it can be seen; switching a shown service off
// releases it after the frame and holds the next one.
TEST_F(ServiceStatusCardTest, HoldsFollowWhatIsShownAndSeen) {
  showRoot();
  auto* page = new QWidget(root->home());
  page->setGeometry(root->home()->rect());
  auto* scope = new PageActivityScope(page, true);
  auto* holder = new QWidget(page);
  holder->setGeometry(page->rect());
  new DashboardDensityScope(holder, {DashboardDensity::standard, 1});
  auto* card = new ServiceStatusCard(fixture.container(), 1, holder);
  card->setGeometry(16, 96, 420, 176);
  page->show();
  holder->show();
  card->show();
  settle();
  EXPECT_EQ(sorted(card->held()), (std::vector<ServiceTarget>{ServiceTarget::google, ServiceTarget::github}));
  disable({"google"});
  EXPECT_EQ(shown(*card), (std::vector<ServiceTarget>{ServiceTarget::github, ServiceTarget::youtube}));
  EXPECT_EQ(sorted(card->held()), (std::vector<ServiceTarget>{ServiceTarget::github, ServiceTarget::youtube}));
  card->hide();
  settle();
  EXPECT_TRUE(card->held().empty()) << card->held().size();
  card->show();
  settle();
  EXPECT_EQ(card->held().size(), 2u);
  // A page kept off screen holds nothing either.
  scope->setValue(false);
  settle();
  EXPECT_TRUE(card->held().empty());
  scope->setValue(true);
  settle();
  EXPECT_EQ(card->held().size(), 2u);
  delete card;
  settle();
}

// On mobile a tap anywhere on the card opens the sheet; on the desktop the chevron does.
TEST_F(ServiceStatusCardTest, TheSheetOpensFromTheCard) {
  const auto sheets = [&] { return brisel::childrenOfType<ServiceStatusSheet>(root.get()).size(); };
  ServiceStatusCard* mobile = show(2, DashboardDensity::mobile);
  click(mobile, QPoint(mobile->width() / 2, 12));
  settle(400ms);
  EXPECT_EQ(sheets(), 1u);
}

TEST_F(ServiceStatusCardTest, TheChevronOpensTheSheetOnTheDesktop) {
  const auto sheets = [&] { return brisel::childrenOfType<ServiceStatusSheet>(root.get()).size(); };
  ServiceStatusCard* card = show(2);
  click(card, QPoint(card->width() / 2, 12));
  settle(400ms);
  EXPECT_EQ(sheets(), 0u) << "the desktop card itself does nothing on a tap";
  click(card->sheetButton());
  settle(400ms);
  EXPECT_EQ(sheets(), 1u);
}

// A probe that fails in the seconds after the proxy took the traffic shows as loading.
TEST_F(ServiceStatusCardTest, TheStartHoldShowsEarlyFailuresAsLoading) {
  answer(checksAnswer("failed", "failed"));
  ServiceStatusCard* card = show(1);
  fixture.container().read(providers::runTimeProvider.notifier())->setValue(1000);
  settle();
  fixture.container().read(providers::serviceStatusProvider.notifier())->refresh({ServiceTarget::google});
  advance(100ms);
  ASSERT_EQ(fixture.container().read(providers::serviceStatusProvider).entryFor(ServiceTarget::google).phase,
            ProbePhase::failed);
  EXPECT_EQ(card->views()[0].phase, ProbePhase::probing);
  advance(5s);
  EXPECT_EQ(card->views()[0].phase, ProbePhase::failed);
  EXPECT_EQ(card->cells()[0]->statusText(), "Check failed");
}

}  // namespace service_status_card_test
}  // namespace korvel::screens
