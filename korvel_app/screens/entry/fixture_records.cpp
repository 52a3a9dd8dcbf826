// The record machinery's entry pages: 5,000 made-up recent requests as a table (filtered by
// protocol and exit, the option chips in the bar), as the narrow list of cards, and grouped by
// exit under folding headers.

#include <QCoreApplication>
#include <QVBoxLayout>

#include <array>
#include <memory>

#include "brisel_ui/app/app.h"
#include "brisel_ui/core/children_of_type.h"
#include "brisel_ui/lists/collapsible_section.h"
#include "brisel_ui/overlays/context_menu_region.h"
#include "brisel_ui/overlays/popup_menu.h"
#include "brisel_ui/theme/measure.h"
#include "brisel_ui/theme/theme_data.h"
#include "korvel_app/l10n/l10n.h"
#include "korvel_app/providers/app.h"
#include "korvel_app/screens/components/record/record_feed_list.h"
#include "korvel_app/screens/components/record/record_filter.h"
#include "korvel_app/screens/components/record/record_grouped_list.h"
#include "korvel_app/screens/components/record/record_table.h"
#include "korvel_app/screens/components/record/record_views.h"
#include "korvel_app/screens/components/record/tracker_columns.h"
#include "korvel_app/screens/components/record/tracker_detail.h"
#include "korvel_app/screens/components/record/tracker_rows.h"
#include "korvel_app/screens/components/scaffold/scaffold.h"
#include "korvel_app/screens/components/small_views.h"
#include "korvel_app/screens/entry/screens_entry.h"

