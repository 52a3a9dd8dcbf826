// A connection's detail: which overview rows sparse and full connections show, the chain from
// the outermost group in, and the exchanges offered only while the inspection captures.

#include <gtest/gtest.h>

#include <QApplication>

#include "brisel_ui/controls/card.h"
#include "brisel_ui/controls/press_region.h"
#include "brisel_ui/controls/segmented_control.h"
#include "brisel_ui/core/children_of_type.h"
#include "korvel_app/providers/config.h"
#include "korvel_app/screens/components/record/detail_tabs.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/record/tracker_detail.h"
#include "korvel_app/screens/components/tests/kit_root_test.h"
#include "platform/container/container.h"
#include "platform/testsupport/event_loop.h"

namespace korvel::screens {
namespace {

using models::TrackerInfo;

// The shown (label, value) pairs of a section, as the sheet leaves out the empty ones.
std::vector<std::pair<QString, QString>> shownRows(const TrackerInfo& info, std::size_t section) {
  std::vector<std::pair<QString, QString>> shown;
  const auto sections = trackerOverviewSections(info);
  for (const auto& row : sections.at(section).rows)
    if (!row.second.isEmpty()) shown.push_back(row);
  return shown;
}

QString valueOf(const TrackerInfo& info, std::size_t section, const QString& label) {
  const auto sections = trackerOverviewSections(info);
  for (const auto& [l, value] : sections.at(section).rows)
    if (l == label) return value;
  return QStringLiteral("<none>");
}

TEST(TrackerOverviewTest, RowsJoinTheirPartsAndEmptyOnesAreLeftOut) {
  struct Case {
    const char* what;
    std::function<void(TrackerInfo&)> set;
    std::size_t section;
    QString label;
    QString value;
  };
  const std::vector<Case> cases = {
      {"no process, uid 0", [](TrackerInfo&) {}, 0, "Process", ""},
      {"process and uid", [](TrackerInfo& i) { i.metadata.process = "P", i.metadata.uid = 501; }, 0, "Process", "P(501)"},
      {"rule with payload", [](TrackerInfo& i) { i.rule = "DomainSuffix", i.rulePayload = "example.com"; }, 0, "Rule",
       "DomainSuffix(example.com)"},
      {"upload total", [](TrackerInfo& i) { i.upload = 1536; }, 0, "Upload", "1.5KB"},
      {"source without port", [](TrackerInfo& i) { i.metadata.sourceIP = "192.0.2.1"; }, 1, "Source", "192.0.2.1"},
      {"port without source", [](TrackerInfo& i) { i.metadata.sourcePort = "5000"; }, 1, "Source", ""},
      {"IPv6 destination", [](TrackerInfo& i) { i.metadata.destinationIP = "2001:db8::1", i.metadata.destinationPort = "443"; },
       1, "Destination", "2001:db8::1:443"},
      {"GeoIP entries", [](TrackerInfo& i) { i.metadata.destinationGeoIP = List<std::string>{"US", "CDN"}; }, 1,
       "Destination GeoIP", "US CDN"},
      {"DNS mode", [](TrackerInfo& i) { i.metadata.dnsMode = models::DnsMode::fakeIp; }, 2, "DNS mode", "fakeIp"},
      {"no DNS mode", [](TrackerInfo&) {}, 2, "DNS mode", ""},
  };
  for (const Case& c : cases) {
    TrackerInfo info;
    c.set(info);
    EXPECT_EQ(valueOf(info, c.section, c.label), c.value) << c.what;
  }
  // A bare connection shows only its figures and its creation time.
  TrackerInfo bare;
  std::vector<QString> labels;
  for (const auto& row : shownRows(bare, 0)) labels.push_back(row.first);
  EXPECT_EQ(labels, (std::vector<QString>{"Creation time", "Upload", "Download"}));
  EXPECT_TRUE(shownRows(bare, 1).empty());
  EXPECT_TRUE(shownRows(bare, 2).empty());
  const auto sections = trackerOverviewSections(bare);
  EXPECT_EQ(sections[0].title, "Basic info");
  EXPECT_EQ(sections[1].title, "Address");
  EXPECT_EQ(sections[2].title, "Proxies");
}

TEST(TrackerOverviewTest, ExchangesNeedADecryptedConnectionAndACapturingInspection) {
  for (int bits = 0; bits < 8; ++bits) {
    TrackerInfo info;
    info.metadata.mitm = bits & 1;
    models::Mitm inspection;
    inspection.enable = bits & 2;
    inspection.capture = bits & 4;
    EXPECT_EQ(trackerOffersExchanges(info, inspection), bits == 7) << bits;
  }
}

class TrackerDetailViewTest : public KitRootTest {
 protected:
  container::ProviderContainer container;
};

TEST_F(TrackerDetailViewTest, TheChainRunsFromTheOutermostGroupWithArrowsBetween) {
  TrackerInfo info;
  info.chains = List<std::string>{"Exit", "Relay", "Group"};
  auto* chain = new TrackerChainView(info, root.home());
  const auto chips = brisel::childrenOfType<brisel::MetaChip>(chain);
  ASSERT_EQ(chips.size(), 3u);
  EXPECT_EQ(chips[0]->accessibleName(), "Group");
  EXPECT_EQ(chips[2]->accessibleName(), "Exit");
  EXPECT_EQ(brisel::childrenOfType<RecordArrow>(chain).size(), 2u);

  // Narrow, the chips wrap into lines that end at the right edge.
  const int single = chain->sizeHint().width();
  chain->setMaxWidth(chips[0]->sizeHint().width() + 30);
  const QSize narrow = chain->sizeHint();
  EXPECT_LT(narrow.width(), single);
  EXPECT_GT(narrow.height(), chips[0]->sizeHint().height());
  chain->resize(narrow);
  chain->show();
  for (auto* chip : chips) EXPECT_LE(chip->geometry().right(), narrow.width() - 1);
  EXPECT_EQ(chips[2]->geometry().right(), narrow.width() - 1);

  auto* empty = new TrackerChainView(TrackerInfo{}, root.home());
  EXPECT_TRUE(brisel::childrenOfType<brisel::MetaChip>(empty).empty());
  EXPECT_EQ(empty->sizeHint().width(), 0);
}

TEST_F(TrackerDetailViewTest, TheViewFollowsTheInspectionSettings) {
  auto watching = container.listen(providers::patchClashConfigProvider, [](const auto&, const auto&) {});
  std::vector<std::string> listed;
  setTrackerExchangesViewBuilder([&listed](container::ProviderContainer&, const TrackerInfo& info) {
    listed.push_back(info.id);
    return new QWidget;
  });
  TrackerInfo info;
  info.id = "c7";
  info.metadata.mitm = true;
  auto* view = new TrackerInfoDetailView(container, info);
  root.setHome(view);
  EXPECT_FALSE(view->offersExchanges());
  EXPECT_EQ(view->tabs()->tabCount(), 1u);
  EXPECT_EQ(view->tabs()->segments(), nullptr);
  const auto capture = [&](bool on) {
    container.read(providers::patchClashConfigProvider.notifier())->updateState([on](models::PatchClashConfig patch) {
      patch.mitm.enable = true;
      patch.mitm.capture = on;
      return patch;
    });
  };
  capture(true);
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return view->offersExchanges(); }, std::chrono::seconds(2)));
  ASSERT_EQ(view->tabs()->tabCount(), 2u);
  ASSERT_NE(view->tabs()->segments(), nullptr);
  clickCentre(view->tabs()->segments()->regionAt(1));
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return view->tabs()->selectedIndex() == 1; }, std::chrono::seconds(2)));
  EXPECT_EQ(listed, std::vector<std::string>{"c7"});
  // Capture turned off takes the tab away and goes back to the overview.
  capture(false);
  EXPECT_TRUE(korvel::testing::processEventsUntil([&] { return view->tabs()->tabCount() == 1; }, std::chrono::seconds(2)));
  EXPECT_EQ(view->tabs()->selectedIndex(), 0);
  setTrackerExchangesViewBuilder({});
  capture(true);
  // The overview shows the chain row even for an empty chain.
  korvel::testing::processEventsUntil([] { return false; }, std::chrono::milliseconds(50));
  bool chainRow = false;
  for (auto* row : brisel::childrenOfType<DetailRow>(view))
    chainRow = chainRow || brisel::childOfType<TrackerChainView>(row) != nullptr;
  EXPECT_TRUE(chainRow);
}

}  // namespace
}  // namespace korvel::screens
