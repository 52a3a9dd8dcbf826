// The record filter controller: options, filtering, chips, grouping, menus and the scope.

#include "korvel_app/screens/components/record/record_filter.h"

#include <gtest/gtest.h>

#include <QVariant>
#include <QWidget>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "korvel_app/screens/components/app_glyphs.h"

namespace korvel::screens {
namespace {

// A connection as the facets see it; an empty field is a missing one.
struct FilterRow {
  int id = 0;
  std::string network;
  std::vector<std::string> chain;
  std::string app;
  std::string host;
};

std::vector<RecordFacet<FilterRow>> filterRowFacets() {
  return {
      {.kind = RecordFacetKind::network,
       .valuesOf = [](const FilterRow& r) { return std::vector<std::string>{r.network}; },
       .suggested = true,
       .presets = {"tcp", "udp"},
       .valueLabel = [](std::string_view v) { return QString::fromUtf8(v.data(), qsizetype(v.size())).toUpper().toStdString(); }},
      {.kind = RecordFacetKind::proxy, .valuesOf = [](const FilterRow& r) { return r.chain; }, .suggested = true},
      {.kind = RecordFacetKind::app,
       .valuesOf = [](const FilterRow& r) {
         return r.app.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.app};
       }},
  };
}

std::vector<RecordGrouper<FilterRow>> filterRowGroupers() {
  return {{RecordGrouping::app, [](const FilterRow& r) { return r.app; }},
          {RecordGrouping::host, [](const FilterRow& r) { return r.host; }}};
}

std::vector<FilterRow> filterRows() {
  return {{1, "tcp", {"HK", "JP"}, "Safari", "a.com"},
          {2, "udp", {"JP"}, "Mail", "b.com"},
          {3, "tcp", {"US"}, "", "a.com"},
          {4, "quic", {}, "Safari", "c.com"}};
}

std::vector<int> filterIds(const std::vector<FilterRow>& rows) {
  std::vector<int> ids;
  for (const FilterRow& r : rows) ids.push_back(r.id);
  return ids;
}

struct ListenCount {
  int state = 0, options = 0, filterChips = 0, optionChips = 0;
  std::vector<Subscription> subscriptions;
  explicit ListenCount(detail::RecordFilterCore& c) {
    subscriptions.push_back(c.addListener([this] { ++state; }));
    subscriptions.push_back(c.facetOptions->addListener([this] { ++options; }));
    subscriptions.push_back(c.activeKeywords->addListener([this] { ++filterChips; }));
    subscriptions.push_back(c.allKeywords->addListener([this] { ++optionChips; }));
  }
  int total() const { return state + options + filterChips + optionChips; }
};

// --- options ---

struct OptionCase {
  const char* name;
  std::vector<std::string> networks;  // one record per value
  std::vector<std::string> active;
  std::vector<std::string> expected;
};
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class RecordFacetOptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(RecordFacetOptionsTest, OffersFrequentValuesInPresetThenCaselessOrder) {
  const OptionCase& c = GetParam();
  RecordFilterController<FilterRow> controller(filterRowFacets());
  for (const std::string& v : c.active) controller.add({RecordFacetKind::network, v});
  std::vector<FilterRow> rows;
  for (const std::string& v : c.networks) rows.push_back({.network = v});
  controller.updateOptions(rows);
  const RecordFacetOptions& options = controller.facetOptions->value();
  if (c.expected.empty()) {
    EXPECT_FALSE(options.contains(RecordFacetKind::network));
  } else {
    ASSERT_TRUE(options.contains(RecordFacetKind::network));
    EXPECT_EQ(options.at(RecordFacetKind::network), c.expected);
  }
}

// Twenty values v01 … v20, v01 the most frequent: the twelve most frequent are kept.
std::vector<std::string> twentyValues() {
  std::vector<std::string> values;
  for (int i = 1; i <= 20; ++i)
    for (int n = 0; n < 21 - i; ++n) values.push_back((i < 10 ? "v0" : "v") + std::to_string(i));
  return values;
}

INSTANTIATE_TEST_SUITE_P(
    RecordFilter, RecordFacetOptionsTest,
    ::testing::Values(
        OptionCase{"CappedAtTwelve", twentyValues(), {},
                   {"v01", "v02", "v03", "v04", "v05", "v06", "v07", "v08", "v09", "v10", "v11", "v12"}},
        OptionCase{"ActiveRareValueKept", twentyValues(), {"v20"},
                   {"v01", "v02", "v03", "v04", "v05", "v06", "v07", "v08", "v09", "v10", "v11", "v12", "v20"}},
        OptionCase{"ActiveValueGoneFromRecordsKept", {"udp"}, {"quic"}, {"udp", "quic"}},
        OptionCase{"PresetsFirstWhateverTheCounts", {"quic", "udp", "quic", "tcp", "udp", "udp"}, {}, {"tcp", "udp", "quic"}},
        OptionCase{"AbsentPresetNotOffered", {"udp", "udp"}, {}, {"udp"}},
        OptionCase{"TiesWithoutRegardToCase", {"cherry", "Banana", "apple"}, {}, {"apple", "Banana", "cherry"}},
        OptionCase{"EmptyValuesGiveNoEntry", {"", ""}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- filtering ---

struct FilteringCase {
  const char* name;
  std::vector<RecordFilter> filters;
  std::vector<int> expected;
};
void PrintTo(const FilteringCase& c, std::ostream* os) { *os << c.name; }

class RecordFilteringTest : public ::testing::TestWithParam<FilteringCase> {};

TEST_P(RecordFilteringTest, OrWithinAFacetAndAcrossFacets) {
  const FilteringCase& c = GetParam();
  RecordFilterController<FilterRow> controller(filterRowFacets());
  for (const RecordFilter& f : c.filters) controller.add(f);
  EXPECT_EQ(filterIds(controller.applyFilters(filterRows())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    RecordFilter, RecordFilteringTest,
    ::testing::Values(
        FilteringCase{"NoFilters", {}, {1, 2, 3, 4}},
        FilteringCase{"OneValue", {{RecordFacetKind::network, "tcp"}}, {1, 3}},
        FilteringCase{"EitherValueOfOneFacet",
                      {{RecordFacetKind::network, "udp"}, {RecordFacetKind::network, "quic"}}, {2, 4}},
        FilteringCase{"AnyValueOfAChain", {{RecordFacetKind::proxy, "JP"}}, {1, 2}},
        FilteringCase{"BothFacets", {{RecordFacetKind::network, "tcp"}, {RecordFacetKind::proxy, "JP"}}, {1}},
        FilteringCase{"MissingFieldFiltersAsEmpty", {{RecordFacetKind::app, "Safari"}}, {1, 4}},
        FilteringCase{"UnknownValueMatchesNothing", {{RecordFacetKind::app, "Nowhere"}}, {}},
        FilteringCase{"KindWithoutFacetFiltersNothing", {{RecordFacetKind::rcode, "NXDOMAIN"}}, {1, 2, 3, 4}},
        FilteringCase{"KindWithoutFacetBesideAnother",
                      {{RecordFacetKind::rcode, "NXDOMAIN"}, {RecordFacetKind::network, "udp"}}, {2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RecordFilter, UnfilteredListIsHandedBackAsItIs) {
  RecordFilterController<FilterRow> controller(filterRowFacets());
  const List<FilterRow> rows(filterRows());
  EXPECT_TRUE(controller.applyFilters(rows).sharesStorageWith(rows));
  controller.add({RecordFacetKind::rcode, "NXDOMAIN"});
  EXPECT_TRUE(controller.applyFilters(rows).sharesStorageWith(rows));
  controller.add({RecordFacetKind::network, "tcp"});
  EXPECT_EQ(controller.applyFilters(rows).size(), 2u);
}

// --- chips ---

struct ChipView {
  std::string label;
  bool removable;
  bool pressable;
  bool selected;
  bool startsSection;
  friend bool operator==(const ChipView&, const ChipView&) = default;
  friend void PrintTo(const ChipView& c, std::ostream* os) {
    *os << c.label << (c.removable ? " x" : "") << (c.pressable ? " tap" : "") << (c.selected ? " on" : "")
        << (c.startsSection ? " |" : "");
  }
};

std::vector<ChipView> chipViews(const ScaffoldKeywords& keywords) {
  std::vector<ChipView> views;
  for (const ScaffoldKeyword& k : keywords.value())
    views.push_back({k.label.toStdString(), bool(k.onRemoved), bool(k.onPressed), k.selected, k.startsSection});
  return views;
}

TEST(RecordFilter, ChipsShowOptionsThenTheFiltersThatAreNotOptions) {
  RecordFilterController<FilterRow> controller(filterRowFacets());
  EXPECT_TRUE(controller.allKeywords->value().empty());
  controller.updateOptions({{.network = "udp", .chain = {"JP"}}, {.network = "tcp"}});
  EXPECT_EQ(chipViews(*controller.allKeywords),
            (std::vector<ChipView>{{"TCP", false, true, false, false},
                                   {"UDP", false, true, false, false},
                                   {"JP", false, true, false, true}}));
  EXPECT_TRUE(controller.activeKeywords->value().empty());

  // From a row's app chip: that facet offers no options, so its chip comes last, removable.
  controller.add({RecordFacetKind::app, "Mail"});
  controller.add({RecordFacetKind::network, "udp"});
  controller.add({RecordFacetKind::rcode, "NXDOMAIN"});  // no facet: listed all the same
  EXPECT_EQ(chipViews(*controller.allKeywords),
            (std::vector<ChipView>{{"TCP", false, true, false, false},
                                   {"UDP", false, true, true, false},
                                   {"JP", false, true, false, true},
                                   {"Mail", true, false, false, true},
                                   {"NXDOMAIN", true, false, false, false}}));
  EXPECT_EQ(chipViews(*controller.activeKeywords),
            (std::vector<ChipView>{{"Mail", true, false, false, false},
                                   {"UDP", true, false, false, false},
                                   {"NXDOMAIN", true, false, false, false}}));

  // A chip stands for its filter, compared by value.
  EXPECT_EQ(controller.activeKeywords->value()[1].filter,
            QVariant::fromValue(RecordFilter{RecordFacetKind::network, "udp"}));
  EXPECT_NE(controller.activeKeywords->value()[1].filter,
            QVariant::fromValue(RecordFilter{RecordFacetKind::network, "tcp"}));

  controller.allKeywords->value()[0].onPressed();  // TCP on
  controller.activeKeywords->value()[0].onRemoved();  // Mail off
  EXPECT_EQ(controller.value().filters,
            (std::vector<RecordFilter>{{RecordFacetKind::network, "udp"},
                                       {RecordFacetKind::rcode, "NXDOMAIN"},
                                       {RecordFacetKind::network, "tcp"}}));
}

TEST(RecordFilter, ChipsOnlyFiltersStartNoSection) {
  RecordFilterController<FilterRow> controller(filterRowFacets());
  controller.add({RecordFacetKind::app, "Mail"});
  EXPECT_EQ(chipViews(*controller.allKeywords), (std::vector<ChipView>{{"Mail", true, false, false, false}}));
}

TEST(RecordFilter, ChipsAndMenusOutlivingTheControllerDoNothing) {
  auto controller = std::make_unique<RecordFilterController<FilterRow>>(filterRowFacets(),
                                                                         RecordFilterController<FilterRow>::Options{
                                                                             .groupers = filterRowGroupers()});
  controller->add({RecordFacetKind::app, "Mail"});
  const std::shared_ptr<ScaffoldKeywords> chips = controller->activeKeywords;
  std::vector<brisel::PopupMenuItem> menu = recordFilterMenuItems(*controller, true);
  int told = 0;
  const Subscription heard = chips->addListener([&] { ++told; });
  controller.reset();
  chips->value()[0].onRemoved();
  menu[0].children[1].onTap();
  EXPECT_EQ(told, 0);
}

TEST(RecordFilter, AListenerMayDestroyTheController) {
  auto controller = std::make_unique<RecordFilterController<FilterRow>>(filterRowFacets());
  const std::shared_ptr<ScaffoldKeywords> chips = controller->activeKeywords;
  int told = 0;
  const Subscription heard = chips->addListener([&] { ++told; });
  const Subscription closing = controller->addListener([&] { controller.reset(); });
  controller->add({RecordFacetKind::app, "Mail"});
  EXPECT_FALSE(controller);
  EXPECT_EQ(told, 0);
}

// --- nothing changed, nothing told ---

TEST(RecordFilter, UnchangedStateNotifiesNobody) {
  int groupingCalls = 0;
  RecordFilterController<FilterRow> controller(
      filterRowFacets(), {.groupers = filterRowGroupers(),
                          .grouping = RecordGrouping::host,
                          .onGroupingChanged = [&](std::optional<RecordGrouping>) { ++groupingCalls; }});
  controller.add({RecordFacetKind::network, "tcp"});
  controller.updateOptions(filterRows());
  ListenCount heard(controller);
  const RecordFilterState* state = &controller.value();

  controller.add({RecordFacetKind::network, "tcp"});
  controller.remove({RecordFacetKind::network, "udp"});
  controller.remove({RecordFacetKind::proxy, "tcp"});
  controller.setGrouping(RecordGrouping::host);
  controller.updateOptions(filterRows());
  controller.updateOptions(filterRows());
  EXPECT_EQ(heard.total(), 0);
  EXPECT_EQ(groupingCalls, 0);
  EXPECT_EQ(&controller.value(), state);

  // The changes themselves are heard once each, the grouping without the chips.
  controller.toggle({RecordFacetKind::network, "tcp"});
  EXPECT_EQ(heard.state, 1);
  EXPECT_EQ(heard.filterChips, 1);
  EXPECT_EQ(heard.optionChips, 1);
  controller.setGrouping(std::nullopt);
  EXPECT_EQ(heard.state, 2);
  EXPECT_EQ(heard.filterChips, 1);
  EXPECT_EQ(groupingCalls, 1);
  controller.updateOptions({});
  EXPECT_EQ(heard.options, 1);
  EXPECT_EQ(heard.optionChips, 2);
}

// --- grouping ---

TEST(RecordFilter, GroupsInTheOrderKeysFirstAppear) {
  RecordFilterController<FilterRow> controller(filterRowFacets(),
                                               {.groupers = filterRowGroupers(), .grouping = RecordGrouping::app});
  ASSERT_NE(controller.currentGrouper(), nullptr);
  EXPECT_EQ(controller.currentGrouper()->grouping, RecordGrouping::app);
  // Oldest first: keys A, B, A.
  const std::vector<FilterRow> rows{{.id = 1, .app = "A"}, {.id = 2, .app = "B"}, {.id = 3, .app = "A"}};
  const auto shape = [](const std::optional<std::vector<RecordGroup<FilterRow>>>& groups) {
    std::vector<std::pair<std::string, std::vector<int>>> out;
    for (const auto& g : groups.value()) out.emplace_back(g.key, filterIds(g.items));
    return out;
  };
  using Shape = std::vector<std::pair<std::string, std::vector<int>>>;
  EXPECT_EQ(shape(controller.group(rows, true)), (Shape{{"A", {3, 1}}, {"B", {2}}}));
  EXPECT_EQ(shape(controller.group(rows)), (Shape{{"A", {1, 3}}, {"B", {2}}}));
  EXPECT_EQ(shape(controller.group(filterRows())), (Shape{{"Safari", {1, 4}}, {"Mail", {2}}, {"", {3}}}));

  controller.setGrouping(std::nullopt);
  EXPECT_FALSE(controller.group(rows).has_value());
}

TEST(RecordFilter, InitialGroupingNeedsAGrouper) {
  int calls = 0;
  const auto told = [&](std::optional<RecordGrouping>) { ++calls; };
  RecordFilterController<FilterRow> unsupported(
      filterRowFacets(), {.groupers = filterRowGroupers(), .grouping = RecordGrouping::exit, .onGroupingChanged = told});
  EXPECT_FALSE(unsupported.value().grouping.has_value());
  EXPECT_EQ(unsupported.currentGrouper(), nullptr);
  RecordFilterController<FilterRow> supported(
      filterRowFacets(), {.groupers = filterRowGroupers(), .grouping = RecordGrouping::host, .onGroupingChanged = told});
  EXPECT_EQ(supported.value().grouping, RecordGrouping::host);
  EXPECT_EQ(calls, 0);
  // A grouping no grouper has groups nothing.
  supported.setGrouping(RecordGrouping::rule);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(supported.group(filterRows()).has_value());
}

// --- menu ---

struct MenuView {
  std::string label;
  std::optional<bool> checked;
  bool keepOpen;
  std::optional<std::optional<std::string>> section;
  friend bool operator==(const MenuView&, const MenuView&) = default;
  friend void PrintTo(const MenuView& m, std::ostream* os) {
    *os << m.label << (m.checked ? (*m.checked ? " [x]" : " [ ]") : "") << (m.keepOpen ? " keep" : "");
    if (m.section) *os << " §" << m.section->value_or("-");
  }
};

std::vector<MenuView> menuViews(const std::vector<brisel::PopupMenuItem>& items) {
  std::vector<MenuView> views;
  for (const brisel::PopupMenuItem& item : items) {
    std::optional<std::optional<std::string>> section;
    if (item.section) section = item.section->title ? std::optional(item.section->title->toStdString()) : std::nullopt;
    views.push_back({item.label.toStdString(), item.checked, item.keepOpen, section});
  }
  return views;
}

TEST(RecordFilter, MenuOffersFilterOnlyOutsideTheDesktopAndGroupByWithGroupers) {
  RecordFilterController<FilterRow> controller(filterRowFacets(),
                                               {.groupers = filterRowGroupers(), .grouping = RecordGrouping::host});
  // No options yet: no "Filter" entry even on a phone.
  EXPECT_EQ(menuViews(recordFilterMenuItems(controller, false)), (std::vector<MenuView>{{"Group by", {}, false, {}}}));

  controller.updateOptions({{.network = "udp", .chain = {"JP"}}, {.network = "tcp", .chain = {"JP"}}});
  controller.add({RecordFacetKind::proxy, "JP"});
  std::vector<brisel::PopupMenuItem> mobile = recordFilterMenuItems(controller, false);
  ASSERT_EQ(mobile.size(), 2u);
  EXPECT_EQ(mobile[0].label, QStringLiteral("Filter"));
  EXPECT_EQ(mobile[0].icon, glyphs::filter().get());
  EXPECT_FALSE(mobile[0].onTap);
  EXPECT_EQ(menuViews(mobile[0].children), (std::vector<MenuView>{{"TCP", false, true, std::optional<std::string>("Protocol")},
                                                                  {"UDP", false, true, {}},
                                                                  {"JP", true, true, std::optional<std::string>()}}));
  EXPECT_EQ(mobile[1].icon, glyphs::layers().get());
  EXPECT_EQ(menuViews(mobile[1].children), (std::vector<MenuView>{{"None", false, false, {}},
                                                                  {"App", false, false, {}},
                                                                  {"Host", true, false, {}}}));
  mobile[0].children[1].onTap();
  EXPECT_TRUE(controller.value().isActive({RecordFacetKind::network, "udp"}));
  mobile[1].children[0].onTap();
  EXPECT_FALSE(controller.value().grouping.has_value());

  EXPECT_EQ(menuViews(recordFilterMenuItems(controller, true)), (std::vector<MenuView>{{"Group by", {}, false, {}}}));
  RecordFilterController<FilterRow> ungrouped(filterRowFacets());
  ungrouped.updateOptions(filterRows());
  EXPECT_TRUE(recordFilterMenuItems(ungrouped, true).empty());
  EXPECT_EQ(recordFilterMenuItems(ungrouped, false).size(), 1u);
}

TEST(RecordFilter, GroupingEntriesAreNamedByTheirGrouping) {
  const auto byAll = std::vector<RecordGrouper<FilterRow>>{{RecordGrouping::rule, {}}, {RecordGrouping::exit, {}}};
  RecordFilterController<FilterRow> controller(filterRowFacets(), {.groupers = byAll});
  const auto menu = recordFilterMenuItems(controller, true);
  ASSERT_EQ(menu.size(), 1u);
  EXPECT_EQ(menuViews(menu[0].children),
            (std::vector<MenuView>{{"None", true, false, {}}, {"Rule", false, false, {}}, {"Exit", false, false, {}}}));
}

// --- scope ---

TEST(RecordFilter, ScopeAddsThroughTheNearestController) {
  QWidget page;
  auto* list = new QWidget(&page);
  auto* row = new QWidget(list);
  RecordFilterScope::addFilter(row, {RecordFacetKind::app, "Mail"});  // no scope: nothing

  RecordFilterController<FilterRow> controller(filterRowFacets());
  new RecordFilterScope(&page, [&](const RecordFilter& f) { controller.add(f); });
  RecordFilterScope::addFilter(row, {RecordFacetKind::app, "Mail"});
  EXPECT_EQ(controller.value().filters, (std::vector<RecordFilter>{{RecordFacetKind::app, "Mail"}}));
}

TEST(RecordFilter, TheLogFacetOffersLevelsInTheirOrder) {
  RecordFilterController<models::Log> controller(models::logFacets());
  controller.updateOptions({models::Log{.logLevel = models::LogLevel::error}, models::Log{}});
  EXPECT_EQ(controller.facetOptions->value().at(RecordFacetKind::level), (std::vector<std::string>{"info", "error"}));
}

}  // namespace
}  // namespace korvel::screens