namespace korvel::screens::entry {

namespace {

using models::TrackerInfo;
using Connections = std::shared_ptr<const std::vector<TrackerInfo>>;

constexpr std::array kFixtureHosts{"api.example.com",    "cdn.example.net",   "mail.example.org",  "static.example.com",
                                   "updates.example.net", "time.example.org", "img.example.com",   "video.example.net",
                                   "chat.example.org",   "maps.example.com",  "news.example.net",  "music.example.org"};
constexpr std::array kFixtureProcesses{"Safari", "curl", "Mail", "Music", "Terminal", "Maps", "Slack", ""};
constexpr std::array kFixtureExits{"🇯🇵 Tokyo 01", "🇸🇬 Singapore", "🇺🇸 Los Angeles", "DIRECT", "🇭🇰 Hong Kong"};
constexpr std::array kFixtureRules{std::pair{"DomainSuffix", "example.com"}, std::pair{"GeoIP", "JP"},
                                   std::pair{"Match", ""}, std::pair{"DomainKeyword", "video"}};

// The connection table's facets and groupers, as the requests page has them.
std::vector<models::RecordFacet<TrackerInfo>> fixtureFacets() {
  return {{.kind = models::RecordFacetKind::network,
           .valuesOf = [](const TrackerInfo& info) { return std::vector<std::string>{info.metadata.network}; },
           .suggested = true,
           .presets = {"tcp", "udp"},
           .valueLabel = [](std::string_view value) { return QString::fromUtf8(value.data(), int(value.size())).toUpper().toStdString(); }},
          {.kind = models::RecordFacetKind::rule,
           .valuesOf = [](const TrackerInfo& info) { return std::vector<std::string>{info.rule}; },
           .suggested = true},
          {.kind = models::RecordFacetKind::proxy,
           .valuesOf = [](const TrackerInfo& info) { return info.chains.toVector(); }}};
}

QWidget* connectionCard(const TrackerInfo& info) { return new TrackerInfoItem(info, false, {}, {}); }

}  // namespace

Connections recordFixtureConnections(std::size_t count) {
  std::vector<TrackerInfo> connections;
  connections.reserve(count);
  const DateTime start = DateTime::fromSecondsSinceEpoch(1'766'000'000, true);
  for (std::size_t i = 0; i < count; ++i) {
    TrackerInfo info;
    info.id = "c" + std::to_string(i);
    info.start = start.add(std::chrono::seconds(std::int64_t(i) * 3));
    info.metadata.network = i % 3 == 0 ? "udp" : "tcp";
    info.metadata.host = kFixtureHosts[(i * 7) % kFixtureHosts.size()];
    info.metadata.destinationIP = "203.0.113." + std::to_string(i % 250);
    info.metadata.destinationPort = i % 3 == 0 ? "53" : (i % 4 == 0 ? "80" : "443");
    info.metadata.process = kFixtureProcesses[(i * 5) % kFixtureProcesses.size()];
    info.metadata.uid = i % 9 == 0 ? 501 : 0;
    info.metadata.mitm = i % 17 == 0;
    if (i % 11 != 0) info.chains = List<std::string>{kFixtureExits[(i * 3) % kFixtureExits.size()]};
    const auto& [rule, payload] = kFixtureRules[(i * 13) % kFixtureRules.size()];
    info.rule = rule;
    info.rulePayload = payload;
    info.upload = std::int64_t((i * 7919) % 90000);
    info.download = std::int64_t((i * 104729) % 9'000'000);
    connections.push_back(std::move(info));
  }
  return std::make_shared<const std::vector<TrackerInfo>>(std::move(connections));
}

QWidget* makeConnectionDetailPage(container::ProviderContainer& container) {
  TrackerInfo info;
  info.id = "detail";
  info.start = DateTime::fromSecondsSinceEpoch(1'766'000'000, true);
  info.upload = 1'572'864;
  info.download = 734'003'200;
  info.rule = "RuleSet";
  info.rulePayload = "streaming";
  info.chains = List<std::string>{"Tokyo 03", "Relay HK", "Streaming"};
  models::Metadata& m = info.metadata;
  m.network = "tcp";
  m.process = "Safari";
  m.uid = 501;
  m.host = "video.example.com";
  m.sourceIP = "192.0.2.10";
  m.sourcePort = "52110";
  m.destinationIP = "203.0.113.80";
  m.destinationPort = "443";
  m.destinationGeoIP = List<std::string>{"JP", "CDN"};
  m.destinationIPASN = "AS64500 Example Networks";
  m.remoteDestination = "198.51.100.7";
  m.dnsMode = models::DnsMode::fakeIp;
  m.specialRules = "streaming-hosts";
  const auto& texts = l10n::currentAppLocalizations();
  return new BaseScaffold(texts.details(texts.connection()), new TrackerInfoDetailView(container, info));
}

bool isRecordsPage(EntryPage page) {
  return page == EntryPage::recordsTable || page == EntryPage::recordsFeed || page == EntryPage::recordsGrouped ||
         page == EntryPage::recordsMenu;
}

QWidget* makeRecordsPage(container::ProviderContainer& container, EntryPage page) {
  const auto& texts = l10n::currentAppLocalizations();
  const Connections all = recordFixtureConnections(5000);
  auto controller = std::make_shared<RecordFilterController<TrackerInfo>>(
      fixtureFacets(),
      RecordFilterController<TrackerInfo>::Options{
          .groupers = {{.grouping = models::RecordGrouping::exit, .keyOf = [](const TrackerInfo& info) { return trackerExitName(info); }},
                       {.grouping = models::RecordGrouping::host,
                        .keyOf = [](const TrackerInfo& info) { return trackerDestinationHost(info); }}}});
  controller->add({models::RecordFacetKind::network, "tcp"});
  if (page == EntryPage::recordsGrouped) {
    controller->setGrouping(models::RecordGrouping::exit);
  } else {
    controller->add({models::RecordFacetKind::proxy, kFixtureExits[0]});
  }
  controller->updateOptions(*all);
  const Connections shown = std::make_shared<const std::vector<TrackerInfo>>(controller->applyFilters(*all));

  static const brisel::Measure measure(1);
  static const brisel::ThemeDataPtr theme = brisel::ThemeData::fallback();
  using Frame = RecordTableFrame<TrackerInfo>;
  auto* frame = new Frame(
      container, "requests", true,
      [](double width) { return trackerInfoColumns(measure, *theme, false, width); },
      [controller, built = std::make_shared<std::optional<RecordTablePtr<TrackerInfo>>>()](
          QWidget* current, const RecordTablePtr<TrackerInfo>& table, const Connections& records) -> QWidget* {
        if (const auto groups = controller->group(*records, true)) {
          auto* grouped = dynamic_cast<RecordGroupedList<TrackerInfo>*>(current);
          if (!grouped)
            grouped = new RecordGroupedList<TrackerInfo>(
                [table](const TrackerInfo& info, int index) -> QWidget* {
                  return table ? static_cast<QWidget*>(new TrackerInfoTableRow(info, *table, index % 2 == 1, {}, {}))
                               : connectionCard(info);
                },
                table ? table->rowHeight : 100, [](const RecordGroup<TrackerInfo>&) { return nullptr; });
          grouped->setGroups(*groups, *controller->value().grouping);
          return grouped;
        }
        auto* feed = dynamic_cast<RecordFeedList<TrackerInfo, std::string>*>(current);
        // Rows and cards are spaced differently: the other form is a new list.
        if (feed && built->has_value() && bool(**built) != bool(table)) feed = nullptr;
        if (!feed) {
          built->reset();
          feed = new RecordFeedList<TrackerInfo, std::string>([](const TrackerInfo& info) { return info.id; }, {});
          feed->list().setPadding(QMarginsF(table ? 0 : 16, 4, table ? 0 : 16, 16));
          feed->list().setSpacing(table ? 0 : 8);
        }
        // A new table (other widths) builds the rows again; new records alone do not.
        if (!built->has_value() || **built != table) {
          *built = table;
          feed->setItemBuilder([table](const TrackerInfo& info, bool odd, auto) -> QWidget* {
            return table ? static_cast<QWidget*>(new TrackerInfoTableRow(info, *table, odd, [](const TrackerInfo&) {}, {}))
                         : connectionCard(info);
          });
          feed->list().setItemExtent(table ? std::optional(table->rowHeight) : std::nullopt);
        }
        feed->setItems(records);
        return feed;
      });
  frame->setRecords(shown);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(frame);
  new RecordFilterScope(body, [controller](const models::RecordFilter& filter) { controller->add(filter); });
  ScaffoldOptions options{.title = texts.requests(),
                          .menuItems = recordFilterMenuItems(*controller, page != EntryPage::recordsFeed),
                          .keywords = page == EntryPage::recordsFeed ? controller->activeKeywords : controller->allKeywords};
  return new Scaffold(body, std::move(options));
}

void seedRequests(ScreensFixture& fixture) {
  auto requests = fixture.container().read(providers::requestsProvider.notifier());
  const Connections connections = recordFixtureConnections(300);
  for (const TrackerInfo& info : *connections) requests->add(info);
}

void openRecordsOverlay(EntryPage page, brisel::BriselApp& root) {
  if (page == EntryPage::recordsGrouped) {
    if (auto* groups = brisel::childOfType<brisel::CollapsibleGroups>(&root)) groups->toggle(0);
  }
  if (page == EntryPage::recordsMenu) {
    // The menu of the third row as it opens beside a right click on its target: the menu's
    // cards drawn in the page (a real one is a window of its own).
    auto rows = brisel::childrenOfType<TrackerInfoTableRow>(&root);
    for (int i = 0; i < 50 && rows.size() < 3; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      rows = brisel::childrenOfType<TrackerInfoTableRow>(&root);
    }
    if (rows.size() < 3) return;
    TrackerInfoTableRow* row = rows[2];
    auto* menu = new brisel::PopupMenu(row->region().entries(), {}, root.home());
    const QPoint at = row->mapTo(root.home(), QPoint(300, row->height() / 2));
    menu->setGeometry(QRect(at - QPoint(brisel::PopupMenu::kShadowRoom, brisel::PopupMenu::kShadowRoom), menu->sizeHint()));
    menu->show();
    menu->raise();
  }
}

}  // namespace korvel::screens::entry
